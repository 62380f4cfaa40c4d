// A stand-in for StoredImageWriter: it takes the palette entries and rows a
// replace would write, writes none of them, and compares each with the
// bytes the archive holds, so that a check tells what the replace would
// change: pixels, palette entries, and the signs of colour damage that look
// like no change in an editor (a reordered palette, an index past the
// image's palette, fourth palette bytes that become 0, a 24-bit picture
// whose red and blue were read the other way round). A real replace makes
// the same pass first: an image its file leaves as it is costs no write,
// and the sums of the parts it would write go into the journal before the
// first byte is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/stored_rows.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "journal/area_sums.h"
#include "platform/stream.h"

namespace tessix {

class StoredImageCheck {
 public:
  // The image's record `rec` (depth, size, palette entries) and its area;
  // rows of rowLen bytes come in `order`. A failed read of the archive ends
  // the run: that is no fault of the image file. Its row buffers are
  // labelled in the replace's `memory`.
  StoredImageCheck(Stream& archive, const ImageArea& area, const RecHdr& rec, uint32_t rowLen,
                   RowOrder order, AllocationText& memory);
  // For image `index` of the catalog, its stored rows as the catalog lays
  // them out.
  StoredImageCheck(Stream& archive, const BfaCatalog& catalog, int index, RowOrder order,
                   AllocationText& memory);

  // The same calls as StoredImageWriter's; nothing is written.
  bool writePalette(std::span<const uint8_t> entries);
  std::span<uint8_t> nextRow();
  bool writeHeldRows();
  bool commit();

  // Whole once commit() returned.
  const ImageChange& change() const { return change_; }
  // The sums of the parts the replace would give the area (its palette
  // area, then each stored row, bottom first); whole once commit() returned.
  const AreaSums& newSums() const { return sums_; }

 private:
  void compareRow();
  void compareIndexRow(std::span<const uint8_t> old);
  void compareColourRow(std::span<const uint8_t> old, uint32_t bytes);
  void countSwappedPixels(std::span<const uint8_t> old);
  void makeSameColourTable();
  uint32_t pixelValue(std::span<const uint8_t> row, uint32_t x) const;
  bool sameColour(uint32_t newIndex, uint32_t oldIndex) const;

  const RecHdr& rec_;
  Stream& archive_;
  ImageArea area_;
  uint32_t rowLen_;
  RowOrder order_;
  StoredImageReader reader_;
  std::vector<uint8_t> row_;
  bool pending_ = false;  // row_ was handed out and is not yet compared
  uint32_t left_;         // rows not yet handed out
  std::array<uint8_t, 1024> oldPal_{};
  std::array<uint8_t, 1024> newPal_{};
  uint32_t newEntries_ = 0;  // entries the replace gives the palette
  // For 8-bit images, made at the first row (after the palette): 1 at
  // [new * 256 + old] when the new index shows the colour the old one had.
  std::vector<uint8_t> sameColour_;
  bool anySameColour_ = false;
  ImageChange change_;
  uint32_t rows_;  // rows in all
  AreaSums sums_;
};

}  // namespace tessix
