/*
 * Decides where job records live and moves them between this station's store and a shared
 * PostgreSQL server. LocateHistory yields the HistoryLocation that the keeping, forwarding and
 * listing functions take. Records go into the local store with KeepLocally first; ForwardToServer
 * then drains from it what is not yet marked sent, so a server that is away only delays them.
 * OpenForListing forwards before it reads the server and falls back to the local store.
 */
#include "history/history_location.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace history {
namespace {

namespace fs = std::filesystem;

// Records sent per transaction: a long backlog goes in pieces that each count once sent.
constexpr size_t kForwardBatch = 500;

// The part of a URL between "scheme://" and the path or parameters.
struct UrlParts {
  std::string_view scheme;     // with "://"
  std::string_view authority;  // [userinfo@]host[:port][,host...]
  std::string_view rest;       // /database?parameters
};

// Cuts without copying: the parts are views into url, which must outlive them. With host/db?x=1
// after the scheme, authority is host and rest is /db?x=1. Text without :// goes wholly into rest.
UrlParts Split(std::string_view url) {
  UrlParts parts;
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) {
    parts.rest = url;
    return parts;
  }
  parts.scheme = url.substr(0, scheme + 3);
  url.remove_prefix(scheme + 3);
  const size_t end = url.find_first_of("/?");
  parts.authority = url.substr(0, end);
  // substr throws when its start lies past the end, so a missing path is handled apart.
  parts.rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  return parts;
}

bool HasParameter(std::string_view url, std::string_view name) {
  const size_t query = url.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view parameters = url.substr(query + 1);
  while (!parameters.empty()) {
    const size_t amp = parameters.find('&');
    const std::string_view pair = parameters.substr(0, amp);
    if (pair.substr(0, pair.find('=')) == name) return true;
    if (amp == std::string_view::npos) break;
    parameters.remove_prefix(amp + 1);
  }
  return false;
}

// The kind of store must fit the file name DefaultHistoryPath gives: history.jsonl on Windows,
// history.db elsewhere.
std::unique_ptr<HistoryStore> OpenStationStore(const fs::path& path, std::string* error) {
#ifdef _WIN32
  return OpenJsonLinesHistory(path, error);
#else
  return OpenLocalHistory(path, error);
#endif
}

}  // namespace

std::string NewRecordId() {
  // Drawn afresh each time: a generator's state would be shared by forked children.
  std::random_device random;
  const auto draw = [&random] { return uint64_t{random()} << 32 | random(); };
  // Clears bits 12 to 15 and puts 4 there, the first digit of the third group.
  const uint64_t high = (draw() & ~uint64_t{0xF000}) | 0x4000;  // version 4
  // Sets the top two bits to binary 10, so the fourth group begins with 8, 9, a or b.
  const uint64_t low = (draw() & ~(uint64_t{3} << 62)) | (uint64_t{2} << 62);
  char text[40];
  std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(high >> 32),
                static_cast<unsigned long long>(high >> 16 & 0xFFFF),
                static_cast<unsigned long long>(high & 0xFFFF),
                static_cast<unsigned long long>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

fs::path DefaultHistoryPath() {
#ifdef _WIN32
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local != nullptr && *local != L'\0') return fs::path(local) / "pelirow" / "history.jsonl";
  return fs::path("pelirow") / "history.jsonl";
#else
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative or empty value is passed over in favour of HOME.
  if (state != nullptr && *state == '/') return fs::path(state) / "pelirow" / "history.db";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".local" / "state" / "pelirow" / "history.db";
#endif
}

HistoryLocation LocateHistory(const std::string& option) {
  std::string chosen = option;
  // The variable counts only when the option is empty; a server URL in either leaves the local
  // store at the default path.
  if (chosen.empty()) {
    const char* variable = std::getenv("PELIROW_HISTORY");
    if (variable != nullptr) chosen = variable;
  }
  HistoryLocation where;
  if (IsServerUrl(chosen)) {
    where.server = chosen;
    where.local = DefaultHistoryPath();
  } else {
    where.local = chosen.empty() ? DefaultHistoryPath() : fs::path(chosen);
  }
  return where;
}

