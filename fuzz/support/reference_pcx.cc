/*
 * Decodes and encodes one PCX line at a time and keeps no state of its own: the caller's pos and
 * pastEnd carry over from line to line.
 */
#include "support/reference_pcx.h"

namespace tessix::fuzz {

void refPcxDecodeLine(std::span<const uint8_t> codes, size_t& pos, std::span<uint8_t> line,
                      bool& pastEnd) {
  size_t produced = 0;
  while (produced < line.size()) {
    unsigned count = 1;
    uint8_t value = 255;
    if (pos >= codes.size()) {
      pastEnd = true;
      count = 63;
    } else if (codes[pos] >= 192) {
      count = codes[pos] & 63U;
      ++pos;
      if (pos < codes.size()) {
        value = codes[pos++];
      } else {
        pastEnd = true;
      }
    } else {
      value = codes[pos++];
    }
    // A run longer than the line is cut and its rest dropped, not carried into the next line. Code
    // 192 is a run of 0: it uses up its value byte and yields nothing.
    for (unsigned k = 0; k < count && produced < line.size(); ++k) line[produced++] = value;
  }
}

std::vector<uint8_t> refPcxEncodeLine(std::span<const uint8_t> line) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < line.size()) {
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    // A lone 200 would read back as a run code, so it is written as 193, 200.
    if (run == 1 && line[i] < 192) {
      out.push_back(line[i]);
    } else {
      out.push_back(static_cast<uint8_t>(192 + run));
      out.push_back(line[i]);
    }
    i += run;
  }
  return out;
}

}  // namespace tessix::fuzz
