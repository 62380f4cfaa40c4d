// The check run's comparison of what a replace would write with what the
// archive holds: pixels and palette entries that change, pixels that keep
// their colour under another index, indices past the image's palette,
// fourth palette bytes that become 0, red and blue read the other way. The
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
  AllocationText memory;
  StoredImageCheck sink(stream, area, rec, rowLen, RowOrder::BottomUp, memory);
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
  EXPECT_EQ(comparedOutcome(catalogNaming("PIC"), 0, "d/PIC.bmp", c, Format::Bmp).text,
            "Unchanged: PIC - d/PIC.bmp holds the archive's bytes");

  // Only a fourth palette byte differs: a change, though no entry's colour.
  Bytes fourth = pal;
  fourth[3] = 7;
  const ImageChange f = check(rec, 3, pal, idx, fourth, idx);
  EXPECT_TRUE(f.anyByteChanges);
  EXPECT_EQ(f.changedEntries, 1U);
}

// An entry changes when any of its four bytes does; fourth bytes that
// become 0 are told, in the words of the format that gave them.
TEST(StoredImageCheck, EveryByteOfAnEntryCountsAndFourthBytesThatBecomeZeroAreTold) {
  Bytes oldPal = palette({kRed, kBlue, kGreen, kGrey});
  oldPal[3] = 7;
  oldPal[11] = 5;
  oldPal[15] = 9;
  const Bytes idx = {0, 1, 2, 3, 3, 2};
  RecHdr rec;
  rec.xSize = 3;
  rec.ySize = 2;
  rec.bitsPerPixel = 8;
  rec.palEntries = 4;
  const BfaCatalog catalog = catalogNaming("PIC");
  const std::string noteStart = "  note: the palette entries' fourth bytes become 0 ";

  // The colours as they were, every fourth byte 0: three entries change.
  const ImageChange zeroed = check(rec, 3, oldPal, idx, palette({kRed, kBlue, kGreen, kGrey}), idx);
  EXPECT_EQ(zeroed.changedPixels, 0U);
  EXPECT_EQ(zeroed.changedEntries, 3U);
  EXPECT_EQ(zeroed.fourthBytesZeroed, 3U);
  const struct {
    Format format;
    std::string why;
  } formats[] = {{Format::Pcx, "(PCX files hold none)"},
                 {Format::Bmp, "(the file's colour table holds 0 there)"}};
  for (const auto& [format, why] : formats) {
    SCOPED_TRACE(why);
    const ImageOutcome checked = comparedOutcome(catalog, 0, "d/PIC", zeroed, format);
    EXPECT_EQ(checked.text,
              "Would replace: PIC with d/PIC - 0 of 6 pixels and 3 of 4 palette entries change");
    EXPECT_EQ(checked.notes, std::vector<std::string>{noteStart + why});
    // The real run tells it after its line.
    const ImageOutcome real = replacedOutcome(catalog, 0, "d/PIC", zeroed, format);
    EXPECT_EQ(outcomeLines(real),
              (std::vector<std::string>{"Replaced: PIC with d/PIC", noteStart + why}));
  }

  // Fourth bytes that change to others than 0 count, with nothing to tell.
  Bytes other = oldPal;
  other[3] = 8;
  other[7] = 1;
  const ImageChange changed = check(rec, 3, oldPal, idx, other, idx);
  EXPECT_EQ(changed.changedEntries, 2U);
  EXPECT_EQ(changed.fourthBytesZeroed, 0U);
  EXPECT_EQ(comparedOutcome(catalog, 0, "d/PIC", changed, Format::Bmp).text,
            "Would replace: PIC with d/PIC - 0 of 6 pixels and 2 of 4 palette entries change");
  EXPECT_TRUE(comparedOutcome(catalog, 0, "d/PIC", changed, Format::Bmp).notes.empty());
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
  const ImageOutcome o = comparedOutcome(catalogNaming("RGB"), 0, "d/RGB.bmp", c, Format::Bmp);
  EXPECT_EQ(o.text,
            "Would replace: RGB with d/RGB.bmp - 2 of 3 pixels and 0 of 0 palette entries change");
  EXPECT_TRUE(o.notes.empty());
}

// 24-bit rows, a pixel of each kind a letter: S the archive's with its
// first and third bytes exchanged, A as it is, O another colour, G a grey
// (whose bytes read the same both ways) left as it is.
struct SwapCase {
  const char* what;
  uint16_t width;
  std::vector<std::string> rows;
  bool swapped;
};

TEST(StoredImageCheck, RedAndBlueSwappedAreToldWhenNearlyEveryPixelIsSo) {
  const std::string note =
      "  note: red and blue look swapped: a 24-bit image must come back in the format it was "
      "written out in (BMP and PNG read the archive's bytes as blue, green, red; PCX as red, "
      "green, blue)";
  std::vector<std::string> rowsOfEighty(17, "SSSSS");
  rowsOfEighty.insert(rowsOfEighty.begin(), "GGGGG");
  rowsOfEighty.insert(rowsOfEighty.end(), {"OOOOO", "OOOOO"});
  const SwapCase cases[] = {
      {"every pixel", 10, {"SSSSSSSSSS"}, true},
      {"nine in ten", 10, {"SSSSSSSSSO"}, true},
      {"eight in ten", 10, {"SSSSSSSSOO"}, false},
      {"nine in ten, the tenth as it is", 10, {"SSSSSSSSSA"}, false},
      {"a grey matches both ways", 10, {"SSSSSSSSSS", "SSSSSSSSSG"}, true},
      {"a row left as it is counts too", 5, rowsOfEighty, true},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes oldRows;
    Bytes newRows;
    for (const std::string& row : c.rows) {
      for (size_t x = 0; x < row.size(); ++x) {
        const auto r = static_cast<uint8_t>(10 + x);
        const auto b = static_cast<uint8_t>(200 - x);
        const Bytes was = row[x] == 'G' ? kGrey : Bytes{r, 60, b};
        const Bytes now = row[x] == 'S'   ? Bytes{was[2], was[1], was[0]}
                          : row[x] == 'O' ? Bytes{1, 2, 3}
                                          : was;
        oldRows.insert(oldRows.end(), was.begin(), was.end());
        newRows.insert(newRows.end(), now.begin(), now.end());
      }
    }
    RecHdr rec;
    rec.xSize = c.width;
    rec.ySize = static_cast<uint16_t>(c.rows.size());
    rec.bitsPerPixel = 24;
    const ImageChange change = check(rec, 3U * c.width, {}, oldRows, {}, newRows);
    EXPECT_EQ(change.redBlueSwapped, c.swapped);
    std::vector<std::string> notes;
    if (c.swapped) notes.push_back(note);
    const BfaCatalog catalog = catalogNaming("CAR");
    EXPECT_EQ(comparedOutcome(catalog, 0, "d/CAR", change, Format::Pcx).notes, notes);
    std::vector<std::string> real{"Replaced: CAR with d/CAR"};
    real.insert(real.end(), notes.begin(), notes.end());
    EXPECT_EQ(outcomeLines(replacedOutcome(catalog, 0, "d/CAR", change, Format::Bmp)), real);
  }
}

}  // namespace
}  // namespace tessix
