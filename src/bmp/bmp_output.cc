/*
 * Writes an archive record out in strict file order: file header, information header, colour
 * table, rows. bmpOutputRefusal comes first, and the later steps count on what it rules out, such
 * as empty images and totals beyond 32 bits. fillHeaders then updates the BmpHeaders that pass
 * from one image to the next, and the table's size is taken from them. After that a failure goes
 * to errExit, because a returned refusal promises that nothing was written.
 */
#include "bmp/bmp_output.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/stored_rows.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "bmp/bmp_image_checks.h"
#include "bmp/bmp_rows.h"

namespace tessix {

namespace {

// Sets every field of both records but the two resolutions, which go out
// as the records hold them.
void fillHeaders(BmpHeaders& headers, const RecHdr& rec) {
  // The records may still hold another file's headers from a replace, so template values can't be
  // relied on here.
  const uint32_t bits = rec.bitsPerPixel;
  const uint32_t clrUsed = bmpTableEntries(bits);
  BmpInfoHdr& info = headers.info;
  info.biSize = BMP_INFO_HDR_LEN;
  info.biWidth = rec.xSize;
  // A positive height declares the bottom row first and has to agree with the RowOrder::BottomUp
  // that bmpOutput reads with.
  info.biHeight = rec.ySize;
  info.biPlanes = 1;
  info.biBitCount = static_cast<uint16_t>(bits);
  info.biCompression = 0;
  info.biSizeImage = bmpFileRowBytes(rec.xSize, bits) * uint32_t{rec.ySize};
  info.biClrUsed = clrUsed;
  info.biClrImportant = clrUsed;

  BmpFileHdr& file = headers.file;
  file.bfType = 0x4D42;
  file.bfReserved1 = 0;
  file.bfReserved2 = 0;
  // With 256 table entries the pixels start at 14 + 40 + 1024 = 1078, with none at 54.
  file.bfOffBits = BMP_FILE_HDR_LEN + BMP_INFO_HDR_LEN + 4 * clrUsed;
  file.bfSize = file.bfOffBits + info.biSizeImage;
}

}  // namespace

std::optional<Refusal> bmpOutputRefusal(const BfaCatalog& catalog, int index) {
  if (auto problem = bmpImageProblem(catalog, index)) {
    return Refusal{RefusalCause::Record, *problem};
  }
  return std::nullopt;
}

std::optional<Refusal> bmpOutput(BmpHeaders& headers, const ImageTarget& target, Stream& archive,
                                 Stream& imageFile, AllocationText& memory,
                                 const GamePalette* game) {
  // Comes before fillHeaders, so a refused image leaves the shared records as they were.
  if (auto refusal = bmpOutputRefusal(target.catalog, target.index)) return refusal;
  const RecHdr& rec = target.rec();
  const char* path = target.path.c_str();
  fillHeaders(headers, rec);

  std::array<uint8_t, BMP_FILE_HDR_LEN> fileHdr{};
  putBmpFileHdr(fileHdr, headers.file);
  if (!imageFile.writeAll(fileHdr)) {
    errExit("bmpOutput() Writing BMP File Header to file: %s", path);
  }
  std::array<uint8_t, BMP_INFO_HDR_LEN> infoHdr{};
  putBmpInfoHdr(infoHdr, headers.info);
  if (!imageFile.writeAll(infoHdr)) {
    errExit("bmpOutput() Writing BMP Info Header to file: %s", path);
  }

  // Rows are read in blocks of as many rows as BMP file rows fit in a
  // block; rows without pad bytes go out from the very block they were
  // read into.
  const uint32_t storedRow = storedRowBytes(rec);
  const uint32_t fileRow = bmpFileRowBytes(rec.xSize, rec.bitsPerPixel);
  const bool padded = fileRow != storedRow;
  const ImageArea area = imageArea(target.catalog, target.index);
  std::optional<StoredImageReader> rows;
  std::vector<uint8_t> fileRows;
  {
    const Allocating label(memory, "bmpOutput() Mallocing bytesPerLine(%ld) for BFA->BMP I/O",
                           static_cast<long>(fileRow));
    // Divides first, to get whole file rows. If a block were 100 bytes, with 32-byte file rows and
    // 30-byte stored rows, 3 rows would fit: 90 bytes read, 96 written.
    rows.emplace(archive, area, storedRow, RowOrder::BottomUp,
                 STREAM_BLOCK_BYTES / fileRow * storedRow);
    if (padded) {
      // Must hold every row a block can bring: at least one, even if a single row is longer than a
      // block, and no more than the image has.
      fileRows.resize(std::clamp<size_t>(STREAM_BLOCK_BYTES / fileRow, 1, rec.ySize) * fileRow);
    }
  }

  const uint32_t clrUsed = headers.info.biClrUsed;
  if (clrUsed != 0) {
    // An image without palette entries still gets its table, all zero, so
    // that bfOffBits tells the truth and readers find the pixels.
    std::array<uint8_t, 1024> pal{};
    if (!readStoredPalette(archive, area, pal)) {
      errExit("bmpOutput() Reading BFA palette (%u bytes)", static_cast<unsigned>(area.palLen));
    }
    std::array<uint8_t, 1024> bmpPal{};
    const std::span table = std::span(bmpPal).first(size_t{4} * clrUsed);
    size_t palBytes = static_cast<size_t>(area.palLen);
    // Entries the image lacks come from the game's palette. With 16 of its own in a table of 256,
    // entries 16 to 255 are filled, and palBytes must grow to the whole table or the conversion
    // would leave them out.
    if (game != nullptr && rec.palEntries < clrUsed) {
      fillPastEntries(*game, pal, rec.palEntries, clrUsed);
      palBytes = table.size();
    }
    colourTableFromPalette(std::span(pal).first(palBytes), table);
    if (!imageFile.writeAll(table)) {
      errExit("bmpOutput() Writing palette (%lu bytes) to file: %s",
              static_cast<unsigned long>(table.size()), path);
    }
  }

  while (rows->left() != 0) {
    const std::span<const uint8_t> stored = rows->nextRows();
    // Rows are still due at this point, so an empty span means the read failed, not that the image
    // has ended.
    if (stored.empty()) errExit("bmpOutput() Reading LineLen(%u) bytes from BFA file", storedRow);
    std::span<const uint8_t> out = stored;
    if (padded) {
      // The row count is taken from what was read, because the last block can be shorter than the
      // buffer.
      const std::span block = std::span(fileRows).first(stored.size() / storedRow * fileRow);
      padBmpRowBlock(stored, storedRow, block, fileRow);
      out = block;
    }
    if (!imageFile.writeAll(out)) {
      errExit("bmpOutput() Writing bytesPerLine(%ld) to file: %s", static_cast<long>(fileRow),
              path);
    }
  }
  return std::nullopt;
}

}  // namespace tessix
