#include "bmp/bmp_row_source.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/byte_io.h"
#include "base/fatal_error.h"
#include "base/packed_indices.h"
#include "base/text_format.h"
#include "bmp/bmp_file.h"
#include "bmp/bmp_image_checks.h"
#include "bmp/bmp_masks.h"
#include "bmp/bmp_rle.h"
#include "bmp/bmp_rows.h"

namespace tessix {

namespace {

constexpr size_t kRleBlock = size_t{64} * 1024;

// How the file's rows become the image's stored rows.
struct RowPlan {
  uint32_t fileBits = 0;
  uint32_t imageBits = 0;
  uint32_t width = 0;
  uint32_t storedRow = 0;  // bytes of the image's stored row
  uint32_t fileRow = 0;    // bytes of an uncompressed file row
  bool rle = false;
  bool copy = false;   // the file's row bytes are the stored row
  bool remap = false;  // bit fields moved into the archive's layout
  // A 32-bit file for a 24-bit image: each pixel's fourth byte dropped.
  bool dropFourth = false;
  uint64_t tableEntries = 0;
  uint32_t indexLimit = 0;  // pixel indices must be below this
  bool checkIndices = false;
  BmpMasks masks;
};

// By colour (`keep`), indices need only lie in the file's own table.
RowPlan planRows(const BmpLayout& f, const RecHdr& rec, bool keep) {
  RowPlan p;
  p.fileBits = f.bits;
  p.imageBits = rec.bitsPerPixel;
  p.width = rec.xSize;
  p.storedRow = storedRowBytes(rec);
  p.fileRow = bmpFileRowBytes(rec.xSize, f.bits);
  p.rle = f.rle();
  p.tableEntries = f.tableEntries;
  p.masks = f.masks;
  const bool exactMasks =
      f.compression == BMP_BI_BITFIELDS && f.masks.red == archiveMasks(f.bits).red &&
      f.masks.green == archiveMasks(f.bits).green && f.masks.blue == archiveMasks(f.bits).blue;
  p.copy = f.bits == rec.bitsPerPixel && (f.compression == BMP_BI_RGB || exactMasks);
  p.remap = f.compression == BMP_BI_BITFIELDS && !exactMasks;
  p.dropFourth = f.bits == 32 && rec.bitsPerPixel == 24;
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

// Refuses a row with an index at or past the plan's limit.
void checkIndices(const RowPlan& plan, std::span<const uint8_t> indices, const std::string& path) {
  const uint32_t top = largestIndex(indices);
  if (top < plan.indexLimit) return;
  if (top >= plan.tableEntries) {
    refuse(RefusalCause::File,
           strFormat("%s uses colour index %u, beyond its colour table of %llu %s", path.c_str(),
                     top, static_cast<unsigned long long>(plan.tableEntries),
                     plan.tableEntries == 1 ? "entry" : "entries"));
  }
  refuse(RefusalCause::File,
         strFormat("%s uses colour index %u, and a %u-bit image takes indices below %u%s",
                   path.c_str(), top, plan.imageBits, 1U << plan.imageBits,
                   fewerColoursHint(plan.imageBits).c_str()));
}

// The file's pixel rows in the file's order (bottom first unless the file
// is top-down): the row's bytes, or for a run-length file its decoded
// indices, one a byte.
class FileRows {
 public:
  FileRows(Stream& file, const BmpLayout& layout, const RowPlan& plan, uint64_t fileLen,
           const std::string& path, AllocationText& memory)
      : file_(file), layout_(layout), plan_(plan), fileLen_(fileLen), path_(path) {
    const Allocating label(memory, "bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O",
                           plan.fileRow);
    row_.resize(plan.rle ? plan.width : plan.fileRow);
    if (plan.rle) block_.resize(kRleBlock);
  }

  void rewind() {
    file_.seek(static_cast<int64_t>(std::min(layout_.pixOff, fileLen_)), Whence::Start);
    rle_ = RleState{};
    begin_ = end_ = 0;
    inputEnds_ = layout_.pixOff >= fileLen_;
  }

  // The next row; a file that ends before it is refused.
  std::span<const uint8_t> next() {
    if (!plan_.rle) {
      if (!file_.readAll(row_)) cutShort();
      return row_;
    }
    for (;;) {
      const RleStep step = rleDecodeRow(std::span(block_).subspan(begin_, end_ - begin_),
                                        inputEnds_, layout_.bits, rle_, row_);
      begin_ += step.consumed;
      if (step.status == RleStatus::RowDone) return row_;
      if (step.status == RleStatus::Truncated) cutShort();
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
  [[noreturn]] void cutShort() const {
    refuseDamaged(strFormat("%s ends before its last pixel row", path_.c_str()),
                  "bmpReplace() Reading bytesPerLine(%ld) from file: %s",
                  static_cast<long>(plan_.fileRow), path_.c_str());
  }

  Stream& file_;
  const BmpLayout& layout_;
  const RowPlan& plan_;
  uint64_t fileLen_;
  const std::string& path_;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> block_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool inputEnds_ = false;
  RleState rle_;
};

// Pixels that are not opaque, and the first of them in the picture's order.
struct SeeThrough {
  uint64_t count = 0;
  uint32_t firstX = 0;
  uint32_t firstY = 0;  // counted from the top row

  void add(uint32_t x, uint32_t yTop) {
    if (count++ == 0 || yTop < firstY || (yTop == firstY && x < firstX)) {
      firstX = x;
      firstY = yTop;
    }
  }
};

ReplaceTexts textsOf(const ImageTarget& target, const RowPlan& plan, size_t palCount) {
  ReplaceTexts t;
  t.who = "bmpReplace";
  t.writerMemory =
      strFormat("bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O", plan.storedRow);
  t.palette = strFormat("bmpReplace() Writing palette (%u bytes) to BFA file",
                        static_cast<unsigned>(4 * palCount));
  t.line = strFormat("bmpReplace() Writing line(%u bytes) to BFA file", plan.storedRow);
  t.commit =
      strFormat("bmpReplace() Flushing BFA file after writing image: %s", target.name().c_str());
  t.changedFile = strFormat("bmpReplace() Reading bytesPerLine(%ld) from file: %s",
                            static_cast<long>(plan.fileRow), target.path.c_str());
  return t;
}

class BmpRows final : public RowSource {
 public:
  BmpRows(const ImageTarget& target, Stream& file, const BmpLayout& layout,
          const BmpColourTable& table, uint64_t fileLen, bool keep, AllocationText& memory)
      : path_(target.path),
        layout_(layout),
        plan_(planRows(layout, target.rec(), keep)),
        table_(table.entries),
        rows_(file, layout_, plan_, fileLen, path_, memory),
        height_(target.rec().ySize) {
    const RecHdr& rec = target.rec();
    if (!keep) {
      content_ = RowContent::StoredBytes;
      // An indexed image takes the entries the file has, up to its own
      // depth's; the archive keeps its own bytes for the rest.
      size_t count = 0;
      if (rec.bitsPerPixel <= 8) {
        count = std::min({size_t{rec.palEntries}, table.used, size_t{1} << rec.bitsPerPixel,
                          size_t{1} << std::min<uint32_t>(layout.bits, 8)});
      }
      paletteFromColourTable(table.entries, std::span(palette_.entries).first(4 * count));
      palette_.count = static_cast<uint32_t>(count);
      palette_.tableEntries = static_cast<uint32_t>(std::min<size_t>(table.used, 256));
      for (size_t e = 0; e < palette_.tableEntries; ++e) {
        const uint8_t* t = table.entries.data() + 4 * e;
        palette_.table[e] = rgbKey(t[2], t[1], t[0]);
      }
      const Allocating label(memory, "bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O",
                             plan_.storedRow);
      indices_.resize(plan_.width);
      if (plan_.dropFourth && plan_.remap) remapped_.resize(size_t{4} * plan_.width);
      texts_ = textsOf(target, plan_, count);
      return;
    }
    texts_ = textsOf(target, plan_, 0);
    const Allocating label(memory, "bmpReplace() Mallocing bytesPerLine(%u) for BMP->BFA I/O",
                           plan_.width);
    if (layout.bits <= 8) {
      content_ = RowContent::Indices;
      indices_.resize(plan_.width);
      for (size_t e = 0; e < table.used; ++e) {
        const uint8_t* t = table.entries.data() + 4 * e;
        colours_[e] = rgbKey(t[2], t[1], t[0]);
      }
      tableCount_ = table.used;
    } else {
      content_ = RowContent::Colours;
      pixels_.resize(plan_.width);
      if (plan_.remap) remapped_.resize(size_t{4} * plan_.width);
    }
  }

  RowContent content() const override { return content_; }
  RowOrder order() const override {
    return layout_.topDown ? RowOrder::TopDown : RowOrder::BottomUp;
  }
  const FilePalette& palette() const override { return palette_; }
  std::span<const uint32_t> tableColours() const override {
    return std::span(colours_).first(tableCount_);
  }
  const ReplaceTexts& texts() const override { return texts_; }

  void start() override {
    rows_.rewind();
    y_ = 0;
    seeThrough_ = SeeThrough{};
  }

  void nextStored(std::span<uint8_t> out) override {
    const std::span<const uint8_t> fileRow = rows_.next();
    const uint32_t yTop = layout_.topDown ? y_ : height_ - 1 - y_;
    ++y_;
    if (plan_.dropFourth) {
      findSeeThrough(fileRow, yTop);
      const std::span<const uint8_t> bytes = inArchiveLayout(fileRow);
      for (size_t x = 0; x < plan_.width; ++x) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(4 * x), 3,
                    out.begin() + static_cast<std::ptrdiff_t>(3 * x));
      }
      return;
    }
    if (plan_.copy || plan_.remap) {
      const std::span<const uint8_t> bytes = fileRow.first(plan_.storedRow);
      if (plan_.checkIndices) {
        unpackIndexRow(bytes, plan_.fileBits, indices_);
        checkIndices(plan_, indices_, path_);
      }
      if (plan_.copy) {
        std::copy(bytes.begin(), bytes.end(), out.begin());
      } else {
        remapMaskedRow(bytes, plan_.fileBits, plan_.masks, out);
      }
      return;
    }
    if (plan_.rle) {
      std::copy(fileRow.begin(), fileRow.end(), indices_.begin());
    } else {
      unpackIndexRow(fileRow, plan_.fileBits, indices_);
    }
    if (plan_.checkIndices) checkIndices(plan_, indices_, path_);
    if (plan_.imageBits <= 8) {
      packIndexRow(indices_, plan_.imageBits, out);
    } else {
      colourRowFromIndices(indices_, table_, plan_.imageBits / 8, out);
    }
  }

  RowView nextPixels() override {
    const std::span<const uint8_t> fileRow = rows_.next();
    const uint32_t yTop = layout_.topDown ? y_ : height_ - 1 - y_;
    ++y_;
    if (content_ == RowContent::Colours) {
      coloursOf(fileRow, yTop);
      return RowView{{}, pixels_};
    }
    // An 8-bit row's bytes, and a run-length row's, are its indices where
    // they stand.
    std::span<const uint8_t> indices = fileRow.first(plan_.width);
    if (!plan_.rle && layout_.bits != 8) {
      unpackIndexRow(fileRow, layout_.bits, indices_);
      indices = indices_;
    }
    if (plan_.checkIndices) checkIndices(plan_, indices, path_);
    return RowView{indices, {}};
  }

  void finish() override {
    if (seeThrough_.count != 0) {
      refuse(RefusalCause::File,
             seeThroughProblem(path_, seeThrough_.count, seeThrough_.firstX, seeThrough_.firstY));
    }
  }

 private:
  // The colours of a 24 or 32-bit row: bytes blue, green, red (and a fourth
  // byte that holds no colour), after any masks have been moved into place.
  void coloursOf(std::span<const uint8_t> fileRow, uint32_t yTop) {
    const uint32_t step = layout_.bits / 8;
    if (step == 4) findSeeThrough(fileRow, yTop);
    const std::span<const uint8_t> bytes = inArchiveLayout(fileRow);
    for (size_t x = 0; x < pixels_.size(); ++x) {
      const uint8_t* p = bytes.data() + x * step;
      pixels_[x] = rgbKey(p[2], p[1], p[0]);
    }
  }

  // An alpha mask makes a 32-bit pixel's fourth byte's bits opacity: each
  // pixel must be opaque, for neither the palette nor a 24-bit image holds
  // a see-through colour. Without one the fourth byte holds nothing.
  void findSeeThrough(std::span<const uint8_t> fileRow, uint32_t yTop) {
    const uint32_t alpha = layout_.alphaMask;
    if (alpha == 0) return;
    const ByteReader filePixels(fileRow);
    for (uint32_t x = 0; x < plan_.width; ++x) {
      if ((filePixels.u32(size_t{4} * x) & alpha) != alpha) seeThrough_.add(x, yTop);
    }
  }

  // A 32-bit row with its masks moved into the archive's layout (blue,
  // green, red, fourth byte), or any other row as it stands.
  std::span<const uint8_t> inArchiveLayout(std::span<const uint8_t> fileRow) {
    if (!plan_.remap || layout_.bits != 32) return fileRow;
    remapMaskedRow(fileRow.first(remapped_.size()), 32, plan_.masks, remapped_);
    return remapped_;
  }

  std::string path_;
  BmpLayout layout_;
  RowPlan plan_;
  std::array<uint8_t, 1024> table_;  // 4-byte entries blue, green, red, fourth byte
  FileRows rows_;
  uint32_t height_;
  RowContent content_ = RowContent::StoredBytes;
  FilePalette palette_;
  std::array<uint32_t, 256> colours_{};  // the table as rgbKey, by colour
  size_t tableCount_ = 0;
  ReplaceTexts texts_;
  std::vector<uint8_t> indices_;   // a row's indices, one a byte
  std::vector<uint32_t> pixels_;   // a true-colour row's colours, by colour
  std::vector<uint8_t> remapped_;  // a masked 32-bit row in the archive's layout
  uint32_t y_ = 0;                 // rows of this pass so far
  SeeThrough seeThrough_;
};

}  // namespace

std::unique_ptr<RowSource> openBmpRows(BmpHeaders& headers, const ImageTarget& target, Stream& file,
                                       bool keep, AllocationText& memory, bool gamePalette) {
  BmpLayout layout = readBmpLayout(headers, file, target.path);
  const RecHdr& rec = target.rec();
  if (auto problem = bmpImageProblem(target.catalog, target.index)) {
    refuse(RefusalCause::Record, *problem);
  }
  if (keep && rec.palEntries == 0 && !gamePalette) refuse(RefusalCause::Record, noEntriesProblem());
  if (auto problem = bmpFileProblem(layout, rec, target.path, keep)) {
    refuse(RefusalCause::File, *problem);
  }
  const uint64_t fileLen = bmpFileLength(file, target.path);
  const BmpColourTable table = readBmpColourTable(headers.info, file, layout, fileLen, target.path);
  const uint32_t fileRow = bmpFileRowBytes(rec.xSize, layout.bits);
  if (!layout.rle() && layout.pixOff + uint64_t{fileRow} * rec.ySize > fileLen) {
    refuseDamaged(strFormat("%s ends before its last pixel row", target.path.c_str()),
                  "bmpReplace() Reading bytesPerLine(%ld) from file: %s",
                  static_cast<long>(fileRow), target.path.c_str());
  }
  return std::make_unique<BmpRows>(target, file, layout, table, fileLen, keep, memory);
}

}  // namespace tessix
