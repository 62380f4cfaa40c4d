#include "bmp/bmp_replace.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/row_source.h"
#include "archive/stored_rows.h"
#include "base/byte_io.h"
#include "base/fatal_error.h"
#include "base/file_kind.h"
#include "base/text_format.h"
#include "bmp/bmp_image_checks.h"
#include "bmp/bmp_masks.h"
#include "bmp/bmp_rle.h"
#include "bmp/bmp_rows.h"
#include "replace/journaled_write.h"
#include "replace/keep_palette_rows.h"
#include "replace/outcome_report.h"
#include "replace/stored_image_check.h"

namespace tessix {

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr uint32_t kMaxInfoHdrLen = 124;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr size_t kRleBlock = size_t{64} * 1024;

// The information headers tessix reads: OS/2 1.x (12), OS/2 2.x (16, 64),
// and Windows (40, 52, 56, 108, 124).
bool isKnownInfoHdrLen(uint32_t len) {
  return len == 12 || len == 16 || len == 40 || len == 52 || len == 56 || len == 64 || len == 108 ||
         len == 124;
}

bool isOs2Header(uint32_t len) {
  return len == 12 || len == 16 || len == 64;
}

// What a file's headers say about where its parts are and how its pixels
// are stored.
struct BmpLayout {
  uint32_t infoLen = 0;
  uint32_t entryBytes = 4;  // 3 in an OS/2 1.x colour table
  int64_t width = 0;
  int64_t height = 0;  // rows, whichever way they run
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = kBiRgb;
  BmpMasks masks;          // for BI_BITFIELDS
  uint32_t alphaMask = 0;  // from a header of 56 bytes or more
  uint64_t tableOff = 0;
  uint64_t tableEntries = 0;  // entries present before the pixels
  uint64_t pixOff = 0;
};

std::string compressionName(uint32_t compression, bool os2) {
  if (os2 && compression == 3) return "OS/2 Huffman 1D compression";
  if (os2 && compression == 4) return "OS/2 RLE24 compression";
  switch (compression) {
    case kBiRle8:
      return "RLE8 compression";
    case kBiRle4:
      return "RLE4 compression";
    case kBiBitfields:
      return "BI_BITFIELDS";
    case 4:
      return "JPEG compression";
    case 5:
      return "PNG compression";
    default:
      return strFormat("compression %u", compression);
  }
}

// Ends the run for a file that does not start with "BM", naming what its
// first bytes show it holds instead (a PNG saved under a .bmp name).
[[noreturn]] void notBmp(std::span<const uint8_t> head, const char* path) {
  const std::string kind = fileKindText(head);
  fileErrExit(strFormat("%s is not a BMP file (%s)", path, kind.c_str()),
              "bmpReplace() Invalid BMP file: %s (%s)", path, kind.c_str());
}

// Reads both headers (and the masks that follow a 40-byte BI_BITFIELDS
// header) into the converters' records. A missing "BM" or a short file
// ends the run; a file of another kind is named as such, however short.
BmpLayout readHeaders(BmpHeaders& headers, Stream& file, const char* path) {
  const std::string cutShort = strFormat("%s ends inside its BMP headers", path);
  std::array<uint8_t, FILE_KIND_PROBE_BYTES> head{};
  const size_t got = file.read(head);
  if (got >= 2 && ByteReader(head).u16(0) != kBmpType) notBmp(std::span(head).first(got), path);
  if (got < BMP_FILE_HDR_LEN || !file.seek(BMP_FILE_HDR_LEN, Whence::Start)) {
    fileErrExit(cutShort, "bmpReplace() Reading BMP File Header from file: %s", path);
  }
  std::array<uint8_t, BMP_FILE_HDR_LEN> fileHdr{};
  std::copy_n(head.begin(), fileHdr.size(), fileHdr.begin());
  const BmpFileHdr fh = getBmpFileHdr(fileHdr);
  std::array<uint8_t, kMaxInfoHdrLen> infoHdr{};
  if (!file.readAll(std::span(infoHdr).first(4))) {
    fileErrExit(cutShort, "bmpReplace() Reading BMP Info Header from file: %s", path);
  }
  const uint32_t biSize = ByteReader(infoHdr).u32(0);
  // An unknown length is read as the classic 40 bytes, and refused below.
  const uint32_t infoLen = isKnownInfoHdrLen(biSize) ? biSize : BMP_INFO_HDR_LEN;
  if (!file.readAll(std::span(infoHdr).subspan(4, infoLen - 4))) {
    fileErrExit(cutShort, "bmpReplace() Reading BMP Info Header from file: %s", path);
  }
  headers.file = fh;
  headers.info = getBmpInfoHdr(std::span(infoHdr).first(infoLen));
  headers.info.biSize = biSize;
  const BmpInfoHdr& ih = headers.info;

  BmpLayout layout;
  layout.infoLen = biSize;
  layout.entryBytes = biSize == 12 ? 3 : 4;
  layout.bits = ih.biBitCount;
  layout.compression = ih.biCompression;
  layout.width = ih.biWidth;
  layout.topDown = biSize != 12 && ih.biHeight < 0;
  layout.height = layout.topDown ? -int64_t{ih.biHeight} : int64_t{ih.biHeight};
  layout.tableOff = uint64_t{BMP_FILE_HDR_LEN} + infoLen;
  layout.pixOff = fh.bfOffBits;
  if (isKnownInfoHdrLen(biSize) && !isOs2Header(biSize) && ih.biCompression == kBiBitfields) {
    const ByteReader r(infoHdr);
    if (biSize == BMP_INFO_HDR_LEN) {
      std::array<uint8_t, 12> masks{};
      if (!file.readAll(masks)) {
        fileErrExit(cutShort, "bmpReplace() Reading BMP Info Header from file: %s", path);
      }
      const ByteReader m(masks);
      layout.masks = {m.u32(0), m.u32(4), m.u32(8)};
      layout.tableOff += masks.size();
    } else {
      layout.masks = {r.u32(40), r.u32(44), r.u32(48)};
    }
  }
  if (isKnownInfoHdrLen(biSize) && biSize >= 56) layout.alphaMask = ByteReader(infoHdr).u32(52);
  return layout;
}

// How the file's rows become the image's stored rows.
struct RowPlan {
  uint32_t fileBits = 0;
  uint32_t imageBits = 0;
  uint32_t width = 0;
  uint32_t storedRow = 0;  // bytes of the image's stored row
  bool rle = false;
  bool copy = false;   // the file's row bytes are the stored row
  bool remap = false;  // bit fields moved into the archive's layout
  uint64_t tableEntries = 0;
  uint32_t indexLimit = 0;  // pixel indices must be below this
  bool checkIndices = false;
  BmpMasks masks;
};

// Whether a file of `fileBits` can give an image of `imageBits`: the same
// depth; any indexed depth for an indexed image (indices permitting); any
// indexed depth for a true-colour image of 24 or 32 bits. By colour
// (`keep`), an indexed image also takes 24 and 32-bit files; 16-bit ones'
// 5-bit channels would rarely meet a palette's colours.
bool depthsFit(uint32_t fileBits, uint32_t imageBits, bool keep) {
  if (fileBits == imageBits) return true;
  const bool indexedFile = fileBits == 1 || fileBits == 2 || fileBits == 4 || fileBits == 8;
  if (keep && imageBits <= 8 && (fileBits == 24 || fileBits == 32)) return true;
  if (!indexedFile) return false;
  return imageBits <= 8 || imageBits == 24 || imageBits == 32;
}

// A "NOT replaced" reason for a file that can't give this image, or nothing.
std::optional<std::string> fileProblem(const BmpLayout& f, const RecHdr& rec, const char* path,
                                       bool keep, bool& sizeMismatch) {
  sizeMismatch = false;
  if (!isKnownInfoHdrLen(f.infoLen)) {
    return strFormat(
        "%s has an information header of %u bytes, not 12, 16, 40, 52, 56, 64, 108 or 124", path,
        f.infoLen);
  }
  const bool os2 = isOs2Header(f.infoLen);
  const bool readable = f.compression == kBiRgb || f.compression == kBiRle8 ||
                        f.compression == kBiRle4 || (f.compression == kBiBitfields && !os2);
  if (!readable) {
    return strFormat("%s uses %s, which tessix does not read; save it uncompressed", path,
                     compressionName(f.compression, os2).c_str());
  }
  if (f.bits == 64) return strFormat("%s has 64 bits per pixel, which tessix does not read", path);
  if (f.width != rec.xSize || f.height != rec.ySize || !depthsFit(f.bits, rec.bitsPerPixel, keep)) {
    sizeMismatch = true;
    return std::nullopt;
  }
  if ((f.compression == kBiRle8 && f.bits != 8) || (f.compression == kBiRle4 && f.bits != 4)) {
    return strFormat("%s declares %s for %u-bit pixels, which BMP does not allow", path,
                     compressionName(f.compression, false).c_str(), f.bits);
  }
  if (f.compression == kBiBitfields && f.bits != 16 && f.bits != 32) {
    return strFormat("%s uses BI_BITFIELDS at %u bits per pixel; tessix reads it at 16 and 32 only",
                     path, f.bits);
  }
  if (f.topDown && (f.compression == kBiRle8 || f.compression == kBiRle4)) {
    return strFormat("%s is a top-down file with %s, which BMP does not allow", path,
                     compressionName(f.compression, false).c_str());
  }
  if (f.compression == kBiBitfields && !masksHaveWidth(f.masks, f.bits == 16 ? 5 : 8, f.bits)) {
    return strFormat(
        "%s has the colour masks red 0x%X, green 0x%X, blue 0x%X; tessix takes %s"
        " channels only and does not convert colours",
        path, f.masks.red, f.masks.green, f.masks.blue, f.bits == 16 ? "5-5-5-bit" : "8-8-8-bit");
  }
  if (f.pixOff < f.tableOff) {
    return strFormat("%s puts its pixels (bfOffBits %llu) inside its headers", path,
                     static_cast<unsigned long long>(f.pixOff));
  }
  return std::nullopt;
}

// By colour (`keep`), indices need only lie in the file's own table.
RowPlan planRows(const BmpLayout& f, const RecHdr& rec, bool keep) {
  RowPlan p;
  p.fileBits = f.bits;
  p.imageBits = rec.bitsPerPixel;
  p.width = rec.xSize;
  p.storedRow = storedRowBytes(rec);
  p.rle = f.compression == kBiRle8 || f.compression == kBiRle4;
  p.tableEntries = f.tableEntries;
  p.masks = f.masks;
  const bool exactMasks =
      f.compression == kBiBitfields && f.masks.red == archiveMasks(f.bits).red &&
      f.masks.green == archiveMasks(f.bits).green && f.masks.blue == archiveMasks(f.bits).blue;
  p.copy = f.bits == rec.bitsPerPixel && (f.compression == kBiRgb || exactMasks);
  p.remap = f.compression == kBiBitfields && !exactMasks;
  if (f.bits <= 8) {
    uint64_t limit = f.tableEntries;
    if (rec.bitsPerPixel <= 8 && !keep) {
      limit = std::min<uint64_t>(limit, uint64_t{1} << rec.bitsPerPixel);
    }
    p.indexLimit = static_cast<uint32_t>(std::min<uint64_t>(limit, 256));
    p.checkIndices = p.indexLimit < (1U << f.bits);
  }
  return p;
}

// The file's pixel rows in the file's order (bottom first unless the file
// is top-down): the row's bytes, or for an RLE file its decoded indices.
class FileRows {
 public:
  FileRows(Stream& file, const BmpLayout& layout, const RowPlan& plan, uint64_t fileLen,
           const char* path)
      : file_(file), layout_(layout), plan_(plan), fileLen_(fileLen), path_(path) {
    fileRow_ = bmpFileRowBytes(plan.width, layout.bits);
    try {
      row_.resize(plan.rle ? plan.width : fileRow_);
      if (plan.rle) block_.resize(kRleBlock);
    } catch (const std::bad_alloc&) {
      errExit("bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O", fileRow_);
    }
  }

