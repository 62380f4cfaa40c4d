#include "pcx/pcx_replace.h"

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
#include "base/fatal_error.h"
#include "base/file_kind.h"
#include "base/text_format.h"
#include "pcx/pcx_image_checks.h"
#include "pcx/pcx_line_io.h"
#include "pcx/pcx_planes.h"
#include "replace/journaled_write.h"
#include "replace/keep_palette_rows.h"
#include "replace/outcome_report.h"
#include "replace/stored_image_check.h"

namespace tessix {

namespace {

constexpr uint8_t kPcxManufacturer = 10;  // every PCX file's first byte

// The picture layouts a PCX file can have, by planes and bits per pixel in
// each plane.
enum class PcxKind {
  Rgb,      // three 8-bit planes: red, green, blue
  Index8,   // one 8-bit plane, colours in the 256-colour palette at the end
  Index4,   // one 4-bit plane (two pixels a byte, high half first), colours
            // in the header's 16-colour palette
  Planar1,  // two to four 1-bit planes (plane k gives bit k of the index),
            // colours in the header's 16-colour palette
  Mono,     // one 1-bit plane: readers disagree on its colours
  Other,
};

PcxKind pcxKind(const PcxHdr& hdr) {
  if (hdr.bitsPerPixel == 8 && hdr.planes == 3) return PcxKind::Rgb;
  if (hdr.bitsPerPixel == 8 && hdr.planes == 1) return PcxKind::Index8;
  if (hdr.bitsPerPixel == 4 && hdr.planes == 1) return PcxKind::Index4;
  if (hdr.bitsPerPixel == 1 && hdr.planes >= 2 && hdr.planes <= 4) return PcxKind::Planar1;
  if (hdr.bitsPerPixel == 1 && hdr.planes == 1) return PcxKind::Mono;
  return PcxKind::Other;
}

// Bytes one plane line needs for `width` pixels.
uint64_t planeBytesNeeded(PcxKind kind, uint64_t width) {
  switch (kind) {
    case PcxKind::Index4:
      return (width + 1) / 2;
    case PcxKind::Planar1:
      return (width + 7) / 8;
    default:
      return width;
  }
}

// Why the file can't give image `rec` its picture, or nothing when it
// can. An 8-bit image takes any indexed file, a 24-bit
// image any file but a 1-bit one: no colour is lost either way. By colour
// (`keep`) an 8-bit image takes a 24-bit file too.
std::optional<Refusal> fileRefusal(const PcxHdr& hdr, const RecHdr& rec, const char* path,
                                   const std::string& notPcx, bool keep) {
  if (!notPcx.empty()) {
    return Refusal{RefusalCause::File,
                   strFormat("%s is not a PCX file (%s)", path, notPcx.c_str())};
  }
  const bool eightBit = rec.bitsPerPixel == 8;
  const PcxKind kind = pcxKind(hdr);
  const bool sizeFits = pcxWidth(hdr) == rec.xSize && pcxHeight(hdr) == rec.ySize;
  const bool kindFits = kind == PcxKind::Index8 || kind == PcxKind::Index4 ||
                        kind == PcxKind::Planar1 || ((!eightBit || keep) && kind == PcxKind::Rgb);
  if (!sizeFits || !(kindFits || kind == PcxKind::Mono)) {
    const unsigned planes = hdr.planes;
    const unsigned bits = hdr.bitsPerPixel;
    // A window that ends before it starts has no size to tell: its edges are told.
    const std::string size =
        pcxWidth(hdr) < 1 || pcxHeight(hdr) < 1
            ? strFormat("x %u to %u, y %u to %u", unsigned{hdr.xmin}, unsigned{hdr.xmax},
                        unsigned{hdr.ymin}, unsigned{hdr.ymax})
            : strFormat("%lld*%lld", static_cast<long long>(pcxWidth(hdr)),
                        static_cast<long long>(pcxHeight(hdr)));
    return Refusal{
        RefusalCause::File,
        strFormat("%s must be %u*%u %s (it is %s, %u plane%s of %u bit%s)", path,
                  unsigned{rec.xSize}, unsigned{rec.ySize}, eightBit ? "8-bit" : "24-bit",
                  size.c_str(), planes, planes == 1 ? "" : "s", bits, bits == 1 ? "" : "s")};
  }
  if (kind == PcxKind::Mono) {
    return Refusal{
        RefusalCause::File,
        strFormat("%s is 1-bit, whose colours viewers disagree on: save it as an 8-bit file",
                  path)};
  }
  if (hdr.bytesPerLine < planeBytesNeeded(kind, rec.xSize)) {
    return Refusal{RefusalCause::File,
                   strFormat("%s lines are %u bytes (bytesPerLine), too short for %u pixels", path,
                             unsigned{hdr.bytesPerLine}, unsigned{rec.xSize})};
  }
  return std::nullopt;
}

// The colour indices of one decoded scan line of an Index4 or Planar1 file.
void scanIndices(PcxKind kind, std::span<const uint8_t> scan, size_t planes, size_t bytesPerLine,
                 std::span<uint8_t> indices) {
  const size_t width = indices.size();
  if (kind == PcxKind::Index4) {
    for (size_t i = 0; i < width; ++i) {
      const uint8_t b = scan[i / 2];
      indices[i] = static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F);
    }
    return;
  }
  for (size_t i = 0; i < width; ++i) {
    const auto shift = static_cast<unsigned>(7 - i % 8);
    unsigned index = 0;
    for (size_t k = 0; k < planes; ++k) {
      index |= ((unsigned{scan[k * bytesPerLine + i / 8]} >> shift) & 1U) << k;
    }
    indices[i] = static_cast<uint8_t>(index);
  }
}

// What a file gives a stored row, for one decoded scan line (its planes
// bytesPerLine apart). `colours` is the file's colour table (three bytes an
// entry, red first), used when an indexed file fills a 24-bit row.
struct RowBuilder {
  PcxKind kind;
  bool trueColourRow;  // the image is 24-bit
  size_t planes;
  size_t bytesPerLine;
  const uint8_t* colours;

