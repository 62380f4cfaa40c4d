/*
 * Makes and removes a test's temporary folder through the Windows API, and reads, writes and
 * probes files by path. Paths come in and go out as UTF-8 and are turned into wide text before
 * they reach the system. The folder's name joins the process id and a counter, so test programs
 * running side by side don't collide.
 */
#include "support/temp_dir.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/wide_text_windows.h"

namespace tessix::test {

namespace {

// Paths are UTF-8 text in the tests as in tessix.
std::filesystem::path hostPath(const std::string& utf8) {
  // A path built straight from the narrow string would be read in the system's code page and
  // garble non-ASCII names.
  return std::filesystem::path(win::toWide(utf8));
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  // A result above MAX_PATH is the size the buffer would have needed, so base was not filled.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // GetTempPathW ends its result with a backslash, so none is added. Process 4312 tries
    // tessix-test-4312-1, then tessix-test-4312-2.
    const std::wstring candidate = std::wstring(base) + L"tessix-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++counter);
    // Creation fails when the name exists, such as one left by an earlier process with the same
    // id; the next number is tried.
    if (CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
      path_ = win::toUtf8(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  const std::filesystem::path root = hostPath(path_);
  // Read-only files can't be removed on Windows; clear the flag first.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root, ec);
}

// A file that can't be opened gives an empty vector.
std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(hostPath(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(hostPath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) {
  return std::filesystem::exists(hostPath(path));
}

}  // namespace tessix::test