  void rewind() {
    file_.seek(static_cast<int64_t>(std::min(layout_.pixOff, fileLen_)), Whence::Start);
    rle_ = RleState{};
    begin_ = end_ = 0;
    inputEnds_ = layout_.pixOff >= fileLen_;
  }

  // The next row; a file that ends before it ends the run.
  std::span<const uint8_t> next() {
    if (!plan_.rle) {
      if (!file_.readAll(row_)) fail();
      return row_;
    }
    for (;;) {
      const RleStep step = rleDecodeRow(std::span(block_).subspan(begin_, end_ - begin_),
                                        inputEnds_, layout_.bits, rle_, row_);
      begin_ += step.consumed;
      if (step.status == RleStatus::RowDone) return row_;
      if (step.status == RleStatus::Truncated) fail();
      // Keep the unused bytes and read more behind them.
      std::copy(block_.begin() + static_cast<std::ptrdiff_t>(begin_),
                block_.begin() + static_cast<std::ptrdiff_t>(end_), block_.begin());
      end_ -= begin_;
      begin_ = 0;
      const size_t got = file_.read(std::span(block_).subspan(end_));
      end_ += got;
      if (got == 0) inputEnds_ = true;
    }
  }

 private:
  [[noreturn]] void fail() const {
    fileErrExit(strFormat("%s ends before its last pixel row", path_),
                "bmpReplace() Reading bytesPerLine(%ld) from file: %s", static_cast<long>(fileRow_),
                path_);
  }

