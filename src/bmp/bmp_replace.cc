#include "bmp/bmp_replace.h"

#include <array>
#include <new>
#include <vector>

#include "archive/image_area.h"
#include "bmp/bmp_image_checks.h"
#include "bmp/bmp_rows.h"
#include "fatal_error.h"
#include "platform/archive_write_guard.h"
#include "text_format.h"

namespace tessix {

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr uint32_t kMaxInfoHdrLen = 124;

bool isWindowsInfoHdrLen(uint32_t len) {
  return len == 40 || len == 52 || len == 56 || len == 108 || len == 124;
}

// How many bytes of information header to read: the header's own length
// when it is one tessix knows, else the 40 bytes of the classic header.
uint32_t infoHdrLenToRead(bool isBmp, uint32_t biSize) {
  return isBmp && (isWindowsInfoHdrLen(biSize) || biSize == 12) ? biSize : BMP_INFO_HDR_LEN;
}

}  // namespace

void bmpReplace(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index) {
  const auto i = static_cast<size_t>(index);
  const RecHdr& rec = catalog.recHdr[i];
  const std::string& name = catalog.bfaHdr[i].name;
  const char* path = rs.imagePath.c_str();
  auto refuse = [&](const std::string& why) {
    rs.msgBuf = strFormat("NOT replaced: %s - %s", name.c_str(), why.c_str());
  };

  // Both headers are read before anything is tested, so any short file ends
  // the run with a read message.
  std::array<uint8_t, BMP_FILE_HDR_LEN> fileHdr{};
  if (!imageFile.readAll(fileHdr)) errExit("bmpReplace() Reading BMP File Header from file: %s", path);
  const BmpFileHdr fh = getBmpFileHdr(fileHdr);
  std::array<uint8_t, kMaxInfoHdrLen> infoHdr{};
  if (!imageFile.readAll(std::span(infoHdr).first(4))) {
    errExit("bmpReplace() Reading BMP Info Header from file: %s", path);
  }
  const uint32_t biSize = infoHdr[0] | uint32_t{infoHdr[1]} << 8 | uint32_t{infoHdr[2]} << 16 |
                          uint32_t{infoHdr[3]} << 24;
  const uint32_t infoLen = infoHdrLenToRead(fh.bfType == kBmpType, biSize);
  if (!imageFile.readAll(std::span(infoHdr).subspan(4, infoLen - 4))) {
    errExit("bmpReplace() Reading BMP Info Header from file: %s", path);
  }
  if (fh.bfType != kBmpType) errExit("bmpReplace() Invalid BMP file: %s", path);
  rs.bmpFileHdr = fh;
  rs.bmpInfoHdr = getBmpInfoHdr(std::span(infoHdr).first(infoLen));
  rs.bmpInfoHdr.biSize = biSize;
  const BmpInfoHdr& ih = rs.bmpInfoHdr;

  if (biSize == 12) {
    refuse(strFormat("%s has a 12-byte OS/2 header; save it as a Windows BMP file", path));
    return;
  }
  if (!isWindowsInfoHdrLen(biSize)) {
    refuse(strFormat("%s has an information header of %u bytes, not 40, 52, 56, 108 or 124", path,
                     biSize));
    return;
  }
  if (auto problem = bmpImageProblem(catalog, index)) {
    refuse(*problem);
    return;
  }
  if (ih.biWidth != int32_t{rec.xSize} || ih.biHeight != int32_t{rec.ySize} ||
      ih.biBitCount != rec.bitsPerPixel) {
    rs.msgBuf = strFormat("NOT replaced: %s - %s must be %ld*%ld %u-bit", name.c_str(), path,
                          long{rec.xSize}, long{rec.ySize}, unsigned{rec.bitsPerPixel});
    return;
  }
  if (ih.biCompression != 0) {
    refuse(strFormat("%s is compressed (biCompression %u); save it uncompressed", path,
                     ih.biCompression));
    return;
  }
  const uint64_t tableOff = uint64_t{BMP_FILE_HDR_LEN} + biSize;
  if (fh.bfOffBits < tableOff) {
    refuse(strFormat("%s puts its pixels (bfOffBits %u) inside its headers", path, fh.bfOffBits));
    return;
  }

  // The file must hold its whole colour table and every row.
  const int64_t fileSize = imageFile.size();
  if (fileSize < 0) errExit("bmpReplace() Finding the length of file: %s", path);
  const auto fileLen = static_cast<uint64_t>(fileSize);
  const uint32_t bits = rec.bitsPerPixel;
  uint64_t tableEntries = 0;
  if (bits <= 8) tableEntries = ih.biClrUsed != 0 ? ih.biClrUsed : uint64_t{1} << bits;
  if (tableOff + 4 * tableEntries > fileLen) {
    errExit("bmpReplace() Reading palette (%llu bytes) from file: %s",
            static_cast<unsigned long long>(4 * tableEntries), path);
  }
  const uint32_t storedRow = bmpStoredRowBytes(rec.xSize, bits);
  const uint32_t fileRow = bmpFileRowBytes(rec.xSize, bits);
  if (fh.bfOffBits + uint64_t{fileRow} * rec.ySize > fileLen) {
    errExit("bmpReplace() Reading bytesPerLine(%ld) from file: %s", static_cast<long>(fileRow), path);
  }

  // The palette entries the file has; the archive keeps its own for the rest.
  const ImageArea area = imageArea(catalog, index, 0);
  const size_t palCount = bits <= 8 ? std::min<uint64_t>(rec.palEntries, tableEntries) : 0;
  std::array<uint8_t, 1024> bmpPal{};
  std::array<uint8_t, 1024> pal{};
  if (palCount != 0) {
    imageFile.seek(static_cast<int64_t>(tableOff), Whence::Start);
    if (!imageFile.readAll(std::span(bmpPal).first(4 * palCount))) {
      errExit("bmpReplace() Reading palette (%llu bytes) from file: %s",
              static_cast<unsigned long long>(4 * tableEntries), path);
    }
    paletteFromColourTable(std::span(bmpPal).first(4 * palCount), std::span(pal).first(4 * palCount));
  }

  std::vector<uint8_t> pBuf;
  try {
    pBuf.resize(fileRow);
  } catch (const std::bad_alloc&) {
    errExit("bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O", fileRow);
  }

  Stream& archive = *rs.bfaFp;
  {
    // Signals wait until the whole image is in the archive.
    ArchiveWriteGuard guard(archive);
    if (palCount != 0) {
      archive.seek(static_cast<int64_t>(area.palOff), Whence::Start);
      if (!archive.writeAll(std::span(pal).first(4 * palCount))) {
        errExit("bmpReplace() Writing palette (%u bytes) to BFA file", static_cast<unsigned>(4 * palCount));
      }
    }
    imageFile.seek(fh.bfOffBits, Whence::Start);
    archive.seek(static_cast<int64_t>(area.pixOff), Whence::Start);
    for (uint32_t y = 0; y < rec.ySize; ++y) {
      if (!imageFile.readAll(pBuf)) {
        errExit("bmpReplace() Reading bytesPerLine(%ld) from file: %s", static_cast<long>(fileRow), path);
      }
      if (!archive.writeAll(std::span(pBuf).first(storedRow))) {
        errExit("bmpReplace() Writing line(%u bytes) to BFA file", storedRow);
      }
    }
    if (!archive.flush()) errExit("bmpReplace() Flushing BFA file after writing image: %s", name.c_str());
  }
  rs.msgBuf = strFormat("Replaced: %s with %s", name.c_str(), path);
}

}  // namespace tessix
