// The undo journal of one run, as the replaces write it: made on the first
// replace (a run that replaces nothing leaves none), one image record of old
// bytes kept durable before each image is overwritten, its done record once
// the new bytes are durable, and the run-complete mark at the end; then the
// oldest journals beyond those kept are deleted. It is only made while the
// archive's lock is held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/journal_reader.h"
#include "archive/journal_writer.h"
#include "archive/undo_folder_handle.h"
#include "platform/stream.h"

namespace tessix {

class RunJournal {
 public:
  // For the archive, locked, and its undo folder as the run holds it;
  // `startTime` is the run's start in seconds since 1970.
  RunJournal(UndoFolder& folder, Stream& archive, int64_t startTime);

  // Keeps the old bytes of an image's area before it is overwritten: the
  // record is durable when this returns nothing. Otherwise the reason they
  // could not be kept ("can't keep the old bytes in FOLDER: REASON"), and
  // the archive must not be touched.
  std::optional<std::string> keepOldBytes(uint16_t index, const std::string& name, uint64_t offset,
                                          uint64_t length);
  // The image whose old bytes were kept last is written and durable: its
  // done record, durable. False when the journal did not take it.
  bool imageDone(uint32_t newCrc);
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

  const std::string& folder() const { return folder_.path(); }
  // The journal, or the file that could not be written or deleted.
  const std::string& problemPath() const { return problemPath_; }

 private:
  std::optional<std::string> start();
  std::string keepRecord(uint16_t index, const std::string& name, uint64_t offset, uint64_t length,
                         int64_t& recordAt);
  std::string cannotKeep(const std::string& reason) const;
  void forgetJournal();
  bool deleteBeyondKept();

  UndoFolder& folder_;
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
  size_t done_ = 0;              // images done, not put back
};

}  // namespace tessix
