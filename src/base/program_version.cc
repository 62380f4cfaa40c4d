/*
 * Cuts the version out of the build's revision text by searching for blanks.
 */
#include "base/program_version.h"

#include <string_view>

namespace tessix {

std::string programVersion() {
  const std::string_view revision = TESSIX_VERSION_TEXT;
  const size_t start = revision.find_first_not_of(' ', revision.find(' '));
  const size_t end = revision.find(' ', start);
  // With no blank after the word, end is npos and substr stops at the text's end.
  return std::string(revision.substr(start, end - start));
}

}  // namespace tessix
