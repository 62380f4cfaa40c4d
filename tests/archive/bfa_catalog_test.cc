// The catalog reader over archives built byte by byte: offsets, fields,
// broken and truncated archives, and the catalog's room of 25 images.
#include <gtest/gtest.h>

#include "archive/catalog_reading.h"
#include "gen/archive_builder.h"

namespace tessix {
namespace {

using gen::GenArchive;
using gen::GenImage;
using test::readCatalog;

using Reads = std::vector<std::pair<int64_t, size_t>>;

// An image of width x height at 8 bits with `trailer` extra bytes in its record.
GenImage smallImage(const std::string& name, uint16_t width, uint16_t height, size_t trailer = 0) {
  GenImage img = gen::drawnImage(name, width, height, 8, 4, 9);
  img.trailer.assign(trailer, 0xEE);
  return img;
}

TEST(BfaGetData, ComputesDataOffsetsFromRecLenAndReadsInterleaved) {
  // numRecs 2, first recLen 400: data at 70 and 470, RecHdrs read at 54 and 454.
  GenImage first = smallImage("FIRST", 5, 3);
  first.trailer.assign(400 - 16 - first.palette.size() - first.pixels.size(), 0xEE);
  GenArchive archive = test::archiveOf({first, gen::drawnImage("SECOND", 3, 2, 24, 0)});
  const auto read = readCatalog(gen::buildArchive(archive));

  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.catalog.bfaHdr[0].recLen, 400u);
  EXPECT_EQ(read.catalog.dataOff[0], 70u);
  EXPECT_EQ(read.catalog.dataOff[1], 470u);
  const Reads expected{{0, 6}, {6, 24}, {54, 16}, {30, 24}, {454, 16}};
  EXPECT_EQ(read.reads, expected);
  EXPECT_EQ(read.catalog.recHdr[0].xSize, 5);
  EXPECT_EQ(read.catalog.recHdr[0].ySize, 3);
  EXPECT_EQ(read.catalog.recHdr[1].xSize, 3);
  EXPECT_EQ(read.catalog.recHdr[1].ySize, 2);
  EXPECT_EQ(read.catalog.recHdr[1].bitsPerPixel, 24);
  EXPECT_EQ(read.catalog.recHdr[1].lineLen, 9);
}

TEST(BfaGetData, ReadsEveryFieldLittleEndian) {
  GenImage img = smallImage("FIELDS", 0x0102, 3);
  img.pixels.clear();
  img.palette.clear();
  img.ySize = 0x0304;
  img.palEntries = 0x0506;
  img.lineLen = 0x0708;
  img.bitsPerPixel = 0x18;
  img.reserved1 = 0xA1B2;
  img.reserved2 = 0xC3D4;
  img.reserved3 = 0x11223344;
  img.reserved4 = 0x5A;
  img.reserved5 = 0x6B7C;
  img.recLen = 0x89ABCDEF;
  GenArchive archive = test::archiveOf({img});
  archive.rec1Len = 0xDEADBEEF;
  const auto read = readCatalog(gen::buildArchive(archive));

  ASSERT_EQ(read.error, "");
  const BfaCatalog& c = read.catalog;
  EXPECT_EQ(c.mainHdr.numRecs, 1);
  EXPECT_EQ(c.mainHdr.rec1Len, 0xDEADBEEFu);
  EXPECT_EQ(c.bfaHdr[0].name, "FIELDS");
  EXPECT_EQ(c.bfaHdr[0].reserved1, 0xA1B2);
  EXPECT_EQ(c.bfaHdr[0].reserved2, 0xC3D4);
  EXPECT_EQ(c.bfaHdr[0].recLen, 0x89ABCDEFu);
  EXPECT_EQ(c.bfaHdr[0].reserved3, 0x11223344u);
  EXPECT_EQ(c.recHdr[0].dataOff, 46u);
  EXPECT_EQ(c.recHdr[0].xSize, 0x0102);
  EXPECT_EQ(c.recHdr[0].lineLen, 0x0708);
  EXPECT_EQ(c.recHdr[0].ySize, 0x0304);
  EXPECT_EQ(c.recHdr[0].bitsPerPixel, 0x18);
  EXPECT_EQ(c.recHdr[0].reserved4, 0x5A);
  EXPECT_EQ(c.recHdr[0].reserved5, 0x6B7C);
  EXPECT_EQ(c.recHdr[0].palEntries, 0x0506);
  EXPECT_EQ(c.dataOff[0], 46u);
  EXPECT_EQ(c.archiveLen, 46u);
}

TEST(BfaGetData, StoredDataOffThatDisagreesChangesNothing) {
  GenImage a = smallImage("A", 4, 2);
  GenImage b = smallImage("B", 6, 3);
  a.storedDataOff = 12345;
  b.storedDataOff = 0;
  const auto read = readCatalog(gen::buildArchive(test::archiveOf({a, b})));

  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.catalog.recHdr[0].dataOff, 12345u);  // kept as read
  EXPECT_EQ(read.catalog.recHdr[1].dataOff, 0u);
  EXPECT_EQ(read.catalog.dataOff[0], 70u);  // but the computed offsets count
  EXPECT_EQ(read.catalog.dataOff[1], 70u + 16 + 16 + 8);
  EXPECT_EQ(read.catalog.recHdr[1].xSize, 6);
}