  Stream& file_;
  const BmpLayout& layout_;
  const RowPlan& plan_;
  uint64_t fileLen_;
  const char* path_;
  uint32_t fileRow_ = 0;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> block_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool inputEnds_ = false;
  RleState rle_;
};

// Whether a row's indices lie below the plan's limit; why not in `problem`.
bool bmpIndicesFit(const RowPlan& plan, std::span<const uint8_t> indices, std::string& problem,
                   const char* path) {
  const uint32_t top = largestIndex(indices);
  if (top < plan.indexLimit) return true;
  if (top >= plan.tableEntries) {
    problem = strFormat("%s uses colour index %u, beyond its colour table of %llu %s", path, top,
                        static_cast<unsigned long long>(plan.tableEntries),
                        plan.tableEntries == 1 ? "entry" : "entries");
  } else {
    problem = strFormat("%s uses colour index %u, and a %u-bit image takes indices below %u", path,
                        top, plan.imageBits, 1U << plan.imageBits);
  }
  return false;
}

// Turns the file's rows into stored rows, checking pixel indices.
class RowTranslator {
 public:
  RowTranslator(const RowPlan& plan, std::span<const uint8_t> table) : plan_(plan), table_(table) {
    storedRow_ = plan.storedRow;
    try {
      indices_.resize(plan.width);
    } catch (const std::bad_alloc&) {
      errExit("bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O", storedRow_);
    }
  }

