/*
 * Turns the rows of a replacement file into stored rows by looking each pixel's colour up in the
 * palette. begin starts each walk, after which one row call is made per row, all with an empty
 * target to check and sum, or all with the writer's row to fill. A row call reads the stored row
 * if it needs it, maps the pixels to indices and ends in finishRow. A file of indices needs
 * useFileColours first, as its rows are mapped through that table.
 */
#include "replace/keep_palette_rows.h"

#include <algorithm>
#include <array>

#include "base/crc32.h"
#include "base/fatal_error.h"
#include "base/packed_indices.h"
#include "journal/journal_reader.h"

namespace tessix {

namespace {

PaletteLookup readPalette(Stream& archive, const RecHdr& rec, const ImageArea& area,
                          const char* who, const GamePalette* game) {
  std::array<uint8_t, 1024> pal{};
  // The buffer holds 256 entries of four bytes, so a longer palette area is read only that far.
  const uint64_t palLen = std::min<uint64_t>(area.palLen, pal.size());
  const ImageArea head{area.palOff, palLen, area.pixOff, 0};
  if (!readStoredPalette(archive, head, pal)) {
    errExit("%s() Reading BFA palette (%u bytes)", who, static_cast<unsigned>(palLen));
  }
  return PaletteLookup(std::span(pal).first(static_cast<size_t>(palLen)), rec.bitsPerPixel, 0,
                       game);
}

}  // namespace

KeepPaletteRows::KeepPaletteRows(Stream& archive, const BfaCatalog& catalog, int index,
                                 RowOrder order, const char* who, std::string imagePath,
                                 AllocationText& memory, const GamePalette* game)
    : archive_(archive),
      catalog_(catalog),
      index_(index),
      path_(std::move(imagePath)),
      order_(order),
      who_(who),
      memory_(memory),
      bits_(catalog.recHdr[static_cast<size_t>(index)].bitsPerPixel),
      width_(catalog.recHdr[static_cast<size_t>(index)].xSize),
      rows_(catalog.recHdr[static_cast<size_t>(index)].ySize),
      rowLen_(storedRowBytes(catalog.recHdr[static_cast<size_t>(index)])),
      area_(imageArea(catalog, index)),
      palette_(readPalette(archive, catalog.recHdr[static_cast<size_t>(index)], area_, who, game)) {
  {
    const Allocating label(memory_, "%s() Mallocing LineLen(%u) for the image's rows", who_,
                           width_);
    current_.resize(width_);
    out_.resize(width_);
    packed_.resize(rowLen_);
    sums_.rows.assign(rows_, 0);
  }
  // The palette entries are never written: the area keeps their sum.
  const std::optional<uint32_t> paletteSum = areaCrc(archive_, area_.palOff, area_.palLen);
  if (!paletteSum) {
    errExit("%s() Reading BFA palette (%u bytes)", who_,
            unsigned{catalog_.recHdr[static_cast<size_t>(index_)].palEntries});
  }
  sums_.palette = *paletteSum;
}

void KeepPaletteRows::useFileColours(std::span<const uint32_t> colours) {
  const Allocating label(memory_, "%s() Mallocing the colour table of file: %s", who_,
                         path_.c_str());
  table_.emplace(palette_, colours);
}

// The sums and the colour table are left as they are, so what a checking walk summed is still
// there after the writing walk that follows.
void KeepPaletteRows::begin(bool countChanges) {
  countChanges_ = countChanges;
  tally_ = KeepTally{};
  done_ = 0;
  anyByteChanges_ = false;
  const Allocating label(memory_, "%s() Mallocing LineLen(%u) for BFA I/O", who_, rowLen_);
  reader_.emplace(archive_, area_, rowLen_, order_);
}

// Advances the reader by one row and leaves the raw bytes in stored_, where finishRow finds them.
// An 8-bit row is returned as a view of those bytes, while other depths are unpacked into
// current_.
std::span<const uint8_t> KeepPaletteRows::currentRow() {
  stored_ = reader_->next();
  if (stored_.empty()) errExit("%s() Reading LineLen(%u) bytes from BFA file", who_, rowLen_);
  if (bits_ == 8) return stored_.first(width_);
  unpackIndexRow(stored_, bits_, current_);
  return current_;
}

// Holds until finishRow counts the row: with 10 rows and 3 done, the row in hand is y=3 from the
// top, or y=6 when rows come bottom first.
uint32_t KeepPaletteRows::yTop() const {
  return order_ == RowOrder::TopDown ? done_ : rows_ - 1 - done_;
}

// 8-bit rows whose indices the file's alone decide need no stored row when
// they are written, and take their indices where they are written.
bool KeepPaletteRows::direct(bool writing) const {
  return writing && bits_ == 8 && table_->independent() && !countChanges_;
}

// A direct row does not advance the reader, so mixing checked and written rows in one walk would
// pair later rows with the wrong stored ones.
void KeepPaletteRows::indexRowInto(std::span<const uint8_t> fileIndices, std::span<uint8_t> row) {
  const bool fast = direct(!row.empty());
  const std::span<const uint8_t> current = fast ? std::span<const uint8_t>{} : currentRow();
  mapIndices(fileIndices, current, row, fast);
}

void KeepPaletteRows::mapIndices(std::span<const uint8_t> fileIndices,
                                 std::span<const uint8_t> current, std::span<uint8_t> row,
                                 bool direct) {
  const std::span<uint8_t> out = direct ? row.first(width_) : std::span(out_);
  keepIndexedRow(*table_, fileIndices.first(width_), current, out, yTop(), tally_);
  finishRow(row, out);
}

void KeepPaletteRows::colourRowInto(std::span<const uint32_t> colours, std::span<uint8_t> row) {
  const std::span<const uint8_t> current = currentRow();
  keepColourRow(palette_, colours.first(width_), current, out_, yTop(), tally_);
  finishRow(row, out_);
}

void KeepPaletteRows::finishRow(std::span<uint8_t> row, std::span<const uint8_t> out) {
  ++done_;
  if (row.empty()) {
    // The row the write would give: the new indices, the archive's bits
    // after the last pixel.
    std::copy(stored_.begin(), stored_.end(), packed_.begin());
    packIndexRowKeepingPad(out, bits_, packed_);
    anyByteChanges_ =
        anyByteChanges_ || !std::equal(packed_.begin(), packed_.end(), stored_.begin());
    // Sums are held bottom row first, and done_ already counts this row: of 10 rows, the first of
    // a top-down walk is stored row 9 and the last is row 0.
    const uint32_t stored = order_ == RowOrder::BottomUp ? done_ - 1 : rows_ - done_;
    sums_.rows[stored] = crc32Of(packed_);
    return;
  }
  // Only a file changed since it was checked can get here with a miss.
  if (tally_.misses != 0) {
    errExit("%s() Reading pixels from file: %s", who_, path_.c_str());
  }
  // A direct row had its indices mapped in place, and stored_ holds nothing of it to copy.
  if (out.data() == row.data()) return;
  // Bits after a row's last pixel keep the archive's.
  std::copy(stored_.begin(), stored_.end(), row.begin());
  packIndexRowKeepingPad(out, bits_, row);
}

std::optional<std::string> KeepPaletteRows::problem() const {
  if (tally_.misses == 0) return std::nullopt;
  return keepMissText(path_, tally_, palette_);
}

}  // namespace tessix
