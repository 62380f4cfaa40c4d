#include "pcx/pcx_codec.h"

#include <algorithm>
#include <cstring>

#include "pcx/pcx_codec_x86.h"
#include "pcx/pcx_encode_bytes.h"

// The codec is the program's hot loop. On x86-64 both directions look at 16
// or 64 bytes at a time (pcx_codec_x86.cc), and the encoder packs its codes
// with SSSE3 where the processor has it, as asked here at run time; the
// plain byte loops handle line ends, rare cases and other processors, and
// define what the fast ways must match byte for byte.

namespace tessix {

using pcx_detail::encodeBytes;

namespace {

// Decodes from p until the line or the codes end (see pcxDecodeLine).
void decodeBytes(const uint8_t*& p, const uint8_t* pend, uint8_t*& o, const uint8_t* oend) {
  while (o < oend && p < pend) {
    const uint8_t c = *p;
    if (c < PCX_RUN_FLAGS) {
      *o++ = c;
      ++p;
      continue;
    }
    if (pend - p < 2) break;  // the value byte is not here yet
    size_t count = c & PCX_MAX_RUN;
    const auto room = static_cast<size_t>(oend - o);
    if (count > room) count = room;
    std::memset(o, p[1], count);
    o += count;
    p += 2;
  }
}

}  // namespace

size_t pcxEncodeLineBy(PcxEncoderPath path, std::span<const uint8_t> line,
                       std::span<uint8_t> codes) {
#ifdef TESSIX_PCX_X86
  if (path == PcxEncoderPath::PackedBlocks && __builtin_cpu_supports("ssse3")) {
    return pcx_detail::encodeBlocksPacked(line, codes.data());
  }
  if (path != PcxEncoderPath::Bytes) return pcx_detail::encodeBlocks(line, codes.data());
#else
  (void)path;
#endif
  uint32_t open = 0;
  const uint8_t* end = encodeBytes(line, 0, line.size(), open, codes.data());
  return static_cast<size_t>(end - codes.data());
}

size_t pcxEncodeLine(std::span<const uint8_t> line, std::span<uint8_t> codes) {
  return pcxEncodeLineBy(PcxEncoderPath::PackedBlocks, line, codes);
}

PcxDecodeStep pcxDecodeLine(std::span<const uint8_t> codes, std::span<uint8_t> line,
                            size_t produced, bool streamEnds) {
  PcxDecodeStep step;
  if (produced >= line.size()) {
    step.produced = line.size();
    return step;
  }
  const uint8_t* const begin = codes.data();
  const uint8_t* p = begin;
  const uint8_t* const pend = p + codes.size();
  uint8_t* o = line.data() + produced;
  uint8_t* const oend = line.data() + line.size();

#ifdef TESSIX_PCX_X86
  pcx_detail::decodeWindows(p, pend, o, oend);
#endif
  decodeBytes(p, pend, o, oend);

  if (o < oend && streamEnds) {
    // A run code left without its value byte still counts, with 255 for
    // the value; beyond that every code read counts as 63 bytes of 255.
    // Either way the rest of the line is 255.
    if (p < pend) ++p;
    std::memset(o, PCX_PAST_END, static_cast<size_t>(oend - o));
    o = oend;
    step.pastEnd = true;
  }
  step.consumed = static_cast<size_t>(p - begin);
  step.produced = static_cast<size_t>(o - line.data());
  return step;
}

PcxDecodeStep pcxMeasureLine(std::span<const uint8_t> codes, size_t length, size_t produced,
                             bool streamEnds) {
  PcxDecodeStep step;
  if (produced >= length) {
    step.produced = length;
    return step;
  }
  const uint8_t* const begin = codes.data();
  const uint8_t* p = begin;
  const uint8_t* const pend = p + codes.size();
#ifdef TESSIX_PCX_X86
  pcx_detail::measureWindows(p, pend, produced, length);
#endif
  while (produced < length && p < pend) {
    const uint8_t c = *p;
    if (c < PCX_RUN_FLAGS) {
      ++produced;
      ++p;
      continue;
    }
    if (pend - p < 2) break;
    produced += std::min<size_t>(c & PCX_MAX_RUN, length - produced);
    p += 2;
  }
  if (produced < length && streamEnds) {
    if (p < pend) ++p;
    produced = length;
    step.pastEnd = true;
  }
  step.consumed = static_cast<size_t>(p - begin);
  step.produced = produced;
  return step;
}

}  // namespace tessix