  void build(std::span<const uint8_t> scan, std::span<uint8_t> row) const {
    if (kind == PcxKind::Rgb) {
      pcxJoinPlanes(scan, bytesPerLine, row);
      return;
    }
    const size_t width = trueColourRow ? row.size() / 3 : row.size();
    const std::span<uint8_t> indices = row.first(width);
    if (kind == PcxKind::Index8) {
      std::copy_n(scan.begin(), width, indices.begin());
    } else {
      scanIndices(kind, scan, planes, bytesPerLine, indices);
    }
    if (!trueColourRow) return;
    // Each index becomes its colour, from the row's end backwards so that
    // no index is overwritten before it is read.
    for (size_t i = width; i-- > 0;) {
      const uint8_t* c = colours + 3 * size_t{row[i]};
      row[3 * i] = c[0];
      row[3 * i + 1] = c[1];
      row[3 * i + 2] = c[2];
    }
  }
};

// Decodes one scan line: `planes` lines of bytesPerLine bytes, each a call
// of its own, so no run reaches from one plane into the next.
void readScanLine(PcxLineReader& in, std::span<uint8_t> scan, size_t planes, size_t bytesPerLine) {
  for (size_t k = 0; k < planes; ++k) pcxReadLine(scan.subspan(k * bytesPerLine, bytesPerLine), in);
}

// Every refusal, in order: the image's depth, its record, then the file.
std::optional<Refusal> replaceRefusal(const BfaCatalog& catalog, int index, const PcxHdr& hdr,
                                      const char* path, const std::string& notPcx, bool keep) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  if (rec.bitsPerPixel != 8 && rec.bitsPerPixel != 24) {
    return Refusal{RefusalCause::Unsupported, strFormat("sorry, %u-bit image replace not supported",
                                                        unsigned{rec.bitsPerPixel})};
  }
  if (auto problem = pcxImageProblem(catalog, index)) {
    return Refusal{RefusalCause::Record, *problem};
  }
  const bool byColour = keep && rec.bitsPerPixel == 8;
  if (byColour && rec.palEntries == 0) return Refusal{RefusalCause::Record, noEntriesProblem()};
  return fileRefusal(hdr, rec, path, notPcx, byColour);
}

// The outcome of a file refused for the image.
ImageOutcome refused(const ImageJob& job, const Refusal& refusal) {
  return refusedOutcome(Mode::Replace, job.catalog, job.index, refusal, job.check);
}

