#include "journal/journal_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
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
  if (length != summary.wholeLength && !journal_.truncate(summary.wholeLength)) return false;
  if (!journal_.seek(summary.wholeLength, Whence::Start)) return false;
  pos_ = whole_ = durable_ = summary.wholeLength;
  imageRecords_ = durableImageRecords_ = static_cast<uint32_t>(summary.images.size());
  mark_ = summary.mark;
  return true;
}

bool JournalWriter::append(std::span<const uint8_t> bytes) {
  const size_t n = journal_.write(bytes);
  pos_ += static_cast<int64_t>(n);
  return n == bytes.size();
}

void JournalWriter::needNoImageOpen() const {
  if (imageOpen_) throw std::logic_error("journal: a record inside an unfinished image record");
}

bool JournalWriter::writeHeader(const JournalHeader& header) {
  needNoImageOpen();
  if (pos_ != 0) throw std::logic_error("journal: a header after the start");
  std::array<uint8_t, JOURNAL_START> start{};
  const auto bytes = journalHeaderBytes(header);
  std::copy(bytes.begin(), bytes.end(), start.begin());
  if (!append(start)) return false;
  whole_ = pos_;
  return true;
}

bool JournalWriter::beginImage(const JournalImageHead& head, const AreaSums& newSums) {
  needNoImageOpen();
  if (newSums.rows.size() != head.rows) {
    throw std::logic_error("journal: new sums for another number of rows");
  }
  imageOpen_ = true;
  head_ = head;
  oldBytesLeft_ = head.length;
  oldCrc_ = 0;
  if (!append(journalImageHeadBytes(head))) return false;
  // The sums in blocks, and their own sum after them.
  std::vector<uint8_t> block;
  block.reserve(std::min<size_t>(kBlock, (newSums.rows.size() + 1) * JOURNAL_CRC_LEN));
  uint32_t crc = 0;
  const auto add = [&](uint32_t sum) {
    const auto bytes = journalCrcBytes(sum);
    block.insert(block.end(), bytes.begin(), bytes.end());
    if (block.size() < kBlock) return true;
    crc = crc32Of(block, crc);
    const bool sent = append(block);
    block.clear();
    return sent;
  };
  if (!add(newSums.palette)) return false;
  for (const uint32_t sum : newSums.rows) {
    if (!add(sum)) return false;
  }
  crc = crc32Of(block, crc);
  return append(block) && append(journalCrcBytes(crc));
}

bool JournalWriter::addOldBytes(std::span<const uint8_t> bytes) {
  if (!imageOpen_ || bytes.size() > oldBytesLeft_) {
    throw std::logic_error("journal: old bytes beyond the image record's length");
  }
  oldBytesLeft_ -= bytes.size();
  oldCrc_ = crc32Of(bytes, oldCrc_);
  return append(bytes);
}

OldBytesKept JournalWriter::copyOldBytes(Stream& archive) {
  if (!imageOpen_) throw std::logic_error("journal: old bytes with no image record begun");
  if (head_.offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !archive.seek(static_cast<int64_t>(head_.offset), Whence::Start)) {
    return OldBytesKept::ArchiveUnreadable;
  }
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

bool JournalWriter::writeMark(JournalMark mark) {
  needNoImageOpen();
  if (whole_ < static_cast<int64_t>(JOURNAL_START)) {
    throw std::logic_error("journal: a mark before the header");
  }
  mark.seq = mark_.seq + 1;
  const auto bytes = journalMarkBytes(mark);
  if (!journal_.seek(journalMarkOffset(mark.seq % JOURNAL_MARK_SLOTS), Whence::Start)) {
    return false;
  }
  const bool written = journal_.writeAll(bytes);
  // The next record goes at the end, whatever became of the mark.
  if (!journal_.seek(pos_, Whence::Start) || !written) return false;
  mark_ = mark;
  return true;
}

bool JournalWriter::writeRunComplete() {
  JournalMark next = mark_;
  next.runComplete = true;
  next.imageRecords = imageRecords_;
  return writeMark(next);
}

bool JournalWriter::writeTakingBack(std::span<const uint16_t> indices) {
  JournalMark next = mark_;
  next.taking =
      std::accumulate(indices.begin(), indices.end(), uint32_t{0},
                      [](uint32_t set, uint16_t index) { return set | journalImageBit(index); });
  return writeMark(next);
}

bool JournalWriter::makeDurable() {
  if (!journal_.sync()) return false;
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
  imageRecords_ = durableImageRecords_;
  return true;
}

}  // namespace tessix
