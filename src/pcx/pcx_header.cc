/*
 * Converts the header record to its 128 bytes and back through one table of offsets, and works out
 * the picture's size from its corner fields. Writing and reading are mirror images over that
 * table, so a field changed in one must be changed in the other. No value is judged here: whatever
 * the bytes hold goes into the record, and callers decide whether it makes sense.
 */
#include "pcx/pcx_header.h"

#include <algorithm>

#include "base/byte_io.h"

namespace tessix {

namespace {
// Field offsets in the 128-byte header.
constexpr size_t kManufacturer = 0, kVersion = 1, kEncoding = 2, kBitsPerPixel = 3;
constexpr size_t kXmin = 4, kYmin = 6, kXmax = 8, kYmax = 10, kHDpi = 12, kVDpi = 14;
constexpr size_t kColorMap = 16, kReserved = 64, kPlanes = 65, kBytesPerLine = 66;
// The filler's 54 bytes from offset 74 end exactly at 128, so the fields cover the header without
// a gap.
constexpr size_t kPaletteType = 68, kHScreenSize = 70, kVScreenSize = 72, kFiller = 74;
}  // namespace

std::array<uint8_t, PCX_HDR_LEN> pcxHdrBytes(const PcxHdr& hdr) {
  std::array<uint8_t, PCX_HDR_LEN> bytes{};
  ByteWriter w(bytes);
  w.u8(kManufacturer, hdr.manufacturer);
  w.u8(kVersion, hdr.version);
  w.u8(kEncoding, hdr.encoding);
  w.u8(kBitsPerPixel, hdr.bitsPerPixel);
  w.u16(kXmin, hdr.xmin);
  w.u16(kYmin, hdr.ymin);
  w.u16(kXmax, hdr.xmax);
  w.u16(kYmax, hdr.ymax);
  w.u16(kHDpi, hdr.hDpi);
  w.u16(kVDpi, hdr.vDpi);
  std::copy(hdr.colorMap.begin(), hdr.colorMap.end(), bytes.begin() + kColorMap);
  w.u8(kReserved, hdr.reserved);
  w.u8(kPlanes, hdr.planes);
  w.u16(kBytesPerLine, hdr.bytesPerLine);
  w.u16(kPaletteType, hdr.paletteType);
  w.u16(kHScreenSize, hdr.hScreenSize);
  w.u16(kVScreenSize, hdr.vScreenSize);
  std::copy(hdr.filler.begin(), hdr.filler.end(), bytes.begin() + kFiller);
  return bytes;
}

// The fixed-size span makes the caller supply a full 128 bytes, so no offset needs a length check.
PcxHdr pcxHdrFromBytes(std::span<const uint8_t, PCX_HDR_LEN> bytes) {
  const ByteReader r(bytes);
  PcxHdr hdr;
  hdr.manufacturer = r.u8(kManufacturer);
  hdr.version = r.u8(kVersion);
  hdr.encoding = r.u8(kEncoding);
  hdr.bitsPerPixel = r.u8(kBitsPerPixel);
  hdr.xmin = r.u16(kXmin);
  hdr.ymin = r.u16(kYmin);
  hdr.xmax = r.u16(kXmax);
  hdr.ymax = r.u16(kYmax);
  hdr.hDpi = r.u16(kHDpi);
  hdr.vDpi = r.u16(kVDpi);
  std::copy_n(bytes.begin() + kColorMap, hdr.colorMap.size(), hdr.colorMap.begin());
  hdr.reserved = r.u8(kReserved);
  hdr.planes = r.u8(kPlanes);
  hdr.bytesPerLine = r.u16(kBytesPerLine);
  hdr.paletteType = r.u16(kPaletteType);
  hdr.hScreenSize = r.u16(kHScreenSize);
  hdr.vScreenSize = r.u16(kVScreenSize);
  std::copy_n(bytes.begin() + kFiller, hdr.filler.size(), hdr.filler.begin());
  return hdr;
}

// Widened before subtracting: 0 to 65535 gives 65536, which 16 bits would turn into 0, and xmin 10
// with xmax 5 gives -4.
int64_t pcxWidth(const PcxHdr& hdr) {
  return int64_t{hdr.xmax} - hdr.xmin + 1;
}
int64_t pcxHeight(const PcxHdr& hdr) {
  return int64_t{hdr.ymax} - hdr.ymin + 1;
}

}  // namespace tessix
