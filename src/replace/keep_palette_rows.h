// One by-colour replace of an indexed image, as the replace driver walks
// it: the image's palette entries are read once and never written; the
// file's rows, in the row source's order, become stored rows through the
// palette's colours, next to the stored rows they replace (which decide
// between entries of one colour). A walk over the rows either only checks
// and sums them or fills the rows the driver's writer hands it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/stored_rows.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "journal/area_sums.h"
#include "replace/palette_lookup.h"

namespace tessix {

class KeepPaletteRows {
 public:
  // Image `index` of the archive, its file's rows coming in `order`; `who`
  // names the replace in fatal errors, `imagePath` the file. Reads the
  // image's palette entries; an archive that can't be read at them ends
  // the run. With the game's palette `game`, its entries past the image's
  // own are searched too. Its buffers are labelled in the replace's
  // `memory`.
  KeepPaletteRows(Stream& archive, const BfaCatalog& catalog, int index, RowOrder order,
                  const char* who, std::string imagePath, AllocationText& memory,
                  const GamePalette* game = nullptr);

  const PaletteLookup& palette() const { return palette_; }

  // For a file of indices: its colour table, one rgbKey an entry.
  void useFileColours(std::span<const uint32_t> colours);
  // Whether a pixel can turn out to have no index, so that the rows must
  // be checked before any is written.
  bool needsCheck() const { return !table_ || table_->mayMiss(); }

  // Starts a walk over the rows from the first in the source's order. The
  // pixels that change are counted in tally() only when asked.
  void begin(bool countChanges = false);
  // The next row of the file, its pixels as indices into the file's colour
  // table or as colours (rgbKey): the stored row goes into `row` (the
  // writer's own, rowLen bytes), or, with `row` empty, the walk only checks
  // and sums the row, and tells whether any byte would change.
  void indexRowInto(std::span<const uint8_t> fileIndices, std::span<uint8_t> row);
  void colourRowInto(std::span<const uint32_t> colours, std::span<uint8_t> row);
  // After a walk without writing: the sums of the parts the write would
  // give the image (its palette area, then each stored row, bottom first).
  const AreaSums& sums() const { return sums_; }
  // After a walk without writing: whether any stored byte would change.
  bool anyByteChanges() const { return anyByteChanges_; }
  const KeepTally& tally() const { return tally_; }
  uint64_t pixels() const { return uint64_t{width_} * rows_; }
  // After a walk: why the file can't be used (the text after "NOT
  // replaced: NAME - "), or nothing.
  std::optional<std::string> problem() const;

 private:
  std::span<const uint8_t> currentRow();
  uint32_t yTop() const;
  bool direct(bool writing) const;
  void mapIndices(std::span<const uint8_t> fileIndices, std::span<const uint8_t> current,
                  std::span<uint8_t> row, bool direct);
  void finishRow(std::span<uint8_t> row, std::span<const uint8_t> out);

  Stream& archive_;
  const BfaCatalog& catalog_;
  int index_;
  std::string path_;
  RowOrder order_;
  const char* who_;
  AllocationText& memory_;
  uint32_t bits_;
  uint32_t width_;
  uint32_t rows_;
  uint32_t rowLen_;
  ImageArea area_;
  PaletteLookup palette_;
  std::optional<IndexedKeepTable> table_;
  std::optional<StoredImageReader> reader_;
  std::vector<uint8_t> current_;  // the stored row's indices, one a byte
  std::vector<uint8_t> out_;      // the new indices
  std::span<const uint8_t> stored_;
  uint32_t done_ = 0;  // rows of the walk so far
  bool countChanges_ = false;
  KeepTally tally_;
  std::vector<uint8_t> packed_;  // a walk without writing: the row it would write
  bool anyByteChanges_ = false;
  AreaSums sums_;
};

}  // namespace tessix
