#include "pcx/pcx_output.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/stored_rows.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "pcx/pcx_image_checks.h"
#include "pcx/pcx_line_io.h"
#include "pcx/pcx_planes.h"

namespace tessix {

namespace {

// The header fields output sets; the resolutions, the palette type and the
// screen sizes stay as the record holds them.
void fillOutputHeader(PcxHdr& hdr, const RecHdr& rec, uint16_t bytesPerLine) {
  hdr.manufacturer = 10;
  hdr.version = 5;
  hdr.encoding = 1;
  hdr.bitsPerPixel = 8;
  hdr.xmin = 0;
  hdr.ymin = 0;
  hdr.xmax = static_cast<uint16_t>(rec.xSize - 1);
  hdr.ymax = static_cast<uint16_t>(rec.ySize - 1);
  hdr.colorMap.fill(255);
  hdr.reserved = 0;
  hdr.planes = static_cast<uint8_t>(rec.bitsPerPixel / 8);
  hdr.bytesPerLine = bytesPerLine;
  hdr.filler.fill(0);
}

// The two paths spell their read failure differently.
[[noreturn]] void readFailure(bool eightBit, uint16_t lineLen) {
  if (eightBit) errExit("pcxOutput() Reading LineLen(%u) bytes from BFA file", unsigned{lineLen});
  errExit("pcxOutput() Reading lineLen(%u) bytes from BFA file", unsigned{lineLen});
}

// The row walk: every stored row from the last to the first, as one line
// (8-bit) or three planes (24-bit) of bytesPerLine bytes, a pad byte of 0
// ending each when the width is odd.
void writeLines(Stream& bfa, const ImageArea& area, const RecHdr& rec, uint16_t bytesPerLine,
                Stream& imageFile, const char* path, AllocationText& memory) {
  const bool eightBit = rec.bitsPerPixel == 8;
  const size_t planes = eightBit ? 1 : 3;
  // pBuf: one scan line's planes; the rows come through the row reader's block.
  std::vector<uint8_t> pBuf;
  std::optional<StoredImageReader> rows;
  std::optional<PcxLineWriter> out;
  {
    // The stray ")" has always been there.
    const Allocating label(memory, "pcxOutput() Mallocing bytesPerLine(%u) for BFA->PCX I/O)",
                           unsigned{bytesPerLine});
    pBuf.assign(planes * bytesPerLine, 0);
    rows.emplace(bfa, area, rec.lineLen, RowOrder::TopDown);
    out.emplace(imageFile);
  }
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    const std::span<const uint8_t> row = rows->next();
    if (row.empty()) readFailure(eightBit, rec.lineLen);
    std::span<const uint8_t> lines = pBuf;
    if (!eightBit) {
      pcxSplitPlanes(row, pBuf, bytesPerLine);
    } else if (row.size() == bytesPerLine) {
      lines = row;  // no pad byte: encode the row where it stands
    } else {
      std::copy(row.begin(), row.end(), pBuf.begin());
    }
    for (size_t k = 0; k < planes; ++k) {
      if (pcxWriteLine(lines.subspan(k * bytesPerLine, bytesPerLine), *out) == 0) {
        errExit("pcxOutput() Encoding line to file: %s", path);
      }
    }
  }
  if (!out->flush()) errExit("pcxOutput() Encoding line to file: %s", path);
}

}  // namespace

std::optional<Refusal> pcxOutputRefusal(const BfaCatalog& catalog, int index) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  // Whole lines that name the image, as the format's other refusals do.
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  if (rec.bitsPerPixel != 8 && rec.bitsPerPixel != 24) {
    return Refusal{RefusalCause::Unsupported,
                   strFormat("Sorry No support for PCX %u-bit images, use BMP format instead: %s",
                             unsigned{rec.bitsPerPixel}, name.c_str()),
                   true};
  }
  // An odd width's line takes a pad byte: 65535 would need a bytesPerLine
  // of 65536, more than the header's 16 bits hold.
  if (rec.xSize == 65535) {
    return Refusal{
        RefusalCause::Unsupported,
        strFormat("Sorry No support for PCX images %u pixels wide, use BMP format instead: %s",
                  unsigned{rec.xSize}, name.c_str()),
        true};
  }
  if (auto problem = pcxImageProblem(catalog, index)) {
    return Refusal{RefusalCause::Record, *problem};
  }
  return std::nullopt;
}

std::optional<Refusal> pcxOutput(PcxHdr& hdr, const ImageTarget& target, Stream& archive,
                                 Stream& imageFile, AllocationText& memory,
                                 const GamePalette* game) {
  if (auto refusal = pcxOutputRefusal(target.catalog, target.index)) return refusal;
  const RecHdr& rec = target.rec();
  Stream& bfa = archive;
  const char* path = target.path.c_str();
  const bool eightBit = rec.bitsPerPixel == 8;
  const uint32_t palBytes = uint32_t{rec.palEntries} * 4;
  const auto bytesPerLine = static_cast<uint16_t>(rec.xSize + (rec.xSize & 1));

  const ImageArea area = imageArea(target.catalog, target.index);
  std::array<uint8_t, 1024> pal{};
  if (!readStoredPalette(bfa, area, pal)) {
    errExit("pcxOutput() Reading BFA palette (%u bytes)", palBytes);
  }

  fillOutputHeader(hdr, rec, bytesPerLine);
  if (!imageFile.writeAll(pcxHdrBytes(hdr))) {
    errExit("pcxOutput() Writing PCX header to file: %s", path);
  }

  writeLines(bfa, area, rec, bytesPerLine, imageFile, path, memory);

  if (eightBit) {
    // The byte 12, then three bytes of each palette entry (its fourth byte
    // stays behind), zeros up to 256 entries, or the game's colours.
    std::array<uint8_t, 1 + PCX_PAL_LEN> tail{};
    tail[0] = PCX_PAL_MARK;
    size_t entries = rec.palEntries;
    if (game != nullptr && entries < 256) {
      fillPastEntries(*game, pal, rec.palEntries, 256);
      entries = 256;
    }
    for (size_t e = 0; e < entries; ++e) {
      for (size_t c = 0; c < 3; ++c) tail[1 + 3 * e + c] = pal[4 * e + c];
    }
    if (!imageFile.writeAll(tail)) errExit("pcxOutput() Writing palette to file: %s", path);
  }
  return std::nullopt;
}

}  // namespace tessix