  // Makes the stored row of one of the file's rows in `out` (storedRow()
  // bytes), or only checks the row when `out` is empty. False, with why in
  // `problem`, when the file can't give it.
  bool translate(std::span<const uint8_t> fileRow, std::span<uint8_t> out, std::string& problem,
                 const char* path) {
    if (plan_.copy || plan_.remap) {
      const std::span<const uint8_t> bytes = fileRow.first(storedRow_);
      if (plan_.checkIndices) {
        unpackIndexRow(bytes, plan_.fileBits, indices_);
        if (!indicesFit(problem, path)) return false;
      }
      if (out.empty()) return true;
      if (plan_.copy) {
        std::copy(bytes.begin(), bytes.end(), out.begin());
      } else {
        remapMaskedRow(bytes, plan_.fileBits, plan_.masks, out);
      }
      return true;
    }
    if (plan_.rle) {
      std::copy(fileRow.begin(), fileRow.end(), indices_.begin());
    } else {
      unpackIndexRow(fileRow, plan_.fileBits, indices_);
    }
    if (plan_.checkIndices && !indicesFit(problem, path)) return false;
    if (out.empty()) return true;
    if (plan_.imageBits <= 8) {
      packIndexRow(indices_, plan_.imageBits, out);
    } else {
      colourRowFromIndices(indices_, table_, plan_.imageBits / 8, out);
    }
    return true;
  }

  uint32_t storedRow() const { return storedRow_; }

 private:
  bool indicesFit(std::string& problem, const char* path) const {
    return bmpIndicesFit(plan_, indices_, problem, path);
  }