// Goes through the file's whole run-length data once, writing nothing, and puts
// the file back behind its header: a file whose data ends before its last
// scan line (or, with `codesEnd`, runs into the palette block there) would
// otherwise put 255s or palette bytes over the image's bottom rows and still
// count as replaced.
void checkData(Stream& imageFile, std::optional<uint64_t> codesEnd, uint16_t ySize, size_t planes,
               std::span<uint8_t> scan, const char* path) {
  std::optional<PcxLineReader> check;
  try {
    check.emplace(imageFile, STREAM_BLOCK_BYTES, codesEnd);
  } catch (const std::bad_alloc&) {
    errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O",
            static_cast<unsigned>(scan.size() / planes));
  }
  const size_t bytesPerLine = scan.size() / planes;
  const uint64_t lines = uint64_t{ySize} * planes;
  for (uint64_t k = lines; k > 0 && !check->pastEnd(); --k) check->skipLine(bytesPerLine);
  if (check->pastEnd() || !imageFile.seek(PCX_HDR_LEN, Whence::Start)) {
    fileErrExit(strFormat("%s ends before its last scan line", path),
                "pcxReplace() Reading PCX data from file: %s", path);
  }
}

// An 8-bit image's palette: as many entries as the file's colour table has
// (`colours`, three bytes each), each its three bytes and a 0; entries
// beyond the table keep their own.
template <class Writer>
void writePalette(Writer& writer, std::span<const uint8_t> colours) {
  const size_t entries = colours.size() / 3;
  std::array<uint8_t, 1024> area{};
  for (size_t e = 0; e < entries; ++e) {
    for (size_t c = 0; c < 3; ++c) area[4 * e + c] = colours[3 * e + c];
  }
  if (!writer.writePalette(std::span(area).first(entries * 4))) {
    errExit("pcxReplace() Writing palette to BFA file");
  }
}

// Decodes every scan line again and writes each as a stored row, the
// file's first to the last stored row, and ends the image's write.
template <class Writer>
void writeRows(const ImageJob& job, Writer& writer, PcxLineReader& in, const RecHdr& rec,
               const RowBuilder& builder, std::span<uint8_t> scan, const char* path) {
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    readScanLine(in, scan, builder.planes, builder.bytesPerLine);
    if (in.pastEnd()) {
      fileErrExit(strFormat("%s ends before its last scan line", path),
                  "pcxReplace() Reading PCX data from file: %s", path);
    }
    const std::span<uint8_t> row = writer.nextRow();
    if (row.empty()) {
      errExit("pcxReplace() Writing line (%u bytes) to BFA file", unsigned{rec.lineLen});
    }
    builder.build(scan, row);
  }
  if constexpr (std::is_same_v<Writer, StoredImageCheck>) {
    if (!writer.commit()) {
      errExit("pcxReplace() Writing line (%u bytes) to BFA file", unsigned{rec.lineLen});
    }
  } else {
    if (!commitImage(job, writer)) {
      errExit("pcxReplace() Writing line (%u bytes) to BFA file", unsigned{rec.lineLen});
    }
    markImageDone(job, writer, "pcxReplace");
  }
}

