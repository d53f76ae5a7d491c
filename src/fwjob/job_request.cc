/*
 * Validates and copies request paths; the template body stays here, so a field size not
 * instantiated below fails to link.
 */
#include "fwjob/job_request.h"

#include <algorithm>

namespace fwjob {

template <size_t N>
bool fwjob_SetPath(std::array<char, N>& field, std::string_view path, std::string* error) {
  if (path.find('\0') != std::string_view::npos) {
    if (error) *error = "The file path holds a NUL character.";
    return false;
  }
  // With N = 260, 259 characters fit; 260 would leave no room for the NUL.
  if (path.size() >= N) {
    if (error) {
      *error = "The file path is " + std::to_string(path.size()) + " characters long; at most " +
               std::to_string(N - 1) + " fit.";
    }
    return false;
  }
  // Zeroing first supplies the NUL and wipes the tail of a longer earlier path.
  field.fill('\0');
  std::copy(path.begin(), path.end(), field.begin());
  return true;
}

template bool fwjob_SetPath(std::array<char, 260>&, std::string_view, std::string*);
template bool fwjob_SetPath(std::array<char, 512>&, std::string_view, std::string*);

}  // namespace fwjob