  const RowPlan& plan_;
  std::span<const uint8_t> table_;
  uint32_t storedRow_ = 0;
  std::vector<uint8_t> indices_;
};

// Reads the file's colour table into bmpPal as 4-byte entries (blue, green,
// red, fourth byte; 0 for the 3-byte entries of OS/2 1.x): biClrUsed
// entries, or all 2^bits when it is 0, but only as many as lie before the
// pixels. A table that runs past the end of the file is fatal. Returns the
// entries that matter: no more than 256, the most an index can reach.
size_t readColourTable(const BmpInfoHdr& info, Stream& imageFile, BmpLayout& layout,
                       uint64_t fileLen, const char* path, std::array<uint8_t, 1024>& bmpPal) {
  if (layout.bits <= 8) {
    const uint64_t declared = info.biClrUsed != 0 ? info.biClrUsed : 1U << layout.bits;
    layout.tableEntries = std::min(declared, (layout.pixOff - layout.tableOff) / layout.entryBytes);
  }
  const auto tableBytes = static_cast<unsigned long long>(layout.tableEntries) * layout.entryBytes;
  const std::string cutShort = strFormat("%s ends inside its colour table", path);
  if (layout.tableOff + tableBytes > fileLen) {
    fileErrExit(cutShort, "bmpReplace() Reading palette (%llu bytes) from file: %s", tableBytes,
                path);
  }
  const auto usedEntries = static_cast<size_t>(std::min<uint64_t>(layout.tableEntries, 256));
  if (usedEntries == 0) return 0;
  std::array<uint8_t, 1024> raw{};
  const size_t rawLen = usedEntries * layout.entryBytes;
  imageFile.seek(static_cast<int64_t>(layout.tableOff), Whence::Start);
  if (!imageFile.readAll(std::span(raw).first(rawLen))) {
    fileErrExit(cutShort, "bmpReplace() Reading palette (%llu bytes) from file: %s", tableBytes,
                path);
  }
  for (size_t e = 0; e < usedEntries; ++e) {
    for (size_t k = 0; k < 3; ++k) bmpPal[4 * e + k] = raw[e * layout.entryBytes + k];
    bmpPal[4 * e + 3] = layout.entryBytes == 4 ? raw[4 * e + 3] : uint8_t{0};
  }
  return usedEntries;
}

// Why the image, or this file for it, can't be replaced; nothing when the
// file's layout fits the image.
std::optional<Refusal> replaceRefusal(const ImageJob& job, const BmpLayout& layout, bool keep) {
  const RecHdr& rec = job.rec();
  if (auto problem = bmpImageProblem(job.catalog, job.index)) {
    return Refusal{RefusalCause::Record, *problem};
  }
  if (keep && rec.palEntries == 0) return Refusal{RefusalCause::Record, noEntriesProblem()};
  bool sizeMismatch = false;
  if (auto problem = fileProblem(layout, rec, job.imagePath.c_str(), keep, sizeMismatch)) {
    return Refusal{RefusalCause::File, *problem};
  }
  if (sizeMismatch) {
    const bool alpha = layout.bits == 32 && layout.alphaMask != 0;
    return Refusal{
        RefusalCause::File,
        strFormat("%s must be %ld*%ld %u-bit (it is %lld*%lld %u-bit%s)", job.imagePath.c_str(),
                  long{rec.xSize}, long{rec.ySize}, unsigned{rec.bitsPerPixel},
                  static_cast<long long>(layout.width), static_cast<long long>(layout.height),
                  layout.bits, alpha ? " with alpha" : "")};
  }
  return std::nullopt;
}

// The outcome of a file refused for the image.
ImageOutcome refused(const ImageJob& job, const Refusal& refusal) {
  return refusedOutcome(Mode::Replace, job.catalog, job.index, refusal, job.check);
}
ImageOutcome refusedFile(const ImageJob& job, const std::string& problem) {
  return refused(job, Refusal{RefusalCause::File, problem});
}

// What the replace takes from a file whose layout fits: how its rows become
// stored rows, its colour table, and the palette entries it gives.
struct ReplacePlan {
  RowPlan rows;
  uint64_t fileLen = 0;
  std::array<uint8_t, 1024> table{};  // 4-byte entries blue, green, red, fourth byte
  std::array<uint8_t, 1024> pal{};    // the archive's entries red, green, blue, fourth byte
  size_t palCount = 0;                // entries of pal that replace the image's
};

// Reads the colour table and checks that the file holds it and every row,
// before anything is written: a file that is cut short ends the run.
ReplacePlan planReplace(const BmpInfoHdr& info, const ImageJob& job, Stream& imageFile,
                        BmpLayout& layout, bool keep) {
  const RecHdr& rec = job.rec();
  const char* path = job.imagePath.c_str();
  ReplacePlan plan;
  const int64_t fileSize = imageFile.size();
  if (fileSize < 0) {
    fileErrExit(strFormat("%s: its length can't be told", path),
                "bmpReplace() Finding the length of file: %s%s", path,
                reasonSuffix(imageFile.error()).c_str());
  }
  plan.fileLen = static_cast<uint64_t>(fileSize);
  const size_t usedEntries =
      readColourTable(info, imageFile, layout, plan.fileLen, path, plan.table);
  plan.rows = planRows(layout, rec, keep);
  const uint32_t fileRow = bmpFileRowBytes(rec.xSize, layout.bits);
  if (!plan.rows.rle && layout.pixOff + uint64_t{fileRow} * rec.ySize > plan.fileLen) {
    fileErrExit(strFormat("%s ends before its last pixel row", path),
                "bmpReplace() Reading bytesPerLine(%ld) from file: %s", static_cast<long>(fileRow),
                path);
  }
  // An indexed image takes the entries the file has, up to its own depth's;
  // the archive keeps its own bytes for the rest.
  if (rec.bitsPerPixel <= 8) {
    plan.palCount = std::min({size_t{rec.palEntries}, usedEntries, size_t{1} << rec.bitsPerPixel,
                              size_t{1} << std::min<uint32_t>(layout.bits, 8)});
  }
  paletteFromColourTable(plan.table, std::span(plan.pal).first(4 * plan.palCount));
  return plan;
}

// Files whose rows can still turn out unusable (run-length data, indices
// beyond what the image takes) are read through once before the archive is
// touched: why one can't be used, or nothing.
std::optional<std::string> rowProblem(const ReplacePlan& plan, uint16_t ySize, FileRows& source,
                                      RowTranslator& translator, const char* path) {
  if (!plan.rows.rle && !plan.rows.checkIndices) return std::nullopt;
  std::string problem;
  source.rewind();
  for (uint32_t y = 0; y < ySize; ++y) {
    if (!translator.translate(source.next(), {}, problem, path)) return problem;
  }
  return std::nullopt;
}

// Keeps the image's old bytes (with `newSums`, the sums of the pass before),
// then writes the palette entries and every row into the archive through
// the writer; or, in that pass before, compares them through the check that
// stands for it, and keeps nothing. The file's rows come bottom row first,
// or top row first from a top-down file. Returns the refusal when the old
// bytes could not be kept, and nothing was written.
template <class Writer>
std::optional<Refusal> writeImage(const ImageJob& job, const BmpLayout& layout,
                                  const ReplacePlan& plan, FileRows& source,
                                  RowTranslator& translator, std::optional<Writer>& writer,
                                  const AreaSums* newSums = nullptr) {
  const RecHdr& rec = job.rec();
  const char* path = job.imagePath.c_str();
  const uint32_t storedRow = translator.storedRow();
  const ImageArea area = imageArea(job.catalog, job.index);
  const RowOrder order = layout.topDown ? RowOrder::TopDown : RowOrder::BottomUp;
  constexpr bool kChecking = std::is_same_v<Writer, StoredImageCheck>;
  if constexpr (!kChecking) {
    if (auto refusal = keepOldBytes(job, area, *newSums)) return refusal;
  }
  try {
    if constexpr (std::is_same_v<Writer, StoredImageCheck>) {
      writer.emplace(job.archive, area, rec, storedRow, order);
    } else {
      writer.emplace(job.archive, area, storedRow, order);
    }
  } catch (const std::bad_alloc&) {
    errExit("bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O", storedRow);
  }
  const auto palBytes = static_cast<unsigned>(4 * plan.palCount);
  if (!writer->writePalette(std::span(plan.pal).first(palBytes))) {
    errExit("bmpReplace() Writing palette (%u bytes) to BFA file", palBytes);
  }
  source.rewind();
  std::string problem;
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    const std::span<const uint8_t> fileRow = source.next();
    const std::span<uint8_t> row = writer->nextRow();
    if (row.empty()) errExit("bmpReplace() Writing line(%u bytes) to BFA file", storedRow);
    // Only a file changed since it was checked can fail here.
    if (!translator.translate(fileRow, row, problem, path)) {
      errExit("bmpReplace() Reading bytesPerLine(%ld) from file: %s",
              static_cast<long>(bmpFileRowBytes(rec.xSize, layout.bits)), path);
    }
  }
  if (!writer->writeHeldRows()) {
    errExit("bmpReplace() Writing line(%u bytes) to BFA file", storedRow);
  }
  if constexpr (kChecking) {
    if (!writer->commit()) {
      errExit("bmpReplace() Flushing BFA file after writing image: %s", job.name().c_str());
    }
  } else {
    if (!commitImage(job, *writer)) {
      errExit("bmpReplace() Flushing BFA file after writing image: %s", job.name().c_str());
    }
    markImageDone(job, *writer, "bmpReplace");
  }
  return std::nullopt;
}

