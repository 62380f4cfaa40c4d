// The PCX header record shared across a run: PCX output fills it in and
// writes it; PCX replace reads a file's header into it, so a later output
// carries over that file's resolutions, palette type and screen sizes.
#pragma once

#include <array>
#include <cstdint>

namespace tessix {

inline constexpr uint32_t PCX_HDR_LEN = 128;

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

}  // namespace tessix