TEST(BfaGetData, RecLenZeroPutsTheNextRecordAtTheSamePlace) {
  GenImage a = smallImage("A", 4, 2);
  a.recLen = 0;
  const auto read = readCatalog(gen::buildArchive(test::archiveOf({a, smallImage("B", 6, 3)})));

  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.catalog.dataOff[0], 70u);
  EXPECT_EQ(read.catalog.dataOff[1], 70u);
  EXPECT_EQ(read.catalog.recHdr[1].xSize, 4);  // image A's header, read again
}

TEST(BfaGetData, WrongRecLenIsFollowedAsStored) {
  // A recLen shorter than the laid record (40): the next header is read
  // from inside the first record's bytes, at 70 + 24 - 16, as the directory says.
  GenImage a = smallImage("A", 4, 2);
  a.palEntries = 0;
  a.palette.clear();
  a.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint8_t v = 9; v <= 24; ++v) a.trailer.push_back(v);
  a.recLen = 24;
  const auto shortLen = readCatalog(gen::buildArchive(test::archiveOf({a, smallImage("B", 6, 3)})));
  ASSERT_EQ(shortLen.error, "");
  EXPECT_EQ(shortLen.catalog.dataOff[1], 94u);
  const RecHdr& rec = shortLen.catalog.recHdr[1];
  EXPECT_EQ(rec.dataOff, 0x0C0B0A09u);
  EXPECT_EQ(rec.xSize, 0x0E0D);
  EXPECT_EQ(rec.lineLen, 0x100F);
  EXPECT_EQ(rec.ySize, 0x1211);
  EXPECT_EQ(rec.bitsPerPixel, 19);
  EXPECT_EQ(rec.palEntries, 0x1817);

  // A recLen longer than the file: the next header lies past the end.
  a.recLen = 1000;
  const auto longLen = readCatalog(gen::buildArchive(test::archiveOf({a, smallImage("B", 6, 3)})));
  EXPECT_EQ(longLen.error, "bfaGetData() Reading BFA Record Header");
}

TEST(BfaGetData, OffsetSumsWrapAtThirtyTwoBits) {
  GenImage a = smallImage("A", 4, 2);
  a.recLen = 0xFFFFFFFFu;  // 70 + recLen wraps to 69
  const auto read = readCatalog(gen::buildArchive(test::archiveOf({a, smallImage("B", 6, 3)})));
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.catalog.dataOff[1], 69u);

  // A wrapped offset below the first 16 bytes has no header in front of it.
  a.recLen = 0xFFFFFFFFu - 70 + 6;  // wraps to 5
  const auto below = readCatalog(gen::buildArchive(test::archiveOf({a, smallImage("B", 6, 3)})));
  EXPECT_EQ(below.error, "bfaGetData() Reading BFA Record Header");
}