// By colour: the file's rows as indices into its table, or as colours, go
// through the image's palette entries, which stay as they are. Rows that
// can turn out unusable are read through once before the archive is
// touched.
class KeepWalk {
 public:
  KeepWalk(const ImageJob& job, const BmpLayout& layout, const ReplacePlan& plan, FileRows& source)
      : layout_(layout),
        plan_(plan),
        source_(source),
        path_(job.imagePath.c_str()),
        rows_(job, layout.topDown ? RowOrder::TopDown : RowOrder::BottomUp, "bmpReplace") {
    const uint32_t width = job.rec().xSize;
    try {
      if (layout.bits <= 8) {
        indices_.resize(width);
      } else {
        colours_.resize(width);
        if (plan.rows.remap) remapped_.resize(size_t{4} * width);
      }
    } catch (const std::bad_alloc&) {
      errExit("bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O", width);
    }
    if (layout.bits <= 8) {
      std::array<uint32_t, 256> table{};
      const auto entries = static_cast<size_t>(std::min<uint64_t>(plan.rows.tableEntries, 256));
      for (size_t e = 0; e < entries; ++e) {
        const uint8_t* t = plan.table.data() + 4 * e;
        table[e] = rgbKey(t[2], t[1], t[0]);
      }
      rows_.useFileColours(std::span(table).first(entries));
    }
  }

