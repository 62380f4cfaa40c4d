#include "support/memory_file_system.h"

#include "support/memory_stream.h"

namespace tessix::test {

std::shared_ptr<std::vector<uint8_t>> MemoryFileSystem::addFile(const std::string& path,
                                                                std::vector<uint8_t> bytes) {
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  files_[path] = shared;
  return shared;
}

std::string MemoryFileSystem::followed(const std::string& path) const {
  auto link = links_.find(path);
  return link == links_.end() ? path : link->second;
}

bool MemoryFileSystem::exists(const std::string& path) {
  const std::string target = followed(path);
  return files_.count(target) != 0 || dirs_.count(target) != 0;
}

bool MemoryFileSystem::isDirectory(const std::string& path) {
  return dirs_.count(followed(path)) != 0;
}

bool MemoryFileSystem::makeDirectory(const std::string& path) {
  if (exists(path) || failMakeDirectory_.count(path) != 0) return false;
  dirs_.insert(path);
  made_.push_back(path);
  return true;
}

std::shared_ptr<std::vector<uint8_t>> MemoryFileSystem::file(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

std::vector<std::string> MemoryFileSystem::filePaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.push_back(path);
  return paths;
}

std::unique_ptr<Stream> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  opens_.push_back(std::string(mode == OpenMode::Read     ? "r "
                               : mode == OpenMode::Update ? "u "
                                                          : "w ") +
                   path);
  if (mode == OpenMode::WriteTruncate) {
    if (auto late = lateLinks_.find(path); late != lateLinks_.end()) {
      links_.insert(*late);
      lateLinks_.erase(late);
    }
    if (links_.count(path) != 0) return nullptr;
  }
  const std::string target = followed(path);
  if (target != path) return open(target, mode);
  if (dirs_.count(path) != 0) return nullptr;
  if (mode != OpenMode::Read && readOnly_.count(path) != 0) return nullptr;
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (mode != OpenMode::WriteTruncate) return nullptr;
    it = files_.emplace(path, std::make_shared<std::vector<uint8_t>>()).first;
  } else if (mode == OpenMode::WriteTruncate) {
    it->second->clear();
  }
  auto stream = std::make_unique<MemoryStream>(it->second);
  if (failClose_.count(path) != 0) stream->failFlush();
  return stream;
}

std::vector<std::string> MemoryFileSystem::list(const std::string& dir) {
  std::string prefix = dir == "." ? "" : dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  auto add = [&](const std::string& path) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return;
    const std::string rest = path.substr(prefix.size());
    if (rest.find('/') == std::string::npos) names.push_back(rest);
  };
  for (const auto& [path, bytes] : files_) add(path);
  for (const std::string& path : dirs_) add(path);
  for (const auto& [path, target] : links_) add(path);
  return names;
}

}  // namespace tessix::test
