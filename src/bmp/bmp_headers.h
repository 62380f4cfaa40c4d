// The BMP header records, field by field, and the BMP converters' state:
// BMP output fills the records in and writes them; BMP replace reads a
// file's headers into them, so a later output carries over that file's
// resolution fields.
#pragma once

#include <cstdint>
#include <span>

namespace tessix {

inline constexpr uint32_t BMP_FILE_HDR_LEN = 14;
inline constexpr uint32_t BMP_INFO_HDR_LEN = 40;

// The 14-byte file header, with its template values.
struct BmpFileHdr {
  uint16_t bfType = 0x4D42;  // "BM"
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};

// The 40-byte information header (BITMAPINFOHEADER), with its template values.
struct BmpInfoHdr {
  uint32_t biSize = 40;
  int32_t biWidth = 256;
  int32_t biHeight = 256;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 8;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 256;
  uint32_t biClrImportant = 0;
};

// The state the BMP converters keep from one image to the next.
struct BmpHeaders {
  BmpFileHdr file;
  BmpInfoHdr info;
};

// The record as the 14 bytes of a file header.
void putBmpFileHdr(std::span<uint8_t, BMP_FILE_HDR_LEN> out, const BmpFileHdr& hdr);
// The record from the 14 bytes of a file header.
BmpFileHdr getBmpFileHdr(std::span<const uint8_t, BMP_FILE_HDR_LEN> in);

// The record as the 40 bytes of a BITMAPINFOHEADER.
void putBmpInfoHdr(std::span<uint8_t, BMP_INFO_HDR_LEN> out, const BmpInfoHdr& hdr);
// The record from an information header of in.size() bytes, which starts
// with its own length. The 12-byte OS/2 1.x header holds 16-bit width and
// height, planes and bit count; every longer header holds the 40-byte
// header's fields as far as it goes. Fields the header lacks are 0.
BmpInfoHdr getBmpInfoHdr(std::span<const uint8_t> in);

}  // namespace tessix