  // What a walk that counted found: the pixels that change, the palette
  // kept.
  ImageChange change() const {
    ImageChange c;
    c.pixels = rows_.pixels();
    c.changedPixels = rows_.tally().changed;
    c.anyByteChanges = c.changedPixels != 0;
    c.paletteKept = true;
    return c;
  }
  bool anyByteChanges() const { return rows_.anyByteChanges(); }
  std::optional<Refusal> keepOldBytes() const { return rows_.keepOldBytes(); }

  // One walk over every row; with `write` the image is written, with
  // `countChanges` the pixels that change are counted. Why the file can't
  // be used, or nothing.
  std::optional<std::string> walk(bool write, uint16_t ySize, bool countChanges = false) {
    source_.rewind();
    rows_.begin(write, countChanges);
    seeThrough_ = KeepTally{};
    std::string problem;
    for (uint32_t y = 0; y < ySize; ++y) {
      const std::span<const uint8_t> fileRow = source_.next();
      if (layout_.bits <= 8) {
        // An 8-bit row's bytes are its indices where they stand.
        std::span<const uint8_t> indices = indices_;
        if (plan_.rows.rle) {
          std::copy(fileRow.begin(), fileRow.end(), indices_.begin());
        } else if (layout_.bits == 8) {
          indices = fileRow.first(indices_.size());
        } else {
          unpackIndexRow(fileRow, layout_.bits, indices_);
        }
        if (plan_.rows.checkIndices && !bmpIndicesFit(plan_.rows, indices, problem, path_)) {
          if (write) errExit("bmpReplace() Reading pixels from file: %s", path_);
          return problem;
        }
        rows_.indexRow(indices);
      } else {
        coloursOf(fileRow, layout_.topDown ? y : ySize - 1 - y);
        rows_.colourRow(colours_);
      }
    }
    if (seeThrough_.misses != 0) {
      if (write) errExit("bmpReplace() Reading pixels from file: %s", path_);
      return seeThroughProblem(path_, seeThrough_.misses, seeThrough_.firstX, seeThrough_.firstY);
    }
    if (!write) return rows_.problem();
    rows_.commit();
    return std::nullopt;
  }

