// Where an image's data lies, as its record alone says (one stored row
// length for every road), and the checks that keep every converter inside
// the image in hand: behind the headers, inside its own record, inside the
// file, at an offset that did not wrap.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/bfa_catalog.h"
#include "archive/catalog_reading.h"
#include "gen/archive_builder.h"

namespace tessix {
namespace {

using gen::GenArchive;
using gen::GenImage;

BfaCatalog catalogOf(const GenArchive& archive) {
  const auto read = test::readCatalog(gen::buildArchive(archive));
  EXPECT_EQ(read.error, "");
  return read.catalog;
}

TEST(ImageArea, LiesBehindTheRecordHeaderWithPaletteThenPixels) {
  // A: 16-byte header, 3 entries (12 bytes), 5*4 pixels, 7 trailing bytes.
  GenImage a = gen::drawnImage("A", 5, 4, 8, 3, 2);
  a.trailer.assign(7, 0);
  GenImage b = gen::drawnImage("B", 6, 2, 24, 0, 3);
  const BfaCatalog c = catalogOf(test::archiveOf({a, b}));

  const ImageArea first = imageArea(c, 0);
  EXPECT_EQ(first.palOff, 70u);
  EXPECT_EQ(first.palLen, 12u);
  EXPECT_EQ(first.pixOff, 82u);
  EXPECT_EQ(first.pixLen, 20u);
  EXPECT_EQ(first.end(), 102u);
  const ImageArea second = imageArea(c, 1);
  EXPECT_EQ(second.palOff, 70u + 16 + 12 + 20 + 7);
  EXPECT_EQ(second.palLen, 0u);
  EXPECT_EQ(second.pixLen, 36u);
  EXPECT_EQ(second.end(), c.archiveLen);

  EXPECT_EQ(imageAreaProblem(c, 0), std::nullopt);
  EXPECT_EQ(imageAreaProblem(c, 1), std::nullopt);
}

TEST(ImageArea, DataMayFillItsRecordButNotPassIt) {
  GenImage a = gen::drawnImage("A", 5, 4, 8, 3, 2);  // record 16 + 12 + 20
  const GenImage b = gen::drawnImage("B", 2, 2, 8, 0, 3);
  const BfaCatalog c = catalogOf(test::archiveOf({a, b}));
  EXPECT_EQ(imageAreaProblem(c, 0), std::nullopt);
  // One pixel more than that record holds: 7*3 in a record of 48 bytes.
  GenImage wider = gen::drawnImage("A", 7, 3, 8, 3, 2);
  wider.recLen = 48;
  const BfaCatalog past = catalogOf(test::archiveOf({wider, b}));
  EXPECT_EQ(imageAreaProblem(past, 0),
            "image data (33 bytes at offset 70) is larger than its record (48 bytes)");

  // A recLen too short for the header's own sizes.
  a.recLen = 40;
  const BfaCatalog shortRec = catalogOf(test::archiveOf({a, b}));
  EXPECT_EQ(imageAreaProblem(shortRec, 0),
            "image data (32 bytes at offset 70) is larger than its record (40 bytes)");

  // recLen 0: no room at all, and the next image shares its place; even
  // an image of no pixels has its palette entries.
  GenImage none = gen::drawnImage("A", 5, 0, 8, 3, 2);
  none.recLen = 0;
  const BfaCatalog empty = catalogOf(test::archiveOf({none, b}));
  EXPECT_EQ(imageAreaProblem(empty, 0),
            "image data (12 bytes at offset 70) is larger than its record (0 bytes)");
}

TEST(ImageArea, DataMustLieInsideTheFile) {
  GenImage a = gen::drawnImage("A", 5, 4, 8, 3, 2);
  a.pixels.resize(10);  // the file ends ten pixel bytes early
  a.recLen = 48;        // while the directory still claims the whole record
  const BfaCatalog c = catalogOf(test::archiveOf({a}));
  ASSERT_EQ(c.archiveLen, 46u + 12 + 10);
  EXPECT_EQ(imageAreaProblem(c, 0),
            "image data (32 bytes at offset 46) runs past the end of the archive (68 bytes)");
  // An image of two rows, those ten bytes, ends with the file.
  GenImage two = gen::drawnImage("A", 5, 2, 8, 3, 2);
  two.recLen = 48;
  const BfaCatalog fits = catalogOf(test::archiveOf({two}));
  ASSERT_EQ(fits.archiveLen, c.archiveLen);
  EXPECT_EQ(imageAreaProblem(fits, 0), std::nullopt);
}

TEST(ImageArea, WrappedOffsetIsRefused) {
  // Records that claim more than 4 GiB wrap the next offset back into the
  // archive: here into the first image's pixels, where a plausible header
  // (2*2 at 8 bits, no palette) waits. Writing that image would overwrite
  // the first one.
  GenImage big = gen::drawnImage("BIG", 40, 10, 8, 0, 2);    // pixels at 94..494
  GenImage claim = gen::drawnImage("CLAIM", 2, 2, 8, 0, 3);  // data at 510
  claim.recLen = uint32_t{0} - 300u;                         // next: 510 - 300 = 210
  const GenImage victim = gen::drawnImage("VICTIM", 2, 2, 8, 0, 4);
  const std::vector<uint8_t> fakeHeader{0, 0, 0, 0, 2, 0, 2, 0, 2, 0, 8, 0, 0, 0, 0, 0};
  std::copy(fakeHeader.begin(), fakeHeader.end(), big.pixels.begin() + (194 - 94));
  const BfaCatalog c = catalogOf(test::archiveOf({big, claim, victim}));
  ASSERT_EQ(c.dataOff[1], 510u);
  ASSERT_EQ(c.dataOff[2], 210u);
  ASSERT_EQ(c.recHdr[2].xSize, 2);
  ASSERT_EQ(c.recHdr[2].palEntries, 0);

  EXPECT_EQ(imageAreaProblem(c, 0), std::nullopt);
  EXPECT_EQ(imageAreaProblem(c, 1), std::nullopt);
  EXPECT_EQ(imageAreaProblem(c, 2),
            "image data at offset 4294967506 is past the 4 GiB an archive can address");
}

TEST(ImageArea, DataAmongTheHeadersIsRefused) {
  // Wrapped back into the directory.
  GenImage a = gen::drawnImage("A", 2, 2, 8, 0, 2);
  a.recLen = 0xFFFFFFFFu;  // 70 + recLen wraps to 69
  const BfaCatalog c = catalogOf(test::archiveOf({a, gen::drawnImage("B", 2, 2, 8, 0, 3)}));
  ASSERT_EQ(c.dataOff[1], 69u);
  EXPECT_EQ(imageAreaProblem(c, 1), "image data at offset 69 overlaps the archive's headers");
}

TEST(ImageArea, RowsRoundUpToWholeBytesIn64Bits) {
  // Each stored row rounds up on its own: a 13-pixel 4-bit row is 7 bytes,
  // and nine of them are 63, not the 58 of the whole image's bits.
  struct Case {
    uint16_t x, y;
    uint8_t bits;
    uint32_t row;
    uint64_t pixels;
  };
  const Case cases[] = {
      {320, 200, 8, 320, 64000},
      {13, 9, 4, 7, 63},
      {13, 9, 1, 2, 18},
      {160, 120, 24, 480, 57600},
      {1, 1, 4, 1, 1},
      {65535, 65535, 24, 196605, uint64_t{196605} * 65535},
      {65535, 65535, 255, 2088929, uint64_t{2088929} * 65535},
      {0, 100, 8, 0, 0},
  };
  for (const Case& k : cases) {
    BfaCatalog c;
    c.mainHdr.numRecs = 1;
    c.recHdr[0].xSize = k.x;
    c.recHdr[0].ySize = k.y;
    c.recHdr[0].bitsPerPixel = k.bits;
    c.recHdr[0].palEntries = 2;
    c.dataOff[0] = 46;
    EXPECT_EQ(storedRowBytes(c.recHdr[0]), k.row) << k.x << "*" << k.y << "*" << int{k.bits};
    const ImageArea area = imageArea(c, 0);
    EXPECT_EQ(area.pixOff, 46u + 8);
    EXPECT_EQ(area.pixLen, k.pixels) << k.x << "*" << k.y << "*" << int{k.bits};
  }
}

}  // namespace
}  // namespace tessix
