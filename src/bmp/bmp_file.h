// A BMP file as tessix reads one: its headers, where its colour table and
// pixels lie and how the pixels are stored; why a file can't give an
// archive image; and its colour table. Usable alone (a replace reads the
// rows behind it: bmp/bmp_row_source.h).
//
// A file that is not BMP, or is cut short, is refused as damaged
// (refuseDamaged): a check run names it, a real replace ends the run with
// the fatal text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "bmp/bmp_headers.h"
#include "bmp/bmp_masks.h"
#include "platform/stream.h"

namespace tessix {

// biCompression's values that tessix reads.
inline constexpr uint32_t BMP_BI_RGB = 0;
inline constexpr uint32_t BMP_BI_RLE8 = 1;
inline constexpr uint32_t BMP_BI_RLE4 = 2;
inline constexpr uint32_t BMP_BI_BITFIELDS = 3;

// What a file's headers say about where its parts are and how its pixels
// are stored.
struct BmpLayout {
  uint32_t infoLen = 0;     // biSize as the file gives it
  uint32_t entryBytes = 4;  // 3 in an OS/2 1.x colour table
  int64_t width = 0;
  int64_t height = 0;  // rows, whichever way they run
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = BMP_BI_RGB;
  BmpMasks masks;          // for BI_BITFIELDS
  uint32_t alphaMask = 0;  // from a header of 56 bytes or more
  uint64_t tableOff = 0;
  uint64_t tableEntries = 0;  // entries present before the pixels (readBmpColourTable)
  uint64_t pixOff = 0;

  bool rle() const { return compression == BMP_BI_RLE8 || compression == BMP_BI_RLE4; }
};

// Reads both headers (and the masks that follow a 40-byte BI_BITFIELDS
// header) into `headers`, where later outputs find the file's fields. A
// file that does not start with "BM" is refused, named by what it holds
// instead; one cut short inside its headers too.
BmpLayout readBmpLayout(BmpHeaders& headers, Stream& file, const std::string& pathName);

// Why the file, with this layout, can't give image `rec` (after "NOT
// replaced: NAME - "): a header or compression tessix does not read, a
// size or depth other than the image's, a layout BMP does not allow, masks
// that are not the archive's channels. By colour (`keep`) an indexed image
// takes 24 and 32-bit files too. Nothing when the layout fits.
std::optional<std::string> bmpFileProblem(const BmpLayout& layout, const RecHdr& rec,
                                          const std::string& pathName, bool keep);

// The file's length; refused when the stream can't tell it.
uint64_t bmpFileLength(Stream& file, const std::string& path);

// A file's colour table: 4-byte entries blue, green, red, fourth byte (0
// for the 3-byte entries of OS/2 1.x).
struct BmpColourTable {
  std::array<uint8_t, 1024> entries{};
  size_t used = 0;  // entries read: no more than 256, the most an index reaches
};

// Reads the colour table of an indexed file (none of a true-colour one),
// once bmpFileProblem found nothing:
// biClrUsed entries, or 2^bits when it is 0, but only as many as lie
// before the pixels; sets layout.tableEntries to that count. A table that
// runs past the end of the file (`fileLen`) is refused as cut short.
BmpColourTable readBmpColourTable(const BmpInfoHdr& info, Stream& file, BmpLayout& layout,
                                  uint64_t fileLen, const std::string& pathName);

}  // namespace tessix
