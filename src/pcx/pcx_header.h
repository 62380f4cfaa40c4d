// The PCX header record, field by field, which is also the PCX converters'
// state: PCX output fills it in and writes it; PCX replace reads a file's
// header into it, so a later output carries over that file's resolutions,
// palette type and screen sizes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tessix {

inline constexpr uint32_t PCX_HDR_LEN = 128;
inline constexpr uint32_t PCX_PAL_LEN = 768;  // the 256-colour palette at a file's end
inline constexpr uint8_t PCX_PAL_MARK = 12;   // the byte written in front of it

// The 128-byte header, with its template values.
struct PcxHdr {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bitsPerPixel = 8;  // in each plane
  uint16_t xmin = 0;
  uint16_t ymin = 0;
  uint16_t xmax = 255;
  uint16_t ymax = 255;
  uint16_t hDpi = 96;
  uint16_t vDpi = 96;
  std::array<uint8_t, 48> colorMap{};  // the 16-colour palette
  uint8_t reserved = 0;
  uint8_t planes = 1;
  uint16_t bytesPerLine = 256;
  uint16_t paletteType = 1;
  uint16_t hScreenSize = 0;
  uint16_t vScreenSize = 0;
  std::array<uint8_t, 54> filler{};
};

// The record as the 128 bytes of a file's header, fields little-endian.
std::array<uint8_t, PCX_HDR_LEN> pcxHdrBytes(const PcxHdr& hdr);

// The record read from the 128 bytes of a file's header.
PcxHdr pcxHdrFromBytes(std::span<const uint8_t, PCX_HDR_LEN> bytes);

// The picture's width and height as the header gives them (xmax - xmin + 1,
// ymax - ymin + 1), without 16-bit wrap-around: 0 or less when a maximum
// stands below its minimum.
int64_t pcxWidth(const PcxHdr& hdr);
int64_t pcxHeight(const PcxHdr& hdr);

}  // namespace tessix
