/*
 * Turns a binary netpbm image in memory into one flat list of RGB samples. A cursor walks the text
 * header, skipping spaces and comments before each number, and then marks where the raster starts.
 * The raster's length is checked before samples are read, so short data yields nothing instead of
 * a partial image.
 */
#include "support/pnm_reader.h"

#include <cctype>

namespace tessix::test {

namespace {

struct Cursor {
  std::span<const uint8_t> bytes;
  size_t pos = 0;

  void skipSpaceAndComments() {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(bytes[pos]) != 0) {
        ++pos;
      } else {
        break;
      }
    }
  }

  std::optional<uint32_t> number() {
    skipSpaceAndComments();
    uint64_t v = 0;
    size_t digits = 0;
    // Ten digits are enough for 4294967295, and at most 9999999999 fits easily in 64 bits, so the
    // range check below sees the true value.
    while (pos < bytes.size() && std::isdigit(bytes[pos]) != 0 && digits < 10) {
      v = v * 10 + (bytes[pos++] - '0');
      ++digits;
    }
    if (digits == 0 || v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(v);
  }
};

}  // namespace

std::optional<PnmImage> parsePnm(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P') return std::nullopt;
  const char kind = static_cast<char>(bytes[1]);
  if (kind != '4' && kind != '5' && kind != '6') return std::nullopt;
  Cursor c{bytes, 2};
  PnmImage img;
  const auto w = c.number();
  const auto h = c.number();
  if (!w || !h) return std::nullopt;
  img.width = *w;
  img.height = *h;
  // A bitmap's header has no maxval field; its samples are 0 or 1.
  img.maxval = 1;
  if (kind != '4') {
    const auto m = c.number();
    if (!m || *m == 0 || *m > 65535) return std::nullopt;
    img.maxval = *m;
  }
  ++c.pos;  // the single whitespace byte before the raster
  const size_t pixels = size_t{img.width} * img.height;
  img.rgb.reserve(pixels * 3);
  if (kind == '4') {
    // Each bitmap row is padded to a whole byte: width 10 takes 2 bytes.
    const size_t rowBytes = (img.width + 7) / 8;
    if (c.pos + rowBytes * img.height > bytes.size()) return std::nullopt;
    for (uint32_t y = 0; y < img.height; ++y) {
      for (uint32_t x = 0; x < img.width; ++x) {
        const uint8_t byte = bytes[c.pos + y * rowBytes + x / 8];
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second byte.
        const uint32_t v = (byte >> (7 - x % 8)) & 1U ? 0U : 1U;  // 1 is black
        img.rgb.insert(img.rgb.end(), {v, v, v});
      }
    }
    return img;
  }
  const size_t sampleBytes = img.maxval > 255 ? 2 : 1;
  const size_t channels = kind == '6' ? 3 : 1;
  if (c.pos + pixels * channels * sampleBytes > bytes.size()) return std::nullopt;
  for (size_t p = 0; p < pixels; ++p) {
    uint32_t s[3] = {0, 0, 0};
    for (size_t k = 0; k < channels; ++k) {
      const size_t at = c.pos + (p * channels + k) * sampleBytes;
      // Two-byte samples come high byte first: bytes 1 and 2 make 258.
      s[k] = sampleBytes == 2 ? uint32_t{bytes[at]} << 8 | bytes[at + 1] : bytes[at];
    }
    if (channels == 1) s[1] = s[2] = s[0];
    img.rgb.insert(img.rgb.end(), {s[0], s[1], s[2]});
  }
  return img;
}

}  // namespace tessix::test
