// The PCX codec on streams: pcxWriteLine and pcxReadLine move whole blocks
// of codes through buffers of their own, so that the per-byte work stays in
// the codec's loops and never becomes a call into the stream per byte; and
// pcxReadPal, which reads the 256-colour palette at a file's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace tessix {

struct PcxDecodeStep;

// Collects encoded lines and writes them to the stream in large blocks. The
// block grows as lines come, up to blockBytes, so that a small image never
// holds a large one.
class PcxLineWriter {
 public:
  explicit PcxLineWriter(Stream& out, size_t blockBytes = STREAM_BLOCK_BYTES);
  // Encodes one line into the block; returns the code bytes it gave, or 0
  // when the stream has refused a block (then nothing more is written).
  size_t writeLine(std::span<const uint8_t> line);
  // Writes what the block holds; false when the stream did not take it all,
  // now or at an earlier block.
  bool flush();

 private:
  Stream& out_;
  size_t blockBytes_;
  std::vector<uint8_t> block_;
  size_t used_ = 0;
  bool failed_ = false;
};

// Reads codes from the stream's current position onwards, a block at a time;
// the block is no larger than what the stream holds from there. The codes
// end at the stream's end, or at offset `codesEnd` when one is given (the
// palette block behind an 8-bit file's pixels): what stands from there on is
// never read, and counts as beyond the stream's end.
class PcxLineReader {
 public:
  explicit PcxLineReader(Stream& in, size_t blockBytes = STREAM_BLOCK_BYTES,
                         std::optional<uint64_t> codesEnd = std::nullopt);
  // Decodes one line (see pcxDecodeLine): the line is always filled, with
  // bytes of 255 for whatever lies beyond the stream's end.
  void readLine(std::span<uint8_t> line);
  // Goes past one line of `length` bytes as readLine would, storing nothing.
  void skipLine(size_t length);
  // Whether any line so far needed codes from beyond the stream's end (or
  // from where the stream could not be read).
  bool pastEnd() const { return pastEnd_; }
  // Code bytes consumed since the reader started.
  uint64_t consumed() const { return consumed_; }

 private:
  bool refill();
  // The codes held and not yet used.
  std::span<const uint8_t> unread() const;
  // Moves past the codes a decode step used; returns the line's bytes so far.
  size_t advance(const PcxDecodeStep& step);

  Stream& in_;
  uint64_t left_;  // bytes the reader may still take from the stream
  std::vector<uint8_t> block_;
  size_t pos_ = 0;  // next unread byte in block_
  size_t len_ = 0;  // bytes held in block_
  bool streamEnded_ = false;
  bool pastEnd_ = false;
  uint64_t consumed_ = 0;
};

// Encodes one line onto the output; returns the code bytes written, 0 when
// the stream has refused them.
size_t pcxWriteLine(std::span<const uint8_t> line, PcxLineWriter& out);

// Decodes one line of line.size() bytes from the input. Never fails: a
// stream that ends early gives bytes of 255.
void pcxReadLine(std::span<uint8_t> line, PcxLineReader& in);

// Fills `pal` (768 bytes) with the stream's last 768 bytes and puts the
// stream back where it stood. Returns the offset of the byte in front of
// them when it is the byte 12 that marks a 256-colour palette; nothing when
// it is another byte or the file has none. A file too short for them (or
// that can't be read there) is refused as damaged (refuseDamaged): a real
// run ends with "pcxReadPal() Reading PCX palette from file: %s" naming
// `imagePath`.
std::optional<uint64_t> pcxReadPal(std::span<uint8_t, 768> pal, Stream& in,
                                   const std::string& imagePath);

}  // namespace tessix
