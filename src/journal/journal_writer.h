// Writing an undo journal: the header with the marks' room, and per image
// the record of its old bytes (streamed in blocks, summed as they pass) and
// the done record; and the marks, each written in place into the room kept
// for it. Records are appended; makeDurable() is the caller's, at the points
// where the order of writes asks for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "journal/archive_lock.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "platform/stream.h"

namespace tessix {

enum class OldBytesKept { Kept, ArchiveUnreadable, JournalFailed };

class JournalWriter {
 public:
  // A writer for a new journal: the stream is a new, empty file. Only a
  // run that holds the archive's lock writes its journals.
  JournalWriter(Stream& journal, const ArchiveLock& lock);
  // A writer that goes on with a journal read into `summary`: a record cut
  // short at its end is cut away first. False (with error()) when that or
  // the move to the end failed.
  bool resume(const JournalSummary& summary);

  // Every call below returns false when the journal did not take its bytes
  // (error() tells why); the journal may then end in a record cut short,
  // which cutBackToDurable() cuts away. Calls out of order (old bytes with
  // no image record begun, more or fewer old bytes than the record said, a
  // record inside another) are programming errors: std::logic_error.

  // The header, and the marks' room after it.
  bool writeHeader(const JournalHeader& header);
  // Begins an image record, with the sums of the parts the replace will
  // write (as many rows as the head says); its old bytes follow, then
  // endImage().
  bool beginImage(const JournalImageHead& head, const AreaSums& newSums);
  bool addOldBytes(std::span<const uint8_t> bytes);
  // Copies the image's old bytes from the archive, in blocks, from the
  // offset and length of the record begun. ArchiveUnreadable when the
  // archive did not give them, JournalFailed when the journal did not take them.
  OldBytesKept copyOldBytes(Stream& archive);
  bool endImage();
  bool writeDone(uint16_t index, uint32_t newCrc);
  // Writes a mark in place: the state `mark` says (its seq is the writer's:
  // the next after the mark that counts now). It needs no more room on the
  // disk. A cut write of it leaves the mark before it counting.
  bool writeMark(JournalMark mark);
  // The mark that counts now: the last written, or the one read.
  const JournalMark& mark() const { return mark_; }
  // Marks the run complete: the mark of now, with the image records written.
  bool writeRunComplete();
  // Marks a taking back of these images begun.
  bool writeTakingBack(std::span<const uint16_t> indices);

  // Makes all written so far durable.
  bool makeDurable();
  // After a failure: cuts the journal back to where it was last made
  // durable (the end of a whole record, or its start for a new journal),
  // since what was written after may be on the disk only in part. False
  // when it could not be cut: nothing more may then be written to it.
  bool cutBackToDurable();

  // The CRC-32 of the old bytes of the image record ended last.
  uint32_t oldCrc() const { return oldCrc_; }
  // Where the last whole record ends.
  int64_t wholeLength() const { return whole_; }
  // Where the journal ended when it was last made durable.
  int64_t durableLength() const { return durable_; }
  // The system's words for the last failure.
  std::string error() const { return journal_.error(); }

 private:
  bool append(std::span<const uint8_t> bytes);
  void needNoImageOpen() const;

  Stream& journal_;
  int64_t pos_ = 0;    // where the next byte goes
  int64_t whole_ = 0;  // the end of the last whole record
  int64_t durable_ = 0;
  uint32_t imageRecords_ = 0;  // whole image records
  uint32_t durableImageRecords_ = 0;
  bool imageOpen_ = false;
  JournalImageHead head_;  // the image record begun
  uint64_t oldBytesLeft_ = 0;
  uint32_t oldCrc_ = 0;
  JournalMark mark_;
};

}  // namespace tessix