// By colour: every scan line's pixels, as indices into the file's colour
// table or as colours, go through the image's palette entries, which stay
// as they are. A file whose pixels can turn out to have no index is read
// through once before the archive is touched.
class KeepWalk {
 public:
  KeepWalk(const ImageJob& job, Stream& imageFile, PcxKind kind, std::optional<uint64_t> codesEnd,
           std::span<const uint8_t> pal, size_t tableEntries, std::span<uint8_t> scan,
           size_t planes)
      : imageFile_(imageFile),
        path_(job.imagePath.c_str()),
        ySize_(job.rec().ySize),
        codesEnd_(codesEnd),
        scan_(scan),
        builder_{kind, false, planes, scan.size() / planes, pal.data()},
        rows_(job, RowOrder::TopDown, "pcxReplace"),
        check_(job.check) {
    try {
      indices_.resize(job.rec().xSize);
      if (kind == PcxKind::Rgb) colours_.resize(job.rec().xSize);
    } catch (const std::bad_alloc&) {
      errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O",
              unsigned{job.rec().xSize});
    }
    if (kind != PcxKind::Rgb) {
      std::array<uint32_t, 256> table{};
      for (size_t e = 0; e < tableEntries; ++e) {
        table[e] = rgbKey(pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]);
      }
      rows_.useFileColours(std::span(table).first(tableEntries));
    }
  }

  // Walks the rows once without writing (in a check run counting the
  // pixels that change): whether every pixel has an index, whether any
  // byte changes. Then, unless it is a check or nothing changes, keeps the
  // image's old bytes and writes the rows. The outcome.
  ImageOutcome run(const ImageJob& job) {
    walk(false, check_);
    if (auto problem = rows_.problem()) {
      return refused(job, Refusal{RefusalCause::File, *problem});
    }
    if (check_) {
      ImageChange change;
      change.pixels = rows_.pixels();
      change.changedPixels = rows_.tally().changed;
      change.anyByteChanges = change.changedPixels != 0;
      change.paletteKept = true;
      return comparedOutcome(job.catalog, job.index, job.imagePath, change);
    }
    if (!rows_.anyByteChanges()) return unchangedOutcome(job.catalog, job.index, job.imagePath);
    if (auto refusal = rows_.keepOldBytes()) return refused(job, *refusal);
    walk(true);
    return replacedOutcome(job.catalog, job.index, job.imagePath);
  }

 private:
  void walk(bool write, bool countChanges = false) {
    std::optional<PcxLineReader> in;
    try {
      in.emplace(imageFile_, STREAM_BLOCK_BYTES, codesEnd_);
    } catch (const std::bad_alloc&) {
      errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O",
              static_cast<unsigned>(builder_.bytesPerLine));
    }
    rows_.begin(write, countChanges);
    for (uint32_t y = 0; y < ySize_; ++y) {
      readScanLine(*in, scan_, builder_.planes, builder_.bytesPerLine);
      if (in->pastEnd()) errExit("pcxReplace() Reading PCX data from file: %s", path_);
      row();
    }
    if (write) rows_.commit();
    if (!imageFile_.seek(PCX_HDR_LEN, Whence::Start)) {
      errExit("pcxReplace() Reading PCX data from file: %s", path_);
    }
  }

  void row() {
    if (colours_.empty()) {
      builder_.build(scan_, indices_);
      rows_.indexRow(indices_);
      return;
    }
    const size_t stride = builder_.bytesPerLine;
    for (size_t x = 0; x < colours_.size(); ++x) {
      colours_[x] = rgbKey(scan_[x], scan_[stride + x], scan_[2 * stride + x]);
    }
    rows_.colourRow(colours_);
  }

  Stream& imageFile_;
  const char* path_;
  uint16_t ySize_;
  std::optional<uint64_t> codesEnd_;
  std::span<uint8_t> scan_;
  RowBuilder builder_;
  KeepPaletteRows rows_;
  bool check_;
  std::vector<uint8_t> indices_;
  std::vector<uint32_t> colours_;
};

// A plain replace once the file's header and colour table are read. The
// pass before any write decodes the whole file (one that ends early is
// found there), tells what would change, and sums what the journal keeps;
// a check run ends with it, and an image the file leaves as it is too.
ImageOutcome plainReplace(const ImageJob& job, Stream& imageFile, const RowBuilder& builder,
                          std::optional<uint64_t> codesEnd, std::span<const uint8_t> colours,
                          std::span<uint8_t> scan) {
  const RecHdr& rec = job.rec();
  const char* path = job.imagePath.c_str();
  const auto bytesPerLine = static_cast<unsigned>(builder.bytesPerLine);
  const ImageArea area = imageArea(job.catalog, job.index);
  std::optional<PcxLineReader> in;
  const auto startData = [&] {
    if (!imageFile.seek(PCX_HDR_LEN, Whence::Start)) {
      errExit("pcxReplace() Reading PCX data from file: %s", path);
    }
    try {
      in.emplace(imageFile, STREAM_BLOCK_BYTES, codesEnd);
    } catch (const std::bad_alloc&) {
      errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", bytesPerLine);
    }
  };
  startData();
  std::optional<StoredImageCheck> check;
  try {
    check.emplace(job.archive, area, rec, rec.lineLen, RowOrder::TopDown);
  } catch (const std::bad_alloc&) {
    errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", bytesPerLine);
  }
  if (rec.bitsPerPixel == 8) writePalette(*check, colours);
  writeRows(job, *check, *in, rec, builder, scan, path);
  if (job.check) return comparedOutcome(job.catalog, job.index, job.imagePath, check->change());
  if (!check->change().anyByteChanges) {
    return unchangedOutcome(job.catalog, job.index, job.imagePath);
  }

  if (auto refusal = keepOldBytes(job, area, check->newSums())) return refused(job, *refusal);
  startData();
  std::optional<StoredImageWriter> writer;
  try {
    writer.emplace(job.archive, area, rec.lineLen, RowOrder::TopDown);
  } catch (const std::bad_alloc&) {
    errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", bytesPerLine);
  }
  if (rec.bitsPerPixel == 8) writePalette(*writer, colours);
  writeRows(job, *writer, *in, rec, builder, scan, path);
  return replacedOutcome(job.catalog, job.index, job.imagePath);
}

}  // namespace