bool IsServerUrl(std::string_view text) {
  // Matches lower case only; LocateHistory takes other non-empty text as a file path.
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::string UrlForMessages(std::string_view url) {
  const UrlParts parts = Split(url);
  std::string shown(parts.scheme);
  // The last '@' ends the user information: a password may hold one of its own.
  const size_t at = parts.authority.rfind('@');
  shown += at == std::string_view::npos ? parts.authority : parts.authority.substr(at + 1);
  const size_t query = parts.rest.find('?');
  shown += parts.rest.substr(0, query);
  if (query == std::string_view::npos) return shown;
  std::string_view parameters = parts.rest.substr(query + 1);
  // Stays ? until a parameter has been kept: ?user=a&x=1 becomes ?x=1, and ?user=a leaves no ?
  // behind.
  char separator = '?';
  while (!parameters.empty()) {
    const size_t amp = parameters.find('&');
    const std::string_view pair = parameters.substr(0, amp);
    const std::string_view name = pair.substr(0, pair.find('='));
    if (name != "password" && name != "user" && !pair.empty()) {
      shown += separator;
      shown += pair;
      separator = '&';
    }
    if (amp == std::string_view::npos) break;
    parameters.remove_prefix(amp + 1);
  }
  return shown;
}

std::string WithConnectTimeout(std::string_view url, int seconds) {
  std::string out(url);
  if (HasParameter(url, "connect_timeout")) return out;
  const bool has_query = url.find('?') != std::string_view::npos;
  // db?a=1 needs an & first, db? does not, and db gets its own ?.
  if (has_query && !out.ends_with('?') && !out.ends_with('&')) out += '&';
  if (!has_query) out += '?';
  return out + "connect_timeout=" + std::to_string(seconds);
}

bool KeepLocally(const HistoryLocation& where, const std::vector<JobRecord>& records,
                 std::string* error) {
  const auto store = OpenStationStore(where.local, error);
  if (!store) return false;
  for (const JobRecord& record : records) {
    // Stops at the first failure; records appended before it stay in the store.
    if (!store->Append(record, error)) return false;
  }
  return true;
}

#ifdef _WIN32

bool ForwardToServer(const HistoryLocation& where, std::string* error) {
  if (where.server.empty()) return true;
  *error = UrlForMessages(where.server) + ": a shared PostgreSQL history is kept on Linux only";
  return false;
}

#else

bool ForwardToServer(const HistoryLocation& where, std::string* error) {
  if (where.server.empty()) return true;
  const auto local = OpenLocalHistory(where.local, error);
  if (!local) return false;
  std::unique_ptr<HistoryStore> server;
  // Each round asks again for unsent records: 1200 go as 500, 500 and 200, and a fourth, empty
  // answer ends the loop.
  for (;;) {
    const auto unsent = local->Unsent(kForwardBatch, error);
    if (!unsent) return false;
    if (unsent->empty()) return true;
    // Opened only once there is something to send, then reused by later batches.
    if (!server) server = OpenServerHistory(where.server, error);
    if (!server) return false;
    std::vector<std::string> sent;
    for (const JobRecord& record : *unsent) {
      if (!server->Append(record, error)) break;
      sent.push_back(record.uid);
    }
    // What reached the server is marked even when the rest did not: a resend would be harmless,
    // but it is not needed.
    if (!sent.empty() && !local->MarkSent(sent, error)) return false;
    // Without this exit a refused record would come back from Unsent in each round and the loop
    // would not end.
    if (sent.size() < unsent->size()) return false;
  }
}

#endif

std::unique_ptr<HistoryStore> OpenForListing(const HistoryLocation& where, std::string* warning,
                                             std::string* error) {
  if (!where.server.empty()) {
    std::string problem;
#ifndef _WIN32
    // Forwarding comes first so that the server's list includes this station's latest records.
    if (ForwardToServer(where, &problem)) {
      if (auto server = OpenServerHistory(where.server, &problem)) return server;
    }
#else
    // Called for its message alone: with a server set it fails here.
    ForwardToServer(where, &problem);
#endif
    *warning = problem + "; listing this station's own history";
  }
  return OpenStationStore(where.local, error);
}

}  // namespace history