 private:
  // The colours of a 24 or 32-bit row: bytes blue, green, red (and a fourth
  // byte that holds no colour), after any masks have been moved into place.
  void coloursOf(std::span<const uint8_t> fileRow, uint32_t yTop) {
    const uint32_t step = layout_.bits / 8;
    std::span<const uint8_t> bytes = fileRow;
    // An alpha mask makes the fourth byte's bits opacity: each pixel must
    // be opaque, for the palette holds no see-through colour.
    const uint32_t alpha = step == 4 ? layout_.alphaMask : 0;
    if (alpha != 0) {
      const ByteReader filePixels(fileRow);
      for (uint32_t x = 0; x < colours_.size(); ++x) {
        if ((filePixels.u32(size_t{4} * x) & alpha) != alpha) seeThrough_.miss(x, yTop, 0);
      }
    }
    if (plan_.rows.remap) {
      remapMaskedRow(fileRow.first(remapped_.size()), 32, plan_.rows.masks, remapped_);
      bytes = remapped_;
    }
    for (size_t x = 0; x < colours_.size(); ++x) {
      const uint8_t* p = bytes.data() + x * step;
      colours_[x] = rgbKey(p[2], p[1], p[0]);
    }
  }

  const BmpLayout& layout_;
  const ReplacePlan& plan_;
  FileRows& source_;
  const char* path_;
  KeepPaletteRows rows_;
  std::vector<uint8_t> indices_;
  std::vector<uint32_t> colours_;
  std::vector<uint8_t> remapped_;
  KeepTally seeThrough_;  // pixels that are not opaque
};

ImageOutcome keepReplace(const BmpInfoHdr& info, const ImageJob& job, Stream& imageFile,
                         BmpLayout& layout) {
  const ReplacePlan plan = planReplace(info, job, imageFile, layout, true);
  FileRows source(imageFile, layout, plan.rows, plan.fileLen, job.imagePath.c_str());
  KeepWalk walk(job, layout, plan, source);
  if (job.check) {
    if (auto problem = walk.walk(false, job.rec().ySize, true)) return refusedFile(job, *problem);
    return comparedOutcome(job.catalog, job.index, job.imagePath, walk.change());
  }
  // The pass before any write: whether the file can be used, whether it
  // changes a byte, and the sums the journal keeps.
  if (auto problem = walk.walk(false, job.rec().ySize)) return refusedFile(job, *problem);
  if (!walk.anyByteChanges()) return unchangedOutcome(job.catalog, job.index, job.imagePath);
  if (auto refusal = walk.keepOldBytes()) return refused(job, *refusal);
  walk.walk(true, job.rec().ySize);
  return replacedOutcome(job.catalog, job.index, job.imagePath);
}

}  // namespace

ImageOutcome bmpReplace(BmpHeaders& headers, const ImageJob& job, Stream& imageFile) {
  const char* path = job.imagePath.c_str();
  BmpLayout layout = readHeaders(headers, imageFile, path);
  const bool keep = job.keepPalette && job.rec().bitsPerPixel <= 8;
  if (auto refusal = replaceRefusal(job, layout, keep)) return refused(job, *refusal);
  if (keep) return keepReplace(headers.info, job, imageFile, layout);
  const ReplacePlan plan = planReplace(headers.info, job, imageFile, layout, false);
  FileRows source(imageFile, layout, plan.rows, plan.fileLen, path);
  RowTranslator translator(plan.rows, plan.table);
  if (auto problem = rowProblem(plan, job.rec().ySize, source, translator, path)) {
    return refusedFile(job, *problem);
  }
  // The pass before any write: what would change, and the sums the journal keeps.
  std::optional<StoredImageCheck> check;
  writeImage(job, layout, plan, source, translator, check);
  if (job.check) return comparedOutcome(job.catalog, job.index, job.imagePath, check->change());
  if (!check->change().anyByteChanges) {
    return unchangedOutcome(job.catalog, job.index, job.imagePath);
  }
  std::optional<StoredImageWriter> writer;
  if (auto refusal = writeImage(job, layout, plan, source, translator, writer, &check->newSums())) {
    return refused(job, *refusal);
  }
  return replacedOutcome(job.catalog, job.index, job.imagePath);
}

}  // namespace tessix
