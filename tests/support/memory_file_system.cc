/*
 * Keeps files and folders in memory in two states, what a program sees now and what the disk would
 * hold after a power cut. A write changes the file's current bytes and joins its pending changes
 * until the file is synced; names become durable separately, when their folder is synced. Changing
 * operations are counted in a shared Disk, which takes a snapshot at the chosen count while the
 * program runs on, and powerOn() then puts that snapshot in place. Streams share the Disk itself,
 * while folder handles refer to the file system, which must outlive them.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "support/memory_stream.h"

namespace tessix::test {

namespace {

// One change to a file's bytes, kept until the file is synced.
struct Change {
  bool resize = false;         // a truncate (or an empty-on-open) to `size`; else a write
  uint64_t at = 0;             // a write's offset
  std::vector<uint8_t> bytes;  // a write's bytes
  // Stays 0 for the open that empties a file, which sets only `resize` and `seq`.
  size_t size = 0;
  uint64_t seq = 0;  // order over all files
};

// A file: its bytes as written, its bytes on the disk, and the changes between.
struct Node {
  // Shared with open streams and with callers of addFile() and file(), so powerOn() rewrites the
  // vector's content instead of putting another vector here.
  std::shared_ptr<std::vector<uint8_t>> bytes;
  std::vector<uint8_t> durable;
  // In the order they were made. A change made straight through the vector from file() isn't
  // listed, so a cut before the next sync loses it.
  std::vector<Change> pending;
  // The stream that holds the lock, kept for comparing addresses only; null when the file is free.
  const void* lockHolder = nullptr;
};

// The folder an entry is in ("" for the current one).
std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string folderKey(const std::string& dir) {
  // The current folder's entries have an empty parent, so "." must become "" to match them.
  return dir == "." ? std::string() : dir;
}

// The durable bytes with the pending changes on them; the write numbered
// `torn` keeps only its first half.
std::vector<uint8_t> replay(const Node& node, uint64_t torn) {
  std::vector<uint8_t> bytes = node.durable;
  for (const Change& c : node.pending) {
    if (c.resize) {
      bytes.resize(c.size);
      continue;
    }
    // Numbers start at 1, so a `torn` of 0 matches no change. A torn write of 5 bytes keeps 2.
    const size_t n = c.seq == torn ? c.bytes.size() / 2 : c.bytes.size();
    // A write beyond the end fills the gap with zeros: 4 bytes at offset 12 of a 10-byte file give
    // 16 bytes, with 10 and 11 zero.
    if (bytes.size() < c.at + n) bytes.resize(c.at + n);
    std::copy_n(c.bytes.begin(), n, bytes.begin() + static_cast<ptrdiff_t>(c.at));
  }
  return bytes;
}

}  // namespace

// The state that the file system and its streams share. Streams hold it by shared pointer, so one
// that is still open can outlive the file system.
struct MemoryFileSystem::Disk {
  // Removing a name leaves its node alive for the streams still open on it.
  std::map<std::string, std::shared_ptr<Node>> files;  // the names as they are now
  std::set<std::string> dirs;
  // Each folder's identity, which a handle holds; it goes with the folder
  // when it is moved. The current folder, "", is 0.
  std::map<std::string, uint64_t> dirIds;
  // Only counts up, also over a power-on, so the identity of a removed folder is never given to
  // another.
  uint64_t lastDirId = 0;
  // Syncing a file doesn't enter its name here; until its folder is synced too, a DropUnsynced cut
  // loses a new file whole.
  std::map<std::string, std::shared_ptr<Node>> durableFiles;  // the names on the disk
  std::set<std::string> durableDirs;
  uint64_t spaceLeft = std::numeric_limits<uint64_t>::max();
  std::set<std::string> failSync;  // files and directories whose sync fails
  uint64_t seq = 0;
  uint64_t epoch = 0;  // counts power-ons: streams of an earlier one are dead
  size_t ops = 0;
  // An absolute value of `ops`, not a distance from now.
  std::optional<size_t> cutAt;
  PowerCut how = PowerCut::KeepAll;
  // Once set, operations still work on the current state, but the snapshot no longer changes.
  bool cut = false;
  // What the disk kept at the cut.
  std::map<std::string, std::pair<std::shared_ptr<Node>, std::vector<uint8_t>>> keptFiles;
  std::set<std::string> keptDirs;

  uint64_t nextSeq() { return ++seq; }
  void addDir(const std::string& path) {
    dirs.insert(path);
    // A folder made again at an old path gets a new identity, so handles to the earlier one don't
    // take it for theirs.
    dirIds[path] = ++lastDirId;
  }
  // Whether a folder is at the path: one made or added, or one the test
  // never added that files are in.
  bool isDir(const std::string& path) const {
    if (dirs.count(path) != 0) return true;
    // The slash keeps "ab/x" from counting as an entry of "a".
    const std::string prefix = path + "/";
    const auto under = [&](const std::string& p) {
      return p.compare(0, prefix.size(), prefix) == 0;
    };
    // Names are sorted, so if any name starts with the prefix, the first one not below it does,
    // and one lookup in each set is enough.
    const auto file = files.lower_bound(prefix);
    const auto dir = dirs.lower_bound(prefix);
    return (file != files.end() && under(file->first)) || (dir != dirs.end() && under(*dir));
  }
  // The identity of the folder at the path, given it one when it has none.
  uint64_t idOfDir(const std::string& path) {
    // emplace leaves an identity already there alone. A new entry starts at 0, which would mean
    // the current folder, so it gets its number at once.
    auto [held, added] = dirIds.emplace(path, 0);
    if (added) held->second = ++lastDirId;
    return held->second;
  }
  // Where the folder with this identity is now; nothing once it is gone.
  std::optional<std::string> pathOfDir(uint64_t id) const {
    if (id == 0) return std::string();
    for (const auto& [path, held] : dirIds) {
      if (held == id) return path;
    }
    return std::nullopt;
  }
  // Room freed by a file that shrank.
  void free(uint64_t bytes) {
    // Capped at the maximum, since adding to a disk without a limit would otherwise wrap round to
    // a small number.
    spaceLeft += std::min(bytes, std::numeric_limits<uint64_t>::max() - spaceLeft);
  }

  // Called once an operation has taken effect, so the snapshot includes the one that reaches the
  // count: with `cutAt` 3, the third is in it and the fourth isn't.
  void counted() {
    ++ops;
    if (cutAt && !cut && ops == *cutAt) keep();
  }

  void keep() {
    cut = true;
    keptFiles.clear();
    if (how == PowerCut::DropUnsynced) {
      // Pairs each durable name with its file's durable bytes, so neither an unsynced write nor an
      // unsynced rename, creation or removal is kept.
      for (const auto& [path, node] : durableFiles) keptFiles[path] = {node, node->durable};
      keptDirs = durableDirs;
      return;
    }
    uint64_t torn = 0;
    if (how == PowerCut::TearLastWrite) {
      // Looks through all files for the unsynced write with the highest number. Resizes are passed
      // over, having no bytes to halve, and with no write pending `torn` stays 0 and nothing is
      // torn.
      for (const auto& [path, node] : files) {
        for (const Change& c : node->pending) {
          if (!c.resize) torn = std::max(torn, c.seq);
        }
      }
    }
    // Here names are kept even if their folder was never synced; at most one write comes out
    // short.
    for (const auto& [path, node] : files) keptFiles[path] = {node, replay(*node, torn)};
    keptDirs = dirs;
  }

  // Makes the present state durable, as if every file and folder had been synced, without counting
  // an operation.
  void settle() {
    for (const auto& [path, node] : files) {
      node->durable = *node->bytes;
      node->pending.clear();
    }
    durableFiles = files;
    durableDirs = dirs;
  }
};

namespace {

using Disk = MemoryFileSystem::Disk;

// A stream over one file of the disk: its writes, truncates and syncs are
// the disk's operations, and it can hold the file's lock.
class DiskStream final : public MemoryStream {
 public:
  // The base is built first, while `node` still holds its pointer, and disk_ is declared before
  // epoch_, so epoch_ reads the member and not the parameter moved from.
  DiskStream(std::shared_ptr<Disk> disk, std::shared_ptr<Node> node, std::string path)
      : MemoryStream(node->bytes),
        disk_(std::move(disk)),
        node_(std::move(node)),
        path_(std::move(path)),
        epoch_(disk_->epoch) {}
  // A stream dropped without close() must give its lock up too, or the file would stay locked by a
  // stream that is gone.
  ~DiskStream() override { release(); }
  DiskStream(const DiskStream&) = delete;
  DiskStream& operator=(const DiskStream&) = delete;

  size_t write(std::span<const uint8_t> in) override {
    if (!live() || in.empty()) return 0;
    const auto at = static_cast<uint64_t>(tell());
    const uint64_t size = bytes().size();
    // Only growth takes room.
    const uint64_t room =
        size + std::min(disk_->spaceLeft, std::numeric_limits<uint64_t>::max() - size);
    // With 10 bytes in the file and 4 left on the disk, `room` is 14: a write of 8 at offset 8
    // gets 6 bytes in, and one at 14 or beyond gets none. Overwriting costs nothing.
    const uint64_t fits = at >= room ? 0 : std::min<uint64_t>(in.size(), room - at);
    // Noted for a partly done write as well, so the caller can tell why the count came back short.
    if (fits < in.size()) error_ = "No space left on device";
    if (fits == 0) return 0;
    const size_t done = MemoryStream::write(in.first(static_cast<size_t>(fits)));
    if (done == 0) return 0;
    // Measured from the old end, so a gap counts too: 2 bytes written at offset 14 of a 10-byte
    // file use up 6.
    if (at + done > size) disk_->spaceLeft -= at + done - size;
    Change change;
    change.at = at;
    // Only the bytes that went in are recorded, so a replay gives what the file really holds.
    change.bytes.assign(in.begin(), in.begin() + static_cast<ptrdiff_t>(done));
    change.seq = disk_->nextSeq();
    node_->pending.push_back(std::move(change));
    disk_->counted();
    return done;
  }

  bool truncate(int64_t length) override {
    if (!live()) return false;
    const uint64_t size = bytes().size();
    if (!MemoryStream::truncate(length)) return false;
    disk_->free(size - static_cast<uint64_t>(length));
    Change change;
    change.resize = true;
    change.size = static_cast<size_t>(length);
    change.seq = disk_->nextSeq();
    node_->pending.push_back(std::move(change));
    disk_->counted();
    return true;
  }

  bool sync() override {
    if (!live()) return false;
    // A failed sync leaves the durable bytes and the pending changes as they were and isn't
    // counted.
    if (disk_->failSync.count(path_) != 0 || !MemoryStream::sync()) {
      error_ = "Input/output error";
      return false;
    }
    // Takes the file's whole bytes, so writes made through other streams on it become durable too.
    node_->durable = *node_->bytes;
    node_->pending.clear();
    disk_->counted();
    return true;
  }

  LockResult lock() override {
    if (!live()) return LockResult::Failed;
    // Locking again through the same stream succeeds; a second stream on the file gets InUse, even
    // within one process.
    if (node_->lockHolder != nullptr && node_->lockHolder != this) return LockResult::InUse;
    node_->lockHolder = this;
    return LockResult::Taken;
  }

  bool close() override {
    // The lock goes first, so it is free even if closing then reports a failure.
    release();
    return MemoryStream::close();
  }

  std::string error() const override { return error_.empty() ? MemoryStream::error() : error_; }

 private:
  // powerOn() raises the disk's epoch, so streams opened before it can no longer write, truncate,
  // sync or lock.
  bool live() const { return epoch_ == disk_->epoch; }
  void release() {
    // Without the comparison, closing a stream that never got the lock would free it for the one
    // that holds it.
    if (node_->lockHolder == this) node_->lockHolder = nullptr;
  }

  std::shared_ptr<Disk> disk_;
  std::shared_ptr<Node> node_;
  // The name it was opened by, under which sync() looks for a failure to play; moving the folder
  // later doesn't change it.
  std::string path_;
  uint64_t epoch_;
  std::string error_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : disk_(std::make_shared<Disk>()) {}

std::shared_ptr<std::vector<uint8_t>> MemoryFileSystem::addFile(const std::string& path,
                                                                std::vector<uint8_t> bytes) {
  auto node = std::make_shared<Node>();
  // Copied before the next line moves the bytes away.
  node->durable = bytes;
  node->bytes = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  // A file already at the path gets a new node in its place; streams open on the old one keep the
  // old bytes.
  disk_->files[path] = node;
  // The name is durable at once. Adding a file neither takes from the space left nor counts as an
  // operation.
  disk_->durableFiles[path] = node;
  return node->bytes;
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  disk_->addDir(path);
  // Unlike makeDirectory(), this is durable from the start and not counted.
  disk_->durableDirs.insert(path);
}

// Renames the folder and all under it in the current and the durable names together, uncounted, so
// a later cut doesn't undo the move. Identities move along, which lets open handles follow their
// folder.
void MemoryFileSystem::moveDirectory(const std::string& from, const std::string& to) {
  const auto moved = [&](const std::string& path) -> std::optional<std::string> {
    if (path == from) return to;
    // Without the test for the slash, moving "a" would take "ab/x" along.
    if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
        path[from.size()] == '/') {
      return to + path.substr(from.size());
    }
    return std::nullopt;
  };
  const auto moveKeys = [&](auto& map) {
    // A map's keys can't be changed in place, so the entries move into a new map.
    std::remove_reference_t<decltype(map)> out;
    for (auto& [path, value] : map) out.emplace(moved(path).value_or(path), std::move(value));
    map = std::move(out);
  };
  const auto moveNames = [&](std::set<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& path : names) out.insert(moved(path).value_or(path));
    names = std::move(out);
  };
  Disk& d = *disk_;
  moveKeys(d.files);
  moveKeys(d.durableFiles);
  moveKeys(d.dirIds);
  // Changes where a link lies, not the target it names.
  moveKeys(links_);
  moveNames(d.dirs);
  moveNames(d.durableDirs);
}

void MemoryFileSystem::setSpaceLeft(uint64_t bytes) {
  // Bytes already stored don't count against this; only growth from now on does.
  disk_->spaceLeft = bytes;
}

void MemoryFileSystem::failSyncOf(const std::string& path) {
  disk_->failSync.insert(path);
}

std::string MemoryFileSystem::followed(const std::string& path) const {
  // Looks up the whole path and follows one link, so a link in the folder part of the path isn't
  // resolved.
  auto link = links_.find(path);
  return link == links_.end() ? path : link->second;
}

bool MemoryFileSystem::fail(const char* why) {
  error_ = why;
  return false;
}

bool MemoryFileSystem::exists(const std::string& path) {
  const std::string target = followed(path);
  return disk_->files.count(target) != 0 || disk_->dirs.count(target) != 0;
}

bool MemoryFileSystem::isDirectory(const std::string& path) {
  // Knows only folders that were added or made, not, as Disk::isDir() does, those that merely have
  // files under them.
  return disk_->dirs.count(followed(path)) != 0;
}

bool MemoryFileSystem::isRegularFile(const std::string& path) {
  return disk_->files.count(followed(path)) != 0;
}

bool MemoryFileSystem::makeDirectory(const std::string& path) {
  // exists() looks at a link's target, so a link that leads nowhere needs the second test. The
  // parent folder isn't required to exist.
  if (exists(path) || isLink(path)) return fail("File exists");
  if (failMakeDirectory_.count(path) != 0) return fail("Permission denied");
  disk_->addDir(path);
  made_.push_back(path);
  disk_->counted();
  return true;
}

std::shared_ptr<std::vector<uint8_t>> MemoryFileSystem::file(const std::string& path) const {
  auto it = disk_->files.find(path);
  // Gives the live vector, with writes not yet synced, and doesn't follow links.
  return it == disk_->files.end() ? nullptr : it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::filePaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : disk_->files) paths.push_back(path);
  return paths;
}

bool MemoryFileSystem::isLocked(const std::string& path) const {
  auto it = disk_->files.find(path);
  return it != disk_->files.end() && it->second->lockHolder != nullptr;
}

std::unique_ptr<Stream> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  static const std::map<OpenMode, const char*> kLetters = {
      {OpenMode::Read, "r "},      {OpenMode::Update, "u "},     {OpenMode::WriteTruncate, "w "},
      {OpenMode::CreateNew, "c "}, {OpenMode::ReadNoLink, "R "}, {OpenMode::UpdateNoLink, "U "}};
  // Following a link calls open() again, so both steps are noted: reading through a link "l" to
  // "f" gives "r l", then "r f".
  opens_.push_back(kLetters.at(mode) + path);
  // Only Read and Update follow a link; the modes that create or empty a file refuse one as well.
  const bool noLink = mode != OpenMode::Read && mode != OpenMode::Update;
  if (noLink) {
    // Turns the plain name into a link at the moment of opening, after whatever the caller checked
    // before, and the next test then refuses it.
    if (auto late = lateLinks_.find(path); late != lateLinks_.end()) {
      links_.insert(*late);
      lateLinks_.erase(late);
    }
    if (links_.count(path) != 0) {
      fail(mode == OpenMode::CreateNew ? "File exists" : "Too many levels of symbolic links");
      return nullptr;
    }
  }
  const std::string target = followed(path);
  // Starts over at the target, so chains of links are followed and the tests below look at the
  // file itself.
  if (target != path) return open(target, mode);
  if (disk_->dirs.count(path) != 0) {
    fail(mode == OpenMode::CreateNew ? "File exists" : "Is a directory");
    return nullptr;
  }
  const bool writes = mode != OpenMode::Read && mode != OpenMode::ReadNoLink;
  if (writes && readOnly_.count(path) != 0) {
    fail("Read-only file system");
    return nullptr;
  }
  auto it = disk_->files.find(path);
  if (it != disk_->files.end() && mode == OpenMode::CreateNew) {
    fail("File exists");
    return nullptr;
  }
  if (it == disk_->files.end()) {
    if (mode != OpenMode::WriteTruncate && mode != OpenMode::CreateNew) {
      fail("No such file or directory");
      return nullptr;
    }
    auto node = std::make_shared<Node>();
    node->bytes = std::make_shared<std::vector<uint8_t>>();
    // The new file has no durable bytes, and its name is not among the durable ones until the
    // folder is synced.
    it = disk_->files.emplace(path, node).first;
    disk_->counted();
  } else if (mode == OpenMode::WriteTruncate) {
    Node& node = *it->second;
    disk_->free(node.bytes->size());
    node.bytes->clear();
    Change change;
    // Emptying is a pending change like a write: the old bytes stay durable until a sync, so a
    // DropUnsynced cut brings them back.
    change.resize = true;
    change.seq = disk_->nextSeq();
    node.pending.push_back(std::move(change));
    disk_->counted();
  }
  auto stream = std::make_unique<DiskStream>(disk_, it->second, path);
  if (failClose_.count(path) != 0) stream->failFlush();
  return stream;
}

std::vector<std::string> MemoryFileSystem::list(const std::string& dir) {
  std::string prefix = folderKey(dir);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  auto add = [&](const std::string& path) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return;
    const std::string rest = path.substr(prefix.size());
    // Keeps direct entries only: for "a", "a/b" gives "b" and "a/b/c" gives nothing.
    if (rest.find('/') == std::string::npos) names.push_back(rest);
  };
  // The names come as files, then folders, then links, each group sorted but not the whole.
  for (const auto& [path, node] : disk_->files) add(path);
  for (const std::string& path : disk_->dirs) add(path);
  for (const auto& [path, target] : links_) add(path);
  return names;
}

// Brings the durable names directly in this folder in line with the current ones. The files' bytes
// and the entries of folders below it are left as they are.
bool MemoryFileSystem::syncDirectory(const std::string& dir) {
  const std::string key = folderKey(dir);
  if (!key.empty() && disk_->dirs.count(key) == 0) return fail("No such file or directory");
  // Looks for the text the caller gave, not for `key`, so "." and "" are told apart here.
  if (disk_->failSync.count(dir) != 0) return fail("Input/output error");
  Disk& d = *disk_;
  for (auto it = d.durableFiles.begin(); it != d.durableFiles.end();) {
    it = parentOf(it->first) == key && d.files.count(it->first) == 0 ? d.durableFiles.erase(it)
                                                                     : std::next(it);
  }
  for (const auto& [path, node] : d.files) {
    // Only the name becomes durable: a file that was never synced comes back empty after a
    // DropUnsynced cut.
    if (parentOf(path) == key) d.durableFiles[path] = node;
  }
  for (auto it = d.durableDirs.begin(); it != d.durableDirs.end();) {
    it = parentOf(*it) == key && d.dirs.count(*it) == 0 ? d.durableDirs.erase(it) : std::next(it);
  }
  for (const std::string& path : d.dirs) {
    if (parentOf(path) == key) d.durableDirs.insert(path);
  }
  d.counted();
  return true;
}

bool MemoryFileSystem::removeFile(const std::string& path) {
  // Removes the link and not its target. Links aren't part of the Disk, so a power cut doesn't
  // bring one back.
  if (links_.erase(path) != 0) {
    disk_->counted();
    return true;
  }
  if (disk_->dirs.count(path) != 0) return fail("Is a directory");
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) return fail("No such file or directory");
  // The durable name stays until the folder is synced, so a DropUnsynced cut before that brings
  // the file back.
  disk_->files.erase(it);
  disk_->counted();
  return true;
}

bool MemoryFileSystem::removeDirectory(const std::string& path) {
  if (disk_->dirs.count(path) == 0) {
    return fail(disk_->files.count(path) != 0 ? "Not a directory" : "No such file or directory");
  }
  if (!list(path).empty()) return fail("Directory not empty");
  disk_->dirs.erase(path);
  // From here on handles to this folder find no path, even if a new folder is made under the same
  // name.
  disk_->dirIds.erase(path);
  disk_->counted();
  return true;
}

// A folder's handle: the identity of the folder it holds, and of the one it
// was opened in with its name there, for removeItself.
class MemoryDirectory final : public Directory {
 public:
  // 0 can't serve for this, since it is the current folder, a possible parent.
  static constexpr uint64_t kNoParent = std::numeric_limits<uint64_t>::max();

  MemoryDirectory(MemoryFileSystem& fs, uint64_t id, uint64_t parentId, std::string name)
      : fs_(fs), id_(id), parentId_(parentId), name_(std::move(name)) {}

  std::unique_ptr<Stream> open(const std::string& name, OpenMode mode) override {
    const std::optional<std::string> path = entry(name);
    if (!path) return nullptr;
    // Every mode as its no-link form.
    if (mode == OpenMode::Read) mode = OpenMode::ReadNoLink;
    if (mode == OpenMode::Update) mode = OpenMode::UpdateNoLink;
    return fs_.open(*path, mode);
  }

  std::vector<std::string> list() override {
    const std::optional<std::string> path = fs_.disk_->pathOfDir(id_);
    return path ? fs_.list(*path) : std::vector<std::string>{};
  }

  EntryKind kindOf(const std::string& name) override {
    const std::optional<std::string> path = entry(name);
    // Unknown means that the name couldn't be looked up; a name that is free gives None.
    if (!path) return EntryKind::Unknown;
    if (fs_.links_.count(*path) != 0) return EntryKind::Link;
    if (fs_.disk_->dirs.count(*path) != 0) return EntryKind::Folder;
    if (fs_.disk_->files.count(*path) != 0) return EntryKind::File;
    return EntryKind::None;
  }

  bool removeFile(const std::string& name) override {
    const std::optional<std::string> path = entry(name);
    return path && fs_.removeFile(*path);
  }

  bool sync() override {
    const std::optional<std::string> path = fs_.disk_->pathOfDir(id_);
    if (!path) return fs_.fail("No such file or directory");
    // The current folder's path is empty, but it is passed as ".", the form under which a sync
    // failure would be looked up.
    return fs_.syncDirectory(path->empty() ? "." : *path);
  }

  std::unique_ptr<Directory> openDirectory(const std::string& name) override {
    const std::optional<std::string> path = entry(name);
    if (!path) return nullptr;
    Disk& d = *fs_.disk_;
    // A link is refused even if it leads to a folder, while MemoryFileSystem::openDirectory()
    // follows it.
    if (fs_.links_.count(*path) != 0 || d.files.count(*path) != 0) {
      fs_.fail("Not a directory");
      return nullptr;
    }
    if (!d.isDir(*path)) {
      fs_.fail("No such file or directory");
      return nullptr;
    }
    return std::make_unique<MemoryDirectory>(fs_, d.idOfDir(*path), id_, name);
  }

  std::unique_ptr<Directory> makeDirectory(const std::string& name) override {
    const std::optional<std::string> path = entry(name);
    if (!path || !fs_.makeDirectory(*path)) return nullptr;
    return openDirectory(name);
  }

  bool removeItself() override {
    if (parentId_ == kNoParent) return fs_.fail("it was not opened in a folder");
    // The parent is found by its identity, so it may have been moved since.
    const std::optional<std::string> parent = fs_.disk_->pathOfDir(parentId_);
    if (!parent) return fs_.fail("No such file or directory");
    const std::string path = parent->empty() ? name_ : *parent + "/" + name_;
    // The name must still carry the identity that was opened. If the folder was moved away and
    // another made in its place, the numbers differ and the other one is left alone.
    const auto held = fs_.disk_->dirIds.find(path);
    if (fs_.links_.count(path) != 0 || held == fs_.disk_->dirIds.end() || held->second != id_) {
      return fs_.fail("its name no longer holds the folder that was opened");
    }
    return fs_.removeDirectory(path);
  }

  std::string lastError() override { return fs_.lastError(); }

 private:
  // The path of an entry in the folder, where the folder is now; nothing
  // (and the reason noted) for no single name, or a folder gone.
  std::optional<std::string> entry(const std::string& name) {
    // Refusing slashes and ".." keeps a handle from reaching anything outside its own folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      fs_.fail("it is no single name in the folder");
      return std::nullopt;
    }
    const std::optional<std::string> path = fs_.disk_->pathOfDir(id_);
    if (!path) {
      fs_.fail("No such file or directory");
      return std::nullopt;
    }
    return path->empty() ? name : *path + "/" + name;
  }

  MemoryFileSystem& fs_;
  uint64_t id_;
  uint64_t parentId_;
  std::string name_;
};

std::unique_ptr<Directory> MemoryFileSystem::openDirectory(const std::string& path) {
  const std::string key = folderKey(followed(path));
  if (key.empty())
    return std::make_unique<MemoryDirectory>(*this, 0, MemoryDirectory::kNoParent, "");
  if (!disk_->isDir(key)) {
    fail(disk_->files.count(key) != 0 ? "Not a directory" : "No such file or directory");
    return nullptr;
  }
  // Opened by path, the handle knows no parent, so removeItself() refuses on it.
  return std::make_unique<MemoryDirectory>(*this, disk_->idOfDir(key), MemoryDirectory::kNoParent,
                                           "");
}

size_t MemoryFileSystem::operations() const {
  return disk_->ops;
}

void MemoryFileSystem::cutPowerAfter(size_t count, PowerCut how) {
  // Counted from now: with 5 operations done, a count of 3 cuts at the eighth. A count of 0 never
  // cuts, as `ops` is raised before it is compared.
  disk_->cutAt = disk_->ops + count;
  disk_->how = how;
  disk_->cut = false;
}

bool MemoryFileSystem::powerWasCut() const {
  return disk_->cut;
}

void MemoryFileSystem::powerOn() {
  Disk& d = *disk_;
  if (d.cut) {
    d.files.clear();
    // Fills the node's own vector, so pointers got from file() show the bytes that survived.
    for (auto& [path, kept] : d.keptFiles) {
      *kept.first->bytes = kept.second;
      d.files[path] = kept.first;
    }
    // Folders that are there now but weren't kept. One that exists only through its files is in
    // neither set and so isn't counted as lost.
    std::set<std::string> lostDirs;
    std::set_difference(d.dirs.begin(), d.dirs.end(), d.keptDirs.begin(), d.keptDirs.end(),
                        std::inserter(lostDirs, lostDirs.end()));
    d.dirs = d.keptDirs;
    d.keptFiles.clear();
    // An entry in a folder whose own entry was lost is lost with it. (A
    // folder the test never added is no folder of the disk: its files stay.)
    auto orphan = [&](const std::string& path) { return lostDirs.count(parentOf(path)) != 0; };
    // Losing "a/b" makes "a/b/c" an orphan in turn, so the passes go on until one finds nothing
    // more.
    for (bool again = true; again;) {
      again = false;
      for (auto it = d.dirs.begin(); it != d.dirs.end();) {
        const bool lost = orphan(*it);
        again = again || lost;
        if (lost) lostDirs.insert(*it);
        it = lost ? d.dirs.erase(it) : std::next(it);
      }
    }
    // Comes after the loop, when lostDirs also holds the folders lost along with their parents.
    std::erase_if(d.files, [&](const auto& entry) { return orphan(entry.first); });
    // A folder removed after the cut is back, as another folder.
    std::erase_if(d.dirIds, [&](const auto& entry) { return d.dirs.count(entry.first) == 0; });
    for (const std::string& path : d.dirs) d.idOfDir(path);
  }
  // Runs without a cut too; then all that was written counts as having reached the disk.
  d.settle();
  // The holders are streams from before the power-on; left in place, they would make a new
  // stream's lock() return InUse.
  for (const auto& [path, node] : d.files) node->lockHolder = nullptr;
  ++d.epoch;
  d.ops = 0;
  // A cut that was set but not reached is dropped, and counting starts again from 0.
  d.cutAt.reset();
  d.cut = false;
}

void MemoryFileSystem::settle() {
  disk_->settle();
}

}  // namespace tessix::test
