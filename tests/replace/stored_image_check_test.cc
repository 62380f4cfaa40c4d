// The check run's comparison of what a replace would write with what the
// archive holds: pixels and palette entries that change, pixels that keep
// their colour under another index, indices past the image's palette. The
// 8-bit rows take their own quick road; a 4-bit image, read pixel by pixel,
// must count the same picture the same way.
#include "replace/stored_image_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replace/outcome_report.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

// Four colours, red and blue distinct, and a fifth that no entry has.
const Bytes kRed = {200, 0, 10}, kBlue = {10, 0, 200}, kGreen = {0, 150, 0}, kGrey = {90, 90, 90};

// A catalog whose first image has this name, for the report's lines.
BfaCatalog catalogNaming(const std::string& name) {
  BfaCatalog catalog;
  catalog.bfaHdr[0].name = name;
  return catalog;
}

Bytes palette(const std::vector<Bytes>& colours) {
  Bytes out;
  for (const Bytes& c : colours) out.insert(out.end(), {c[0], c[1], c[2], 0});
  return out;
}

// Packs one index a pixel into rows of `bits`, the leftmost pixel high.
Bytes packed(const Bytes& indices, uint32_t bits, uint32_t width) {
  const uint32_t rowBytes = (width * bits + 7) / 8;
  Bytes out;
  for (size_t start = 0; start < indices.size(); start += width) {
    Bytes row(rowBytes, 0);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t bit = x * bits;
      row[bit / 8] =
          static_cast<uint8_t>(row[bit / 8] | indices[start + x] << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Runs the check of `pal` and `rows` (stored rows, bottom first) against an
// image holding `oldPal` and `oldRows`.
ImageChange check(const RecHdr& rec, uint32_t rowLen, const Bytes& oldPal, const Bytes& oldRows,
                  const Bytes& pal, const Bytes& rows) {
  Bytes archive(8, 0xEE);  // bytes before the image that no read may take
  for (const Bytes* part : {&oldPal, &oldRows}) {
    for (const uint8_t b : *part) archive.push_back(b);
  }
  MemoryStream stream(archive);
  const ImageArea area{8, oldPal.size(), 8 + oldPal.size(), oldRows.size()};
  StoredImageCheck sink(stream, area, rec, rowLen, RowOrder::BottomUp);
  EXPECT_TRUE(sink.writePalette(pal));
  for (size_t at = 0; at < rows.size(); at += rowLen) {
    const std::span<uint8_t> row = sink.nextRow();
    EXPECT_EQ(row.size(), rowLen);
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(at), rowLen, row.begin());
  }
  EXPECT_TRUE(sink.nextRow().empty());
  EXPECT_TRUE(sink.commit());
  EXPECT_EQ(stream.bytes(), archive) << "a check writes nothing";
  return sink.change();
}

TEST(StoredImageCheck, AReorderedPaletteAndAnIndexPastItAreToldAtEachDepth) {
  // Old: red, blue, green, grey. New: the same colours reordered (grey,
  // red, blue, green), every pixel moved to its colour's new index, but one
  // pixel painted another colour and one painted with index 9.
  const Bytes oldPal = palette({kRed, kBlue, kGreen, kGrey});
  const Bytes newPal = palette({kGrey, kRed, kBlue, kGreen});
  const Bytes oldIdx = {0, 1, 2, 3, 0, 1, 1, 2, 3, 0, 2, 2};
  Bytes newIdx;
  for (const uint8_t i : oldIdx) newIdx.push_back(static_cast<uint8_t>((i + 1) % 4));
  newIdx[4] = 2;  // red painted blue: changed, but no moved colour
  newIdx[7] = 9;  // past the 4 entries
  for (const uint32_t bits : {8U, 4U}) {
    SCOPED_TRACE(bits);
    RecHdr rec;
    rec.xSize = 6;
    rec.ySize = 2;
    rec.bitsPerPixel = static_cast<uint8_t>(bits);
    rec.palEntries = 4;
    const uint32_t rowLen = (6 * bits + 7) / 8;
    const ImageChange c =
        check(rec, rowLen, oldPal, packed(oldIdx, bits, 6), newPal, packed(newIdx, bits, 6));
    EXPECT_EQ(c.pixels, 12U);
    EXPECT_EQ(c.changedPixels, 12U);
    EXPECT_EQ(c.movedPixels, 10U);
    EXPECT_EQ(c.entries, 4U);
    EXPECT_EQ(c.changedEntries, 4U);
    EXPECT_TRUE(c.anyByteChanges);
    EXPECT_EQ(c.indexBeyond.value_or(0), 9U);
  }
}

TEST(StoredImageCheck, TheArchivesOwnBytesChangeNothing) {
  const Bytes pal = palette({kRed, kBlue});
  const Bytes idx = {0, 1, 1, 0, 1, 1};
  RecHdr rec;
  rec.xSize = 3;
  rec.ySize = 2;
  rec.bitsPerPixel = 8;
  rec.palEntries = 2;
  const ImageChange c = check(rec, 3, pal, idx, pal, idx);
  EXPECT_FALSE(c.anyByteChanges);
  EXPECT_EQ(c.changedPixels, 0U);
  EXPECT_EQ(c.changedEntries, 0U);
  EXPECT_FALSE(c.indexBeyond);
  EXPECT_EQ(comparedOutcome(catalogNaming("PIC"), 0, "d/PIC.bmp", c).text,
            "Unchanged: PIC - d/PIC.bmp holds the archive's bytes");

  // Only a fourth palette byte differs: a change, though no entry's colour.
  Bytes fourth = pal;
  fourth[3] = 7;
  const ImageChange f = check(rec, 3, pal, idx, fourth, idx);
  EXPECT_TRUE(f.anyByteChanges);
  EXPECT_EQ(f.changedEntries, 0U);
}

TEST(StoredImageCheck, TrueColourPixelsCountOnceWhicheverBytesChange) {
  // Three pixels of 24 bits in a row: the first keeps its bytes, the second
  // changes its blue byte, the third all three.
  const Bytes oldRow = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Bytes newRow = {1, 2, 3, 4, 5, 60, 70, 80, 90};
  RecHdr rec;
  rec.xSize = 3;
  rec.ySize = 1;
  rec.bitsPerPixel = 24;
  const ImageChange c = check(rec, 9, {}, oldRow, {}, newRow);
  EXPECT_EQ(c.changedPixels, 2U);
  EXPECT_EQ(c.pixels, 3U);
  EXPECT_EQ(c.movedPixels, 0U);
  const ImageOutcome o = comparedOutcome(catalogNaming("RGB"), 0, "d/RGB.bmp", c);
  EXPECT_EQ(o.text,
            "Would replace: RGB with d/RGB.bmp - 2 of 3 pixels and 0 of 0 palette entries change");
  EXPECT_TRUE(o.notes.empty());
}

}  // namespace
}  // namespace tessix
