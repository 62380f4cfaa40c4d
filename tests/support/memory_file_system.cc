#include "support/memory_file_system.h"

#include "platform/memory_stream.h"

namespace tessix::test {

namespace {

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isCurrent(const std::string& dir) { return dir.empty() || dir == "."; }

}  // namespace

bool MemoryFileSystem::exists(const std::string& path) {
  return files_.count(path) != 0 || isDirectory(path);
}

bool MemoryFileSystem::isDirectory(const std::string& path) {
  return isCurrent(path) || dirs_.count(path) != 0;
}

bool MemoryFileSystem::makeDirectory(const std::string& path) {
  if (refuseMakeDirectory.count(path) != 0 || exists(path) || !isDirectory(parentOf(path))) {
    return false;
  }
  dirs_.insert(path);
  madeDirectories.push_back(path);
  return true;
}

std::unique_ptr<Stream> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  opens.push_back({path, mode});
  if (isDirectory(path)) return nullptr;
  auto it = files_.find(path);
  if (mode == OpenMode::WriteTruncate) {
    if (!isDirectory(parentOf(path))) return nullptr;
    if (it == files_.end()) it = files_.emplace(path, std::make_shared<std::vector<uint8_t>>()).first;
    it->second->clear();
  } else if (it == files_.end()) {
    return nullptr;
  }
  auto stream = std::make_unique<MemoryStream>(it->second);
  if (failClose.count(path) != 0) stream->failFlush();
  return stream;
}

std::vector<std::string> MemoryFileSystem::list(const std::string& dir) {
  std::vector<std::string> names;
  const std::string want = isCurrent(dir) ? std::string() : dir;
  for (const auto& [path, bytes] : files_) {
    if (parentOf(path) == want) names.push_back(nameOf(path));
  }
  for (const std::string& d : dirs_) {
    if (parentOf(d) == want) names.push_back(nameOf(d));
  }
  return names;
}

void MemoryFileSystem::addFile(const std::string& path, std::vector<uint8_t> bytes) {
  if (!isCurrent(parentOf(path))) addDirectory(parentOf(path));
  files_[path] = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  for (std::string p = path; !isCurrent(p); p = parentOf(p)) dirs_.insert(p);
}

std::shared_ptr<std::vector<uint8_t>> MemoryFileSystem::file(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

std::set<std::string> MemoryFileSystem::filePaths() const {
  std::set<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.insert(path);
  return paths;
}

}  // namespace tessix::test
