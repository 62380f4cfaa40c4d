// One by-colour replace of an indexed image, as every format's converter
// drives it: the image's palette entries are read once and never written;
// the file's rows, in the converter's order, become stored rows through
// the palette's colours, next to the stored rows they replace (which
// decide between entries of one colour). A walk over the rows either only
// checks them or writes them; a converter checks first whenever a pixel
// can turn out to have no index, so that a refused file leaves the archive
// untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/image_job.h"
#include "archive/stored_rows.h"
#include "base/image_outcome.h"
#include "journal/area_sums.h"
#include "replace/palette_lookup.h"

namespace tessix {

class KeepPaletteRows {
 public:
  // Image `index` of the archive, its file's rows coming in `order`; `who`
  // names the replace in fatal errors, `imagePath` the file. Reads the
  // image's palette entries; an archive that can't be read at them ends
  // the run.
  KeepPaletteRows(Stream& archive, const BfaCatalog& catalog, int index, RowOrder order,
                  const char* who, std::string imagePath);
  // The same for a converter's job, whose journal keepOldBytes() and
  // commit() use.
  KeepPaletteRows(const ImageJob& job, RowOrder order, const char* who);

  const PaletteLookup& palette() const { return palette_; }

  // For a file of indices: its colour table, one rgbKey an entry.
  void useFileColours(std::span<const uint32_t> colours);
  // Whether a pixel can turn out to have no index, so that the rows must
  // be checked before any is written.
  bool needsCheck() const { return !table_ || table_->mayMiss(); }

  // Starts a walk over the rows from the first in the converter's order:
  // with `write`, the image's write begins; without, the walk is the pass
  // before it, which tells whether any byte would change and sums the
  // parts the write would give the image. The pixels that change are
  // counted in tally() only when asked.
  void begin(bool write, bool countChanges = false);
  // The next row of the file: its pixels as indices into the file's colour
  // table, or as colours (rgbKey).
  void indexRow(std::span<const uint8_t> fileIndices);
  void colourRow(std::span<const uint32_t> colours);
  // The same in a walk whose rows the caller writes: the stored row goes
  // into `row` (the writer's own, rowLen bytes), or, with `row` empty, the
  // walk only checks and sums the row.
  void indexRowInto(std::span<const uint8_t> fileIndices, std::span<uint8_t> row);
  void colourRowInto(std::span<const uint32_t> colours, std::span<uint8_t> row);
  // After a walk without writing: the sums of the parts the write would
  // give the image (its palette area, then each stored row, bottom first).
  const AreaSums& sums() const { return sums_; }
  // After a walk without writing: whether any stored byte would change.
  bool anyByteChanges() const { return anyByteChanges_; }
  // Before a write, after the pass before it: the image's old bytes kept in
  // the run's journal, with that pass's sums; the refusal ("can't keep
  // ...") when they could not be, and nothing may be written.
  std::optional<Refusal> keepOldBytes() const;
  // Ends a write: the rows go out, the archive is made durable (flushed
  // without a journal) and the journal's done record follows.
  void commit();

  const KeepTally& tally() const { return tally_; }
  uint64_t pixels() const { return uint64_t{width_} * rows_; }
  // After a walk: why the file can't be used (the text after "NOT
  // replaced: NAME - "), or nothing.
  std::optional<std::string> problem() const;

 private:
  std::span<const uint8_t> currentRow();
  uint32_t yTop() const;
  std::span<uint8_t> writerRow();
  bool direct(bool writing) const;
  void mapIndices(std::span<const uint8_t> fileIndices, std::span<const uint8_t> current,
                  std::span<uint8_t> row, bool direct);
  void finishRow(std::span<uint8_t> row, std::span<const uint8_t> out);

  Stream& archive_;
  const BfaCatalog& catalog_;
  int index_;
  std::string path_;
  const ImageJob* job_ = nullptr;  // a converter's, with the journal
  RowOrder order_;
  const char* who_;
  uint32_t bits_;
  uint32_t width_;
  uint32_t rows_;
  uint32_t rowLen_;
  ImageArea area_;
  PaletteLookup palette_;
  std::optional<IndexedKeepTable> table_;
  std::optional<StoredImageReader> reader_;
  std::optional<StoredImageWriter> writer_;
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
