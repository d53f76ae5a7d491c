// `history`: the jobs the history keeps, newest first, as text, JSON or CSV.
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/numbers.h"

#include "history/history_location.h"

namespace cli {
namespace {

struct HistoryArgs {
  std::optional<std::string> since;
  std::optional<std::string> verdict;
  std::optional<std::string> id;
  uint32_t limit = 100;
  bool csv = false;
};

// Records are compared by their time text, so --since must be a real UTC date, or date and time,
// in the records' own form: 2026-12-16, 2026-12-16T08:30 or 2026-12-16T08:30:15.
std::string CheckSince(const std::string& text) {
  const auto number = [&](size_t at, size_t digits, int* out) {
    if (at + digits > text.size()) return false;
    *out = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *out = *out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const bool date = (text.size() == 10 || text.size() == 16 || text.size() == 19) &&
                    number(0, 4, &year) && text[4] == '-' && number(5, 2, &month) &&
                    text[7] == '-' && number(8, 2, &day) &&
                    std::chrono::year_month_day(std::chrono::year(year),
                                                std::chrono::month(static_cast<unsigned>(month)),
                                                std::chrono::day(static_cast<unsigned>(day)))
                        .ok();
  const std::string bad = "not a UTC date (2026-12-16) or date and time (2026-12-16T08:30[:15])";
  if (!date) return bad;
  const bool clock =
      text.size() == 10 ||
      (text[10] == 'T' && number(11, 2, &hour) && hour < 24 && text[13] == ':' &&
       number(14, 2, &minute) && minute < 60 &&
       (text.size() == 16 || (text[16] == ':' && number(17, 2, &second) && second < 60)));
  return clock ? "" : bad;
}

std::string Hex4(uint16_t value) {
  return FormatHex(value, 4).substr(2);
}

std::string Optional(const std::optional<uint64_t>& value, bool hex) {
  if (!value) return "";
  return hex ? FormatHex(*value, 8) : std::to_string(*value);
}

// A CSV field: quoted when it holds a comma, quote or line end, quotes doubled.
std::string Csv(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

void PrintText(std::ostream& out, const history::JobRecord& r) {
  out << r.time << ' ' << r.station << " device " << r.device << ' ' << Hex4(r.vid) << ':'
      << Hex4(r.pid) << ' ' << r.kind << " gen=" << r.gen << ' '
      << (r.memory.empty() ? "?" : r.memory) << ' ' << r.job;
  if (!r.file.empty()) out << ' ' << r.file;
  out << ": " << r.verdict << ' ' << r.status << " (" << r.durationMs << " ms)\n";
}

std::vector<std::string> Fields(const history::JobRecord& r) {
  return {r.time,
          r.station,
          r.version,
          std::to_string(r.device),
          r.path,
          r.serial,
          r.kind,
          std::to_string(r.variant),
          Hex4(r.vid),
          Hex4(r.pid),
          std::to_string(r.gen),
          r.memory,
          r.job,
          r.options,
          r.file,
          Optional(r.fileSize, false),
          r.fileCrc ? FormatHex(*r.fileCrc, 8) : "",
          r.verdict,
          r.status,
          std::to_string(r.durationMs),
          r.uid};
}

constexpr const char* kFieldNames[] = {
    "time",    "station",   "version",  "device",  "path",   "serial",      "kind",
    "variant", "vid",       "pid",      "gen",     "memory", "job",         "options",
    "file",    "file_size", "file_crc", "verdict", "status", "duration_ms", "uid"};

// Numbers as numbers (the IDs too, as `list --json` has them); absent values as null.
void WriteJson(JsonWriter& json, const history::JobRecord& r) {
  json.BeginObject().Key("time").String(r.time).Key("station").String(r.station);
  json.Key("version").String(r.version).Key("device").Int(r.device).Key("path").String(r.path);
  json.Key("serial").String(r.serial).Key("kind").String(r.kind).Key("variant").Int(r.variant);
  json.Key("vid").UInt(r.vid).Key("pid").UInt(r.pid).Key("gen").Int(r.gen);
  json.Key("memory").String(r.memory).Key("job").String(r.job).Key("options").String(r.options);
  json.Key("file").String(r.file).Key("file_size");
  r.fileSize ? json.UInt(*r.fileSize) : json.Null();
  json.Key("file_crc");
  r.fileCrc ? json.String(FormatHex(*r.fileCrc, 8)) : json.Null();
  json.Key("verdict").String(r.verdict).Key("status").String(r.status);
  json.Key("duration_ms").Int(r.durationMs).Key("uid").String(r.uid).EndObject();
}

int History(Context& context, const HistoryArgs& args) {
  history::HistoryQuery query;
  query.since = args.since;
  query.verdict = args.verdict;
  query.limit = args.limit;
  if (args.id) {
    const size_t colon = args.id->find(':');
    std::string error;
    const auto vid = ParseNumber("0x" + args.id->substr(0, colon), 0, 0xFFFF, &error);
    const auto pid = colon == std::string::npos
                         ? std::nullopt
                         : ParseNumber("0x" + args.id->substr(colon + 1), 0, 0xFFFF, &error);
    if (!vid || !pid) return context.Refuse("--id " + *args.id + ": not VID:PID in hex");
    query.vid = static_cast<uint16_t>(*vid);
    query.pid = static_cast<uint16_t>(*pid);
  }
  std::string error;
  std::string warning;
  const auto store =
      history::OpenForListing(history::LocateHistory(context.options.history), &warning, &error);
  if (!warning.empty()) context.err << "pelirow: warning: " << warning << '\n';
  if (!store) return context.Fail(error);
  const auto records = store->List(query, &error);
  if (!records) return context.Fail(error);
  for (const std::string& skipped : store->Skipped())
    context.err << "pelirow: warning: " << skipped << '\n';

  if (context.options.json) {
    JsonWriter json;
    json.BeginArray();
    for (const history::JobRecord& r : *records)
      WriteJson(json, r);
    json.EndArray();
    context.out << json.str() << '\n';
  } else if (args.csv) {
    for (size_t i = 0; i < std::size(kFieldNames); ++i)
      context.out << (i == 0 ? "" : ",") << kFieldNames[i];
    context.out << '\n';
    for (const history::JobRecord& r : *records) {
      const std::vector<std::string> fields = Fields(r);
      for (size_t i = 0; i < fields.size(); ++i)
        context.out << (i == 0 ? "" : ",") << Csv(fields[i]);
      context.out << '\n';
    }
  } else {
    for (const history::JobRecord& r : *records)
      PrintText(context.out, r);
  }
  return kExitOk;
}

}  // namespace

void SetUpHistory(CLI::App& app, CommandSet& commands) {
  auto args = std::make_shared<HistoryArgs>();
  CLI::App* command = commands.AddCommand(
      app, "history",
      "list the jobs kept in the history, newest first: time, station, device, IDs, memory, "
      "job, file, verdict, status and duration (--json or --csv for every field); a shared "
      "history is listed from its server once this station's records have gone to it, or from "
      "this station's own with a warning when the server is not reached",
      [args](Context& context) { return History(context, *args); });
  command->add_option("--since", args->since, "records from this UTC date or time on (2026-12-16)")
      ->check(CheckSince, "DATE")
      ->type_name("DATE");
  command->add_option("--verdict", args->verdict, "PASS or NG")
      ->check(CLI::IsMember({"PASS", "NG"}))
      ->type_name("VERDICT");
  command->add_option("--id", args->id, "the devices of this VID:PID (hex)")->type_name("VID:PID");
  command->add_option("--limit", args->limit, "at most N records (default 100)")
      ->check(CLI::Range(1u, 1000000u))
      ->type_name("N");
  command->add_flag("--csv", args->csv, "comma-separated values with a header line");
}

}  // namespace cli
