#include "pcx/pcx_codec.h"

#include <cstring>

namespace tessix {

size_t pcxEncodeLine(std::span<const uint8_t> line, std::span<uint8_t> codes) {
  const uint8_t* p = line.data();
  const uint8_t* const end = p + line.size();
  uint8_t* const out = codes.data();
  uint8_t* o = out;
  while (p < end) {
    const uint8_t value = *p;
    const uint8_t* const limit = end - p > static_cast<ptrdiff_t>(PCX_MAX_RUN) ? p + PCX_MAX_RUN : end;
    const uint8_t* q = p + 1;
    while (q < limit && *q == value) ++q;
    const auto run = static_cast<uint8_t>(q - p);
    // Without branches: in noisy pictures whether a byte goes out alone is
    // a coin toss the processor would keep guessing wrong.
    const bool alone = run == 1 && value < PCX_RUN_FLAGS;
    o[0] = alone ? value : static_cast<uint8_t>(PCX_RUN_FLAGS | run);
    o[1] = value;
    o += alone ? 1 : 2;
    p = q;
  }
  return static_cast<size_t>(o - out);
}

namespace {

// Short runs are the common case; a call per run would cost more than the
// bytes it stores.
inline void fillRun(uint8_t* o, uint8_t value, size_t count) {
  if (count <= 16) {
    for (size_t i = 0; i < count; ++i) o[i] = value;
  } else {
    std::memset(o, value, count);
  }
}

}  // namespace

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

  while (o < oend && p < pend) {
    const uint8_t c = *p;
    if (c < PCX_RUN_FLAGS) {
      *o++ = c;
      ++p;
      continue;
    }
    if (pend - p < 2) break;  // the value byte is not here yet
    size_t count = c & PCX_MAX_RUN;
    const size_t room = static_cast<size_t>(oend - o);
    if (count > room) count = room;
    fillRun(o, p[1], count);
    o += count;
    p += 2;
  }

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

}  // namespace tessix
