/*
 * Turns a BMP file's headers into a BmpLayout, weighs that layout against an archive image, and
 * loads the colour table. The steps lean on one another: readBmpLayout sets depth, compression and
 * offsets, bmpFileProblem must then find nothing, and readBmpColourTable may run after that, since
 * it subtracts tableOff from pixOff without testing them. bmpFileLength supplies the length the
 * table is checked against. A damaged file goes to refuseDamaged, while an intact one that doesn't
 * suit the image comes back as a text for the caller to report.
 */
#include "bmp/bmp_file.h"

#include <algorithm>
#include <span>

#include "archive/row_source.h"
#include "base/byte_io.h"
#include "base/fatal_error.h"
#include "base/file_kind.h"
#include "base/text_format.h"

namespace tessix {

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"
// Sizes the header buffer in readBmpLayout, so it must be no smaller than the largest length
// isKnownInfoHdrLen accepts.
constexpr uint32_t kMaxInfoHdrLen = 124;

// The information headers tessix reads: OS/2 1.x (12), OS/2 2.x (16, 64),
// and Windows (40, 52, 56, 108, 124).
bool isKnownInfoHdrLen(uint32_t len) {
  return len == 12 || len == 16 || len == 40 || len == 52 || len == 56 || len == 64 || len == 108 ||
         len == 124;
}

bool isOs2Header(uint32_t len) {
  return len == 12 || len == 16 || len == 64;
}

std::string compressionName(uint32_t compression, bool os2) {
  // Both tests come before the switch, which would name 3 BI_BITFIELDS and 4 JPEG. Codes 1 and 2
  // mean the same under either kind of header and fall through.
  if (os2 && compression == 3) return "OS/2 Huffman 1D compression";
  if (os2 && compression == 4) return "OS/2 RLE24 compression";
  switch (compression) {
    case BMP_BI_RLE8:
      return "RLE8 compression";
    case BMP_BI_RLE4:
      return "RLE4 compression";
    case BMP_BI_BITFIELDS:
      return "BI_BITFIELDS";
    case 4:
      return "JPEG compression";
    case 5:
      return "PNG compression";
    default:
      return strFormat("compression %u", compression);
  }
}

// Refuses a file that does not start with "BM", naming what its first
// bytes show it holds instead (a PNG saved under a .bmp name).
[[noreturn]] void notBmp(std::span<const uint8_t> head, const char* path) {
  const std::string kind = fileKindText(head);
  refuseDamaged(strFormat("%s is not a BMP file (%s)", path, kind.c_str()),
                "bmpReplace() Invalid BMP file: %s (%s)", path, kind.c_str());
}

// Whether a file of `fileBits` can give an image of `imageBits`: the same
// depth; any indexed depth for an indexed image (indices permitting); any
// indexed depth for a true-colour image of 24 or 32 bits; a 32-bit file
// for a 24-bit image, whose pixels' fourth bytes go (opaque ones: the row
// source refuses see-through pixels). By colour (`keep`), an indexed image
// also takes 24 and 32-bit files; 16-bit ones' 5-bit channels would rarely
// meet a palette's colours.
bool depthsFit(uint32_t fileBits, uint32_t imageBits, bool keep) {
  // 16 bits pair with nothing but 16: an 8-bit file for a 16-bit image gets as far as the last
  // line and fails there, and a 16-bit file for an 8-bit image stops at the indexedFile test, by
  // colour or not.
  if (fileBits == imageBits) return true;
  if (fileBits == 32 && imageBits == 24) return true;
  const bool indexedFile = fileBits == 1 || fileBits == 2 || fileBits == 4 || fileBits == 8;
  if (keep && imageBits <= 8 && (fileBits == 24 || fileBits == 32)) return true;
  if (!indexedFile) return false;
  return imageBits <= 8 || imageBits == 24 || imageBits == 32;
}

// "; save it as a 24-bit BMP": what a file of a depth the image can't take
// becomes.
std::string depthHint(unsigned imageBits) {
  // Of the depths bmpImageProblem lets through, 8 is the one that takes "an".
  return strFormat("; save it as a%s %u-bit BMP", imageBits == 8 ? "n" : "", imageBits);
}

// "PATH must be W*H N-bit (it is ...)", and what to do about it: the size
// first; a true-colour file for an indexed image saved indexed (or, when
// by colour would take it as it is, replaced with -k); else the image's
// depth.
std::string sizeMismatch(const BmpLayout& f, const RecHdr& rec, const char* path, bool keep) {
  // Alpha is reported when the header names a mask for it; fourth bytes under a 40-byte header
  // don't count, as alphaMask stays 0 there.
  const bool alpha = f.bits == 32 && f.alphaMask != 0;
  std::string hint;
  if (f.width != rec.xSize || f.height != rec.ySize) {
    hint = otherSizeHint(rec);
  } else if (rec.bitsPerPixel <= 8) {
    // The flag offers -k where it would change the verdict: by colour is off, the image has
    // palette entries to match, and depthsFit passes with keep set. A 24-bit file for an 8-bit
    // image qualifies, a 16-bit one doesn't.
    hint =
        saveIndexedHint(!keep && rec.palEntries != 0 && depthsFit(f.bits, rec.bitsPerPixel, true));
  } else {
    hint = depthHint(rec.bitsPerPixel);
  }
  return strFormat("%s must be %ld*%ld %u-bit (it is %lld*%lld %u-bit%s)%s", path, long{rec.xSize},
                   long{rec.ySize}, unsigned{rec.bitsPerPixel}, static_cast<long long>(f.width),
                   static_cast<long long>(f.height), f.bits, alpha ? " with alpha" : "",
                   hint.c_str());
}

}  // namespace

