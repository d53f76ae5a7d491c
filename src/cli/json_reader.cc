/*
 * Parses one flat JSON object, whose values may only be strings or integers, into its members in
 * the order given. Object drives a single forward pass: the helpers read at the shared position
 * at_ and move it past what they take, while Object skips the blanks between tokens. The first
 * error ends the parse, and Fail turns the position at that moment into a line and column, which
 * is why some paths move at_ back before calling it.
 */
#include "cli/json_reader.h"

#include <limits>
#include <set>

#include "cli/utf16.h"

namespace cli {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<std::vector<JsonMember>> Object(std::string* error) {
    std::vector<JsonMember> members;
    std::set<std::string, std::less<>> keys;
    SkipBlanks();
    if (!Take('{')) return Fail("expected '{' at the start of the object", error);
    SkipBlanks();
    // An empty object gives an empty list, which is success and not nullopt. After a comma the
    // loop demands another key, so a trailing comma is rejected.
    if (!Take('}')) {
      for (;;) {
        JsonMember member;
        SkipBlanks();
        const size_t key_at = at_;
        if (Peek() != '"') return Fail("expected a key in double quotes", error);
        if (!String(&member.key, error)) return std::nullopt;
        if (!keys.insert(member.key).second) {
          // Back to the opening quote, so that the message points at the repeated key and not
          // behind it.
          at_ = key_at;
          return Fail("key \"" + member.key + "\" is given twice", error);
        }
        SkipBlanks();
        if (!Take(':')) return Fail("expected ':' after the key", error);
        SkipBlanks();
        if (!Value(&member, error)) return std::nullopt;
        members.push_back(std::move(member));
        SkipBlanks();
        if (Take('}')) break;
        if (!Take(',')) return Fail("expected ',' or '}' after the value", error);
      }
    }
    SkipBlanks();
    if (at_ != text_.size()) return Fail("unexpected text after the object", error);
    return members;
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::nullopt_t Fail(const std::string& message, std::string* error) const {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    *error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
    return std::nullopt;
  }

  bool Value(JsonMember* member, std::string* error) {
    const char c = Peek();
    if (c == '"') {
      member->kind = JsonMember::Kind::kString;
      return String(&member->text, error);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      member->kind = JsonMember::Kind::kInteger;
      return Integer(member, error);
    }
    Fail("the value of \"" + member->key + "\" must be a string or an integer", error);
    return false;
  }

  // Sign and magnitude are kept apart and no signed limit is applied here; -0 comes out as
  // negative with magnitude 0.
  bool Integer(JsonMember* member, std::string* error) {
    member->negative = Take('-');
    const size_t digits_at = at_;
    uint64_t value = 0;
    bool overflow = false;
    while (Peek() >= '0' && Peek() <= '9') {
      const auto digit = static_cast<uint64_t>(text_[at_++] - '0');
      // Tested before multiplying: after 1844674407370955161 a digit 5 still fits, giving the
      // uint64_t maximum, while a 6 sets overflow. The loop runs on so that a fraction or exponent
      // behind the digits is still seen and reported first.
      if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
      value = value * 10 + digit;
    }
    const size_t count = at_ - digits_at;
    // A lone minus sign or a leading zero as in 007 is refused; a single 0 is fine.
    if (count == 0 || (count > 1 && text_[digits_at] == '0')) {
      at_ = digits_at;
      Fail("the value of \"" + member->key + "\" is not a JSON number", error);
      return false;
    }
    if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') {
      Fail("the value of \"" + member->key + "\" must be a whole number", error);
      return false;
    }
    if (overflow) {
      at_ = digits_at;
      Fail("the value of \"" + member->key + "\" is out of range", error);
      return false;
    }
    member->magnitude = value;
    return true;
  }

  // Takes exactly four digits, the most significant first: 00e9 gives 0xE9.
  bool Hex4(uint32_t* unit) {
    if (at_ + 4 > text_.size()) return false;
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      *unit = *unit << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }

  // \uXXXX, a surrogate pair as two of them; a lone surrogate is no character.
  bool Escaped(std::string* out, std::string* error) {
    uint32_t unit = 0;
    if (!Hex4(&unit)) {
      Fail("bad \\u escape", error);
      return false;
    }
    // Both halves of a pair must be converted together to make one character: D83D and DE00 give
    // U+1F600.
    std::u16string units(1, static_cast<char16_t>(unit));
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint32_t low = 0;
      if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
        Fail("a \\u escape of a high surrogate needs its low surrogate", error);
        return false;
      }
      units += static_cast<char16_t>(low);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      Fail("a \\u escape of a lone low surrogate", error);
      return false;
    }
    *out += Utf8FromUtf16(units);
    return true;
  }

  bool String(std::string* out, std::string* error) {
    // Skipped without a check: both callers have already seen the quote with Peek.
    ++at_;  // the opening quote
    out->clear();
    for (;;) {
      if (at_ >= text_.size()) {
        Fail("the string does not end", error);
        return false;
      }
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        Fail("a control character in a string must be escaped", error);
        return false;
      }
      if (c == '\\') {
        ++at_;
        const char e = Peek();
        // Steps on even at the end of the text, where Peek gave '\0'; the unknown-escape path
        // steps back, so its message points at the character after the backslash.
        ++at_;
        // The two tables pair up by index: n is at 5 in kFrom, and kTo has the newline at 5.
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        if (const size_t i = kFrom.find(e); e != '\0' && i != std::string_view::npos) {
          *out += kTo[i];
        } else if (e == 'u') {
          if (!Escaped(out, error)) return false;
        } else {
          --at_;
          Fail("unknown escape in a string", error);
          return false;
        }
        continue;
      }
      char32_t code = 0;
      // Decoded only to validate the sequence and learn its length; the bytes themselves are
      // copied unchanged.
      const size_t length = DecodeUtf8(text_.substr(at_), &code);
      if (length == 0) {
        Fail("the file is not valid UTF-8", error);
        return false;
      }
      out->append(text_.substr(at_, length));
      at_ += length;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<JsonMember>> ParseFlatJsonObject(std::string_view text,
                                                           std::string* error) {
  // The members own their strings, so the result does not depend on text staying alive.
  return Reader(text).Object(error);
}

}  // namespace cli
