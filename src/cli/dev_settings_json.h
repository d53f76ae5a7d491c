// The generation-5 settings record (DevSettings) as the command line shows and takes it: one flat
// JSON object, or `key: value` lines, with the same keys. Strings are UTF-8 here and ANSI in the
// record; byte arrays are hex strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "devlib/ovvidhidcls.h"

namespace cli {

// A NUL-terminated ANSI field of the record (size bytes at most) as UTF-8.
std::string Utf8FromAnsiField(const char* field, size_t size);

std::string DevSettingsJson(const devlib::DevSettings& settings);
std::string DevSettingsText(const devlib::DevSettings& settings);

// Puts the values of a JSON object into *settings; keys the object leaves out keep their values.
// The chip's name, generation and kind follow from its flash and cannot be set: given, they
// must equal what *settings holds. False with a message, and *settings unchanged, for an unknown
// key, a wrong type, a number out of range, a string longer than the device keeps or with
// characters the ANSI code page lacks, or a byte string of the wrong length.
bool ApplyDevSettingsJson(std::string_view json, devlib::DevSettings* settings, std::string* error);

}  // namespace cli
