/*
 * Turns a settings record into JSON or text lines and applies a JSON object to it, all driven by
 * one table that gives each key its kind, offset and size. Output walks the table in order and
 * reads the record's bytes through small accessors. Input is parsed into members, and each is
 * looked up by key, checked against its field and written. Text passes through UTF-16 on its way
 * between UTF-8 and the current ANSI code page.
 */
#include "cli/dev_settings_json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "cli/hex_bytes.h"
#include "cli/json_reader.h"
#include "cli/json_writer.h"
#include "cli/numbers.h"
#include "cli/utf16.h"
#include "devlib/ovvidhidcls.h"
#include "platform/code_page.h"

namespace cli {
namespace {

using devlib::DevSettings;

// Decides a field's JSON type, its input check and its output form. How many bytes a number takes
// comes from Field::size instead.
enum class Kind {
  kU8,
  kU16,
  kText,         // ANSI, NUL-terminated, at most 30 characters on the device
  kBytes,        // a hex string of exactly size bytes
  kFixedText,    // read-only
  kFixedNumber,  // read-only, 32 bits
};

struct Field {
  const char* key;
  Kind kind;
  size_t offset;
  size_t size;
};

// Place and size come from the member itself, so they follow a changed record layout. The kind
// must still be chosen to match: Apply takes a number's range from the kind, while SetNumber takes
// its width from the size.
#define PELIROW_FIELD(key, kind, member)                                  \
  Field {                                                                 \
    key, kind, offsetof(DevSettings, member), sizeof(DevSettings::member) \
  }

const std::array<Field, 18>& Fields() {
  static const std::array<Field, 18> fields = {
      PELIROW_FIELD("chip_name", Kind::kFixedText, ChipName),
      PELIROW_FIELD("chip_generation", Kind::kFixedNumber, ChipGen),
      PELIROW_FIELD("chip_kind", Kind::kFixedNumber, ChipKind),
      PELIROW_FIELD("vid", Kind::kU16, Vid),
      PELIROW_FIELD("pid", Kind::kU16, Pid),
      PELIROW_FIELD("firmware_version", Kind::kU16, FwVersion),
      PELIROW_FIELD("usb_string_0", Kind::kText, String0),
      PELIROW_FIELD("usb_string_1", Kind::kText, String1),
      PELIROW_FIELD("usb_string_2", Kind::kText, String2),
      PELIROW_FIELD("fourth_string", Kind::kText, String4),
      PELIROW_FIELD("setting_byte_1", Kind::kU8, SettingByte1),
      PELIROW_FIELD("setting_byte_2", Kind::kU8, SettingByte2),
      PELIROW_FIELD("setting_word_1", Kind::kU16, SettingWord1),
      PELIROW_FIELD("setting_word_2", Kind::kU16, SettingWord2),
      PELIROW_FIELD("setting_word_3", Kind::kU16, SettingWord3),
      PELIROW_FIELD("setting_word_4", Kind::kU16, SettingWord4),
      PELIROW_FIELD("setting_bytes", Kind::kBytes, SettingBytes),
      PELIROW_FIELD("extended_settings", Kind::kBytes, ExtSettings),
  };
  return fields;
}

#undef PELIROW_FIELD

// Addressing by byte offset lets one table serve members of different types.
uint8_t* At(DevSettings& settings, const Field& field) {
  return reinterpret_cast<uint8_t*>(&settings) + field.offset;
}
const uint8_t* At(const DevSettings& settings, const Field& field) {
  return reinterpret_cast<const uint8_t*>(&settings) + field.offset;
}

// memcpy reads the value in host byte order without needing a typed or aligned pointer. Sizes
// other than 1 and 2 read four bytes, so a wider numeric field would be cut.
uint64_t Number(const DevSettings& settings, const Field& field) {
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  switch (field.size) {
    case 1:
      std::memcpy(&u8, At(settings, field), 1);
      return u8;
    case 2:
      std::memcpy(&u16, At(settings, field), 2);
      return u16;
    default:
      std::memcpy(&u32, At(settings, field), 4);
      return u32;
  }
}

// Apply calls this for kU8 and kU16 alone, after its range check, so two widths are enough and the
// casts lose nothing.
void SetNumber(DevSettings& settings, const Field& field, uint64_t value) {
  if (field.size == 1) {
    const auto u8 = static_cast<uint8_t>(value);
    std::memcpy(At(settings, field), &u8, 1);
  } else {
    const auto u16 = static_cast<uint16_t>(value);
    std::memcpy(At(settings, field), &u16, 2);
  }
}

std::string Text(const DevSettings& settings, const Field& field) {
  return Utf8FromAnsiField(reinterpret_cast<const char*>(At(settings, field)), field.size);
}

std::span<const uint8_t> Bytes(const DevSettings& settings, const Field& field) {
  return {At(settings, field), field.size};
}

// Makes every check before the first write, so a refused string leaves the field as it was.
bool SetText(DevSettings& settings, const Field& field, const std::string& utf8,
             std::string* error) {
  const std::string name = "\"" + std::string(field.key) + "\"";
  const std::optional<std::u16string> wide = Utf16FromUtf8(utf8);
  // A NUL inside the text would end it early when the field is read back, since Utf8FromAnsiField
  // stops at the first one.
  if (!wide || wide->find(u'\0') != std::u16string::npos) {
    *error = name + " must be text without NUL characters";
    return false;
  }
  // Counts UTF-16 units, so a character outside the basic plane counts as two. The limit also
  // keeps the comparison below within back.
  if (wide->size() > devlib::kPvc2MaxStringChars) {
    *error = name + " has " + std::to_string(wide->size()) +
             " characters; the device keeps at most " + std::to_string(devlib::kPvc2MaxStringChars);
    return false;
  }
  std::array<char, devlib::kPvc2MaxStringChars> ansi{};
  const size_t count = port::CurrentCodePage().FromUtf16(*wide, ansi);
  std::array<char16_t, devlib::kPvc2MaxStringChars> back{};
  port::CurrentCodePage().ToUtf16(std::string_view(ansi.data(), count), back);
  // A character the code page lacks does not come back as itself. back starts as zeros and wide
  // holds no NUL, so a conversion that stops short is caught here too.
  if (!std::equal(wide->begin(), wide->end(), back.begin())) {
    *error = name + " has characters the ANSI code page cannot hold";
    return false;
  }
  auto* out = reinterpret_cast<char*>(At(settings, field));
  // Clears the whole field first, so that a shorter string leaves nothing of the old one: "AB"
  // written over "WXYZ" leaves "AB" and zeros.
  std::fill_n(out, field.size, '\0');
  std::copy_n(ansi.begin(), count, out);
  return true;
}

bool Apply(const JsonMember& member, const Field& field, DevSettings& settings,
           std::string* error) {
  const std::string name = "\"" + member.key + "\"";
  const bool wants_text =
      field.kind == Kind::kText || field.kind == Kind::kBytes || field.kind == Kind::kFixedText;
  // Settled before the switch, so that each case can read text or magnitude without asking for the
  // member's kind again.
  if (wants_text != (member.kind == JsonMember::Kind::kString)) {
    *error = name + " must be " + (wants_text ? "a string" : "an integer");
    return false;
  }
  switch (field.kind) {
    case Kind::kU8:
    case Kind::kU16: {
      const uint64_t max = field.kind == Kind::kU8 ? 0xFF : 0xFFFF;
      // The sign is kept apart from the magnitude: -1 is refused although its magnitude is in
      // range, and 256 is refused for a kU8 field but taken for a kU16 one.
      if (member.negative || member.magnitude > max) {
        *error = name + " is out of range (0 to " + std::to_string(max) + ")";
        return false;
      }
      SetNumber(settings, field, member.magnitude);
      return true;
    }
    case Kind::kText:
      return SetText(settings, field, member.text, error);
    case Kind::kBytes: {
      const std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(member.text, error);
      if (!bytes) {
        *error = name + ": " + *error;
        return false;
      }
      if (bytes->size() != field.size) {
        *error = name + " must be " + std::to_string(field.size) + " bytes (" +
                 std::to_string(2 * field.size) + " hex digits), not " +
                 std::to_string(bytes->size());
        return false;
      }
      std::copy(bytes->begin(), bytes->end(), At(settings, field));
      return true;
    }
    // An equal value is accepted, so the full output of DevSettingsJson can be edited and applied
    // to the same device; a different one breaks out to the refusal below.
    case Kind::kFixedText:
      if (member.text == Text(settings, field)) return true;
      break;
    case Kind::kFixedNumber:
      if (!member.negative && member.magnitude == Number(settings, field)) return true;
      break;
  }
  *error = name + " follows from the device's flash and cannot be set (the device has " +
           (field.kind == Kind::kFixedText ? JsonQuote(Text(settings, field))
                                           : std::to_string(Number(settings, field))) +
           ")";
  return false;
}

}  // namespace

std::string Utf8FromAnsiField(const char* field, size_t size) {
  // strnlen stops at the NUL or at size, so a field filled to its last byte needs no terminator.
  const std::string_view text(field, strnlen(field, size));
  // Starts with one unit for each ANSI byte, then shrinks to the count converted, which is smaller
  // where a character takes two bytes.
  std::u16string wide(text.size(), u'\0');
  wide.resize(port::CurrentCodePage().ToUtf16(text, wide));
  return Utf8FromUtf16(wide);
}

std::string DevSettingsJson(const DevSettings& settings) {
  JsonWriter json;
  json.BeginObject();
  for (const Field& field : Fields()) {
    json.Key(field.key);
    switch (field.kind) {
      case Kind::kText:
      case Kind::kFixedText:
        json.String(Text(settings, field));
        break;
      case Kind::kBytes:
        json.String(FormatHexBytes(Bytes(settings, field), ""));
        break;
      default:
        json.UInt(Number(settings, field));
    }
  }
  json.EndObject();
  return json.str();
}

std::string DevSettingsText(const DevSettings& settings) {
  std::string text;
  for (const Field& field : Fields()) {
    text += field.key;
    text += ": ";
    switch (field.kind) {
      case Kind::kText:
        text += JsonQuote(Text(settings, field));
        break;
      case Kind::kFixedText:
        text += Text(settings, field);
        break;
      case Kind::kBytes:
        text += FormatHexBytes(Bytes(settings, field), "");
        break;
      case Kind::kFixedNumber:
        text += std::to_string(Number(settings, field));
        break;
      default:
        // The width is two digits a byte: 2 for a kU8 field, 4 for a kU16 one.
        text += FormatHex(Number(settings, field), static_cast<int>(2 * field.size));
    }
    text += '\n';
  }
  return text;
}

bool ApplyDevSettingsJson(std::string_view json, DevSettings* settings, std::string* error) {
  const std::optional<std::vector<JsonMember>> members = ParseFlatJsonObject(json, error);
  if (!members) return false;
  // Members go into a copy, so when the third one is refused the two already applied never reach
  // *settings.
  DevSettings updated = *settings;
  for (const JsonMember& member : *members) {
    const auto* field = std::find_if(Fields().begin(), Fields().end(),
                                     [&](const Field& f) { return member.key == f.key; });
    // A misspelt key fails the whole object instead of being skipped with its value silently
    // unset.
    if (field == Fields().end()) {
      *error = "unknown key \"" + member.key + "\"";
      return false;
    }
    if (!Apply(member, *field, updated, error)) return false;
  }
  *settings = updated;
  return true;
}

}  // namespace cli