std::optional<Refusal> pcxReplaceRefusal(const BfaCatalog& catalog, int index) {
  const unsigned bits = catalog.recHdr[static_cast<size_t>(index)].bitsPerPixel;
  if (bits == 4) {
    return Refusal{RefusalCause::Unsupported,
                   "Sorry No support for PCX 4-bit images, use BMP format instead: " +
                       catalog.bfaHdr[static_cast<size_t>(index)].name,
                   true};
  }
  return std::nullopt;
}

ImageOutcome pcxReplace(PcxHdr& fileHdr, const ImageJob& job, Stream& imageFile) {
  const BfaCatalog& catalog = job.catalog;
  const int index = job.index;
  const RecHdr& rec = job.rec();
  const char* path = job.imagePath.c_str();

  // The header comes first, whatever the image: it stays in the record.
  // A file that does not start with PCX's byte 10 is refused by what it
  // holds, however short it is.
  std::array<uint8_t, PCX_HDR_LEN> hdrBytes{};
  const size_t got = imageFile.read(hdrBytes);
  std::string notPcx;
  if (got > 0 && hdrBytes[0] != kPcxManufacturer) {
    notPcx = fileKindText(std::span(hdrBytes).first(std::min(got, FILE_KIND_PROBE_BYTES)));
  } else if (got < hdrBytes.size()) {
    fileErrExit(strFormat("%s ends inside its PCX header", path),
                "pcxReplace() Reading PCX Header from file: %s", path);
  }
  fileHdr = pcxHdrFromBytes(hdrBytes);
  const PcxHdr& hdr = fileHdr;

  if (auto refusal = replaceRefusal(catalog, index, hdr, path, notPcx, job.keepPalette)) {
    return refused(job, *refusal);
  }
  const PcxKind kind = pcxKind(hdr);
  const size_t planes = hdr.planes;
  const size_t bytesPerLine = hdr.bytesPerLine;

  // The file's colour table: the 256-colour palette at its end, or the
  // header's colours. A palette block is only taken behind its byte 12, and
  // the pixel data must end before that byte: else a file cut short would
  // give shifted colours, or palette bytes as pixels.
  std::array<uint8_t, PCX_PAL_LEN> pal{};
  std::optional<uint64_t> codesEnd;
  if (kind == PcxKind::Index8) {
    codesEnd = pcxReadPal(pal, imageFile, job.imagePath);
    if (!codesEnd) {
      return refused(job, Refusal{RefusalCause::File,
                                  strFormat("%s has no 256-colour palette at its end (no byte 12 "
                                            "before the last 768 bytes)",
                                            path)});
    }
  }
  if (kind == PcxKind::Index4 || kind == PcxKind::Planar1) {
    std::copy(hdr.colorMap.begin(), hdr.colorMap.end(), pal.begin());
  }
  const size_t tableEntries = kind == PcxKind::Index8   ? 256
                              : kind == PcxKind::Index4 ? 16
                                                        : size_t{1} << planes;

  std::vector<uint8_t> pBuf;  // one decoded scan line, all its planes
  try {
    pBuf.assign(planes * bytesPerLine, 0);
  } catch (const std::bad_alloc&) {
    errExit("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", unsigned{hdr.bytesPerLine});
  }
  if (job.keepPalette && rec.bitsPerPixel == 8) {
    checkData(imageFile, codesEnd, rec.ySize, planes, pBuf, path);
    return KeepWalk(job, imageFile, kind, codesEnd, pal, tableEntries, pBuf, planes).run(job);
  }

  const RowBuilder builder{kind, rec.bitsPerPixel != 8, planes, bytesPerLine, pal.data()};
  const std::span<const uint8_t> colours =
      std::span(pal).first(3 * std::min<size_t>(rec.palEntries, tableEntries));
  return plainReplace(job, imageFile, builder, codesEnd, colours, pBuf);
}

}  // namespace tessix