// The stream must stand at the file's start, because the probe reads without seeking first.
BmpLayout readBmpLayout(BmpHeaders& headers, Stream& file, const std::string& pathName) {
  const char* path = pathName.c_str();
  const std::string cutShort = strFormat("%s ends inside its BMP headers", path);
  std::array<uint8_t, FILE_KIND_PROBE_BYTES> head{};
  const size_t got = file.read(head);
  // The type is tested before the length, so a short file of another kind is named for what it is
  // instead of being called cut short. The span is trimmed to the bytes read, leaving out the
  // zeros behind them.
  if (got >= 2 && ByteReader(head).u16(0) != kBmpType) notBmp(std::span(head).first(got), path);
  // The probe may have read past the file header, so the stream is set back to byte 14, where the
  // information header begins.
  if (got < BMP_FILE_HDR_LEN || !file.seek(BMP_FILE_HDR_LEN, Whence::Start)) {
    refuseDamaged(cutShort, "bmpReplace() Reading BMP File Header from file: %s", path);
  }
  std::array<uint8_t, BMP_FILE_HDR_LEN> fileHdr{};
  std::copy_n(head.begin(), fileHdr.size(), fileHdr.begin());
  const BmpFileHdr fh = getBmpFileHdr(fileHdr);
  std::array<uint8_t, kMaxInfoHdrLen> infoHdr{};
  if (!file.readAll(std::span(infoHdr).first(4))) {
    refuseDamaged(cutShort, "bmpReplace() Reading BMP Info Header from file: %s", path);
  }
  const uint32_t biSize = ByteReader(infoHdr).u32(0);
  // An unknown length is read as the classic 40 bytes, and refused later.
  const uint32_t infoLen = isKnownInfoHdrLen(biSize) ? biSize : BMP_INFO_HDR_LEN;
  // Continues at byte 4, so every field keeps its own offset in infoHdr: 8 more bytes for a
  // 12-byte header, 120 for one of 124. infoLen is at least 12, so the subtraction can't wrap.
  if (!file.readAll(std::span(infoHdr).subspan(4, infoLen - 4))) {
    refuseDamaged(cutShort, "bmpReplace() Reading BMP Info Header from file: %s", path);
  }
  // The shared records are left alone until both headers have been read whole.
  headers.file = fh;
  headers.info = getBmpInfoHdr(std::span(infoHdr).first(infoLen));
  headers.info.biSize = biSize;
  const BmpInfoHdr& ih = headers.info;

  BmpLayout layout;
  // This is the declared length, not the local infoLen: bmpFileProblem needs it to refuse an
  // unknown header that was read here as 40 bytes.
  layout.infoLen = biSize;
  layout.entryBytes = biSize == 12 ? 3 : 4;
  layout.bits = ih.biBitCount;
  layout.compression = ih.biCompression;
  layout.width = ih.biWidth;
  layout.topDown = biSize != 12 && ih.biHeight < 0;
  // Widened before it is negated, because the lowest 32-bit height has no positive 32-bit
  // counterpart. A biHeight of -100 gives topDown and 100 rows.
  layout.height = layout.topDown ? -int64_t{ih.biHeight} : int64_t{ih.biHeight};
  // For a 40-byte header this is 14 + 40 = 54; if masks follow it, the branch below moves the
  // table on to 66.
  layout.tableOff = uint64_t{BMP_FILE_HDR_LEN} + infoLen;
  layout.pixOff = fh.bfOffBits;
  if (isKnownInfoHdrLen(biSize) && !isOs2Header(biSize) && ih.biCompression == BMP_BI_BITFIELDS) {
    const ByteReader r(infoHdr);
    if (biSize == BMP_INFO_HDR_LEN) {
      // The masks lie directly behind the header, where the stream now stands, so this read has to
      // come before any seek.
      std::array<uint8_t, 12> masks{};
      if (!file.readAll(masks)) {
        refuseDamaged(cutShort, "bmpReplace() Reading BMP Info Header from file: %s", path);
      }
      const ByteReader m(masks);
      layout.masks = {m.u32(0), m.u32(4), m.u32(8)};
      layout.tableOff += masks.size();
    } else {
      // Longer Windows headers contain the masks themselves, already in infoHdr, so nothing more
      // is read and tableOff stays.
      layout.masks = {r.u32(40), r.u32(44), r.u32(48)};
    }
  }
  if (isKnownInfoHdrLen(biSize) && biSize >= 56) layout.alphaMask = ByteReader(infoHdr).u32(52);
  return layout;
}

