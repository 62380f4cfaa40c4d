// A fresh temporary folder for one test, removed with everything in it when
// the test ends; and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessix::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

#ifndef _WIN32
// Makes a twin of /dev/full at path: a file on which every write fails with
// "no space left on device", as on a full disk. (A link to /dev/full would
// not do: tessix writes no image file through a link.) False when it can't
// be made: making a device node takes root.
bool makeFullDevice(const std::string& path);
#endif

}  // namespace tessix::test
