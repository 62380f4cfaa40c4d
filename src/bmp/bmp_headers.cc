/*
 * Converts the two BMP header records to and from their packed file bytes, one field at a time at
 * fixed offsets. Copying the structs whole would not do, as alignment normally leaves a gap after
 * bfType, while the file has bfSize at offset 2.
 */
#include "bmp/bmp_headers.h"

#include "base/byte_io.h"

namespace tessix {

void putBmpFileHdr(std::span<uint8_t, BMP_FILE_HDR_LEN> out, const BmpFileHdr& hdr) {
  ByteWriter w(out);
  w.u16(0, hdr.bfType);
  w.u32(2, hdr.bfSize);
  w.u16(6, hdr.bfReserved1);
  w.u16(8, hdr.bfReserved2);
  w.u32(10, hdr.bfOffBits);
}

BmpFileHdr getBmpFileHdr(std::span<const uint8_t, BMP_FILE_HDR_LEN> in) {
  const ByteReader r(in);
  BmpFileHdr hdr;
  hdr.bfType = r.u16(0);
  hdr.bfSize = r.u32(2);
  hdr.bfReserved1 = r.u16(6);
  hdr.bfReserved2 = r.u16(8);
  hdr.bfOffBits = r.u32(10);
  return hdr;
}

void putBmpInfoHdr(std::span<uint8_t, BMP_INFO_HDR_LEN> out, const BmpInfoHdr& hdr) {
  ByteWriter w(out);
  w.u32(0, hdr.biSize);
  w.i32(4, hdr.biWidth);
  w.i32(8, hdr.biHeight);
  w.u16(12, hdr.biPlanes);
  w.u16(14, hdr.biBitCount);
  w.u32(16, hdr.biCompression);
  w.u32(20, hdr.biSizeImage);
  w.i32(24, hdr.biXPelsPerMeter);
  w.i32(28, hdr.biYPelsPerMeter);
  w.u32(32, hdr.biClrUsed);
  w.u32(36, hdr.biClrImportant);
}

BmpInfoHdr getBmpInfoHdr(std::span<const uint8_t> in) {
  const ByteReader r(in);
  const size_t len = in.size();
  BmpInfoHdr hdr{};
  hdr.biSize = len >= 4 ? r.u32(0) : 0;
  // hdr starts with the template values, so the fields whose template isn't 0 are cleared here;
  // otherwise a short header would seem to declare 256*256 pixels.
  hdr.biWidth = 0;
  hdr.biHeight = 0;
  hdr.biPlanes = 0;
  hdr.biBitCount = 0;
  hdr.biClrUsed = 0;
  // This layout must be handled apart: 64*32 is stored as 40 00 20 00, which the code below would
  // take for a width of 2097216.
  if (len == 12) {
    hdr.biWidth = r.u16(4);
    hdr.biHeight = r.u16(6);
    hdr.biPlanes = r.u16(8);
    hdr.biBitCount = r.u16(10);
    return hdr;
  }
  // Each field is taken only when the header reaches past its end.
  if (len >= 8) hdr.biWidth = r.i32(4);
  if (len >= 12) hdr.biHeight = r.i32(8);
  if (len >= 14) hdr.biPlanes = r.u16(12);
  if (len >= 16) hdr.biBitCount = r.u16(14);
  // A 16-byte header ends before this field, so its compression stays 0, meaning uncompressed.
  if (len >= 20) hdr.biCompression = r.u32(16);
  if (len >= 24) hdr.biSizeImage = r.u32(20);
  if (len >= 28) hdr.biXPelsPerMeter = r.i32(24);
  if (len >= 32) hdr.biYPelsPerMeter = r.i32(28);
  if (len >= 36) hdr.biClrUsed = r.u32(32);
  if (len >= 40) hdr.biClrImportant = r.u32(36);
  return hdr;
}

}  // namespace tessix
