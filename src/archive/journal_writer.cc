/*
 * Appends records to a journal and can cut it back to its last durable state. Three positions
 * drive this: pos_ is where the next byte goes, whole_ the end of the last finished record,
 * durable_ the part of that covered by the last sync. An image record is built by beginImage(),
 * its old bytes and endImage(), and other records throw a logic_error while it is open. Write
 * failures are returned, and cutBackToDurable() then drops what was left half written.
 */
#include "archive/journal_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "base/crc32.h"

namespace tessix {

namespace {
// Old bytes move from the archive to the journal through a buffer of this size.
constexpr size_t kBlock = STREAM_BLOCK_BYTES;
}  // namespace

JournalWriter::JournalWriter(Stream& journal, const ArchiveLock& /*lock*/) : journal_(journal) {}

bool JournalWriter::resume(const JournalSummary& summary) {
  needNoImageOpen();
  const int64_t length = journal_.size();
  if (length < 0) return false;
  // A tail after the last whole record is cut off: a length of 1000 with a wholeLength of 900 goes
  // back to 900.
  if (length != summary.wholeLength && !journal_.truncate(summary.wholeLength)) return false;
  if (!journal_.seek(summary.wholeLength, Whence::Start)) return false;
  // What was read counts as durable, so a later cutBackToDurable() returns here and not to an
  // empty journal.
  pos_ = whole_ = durable_ = summary.wholeLength;
  imageRecords_ = durableImageRecords_ = static_cast<uint32_t>(summary.images.size());
  return true;
}

bool JournalWriter::append(std::span<const uint8_t> bytes) {
  const size_t n = journal_.write(bytes);
  // A short write still moves pos_: 40 of 100 bytes taken puts it 40 further on, while whole_
  // stays.
  pos_ += static_cast<int64_t>(n);
  return n == bytes.size();
}

void JournalWriter::needNoImageOpen() const {
  if (imageOpen_) throw std::logic_error("journal: a record inside an unfinished image record");
}

bool JournalWriter::writeHeader(const JournalHeader& header) {
  needNoImageOpen();
  if (pos_ != 0) throw std::logic_error("journal: a header after the start");
  if (!append(journalHeaderBytes(header))) return false;
  whole_ = pos_;
  return true;
}

bool JournalWriter::beginImage(const JournalImageHead& head) {
  needNoImageOpen();
  // Set before the write, so that a head that fails halfway keeps other records out until the
  // journal is cut back.
  imageOpen_ = true;
  head_ = head;
  oldBytesLeft_ = head.length;
  oldCrc_ = 0;
  return append(journalImageHeadBytes(head));
}

bool JournalWriter::addOldBytes(std::span<const uint8_t> bytes) {
  if (!imageOpen_ || bytes.size() > oldBytesLeft_) {
    throw std::logic_error("journal: old bytes beyond the image record's length");
  }
  oldBytesLeft_ -= bytes.size();
  // The CRC runs on from piece to piece, so endImage() writes one value however the bytes were
  // split.
  oldCrc_ = crc32Of(bytes, oldCrc_);
  return append(bytes);
}

OldBytesKept JournalWriter::copyOldBytes(Stream& archive) {
  if (!imageOpen_) throw std::logic_error("journal: old bytes with no image record begun");
  if (head_.offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !archive.seek(static_cast<int64_t>(head_.offset), Whence::Start)) {
    return OldBytesKept::ArchiveUnreadable;
  }
  // Never larger than what is left; two blocks and 10 bytes take three reads, the last of 10.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(oldBytesLeft_, kBlock)));
  while (oldBytesLeft_ > 0) {
    const std::span<uint8_t> part =
        std::span(block).first(static_cast<size_t>(std::min<uint64_t>(oldBytesLeft_, kBlock)));
    if (!archive.readAll(part)) return OldBytesKept::ArchiveUnreadable;
    if (!addOldBytes(part)) return OldBytesKept::JournalFailed;
  }
  return OldBytesKept::Kept;
}

bool JournalWriter::endImage() {
  if (!imageOpen_ || oldBytesLeft_ != 0) {
    throw std::logic_error("journal: an image record ended before all its old bytes");
  }
  imageOpen_ = false;
  if (!append(journalCrcBytes(oldCrc_))) return false;
  ++imageRecords_;
  whole_ = pos_;
  return true;
}

bool JournalWriter::writeDone(uint16_t index, uint32_t newCrc) {
  needNoImageOpen();
  if (!append(journalDoneBytes(index, newCrc))) return false;
  whole_ = pos_;
  return true;
}

bool JournalWriter::writeRunComplete() {
  needNoImageOpen();
  if (!append(journalRunCompleteBytes(imageRecords_))) return false;
  whole_ = pos_;
  return true;
}

bool JournalWriter::writeTakingBack(std::span<const uint16_t> indices) {
  needNoImageOpen();
  if (!append(journalTakingBackBytes(indices))) return false;
  whole_ = pos_;
  return true;
}

bool JournalWriter::makeDurable() {
  if (!journal_.sync()) return false;
  // Takes whole_, not pos_: an image record still open at the sync does not count.
  durable_ = whole_;
  durableImageRecords_ = imageRecords_;
  return true;
}

bool JournalWriter::cutBackToDurable() {
  imageOpen_ = false;
  // The stream may hold more than pos_ says: bytes it took and failed to write.
  const int64_t length = journal_.size();
  if (length < 0 || (length != durable_ && !journal_.truncate(durable_))) return false;
  if (!journal_.seek(durable_, Whence::Start)) return false;
  pos_ = whole_ = durable_;
  // Records since the last sync are gone, and the run-complete mark must not count them.
  imageRecords_ = durableImageRecords_;
  return true;
}

}  // namespace tessix
