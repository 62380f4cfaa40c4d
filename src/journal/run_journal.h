// The undo journal of one run, as the replaces write it: made on the first
// replace that changes a byte (a run that changes nothing leaves none), one
// image record of old bytes kept durable before each image is overwritten,
// its done record once the new bytes are durable, and the run-complete mark
// at the end; then the oldest journals beyond those kept are deleted. It is
// only made while the archive's lock is held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "journal/archive_lock.h"
#include "journal/area_sums.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/undo_folder_handle.h"
#include "platform/stream.h"

namespace tessix {

// How the write of an image ended, as its done record tells.
enum class ImageDone {
  Kept,        // the done record is durable
  NotWritten,  // the journal did not take it
  NotAsKept,   // the bytes written are not those whose sums were kept
};

class RunJournal;

// The old bytes of the image about to be written, kept durable in the run's
// journal: the put-back guard of one write. Until its done record is
// durable, the image is open: a failure puts the old bytes back (putBack(),
// whose text the fatal error ends with); were the guard to end with the
// image still open, it would put them back itself.
class KeptOldBytes {
 public:
  KeptOldBytes(KeptOldBytes&& other) noexcept;
  KeptOldBytes& operator=(KeptOldBytes&&) = delete;
  KeptOldBytes(const KeptOldBytes&) = delete;
  KeptOldBytes& operator=(const KeptOldBytes&) = delete;
  ~KeptOldBytes();

  // The image is written and durable, its area summing to `newCrc`: its
  // done record, durable (Kept), and the image is no longer open.
  ImageDone done(uint32_t newCrc);
  // After a failure, while open: the old bytes back, durable. The end of
  // the fatal error that says how that went: " (the image's old bytes were
  // put back)" or " (the old bytes could not be put back: the next run
  // will)"; "" when the image is not open.
  std::string putBack();
  // Whether the old bytes are kept and the done record not yet written.
  bool open() const;

 private:
  friend class RunJournal;
  explicit KeptOldBytes(RunJournal& journal) : journal_(&journal) {}
  RunJournal* journal_;
};

// What keeping an image's old bytes came to: the guard, or why not ("can't
// keep the old bytes in FOLDER: REASON"), and then the archive must not be
// touched.
struct KeepResult {
  std::optional<KeptOldBytes> kept;
  std::string refusal;
};

class RunJournal {
 public:
  // For the archive, locked, and its undo folder as the run holds it;
  // `startTime` is the run's start in seconds since 1970.
  RunJournal(UndoFolder& folder, LockedArchive& archive, int64_t startTime);

  // Keeps the old bytes of an image's area (`head`: where it lies and how it
  // divides into palette entries and rows) before it is overwritten, with
  // the sums of the parts the write will give it: the record is durable
  // when this returns nothing. Otherwise the reason they could not be kept
  // ("can't keep the old bytes in FOLDER: REASON"; `what` names the bytes
  // in place of "the old bytes"), and the archive must not be touched.
  std::optional<std::string> keepOldBytes(const JournalImageHead& head, const AreaSums& newSums,
                                          const char* what = "the old bytes");
  // The same for image `index` of the archive, its whole data area (as
  // imageArea gives it) with the sums of the parts the write will give it.
  KeepResult keepImage(const BfaCatalog& catalog, int index, const AreaSums& newSums);
  // The archive's stream, which the journal holds locked.
  const Stream& archive() const { return archive_; }
  // The image whose old bytes were kept last is written and durable, its
  // bytes summing to `newCrc`: its done record, durable.
  ImageDone imageDone(uint32_t newCrc);
  // Whether an image's old bytes are kept and its done record not written:
  // the image is being written, or its write failed.
  bool imageOpen() const { return open_; }
  // After a failure of the image being written: puts its old bytes back
  // from the journal, durable. Returns the end of the fatal error that
  // says how that went.
  std::string putBack();
  // At the end of the run: the run-complete mark, durable (or, when no
  // replace of the run is left done, no journal), then the oldest journals
  // deleted while more than are kept remain. False when that failed
  // (problemPath() tells which file). On a run ended by an error it is
  // called too, and does nothing when an image is left for the next run
  // to put back.
  bool finishRun();
  // The lines finishRun() leaves for after the run's last line: the runs
  // that are no longer kept.
  const std::vector<std::string>& notes() const { return notes_; }

  const std::string& folder() const { return folder_.path(); }
  // The journal, or the file that could not be written or deleted.
  const std::string& problemPath() const { return problemPath_; }
  // Whether the run's journal was made (and not forgotten since).
  bool made() const { return journal_ != nullptr; }

 private:
  std::optional<std::string> start();
  std::string keepRecord(const JournalImageHead& head, const AreaSums& newSums, int64_t& recordAt);
  std::string cannotKeep(const char* what, const std::string& reason) const;
  void dropRecord(int64_t recordAt);
  void forgetJournal();
  bool deleteBeyondKept();

  UndoFolder& folder_;
  LockedArchive& locked_;
  Stream& archive_;
  uint32_t number_ = 0;  // the journal's
  std::string path_;     // the journal's, for messages
  std::string problemPath_;
  int64_t startTime_;
  uint64_t archiveLength_ = 0;
  std::unique_ptr<Stream> journal_;
  std::unique_ptr<JournalWriter> writer_;
  // The journal can't be cut back to its last durable record: nothing more
  // goes into it, and no replace is made without it.
  std::optional<std::string> broken_;
  bool open_ = false;
  bool leftForNextRun_ = false;  // an image's old bytes could not be put back
  JournalImage current_;         // the image record kept last
  uint32_t expectedCrc_ = 0;     // of its area once written, from its sums
  size_t done_ = 0;              // images done, not put back
  std::vector<std::string> notes_;
};

}  // namespace tessix
