// `image stamp IN OUT` and `image check FILE`: the checksum in bytes 0 to 3 of a firmware image.
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/numbers.h"
#include "fwjob/crc32.h"
#include "platform/file_io.h"

namespace cli {
namespace {

struct StampArgs {
  std::string in;
  std::string out;
};

struct CheckArgs {
  std::string file;
};

// The image in path, or nullopt after a message: a job can load at most kFwjobImageMaxBytes,
// and an image starts with its four checksum bytes.
std::optional<std::vector<uint8_t>> LoadImage(const Context& context, const std::string& path) {
  // A file of exactly four bytes is accepted; its checksum then covers no data at all.
  std::string error;
  std::optional<std::vector<uint8_t>> image =
      port::ReadInputFile(path, fwjob::kFwjobImageMaxBytes, "no job can load it", &error);
  if (!image) {
    context.Refuse(error);
  } else if (image->size() < fwjob::kChecksumBytes) {
    context.Refuse(path + ": " + std::to_string(image->size()) +
                   " bytes, too short for the 4-byte checksum");
    // Turns the too-short image into the same nullopt as a failed read, so StoredChecksum and
    // ComputedChecksum can rely on four bytes being there.
    image.reset();
  }
  return image;
}

// The checksum is little-endian: bytes 78 56 34 12 read as 0x12345678. Each byte is widened to
// uint32_t first, since a bare uint8_t shifted by 24 would be an int and could run into its sign
// bit.
uint32_t StoredChecksum(const std::vector<uint8_t>& image) {
  return uint32_t{image[0]} | uint32_t{image[1]} << 8 | uint32_t{image[2]} << 16 |
         uint32_t{image[3]} << 24;
}

// The four stored bytes are left out, so writing the checksum does not change what it is computed
// over. The image must hold at least kChecksumBytes, or the size subtraction would wrap.
uint32_t ComputedChecksum(const std::vector<uint8_t>& image) {
  return fwjob::fwjob_Crc32(0, image.data() + fwjob::kChecksumBytes,
                            image.size() - fwjob::kChecksumBytes);
}

int Stamp(Context& context, const StampArgs& args) {
  std::optional<std::vector<uint8_t>> image = LoadImage(context, args.in);
  if (!image || !context.AcceptsOutput(args.out)) return kExitRefused;
  const uint32_t crc = ComputedChecksum(*image);
  // Low byte first, the order StoredChecksum reads: 0x12345678 becomes 78 56 34 12. Stamping an
  // already stamped image gives the same bytes again.
  for (size_t i = 0; i < fwjob::kChecksumBytes; ++i)
    (*image)[i] = static_cast<uint8_t>(crc >> (8 * i));

  std::string error;
  if (!port::WriteFileAtomically(args.out, *image, &error)) return context.Refuse(error);
  if (context.options.json) {
    JsonWriter json;
    json.BeginObject().Key("file").String(args.out).Key("bytes").UInt(image->size());
    json.Key("checksum").UInt(crc).EndObject();
    context.out << json.str() << '\n';
  }
  return kExitOk;
}

int Check(Context& context, const CheckArgs& args) {
  const std::optional<std::vector<uint8_t>> image = LoadImage(context, args.file);
  if (!image) return kExitRefused;
  // This call alone decides the result; the two values below only feed the report.
  const bool ok = fwjob::fwjob_CheckImage(image->data(), image->size());
  const uint32_t stored = StoredChecksum(*image);
  const uint32_t computed = ComputedChecksum(*image);

  // A mismatch still gets its JSON object, with ok false, before the refusal below.
  if (context.options.json) {
    JsonWriter json;
    json.BeginObject().Key("file").String(args.file).Key("ok").Bool(ok);
    json.Key("bytes").UInt(image->size()).Key("stored").UInt(stored);
    json.Key("computed").UInt(computed).EndObject();
    context.out << json.str() << '\n';
  } else if (ok) {
    context.out << "ok\n";
  }
  if (!ok) {
    return context.Refuse(args.file + ": checksum mismatch: stored " + FormatHex(stored, 8) +
                          ", computed " + FormatHex(computed, 8));
  }
  return kExitOk;
}

}  // namespace

void SetUpImage(CLI::App& app, CommandSet& commands) {
  CLI::App* image =
      commands.AddGroup(app, "image", "write or verify the checksum in bytes 0 to 3 of an image");

  // Shared because the parser fills it and the callback reads it after SetUpImage has returned; a
  // local struct would be gone by then.
  auto stamp_args = std::make_shared<StampArgs>();
  CLI::App* stamp = commands.AddCommand(
      *image, "stamp", "write IN to OUT with the CRC-32 of bytes 4 on in bytes 0 to 3",
      [stamp_args](Context& context) { return Stamp(context, *stamp_args); });
  stamp->add_option("IN", stamp_args->in, "the image to stamp")->required()->type_name("FILE");
  stamp->add_option("OUT", stamp_args->out, "the stamped image (replaced whole or not at all)")
      ->required()
      ->type_name("FILE");

  auto check_args = std::make_shared<CheckArgs>();
  CLI::App* check =
      commands.AddCommand(*image, "check", "verify the checksum of FILE; prints ok",
                          [check_args](Context& context) { return Check(context, *check_args); });
  check->add_option("FILE", check_args->file, "the image to check")->required()->type_name("FILE");
}

}  // namespace cli
