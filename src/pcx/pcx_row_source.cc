#include "pcx/pcx_row_source.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/file_kind.h"
#include "base/text_format.h"
#include "pcx/pcx_image_checks.h"
#include "pcx/pcx_line_io.h"
#include "pcx/pcx_planes.h"

namespace tessix {

namespace {

constexpr uint8_t kPcxManufacturer = 10;  // every PCX file's first byte

// The picture layouts a PCX file can have, by planes and bits per pixel in
// each plane.
enum class PcxKind {
  Rgb,      // three 8-bit planes: red, green, blue
  Rgba,     // four 8-bit planes: red, green, blue, alpha (opaque pixels only)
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
  if (hdr.bitsPerPixel == 8 && hdr.planes == 4) return PcxKind::Rgba;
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

// What to do about a file of another size or kind than image `rec`'s: the
// size first; then an 8-bit image's file saved indexed (or, when by colour
// would take it as it is, replaced with -k), a 24-bit image's in three
// planes.
std::string otherFileHint(PcxKind kind, bool sizeFits, const RecHdr& rec, bool keep) {
  if (!sizeFits) return otherSizeHint(rec);
  if (rec.bitsPerPixel != 8) return "; save it as a 24-bit PCX (3 planes of 8 bits)";
  const bool trueColour = kind == PcxKind::Rgb || kind == PcxKind::Rgba;
  return saveIndexedHint(!keep && trueColour && rec.palEntries != 0);
}

// Refuses a file that can't give image `rec` its picture. An 8-bit image
// takes any indexed file, a 24-bit image any file but a 1-bit one: no
// colour is lost either way (an alpha plane's pixels must be opaque). By
// colour (`keep`) an 8-bit image takes a true-colour file too.
void refuseFile(const PcxHdr& hdr, const RecHdr& rec, const char* path, const std::string& notPcx,
                bool keep) {
  if (!notPcx.empty()) {
    refuse(RefusalCause::File, strFormat("%s is not a PCX file (%s)", path, notPcx.c_str()));
  }
  const bool eightBit = rec.bitsPerPixel == 8;
  const PcxKind kind = pcxKind(hdr);
  const bool sizeFits = pcxWidth(hdr) == rec.xSize && pcxHeight(hdr) == rec.ySize;
  const bool kindFits = kind == PcxKind::Index8 || kind == PcxKind::Index4 ||
                        kind == PcxKind::Planar1 ||
                        ((!eightBit || keep) && (kind == PcxKind::Rgb || kind == PcxKind::Rgba));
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
    const std::string hint = otherFileHint(kind, sizeFits, rec, keep);
    refuse(RefusalCause::File,
           strFormat("%s must be %u*%u %s (it is %s, %u plane%s of %u bit%s)%s", path,
                     unsigned{rec.xSize}, unsigned{rec.ySize}, eightBit ? "8-bit" : "24-bit",
                     size.c_str(), planes, planes == 1 ? "" : "s", bits, bits == 1 ? "" : "s",
                     hint.c_str()));
  }
  if (kind == PcxKind::Mono) {
    refuse(RefusalCause::File,
           strFormat("%s is 1-bit, whose colours viewers disagree on: save it as an 8-bit file",
                     path));
  }
  if (hdr.bytesPerLine < planeBytesNeeded(kind, rec.xSize)) {
    refuse(RefusalCause::File,
           strFormat("%s lines are %u bytes (bytesPerLine), too short for %u pixels", path,
                     unsigned{hdr.bytesPerLine}, unsigned{rec.xSize}));
  }
}

// Refuses, in order: the image's depth, its record, then the file.
void refuseImageOrFile(const ImageTarget& target, const PcxHdr& hdr, const std::string& notPcx,
                       bool byColour, bool gamePalette) {
  const RecHdr& rec = target.rec();
  if (rec.bitsPerPixel != 8 && rec.bitsPerPixel != 24) {
    refuse(RefusalCause::Unsupported,
           strFormat("sorry, %u-bit image replace not supported", unsigned{rec.bitsPerPixel}));
  }
  if (auto problem = pcxImageProblem(target.catalog, target.index)) {
    refuse(RefusalCause::Record, *problem);
  }
  if (byColour && rec.palEntries == 0 && !gamePalette) {
    refuse(RefusalCause::Record, noEntriesProblem());
  }
  refuseFile(hdr, rec, target.path.c_str(), notPcx, byColour);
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
    if (kind == PcxKind::Rgb || kind == PcxKind::Rgba) {
      // An alpha plane, the fourth, holds no colour.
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

// What open found in the file: its kind, its colour table (three bytes an
// entry) and where its run-length data must end.
struct PcxLayout {
  PcxKind kind = PcxKind::Other;
  std::array<uint8_t, PCX_PAL_LEN> colours{};
  size_t tableEntries = 0;
  std::optional<uint64_t> codesEnd;
};

// The file's rows. Each row is a scan line decoded into one buffer of all
// its planes, then built into the row the driver gives (a plain replace)
// or into this source's own pixels (by colour).
class PcxRows final : public RowSource {
 public:
  PcxRows(const ImageTarget& target, Stream& file, const PcxHdr& hdr, const PcxLayout& layout,
          bool byColour, AllocationText& memory)
      : file_(file),
        path_(target.path),
        layout_(layout),
        byColour_(byColour),
        memory_(memory),
        width_(target.rec().xSize),
        builder_{layout.kind, target.rec().bitsPerPixel != 8, hdr.planes, hdr.bytesPerLine,
                 layout_.colours.data()} {
    const RecHdr& rec = target.rec();
    const unsigned bytesPerLine = hdr.bytesPerLine;
    {
      const Allocating label(memory, "pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O",
                             bytesPerLine);
      scan_.assign(builder_.planes * builder_.bytesPerLine, 0);
    }
    if (byColour_) {
      const Allocating label(memory, "pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O",
                             unsigned{rec.xSize});
      indices_.resize(rec.xSize);
      if (trueColour()) colours_.resize(rec.xSize);
      for (size_t e = 0; e < layout_.tableEntries; ++e) {
        const uint8_t* c = &layout_.colours[3 * e];
        table_[e] = rgbKey(c[0], c[1], c[2]);
      }
    }
    // An 8-bit image's palette: as many entries as the file's colour table
    // has, each its three bytes and a 0; entries beyond the table keep
    // their own.
    palette_.write = rec.bitsPerPixel == 8;
    palette_.count =
        palette_.write
            ? std::min<uint32_t>(rec.palEntries, static_cast<uint32_t>(layout_.tableEntries))
            : 0;
    for (size_t e = 0; e < palette_.count; ++e) {
      for (size_t c = 0; c < 3; ++c) palette_.entries[4 * e + c] = layout_.colours[3 * e + c];
    }
    palette_.tableEntries = static_cast<uint32_t>(std::min<size_t>(layout_.tableEntries, 256));
    for (size_t e = 0; e < palette_.tableEntries; ++e) {
      const uint8_t* c = layout_.colours.data() + 3 * e;
      palette_.table[e] = rgbKey(c[0], c[1], c[2]);
    }
    const char* path = path_.c_str();
    texts_.who = "pcxReplace";
    texts_.writerMemory =
        strFormat("pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O", bytesPerLine);
    texts_.palette = "pcxReplace() Writing palette to BFA file";
    texts_.line =
        strFormat("pcxReplace() Writing line (%u bytes) to BFA file", unsigned{rec.lineLen});
    texts_.commit = texts_.line;
    texts_.changedFile = strFormat("pcxReplace() Reading PCX data from file: %s", path);
  }

  RowContent content() const override {
    if (!byColour_) return RowContent::StoredBytes;
    return trueColour() ? RowContent::Colours : RowContent::Indices;
  }
  RowOrder order() const override { return RowOrder::TopDown; }
  const FilePalette& palette() const override { return palette_; }
  std::span<const uint32_t> tableColours() const override {
    if (content() != RowContent::Indices) return {};
    return std::span(table_).first(layout_.tableEntries);
  }
  const ReplaceTexts& texts() const override { return texts_; }

  void start() override {
    if (!file_.seek(PCX_HDR_LEN, Whence::Start)) {
      errExit("pcxReplace() Reading PCX data from file: %s", path_.c_str());
    }
    const Allocating label(memory_, "pcxReplace() Mallocing bytesPerLine(%u) for PCX->BFA I/O",
                           static_cast<unsigned>(builder_.bytesPerLine));
    reader_.reset();  // the last pass's block goes before the next one's comes
    reader_.emplace(file_, STREAM_BLOCK_BYTES, layout_.codesEnd);
    y_ = 0;
    seeThrough_ = 0;
  }

  void nextStored(std::span<uint8_t> out) override {
    readScanLine();
    builder_.build(scan_, out);
  }

  RowView nextPixels() override {
    readScanLine();
    if (colours_.empty()) {
      builder_.build(scan_, indices_);
      return RowView{indices_, {}};
    }
    const size_t stride = builder_.bytesPerLine;
    for (size_t x = 0; x < colours_.size(); ++x) {
      colours_[x] = rgbKey(scan_[x], scan_[stride + x], scan_[2 * stride + x]);
    }
    return RowView{{}, colours_};
  }

  void finish() override {
    if (seeThrough_ != 0) {
      refuse(RefusalCause::File, seeThroughProblem(path_, seeThrough_, firstX_, firstY_));
    }
  }

 private:
  bool trueColour() const { return layout_.kind == PcxKind::Rgb || layout_.kind == PcxKind::Rgba; }

  // An alpha plane's pixels must be opaque: neither a palette nor a 24-bit
  // image holds a see-through colour. Counted over every row, refused in
  // finish(), so that the first pass refuses the file before any row is
  // written.
  void findSeeThrough() {
    const std::span<const uint8_t> alpha =
        std::span(scan_).subspan(3 * builder_.bytesPerLine, width_);
    for (uint32_t x = 0; x < width_; ++x) {
      if (alpha[x] == 255) continue;
      if (seeThrough_++ == 0) {
        firstX_ = x;
        firstY_ = y_;
      }
    }
  }

  // Decodes the next scan line: `planes` lines of bytesPerLine bytes, each
  // a call of its own, so no run reaches from one plane into the next. A
  // line that needs codes from beyond the data's end would put 255s (or
  // palette bytes) over the image's rows: the file is refused.
  void readScanLine() {
    const size_t bytesPerLine = builder_.bytesPerLine;
    for (size_t k = 0; k < builder_.planes; ++k) {
      pcxReadLine(std::span(scan_).subspan(k * bytesPerLine, bytesPerLine), *reader_);
    }
    if (reader_->pastEnd()) {
      const char* path = path_.c_str();
      refuseDamaged(strFormat("%s ends before its last scan line", path),
                    "pcxReplace() Reading PCX data from file: %s", path);
    }
    if (layout_.kind == PcxKind::Rgba) findSeeThrough();
    ++y_;
  }

  Stream& file_;
  std::string path_;
  PcxLayout layout_;
  bool byColour_;
  AllocationText& memory_;
  uint32_t width_;  // the image's, and so the file's
  RowBuilder builder_;
  FilePalette palette_;
  ReplaceTexts texts_;
  std::array<uint32_t, 256> table_{};  // by colour: the colour table as rgbKey
  std::optional<PcxLineReader> reader_;
  std::vector<uint8_t> scan_;      // one decoded scan line, all its planes
  std::vector<uint8_t> indices_;   // by colour: the line's indices
  std::vector<uint32_t> colours_;  // by colour, true colour: the line's colours
  uint32_t y_ = 0;                 // scan lines of this pass so far, the top one first
  uint64_t seeThrough_ = 0;
  uint32_t firstX_ = 0;
  uint32_t firstY_ = 0;
};

// Reads the 128-byte header into `header`, returning what the file holds
// when it is not a PCX file at all. A file that does not start with PCX's
// byte 10 is told by what it holds, however short it is; one that does and
// ends inside its header is damaged.
std::string readHeader(PcxHdr& header, Stream& file, const char* path) {
  std::array<uint8_t, PCX_HDR_LEN> bytes{};
  const size_t got = file.read(bytes);
  std::string notPcx;
  if (got > 0 && bytes[0] != kPcxManufacturer) {
    notPcx = fileKindText(std::span(bytes).first(std::min(got, FILE_KIND_PROBE_BYTES)));
  } else if (got < bytes.size()) {
    refuseDamaged(strFormat("%s ends inside its PCX header", path),
                  "pcxReplace() Reading PCX Header from file: %s", path);
  }
  header = pcxHdrFromBytes(bytes);
  return notPcx;
}

// The file's colour table: the 256-colour palette at its end, or the
// header's colours. A palette block is only taken behind its byte 12, and
// the pixel data must end before that byte: else a file cut short would
// give shifted colours, or palette bytes as pixels.
PcxLayout readLayout(const PcxHdr& hdr, Stream& file, const std::string& path) {
  PcxLayout layout;
  layout.kind = pcxKind(hdr);
  if (layout.kind == PcxKind::Index8) {
    layout.codesEnd = pcxReadPal(layout.colours, file, path);
    if (!layout.codesEnd) {
      refuse(RefusalCause::File, strFormat("%s has no 256-colour palette at its end (no byte 12 "
                                           "before the last 768 bytes)",
                                           path.c_str()));
    }
  }
  if (layout.kind == PcxKind::Index4 || layout.kind == PcxKind::Planar1) {
    std::copy(hdr.colorMap.begin(), hdr.colorMap.end(), layout.colours.begin());
  }
  layout.tableEntries = layout.kind == PcxKind::Index8   ? 256
                        : layout.kind == PcxKind::Index4 ? 16
                        : layout.kind == PcxKind::Rgb || layout.kind == PcxKind::Rgba
                            ? 0
                            : size_t{1} << hdr.planes;
  return layout;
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

std::unique_ptr<RowSource> openPcxRows(PcxHdr& header, const ImageTarget& target, Stream& file,
                                       bool keep, AllocationText& memory, bool gamePalette) {
  const std::string notPcx = readHeader(header, file, target.path.c_str());
  const bool byColour = keep && target.rec().bitsPerPixel == 8;
  refuseImageOrFile(target, header, notPcx, byColour, gamePalette);
  const PcxLayout layout = readLayout(header, file, target.path);
  return std::make_unique<PcxRows>(target, file, header, layout, byColour, memory);
}

}  // namespace tessix