// The first failing test decides the text, and later tests rely on earlier ones: masks, for
// example, are judged once the depth is known to be 16 or 32.
std::optional<std::string> bmpFileProblem(const BmpLayout& layout, const RecHdr& rec,
                                          const std::string& pathName, bool keep) {
  const BmpLayout& f = layout;
  const char* path = pathName.c_str();
  if (!isKnownInfoHdrLen(f.infoLen)) {
    return strFormat(
        "%s has an information header of %u bytes, not 12, 16, 40, 52, 56, 64, 108 or 124", path,
        f.infoLen);
  }
  const bool os2 = isOs2Header(f.infoLen);
  // BI_BITFIELDS is ruled out for OS/2 headers because code 3 means Huffman coding there.
  const bool readable =
      f.compression == BMP_BI_RGB || f.rle() || (f.compression == BMP_BI_BITFIELDS && !os2);
  if (!readable) {
    return strFormat("%s uses %s, which tessix does not read; save it uncompressed", path,
                     compressionName(f.compression, os2).c_str());
  }
  // Tested ahead of size and depth, so the text says the depth itself can't be read instead of
  // reporting a mismatch.
  if (f.bits == 64) {
    return strFormat("%s has 64 bits per pixel, which tessix does not read%s", path,
                     depthHint(rec.bitsPerPixel).c_str());
  }
  // A negative width fails here too, as the image's sizes are unsigned. Past this point the file's
  // width and height equal the image's.
  if (f.width != rec.xSize || f.height != rec.ySize || !depthsFit(f.bits, rec.bitsPerPixel, keep)) {
    return sizeMismatch(f, rec, path, keep);
  }
  if ((f.compression == BMP_BI_RLE8 && f.bits != 8) ||
      (f.compression == BMP_BI_RLE4 && f.bits != 4)) {
    // Passing false for os2 is enough, since just the two RLE codes get here and their names don't
    // depend on the header.
    return strFormat("%s declares %s for %u-bit pixels, which BMP does not allow", path,
                     compressionName(f.compression, false).c_str(), f.bits);
  }
  if (f.compression == BMP_BI_BITFIELDS && f.bits != 16 && f.bits != 32) {
    return strFormat("%s uses BI_BITFIELDS at %u bits per pixel; tessix reads it at 16 and 32 only",
                     path, f.bits);
  }
  if (f.topDown && f.rle()) {
    return strFormat("%s is a top-down file with %s, which BMP does not allow", path,
                     compressionName(f.compression, false).c_str());
  }
  // Channels may sit in any order but must have the archive's width. At 16 bits, 0x7C00, 0x3E0 and
  // 0x1F pass, while 0xF800, 0x7E0 and 0x1F fail because green has 6 bits.
  if (f.compression == BMP_BI_BITFIELDS && !masksHaveWidth(f.masks, f.bits == 16 ? 5 : 8, f.bits)) {
    return strFormat(
        "%s has the colour masks red 0x%X, green 0x%X, blue 0x%X; tessix takes %s"
        " channels only and does not convert colours",
        path, f.masks.red, f.masks.green, f.masks.blue, f.bits == 16 ? "5-5-5-bit" : "8-8-8-bit");
  }
  // readBmpColourTable needs this: its unsigned pixOff - tableOff would wrap otherwise. Equal
  // offsets are allowed and mean that there is no table.
  if (f.pixOff < f.tableOff) {
    return strFormat("%s puts its pixels (bfOffBits %llu) inside its headers", path,
                     static_cast<unsigned long long>(f.pixOff));
  }
  return std::nullopt;
}

