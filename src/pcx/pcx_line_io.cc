/*
 * Runs the PCX codec over blocks of a stream. The writer packs encoded lines one behind the other
 * and writes the block out when the next line might not fit, so a caller must end with flush() or
 * lose the last lines. The reader alternates codec steps on its unread bytes with refills until a
 * line is full; once the codes have ended, the codec is told so and pastEnd_ records that a line
 * needed more.
 */
#include "pcx/pcx_line_io.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/fatal_error.h"
#include "pcx/pcx_codec.h"
#include "pcx/pcx_header.h"

namespace tessix {

PcxLineWriter::PcxLineWriter(Stream& out, size_t blockBytes) : out_(out), blockBytes_(blockBytes) {}

size_t PcxLineWriter::writeLine(std::span<const uint8_t> line) {
  const size_t most = pcxEncodedMax(line.size());
  // Room is kept for the worst case, as the real length is known only after encoding. With 1000
  // bytes held, 900 used and 400 needed, the block grows to 2000, or to blockBytes_ if that is
  // less.
  if (block_.size() - used_ < most && block_.size() < blockBytes_) {
    block_.resize(std::min(blockBytes_, std::max(2 * block_.size(), used_ + most)));
  }
  if (block_.size() - used_ < most) {
    if (!flush()) return 0;
    // A single line may need more than blockBytes_; the block then grows past that limit.
    if (block_.size() < most) block_.resize(most);
  }
  const size_t n = pcxEncodeLine(line, std::span(block_).subspan(used_));
  used_ += n;
  return failed_ ? 0 : n;
}

bool PcxLineWriter::flush() {
  if (failed_) return false;
  if (used_ != 0 && !out_.writeAll(std::span(block_).first(used_))) failed_ = true;
  used_ = 0;
  return !failed_;
}

namespace {

size_t readerBlock(Stream& in, size_t blockBytes, uint64_t left) {
  const int64_t size = in.size();
  const int64_t at = in.tell();
  if (size >= 0 && at >= 0 && size - at < static_cast<int64_t>(blockBytes)) {
    blockBytes = static_cast<size_t>(std::max<int64_t>(size - at, 0));
  }
  // At least 2 bytes, so that a run code kept by refill() still leaves room for its value.
  return static_cast<size_t>(std::max<uint64_t>(std::min<uint64_t>(blockBytes, left), 2));
}

// The most bytes a reader from the stream's position may take: those before
// `codesEnd`, or all.
uint64_t codesLeft(Stream& in, std::optional<uint64_t> codesEnd) {
  if (!codesEnd) return UINT64_MAX;
  const int64_t at = in.tell();
  const uint64_t from = at > 0 ? static_cast<uint64_t>(at) : 0;
  return *codesEnd > from ? *codesEnd - from : 0;
}

}  // namespace

// block_ is sized from left_, so left_ must stay declared before it.
PcxLineReader::PcxLineReader(Stream& in, size_t blockBytes, std::optional<uint64_t> codesEnd)
    : in_(in), left_(codesLeft(in, codesEnd)), block_(readerBlock(in, blockBytes, left_)) {}

bool PcxLineReader::refill() {
  // Keep the unread bytes (at most a run code waiting for its value).
  const size_t keep = len_ - pos_;
  if (keep != 0) std::memmove(block_.data(), block_.data() + pos_, keep);
  pos_ = 0;
  len_ = keep;
  if (streamEnded_) return false;
  // No room here means left_ is used up, which ends the codes just as an empty read does.
  const size_t room = static_cast<size_t>(std::min<uint64_t>(block_.size() - len_, left_));
  const size_t n = room == 0 ? 0 : in_.read(std::span(block_).subspan(len_, room));
  if (n == 0) streamEnded_ = true;
  left_ -= n;
  len_ += n;
  return n != 0;
}

std::span<const uint8_t> PcxLineReader::unread() const {
  return std::span<const uint8_t>(block_).subspan(pos_, len_ - pos_);
}

size_t PcxLineReader::advance(const PcxDecodeStep& step) {
  pos_ += step.consumed;
  consumed_ += step.consumed;
  if (step.pastEnd) pastEnd_ = true;
  return step.produced;
}

void PcxLineReader::readLine(std::span<uint8_t> line) {
  size_t produced = 0;
  while (produced < line.size()) {
    // The result of refill() can be ignored: streamEnded_ carries it into the next decode step,
    // which then fills the line.
    produced = advance(pcxDecodeLine(unread(), line, produced, streamEnded_));
    if (produced < line.size()) refill();
  }
}

void PcxLineReader::skipLine(size_t length) {
  size_t produced = 0;
  while (produced < length) {
    produced = advance(pcxMeasureLine(unread(), length, produced, streamEnded_));
    if (produced < length) refill();
  }
}

size_t pcxWriteLine(std::span<const uint8_t> line, PcxLineWriter& out) {
  return out.writeLine(line);
}

void pcxReadLine(std::span<uint8_t> line, PcxLineReader& in) {
  in.readLine(line);
}

std::optional<uint64_t> pcxReadPal(std::span<uint8_t, 768> pal, Stream& in,
                                   const std::string& imagePath) {
  const int64_t here = in.tell();
  const int64_t size = in.size();
  // The palette, and the byte in front of it when the file has one.
  const int64_t tailLen = std::min<int64_t>(size, int64_t{PCX_PAL_LEN} + 1);
  std::array<uint8_t, PCX_PAL_LEN + 1> tail{};
  if (here < 0 || size < int64_t{PCX_PAL_LEN} || !in.seek(size - tailLen, Whence::Start) ||
      !in.readAll(std::span(tail).first(static_cast<size_t>(tailLen))) ||
      !in.seek(here, Whence::Start)) {
    refuseDamaged(imagePath + " ends before its 256-colour palette",
                  "pcxReadPal() Reading PCX palette from file: %s", imagePath.c_str());
  }
  const auto palAt = static_cast<size_t>(tailLen) - PCX_PAL_LEN;
  std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(palAt), PCX_PAL_LEN, pal.begin());
  if (palAt == 0 || tail[0] != PCX_PAL_MARK) return std::nullopt;
  // In a 1000-byte file the tail starts at 231, where the mark stands; 231 is returned as the end
  // of the codes.
  return static_cast<uint64_t>(size) - (PCX_PAL_LEN + 1);
}

}  // namespace tessix