TEST(BfaGetData, TruncatedArchivesFailWithTheStepThatMetTheEnd) {
  // Two images: entries at 6 and 30, RecHdr 0 at 54..70, RecHdr 1 at 94..110.
  GenArchive archive = test::archiveOf({smallImage("A", 4, 2), smallImage("B", 6, 3)});
  const std::vector<uint8_t> whole = gen::buildArchive(archive);
  ASSERT_EQ(whole.size(), 6 + 48 + (16 + 16 + 8) + (16 + 16 + 18));
  const std::string mainHdr = "main() Reading BFA Main Header";
  const std::string entry = "bfaGetData() Reading BFA header";
  const std::string recHdr = "bfaGetData() Reading BFA Record Header";
  const std::vector<std::pair<size_t, std::string>> cases{
      {0, mainHdr}, {1, mainHdr},       {5, mainHdr}, {6, entry}, {29, entry},  // inside entry 0
      {30, recHdr}, {40, recHdr},   // entry 0 whole; its RecHdr comes before entry 1
      {54, recHdr}, {69, recHdr},   // RecHdr 0 partly there
      {70, recHdr}, {109, recHdr},  // RecHdr 1 missing or partly there
      {110, ""},    {whole.size(), ""},
  };
  for (const auto& [length, error] : cases) {
    const std::vector<uint8_t> bytes(whole.begin(),
                                     whole.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(readCatalog(bytes).error, error) << "archive cut to " << length << " bytes";
  }
}

TEST(BfaGetData, NoImagesReadsOnlyTheMainHeader) {
  const auto exact = readCatalog({0, 0, 1, 2, 3, 4});
  EXPECT_EQ(exact.error, "");
  EXPECT_EQ(exact.catalog.mainHdr.numRecs, 0);
  EXPECT_EQ(exact.catalog.mainHdr.rec1Len, 0x04030201u);
  EXPECT_EQ(exact.reads, (Reads{{0, 6}}));

  const auto withJunk = readCatalog({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(withJunk.error, "");
  EXPECT_EQ(withJunk.reads.size(), 1u);
}

TEST(BfaGetData, TakesUpTo25ImagesAndRefusesMore) {
  GenArchive archive;
  for (int i = 0; i < 25; ++i)
    archive.images.push_back(smallImage("IMG" + std::to_string(i), 2, 2));
  const auto full = readCatalog(gen::buildArchive(archive));
  ASSERT_EQ(full.error, "");
  EXPECT_EQ(full.catalog.bfaHdr[24].name, "IMG24");
  EXPECT_EQ(full.catalog.recHdr[24].xSize, 2);

  archive.images.push_back(smallImage("IMG25", 2, 2));
  for (const uint16_t numRecs : {uint16_t{26}, uint16_t{1000}, uint16_t{65535}}) {
    archive.numRecs = numRecs;
    const auto refused = readCatalog(gen::buildArchive(archive));
    EXPECT_EQ(refused.error, "bfaGetData() Too many images in BFA file: " +
                                 std::to_string(numRecs) + " (at most 25)");
    EXPECT_EQ(refused.reads, (Reads{{0, 6}})) << "nothing past the main header is read";
  }
}

TEST(BfaGetData, NameIsTheTextUpToTheFirstZeroByteOfTwelve) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},    // no zero: all 12 bytes
      {std::string("AB\0CDEF", 7), "AB"},  // bytes after the zero don't count
      {"", ""},                            // all zero
      {"car", "car"},
      {"\x1b[2J\xff", "\x1b[2J\xff"},  // taken as read; made safe later
  };
  GenArchive archive;
  for (const auto& [raw, name] : cases) archive.images.push_back(smallImage(raw, 2, 2));
  const auto read = readCatalog(gen::buildArchive(archive));
  ASSERT_EQ(read.error, "");
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(read.catalog.bfaHdr[i].name, cases[i].second);
}

}  // namespace
}  // namespace tessix