uint64_t bmpFileLength(Stream& file, const std::string& path) {
  const int64_t size = file.size();
  // A negative size is the stream's sign of failure, so it must be caught before the cast to
  // unsigned.
  if (size < 0) {
    refuseDamaged(strFormat("%s: its length can't be told", path.c_str()),
                  "bmpReplace() Finding the length of file: %s%s", path.c_str(),
                  reasonSuffix(file.error()).c_str());
  }
  return static_cast<uint64_t>(size);
}

BmpColourTable readBmpColourTable(const BmpInfoHdr& info, Stream& file, BmpLayout& layout,
                                  uint64_t fileLen, const std::string& pathName) {
  const char* path = pathName.c_str();
  if (layout.bits <= 8) {
    const uint64_t declared = info.biClrUsed != 0 ? info.biClrUsed : 1U << layout.bits;
    // The gap before the pixels caps the count: with tableOff 54, pixOff 118 and 4-byte entries,
    // (118 - 54) / 4 = 16 entries remain even if biClrUsed says 256. The cap also keeps tableBytes
    // below 4 GB.
    layout.tableEntries = std::min(declared, (layout.pixOff - layout.tableOff) / layout.entryBytes);
  }
  const auto tableBytes = static_cast<unsigned long long>(layout.tableEntries) * layout.entryBytes;
  const std::string cutShort = strFormat("%s ends inside its colour table", path);
  // Covers entries past the 256th as well, although those are not read below.
  if (layout.tableOff + tableBytes > fileLen) {
    refuseDamaged(cutShort, "bmpReplace() Reading palette (%llu bytes) from file: %s", tableBytes,
                  path);
  }
  BmpColourTable table;
  // layout.tableEntries keeps the full count; this one is capped so that 256 * 4 bytes fit the
  // 1024-byte arrays.
  table.used = static_cast<size_t>(std::min<uint64_t>(layout.tableEntries, 256));
  if (table.used == 0) return table;
  std::array<uint8_t, 1024> raw{};
  const size_t rawLen = table.used * layout.entryBytes;
  file.seek(static_cast<int64_t>(layout.tableOff), Whence::Start);
  if (!file.readAll(std::span(raw).first(rawLen))) {
    refuseDamaged(cutShort, "bmpReplace() Reading palette (%llu bytes) from file: %s", tableBytes,
                  path);
  }
  for (size_t e = 0; e < table.used; ++e) {
    // Spreads 3-byte entries to 4: entry 2 comes from raw bytes 6 to 8 and lands in bytes 8 to 10,
    // with byte 11 set to 0.
    for (size_t k = 0; k < 3; ++k) table.entries[4 * e + k] = raw[e * layout.entryBytes + k];
    table.entries[4 * e + 3] = layout.entryBytes == 4 ? raw[4 * e + 3] : uint8_t{0};
  }
  return table;
}

}  // namespace tessix
