// Helpers for the tests of the Windows build, which run under Windows or
// Wine: paths joined the Windows way, CR LF line ends, archives on disk.
#pragma once

#include <string>
#include <string_view>

#include "gen/archive_builder.h"
#include "support/temp_dir.h"

namespace tessix::test {

// dir + '\' + name.
inline std::string winPath(const std::string& dir, const std::string& name) {
  return dir + '\\' + name;
}
inline std::string winPath(const TempDir& dir, const std::string& name) {
  return winPath(dir.path(), name);
}

// The text as tessix.exe writes it to a pipe: every "\n" as "\r\n".
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Writes the archive's bytes to path (UTF-8).
inline void writeArchive(const std::string& path, const gen::GenArchive& archive) {
  writeFileBytes(path, gen::buildArchive(archive));
}

}  // namespace tessix::test
