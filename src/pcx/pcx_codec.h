// The PCX run-length line codec as pure functions over byte spans: no
// streams, no allocation, no state kept between calls. One call handles one
// line (one plane of one scan line); no run ever reaches into the next line.
//
// Codes: a byte of 192..255 is a run code, its low six bits a repeat count
// (0..63) for the byte that follows it; any byte below 192 stands for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessix {

inline constexpr uint8_t PCX_RUN_FLAGS = 0xC0;  // the two top bits of a run code
inline constexpr size_t PCX_MAX_RUN = 63;
inline constexpr uint8_t PCX_PAST_END = 255;  // what reading past the stream's end gives

// The most bytes that encoding a line of `lineLen` bytes can give.
constexpr size_t pcxEncodedMax(size_t lineLen) {
  return 2 * lineLen;
}

// Encodes `line` into `codes`, which must hold pcxEncodedMax(line.size())
// bytes. Runs of equal bytes are cut at 63; a run of one below 192 goes out
// as the byte alone, every other run as 192 + length and the byte. Returns
// the number of code bytes written (at least 1 for a non-empty line).
size_t pcxEncodeLine(std::span<const uint8_t> line, std::span<uint8_t> codes);

// The encoder's ways of working, for the tests: the plain byte loop, 16-byte
// blocks, and blocks whose codes are packed with SSSE3. Each gives exactly
// the codes of pcxEncodeLine, which picks the fastest the processor has; a
// way the processor lacks falls back to the next simpler one.
enum class PcxEncoderPath { Bytes, Blocks, PackedBlocks };
size_t pcxEncodeLineBy(PcxEncoderPath path, std::span<const uint8_t> line,
                       std::span<uint8_t> codes);

struct PcxDecodeStep {
  size_t consumed = 0;   // code bytes used from the span given
  size_t produced = 0;   // bytes of the line now filled, counting from 0
  bool pastEnd = false;  // the line needed codes from beyond the stream's end
};

// Decodes codes into line[produced..] until the line is full. A run that
// reaches past the line's end is cut there; its surplus is dropped. Bytes of
// the line beyond those produced may be overwritten while it decodes.
//
// When `streamEnds` is false, more codes may follow the span: decoding stops
// early when the span runs out (a run code whose value byte is not in the
// span is left unconsumed), and the caller calls again with more codes.
// When `streamEnds` is true, nothing follows the span, and the line is
// always completed: a run code without its value byte repeats the value
// 255, and every code beyond the end counts as a run of 63 bytes of 255.
PcxDecodeStep pcxDecodeLine(std::span<const uint8_t> codes, std::span<uint8_t> line,
                            size_t produced, bool streamEnds);

// pcxDecodeLine for a line of `length` bytes without storing them: the same
// codes consumed, the same bytes counted as produced, the same end of the
// stream met. For checking that a file holds every line before any is used.
PcxDecodeStep pcxMeasureLine(std::span<const uint8_t> codes, size_t length, size_t produced,
                             bool streamEnds);

}  // namespace tessix
