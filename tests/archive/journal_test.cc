// The undo journal's format, written and read back: its fields where the
// layout puts them; a journal cut at any byte reads as the whole records
// before the cut; any changed byte, record out of order or other version
// makes it unusable; areas that are not the catalog's image data are
// refused; old bytes pass in blocks and are checked on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "archive/catalog_reading.h"
#include "archive/image_area.h"
#include "archive/journal_format.h"
#include "archive/journal_reader.h"
#include "archive/journal_writer.h"
#include "base/byte_io.h"
#include "base/crc32.h"
#include "gen/archive_builder.h"
#include "support/held_lock.h"
#include "support/memory_file_system.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

// The lock is a function-local static, built at the first call and kept until the test program
// ends, so the reference stays valid for every writer that is given it.
const ArchiveLock& heldLock() {
  static const test::HeldLock lock;
  return lock;
}

// The bytes follow from position and seed alone, so a test can build the same bytes again and
// compare. Seeds that differ by 7 give the same run shifted by one: position 1 under seed 1 and
// position 0 under seed 8 both feed 8 into the mixing. Use seeds closer together when two areas
// must differ.
Bytes patterned(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(gen::mix(static_cast<uint32_t>(i) * 7 + seed));
  return b;
}

// One image record to write: its head, old bytes, and the new bytes' sum
// when a done record follows.
struct ImageEntry {
  JournalImageHead head;
  // Must hold exactly head.length bytes: the writer throws std::logic_error when more are added
  // than the head announced, or when the record is ended before they are all there.
  Bytes old;
  std::optional<uint32_t> newCrc;
};

// A journal written by the writer, and where each record of it ends.
struct Written {
  Bytes bytes;
  std::vector<int64_t> ends;  // after the header, each image record, done record and mark
};

// Drives the writer in the order it demands: header, then for each image its head, old bytes, end
// and perhaps a done record, then the marks. The checks are EXPECT and not ASSERT because gtest's
// ASSERT macros can't be used in a function that returns a value. Pass takeBack only together with
// complete, since the reader refuses a taking-back mark without a run-complete mark before it.
Written writeJournal(const JournalHeader& header, const std::vector<ImageEntry>& images,
                     bool complete, const std::vector<uint16_t>& takeBack = {}) {
  MemoryStream stream;
  JournalWriter w(stream, heldLock());
  Written out;
  EXPECT_TRUE(w.writeHeader(header));
  out.ends.push_back(w.wholeLength());
  for (const ImageEntry& e : images) {
    EXPECT_TRUE(w.beginImage(e.head));
    // In uneven blocks, as a caller streams them.
    for (size_t at = 0; at < e.old.size(); at += 1000) {
      // The last block is capped at what is left: 3000 old bytes go in as three blocks of 1000, 40
      // bytes as a single block of 40, and an entry without old bytes makes no call.
      EXPECT_TRUE(
          w.addOldBytes(std::span(e.old).subspan(at, std::min<size_t>(1000, e.old.size() - at))));
    }
    EXPECT_TRUE(w.endImage());
    out.ends.push_back(w.wholeLength());
    if (e.newCrc) {
      EXPECT_TRUE(w.writeDone(e.head.index, *e.newCrc));
      out.ends.push_back(w.wholeLength());
    }
  }
  if (complete) {
    EXPECT_TRUE(w.writeRunComplete());
    out.ends.push_back(w.wholeLength());
  }
  if (!takeBack.empty()) {
    EXPECT_TRUE(w.writeTakingBack(takeBack));
    out.ends.push_back(w.wholeLength());
  }
  EXPECT_TRUE(w.makeDurable());
  out.bytes = stream.bytes();
  return out;
}

JournalReading read(const Bytes& bytes) {
  MemoryStream stream(bytes);
  return readJournal(stream);
}

// The reader does not hold the images' areas against this archive length: a test below journals
// 300000 bytes at offset 5000 under this same header and expects the journal to read well.
const JournalHeader kHeader{1700000000, 123456};

// Three images: SKY replaced twice, DASH cut before its done record.
ImageEntry entry(uint16_t index, const char* name, uint64_t offset, size_t length, uint8_t seed,
                 std::optional<uint32_t> newCrc) {
  ImageEntry e;
  e.head.index = index;
  e.head.name = name;
  e.head.offset = offset;
  e.head.length = length;
  // Length and old bytes come from the same argument, so the head can't announce a different
  // number of bytes than writeJournal streams.
  e.old = patterned(length, seed);
  e.newCrc = newCrc;
  return e;
}

// The two SKY records share index, offset and length but differ in seed, so a reader that mixed up
// their old bytes would be caught. The new sums are made-up values: the journal stores them in
// done records without having the new bytes to compare them with.
std::vector<ImageEntry> threeImages() {
  std::vector<ImageEntry> images;
  images.push_back(entry(0, "SKY", 1000, 3000, 1, 0x11111111));
  images.push_back(entry(0, "SKY", 1000, 3000, 2, 0x22222222));
  images.push_back(entry(2, "DASH", 9000, 40, 3, std::nullopt));
  return images;
}

// DASH has no done record, so its `done` must be false and its newCrc 0, which is what value_or(0)
// expects. The old bytes themselves are not in the summary; it gives their position, and the test
// cuts them out of the journal there.
TEST(Journal, WrittenJournalReadsBackWithEveryField) {
  const Written w = writeJournal(kHeader, threeImages(), true);
  const JournalReading r = read(w.bytes);
  ASSERT_TRUE(r.summary) << r.problem;
  const JournalSummary& s = *r.summary;
  EXPECT_EQ(s.header.startTime, kHeader.startTime);
  EXPECT_EQ(s.header.archiveLength, kHeader.archiveLength);
  EXPECT_FALSE(s.headerCutShort);
  EXPECT_FALSE(s.cutShort);
  EXPECT_TRUE(s.runComplete);
  EXPECT_FALSE(s.takingBack);
  EXPECT_EQ(s.wholeLength, static_cast<int64_t>(w.bytes.size()));
  const auto images = threeImages();
  ASSERT_EQ(s.images.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const JournalImage& got = s.images[i];
    EXPECT_EQ(got.index, images[i].head.index);
    EXPECT_EQ(got.name, images[i].head.name);
    EXPECT_EQ(got.offset, images[i].head.offset);
    EXPECT_EQ(got.length, images[i].head.length);
    EXPECT_EQ(got.oldCrc, crc32Of(images[i].old));
    EXPECT_EQ(got.done, images[i].newCrc.has_value());
    EXPECT_EQ(got.newCrc, images[i].newCrc.value_or(0));
    const Bytes there(w.bytes.begin() + got.oldBytesAt,
                      w.bytes.begin() + got.oldBytesAt + static_cast<int64_t>(got.length));
    EXPECT_EQ(there, images[i].old) << "the old bytes lie where the summary says";
  }

  // The taking-back mark names image indices, not records: SKY has two records but appears once,
  // as 0. DASH, index 2, could not be named, as it has no done record.
  const Written undo = writeJournal(kHeader, threeImages(), true, {0});
  const JournalReading u = read(undo.bytes);
  ASSERT_TRUE(u.summary) << u.problem;
  EXPECT_TRUE(u.summary->takingBack);
  EXPECT_EQ(u.summary->takeBack, (std::vector<uint16_t>{0}));
}

TEST(Journal, FieldsLieWhereTheLayoutSays) {
  // Every byte of the two numbers differs from its neighbours, so a swapped byte order or a
  // shifted field shows. The header is 16 bytes of magic text, 4 of version and two 8-byte
  // numbers, 36 in all, and the CRC-32 over these sits at 36, which makes 40 bytes.
  const auto header = journalHeaderBytes({0x0102030405060708, 0x1122334455667788});
  const Bytes expectHead = {'t',  'e',  's',  's',  'i',  'x',  ' ',  'j', 'o', 'u',
                            'r',  'n',  'a',  'l',  '\n', 0x1a, 1,    0,   0,   0,  // version
                            8,    7,    6,    5,    4,    3,    2,    1,            // start time
                            0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};  // archive length
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 36), expectHead);
  EXPECT_EQ(ByteReader(header).u32(36), crc32Of(std::span(header).first(36)));

  // The head is 4 bytes of tag, 2 of index, 16 of name padded with zeros, 8 of offset and 8 of
  // length: 38 bytes, with their own CRC-32 behind them. So the offset starts at 22 and the length
  // at 30.
  const auto head = journalImageHeadBytes({2, "SKY", 0x1122, 0x0304});
  const Bytes expectImage = {'I', 'M', 'A', 'G', 2,    0,    'S', 'K', 'Y', 0,    0,    0, 0,
                             0,   0,   0,   0,   0,    0,    0,   0,   0,   0x22, 0x11, 0, 0,
                             0,   0,   0,   0,   0x04, 0x03, 0,   0,   0,   0,    0,    0};
  ASSERT_EQ(head.size(), expectImage.size() + 4);
  EXPECT_EQ(Bytes(head.begin(), head.end() - 4), expectImage);
  EXPECT_EQ(ByteReader(head).u32(expectImage.size()),
            crc32Of(std::span(head).first(expectImage.size())));

  const auto done = journalDoneBytes(0x0201, 0xA1B2C3D4);
  EXPECT_EQ(Bytes(done.begin(), done.begin() + 10),
            (Bytes{'D', 'O', 'N', 'E', 1, 2, 0xD4, 0xC3, 0xB2, 0xA1}));
  const auto fini = journalRunCompleteBytes(3);
  EXPECT_EQ(Bytes(fini.begin(), fini.begin() + 8), (Bytes{'F', 'I', 'N', 'I', 3, 0, 0, 0}));
  // The indices stay in the order given, 4 before 1. The mark has the same size for any count: 4 +
  // 2 + 25 * 2 = 56 bytes before its checksum, with the unused places zero.
  const auto undo = journalTakingBackBytes(std::vector<uint16_t>{4, 1});
  Bytes expectUndo = {'U', 'N', 'D', 'O', 2, 0, 4, 0, 1, 0};
  expectUndo.resize(56);  // room for 25 images
  EXPECT_EQ(Bytes(undo.begin(), undo.end() - 4), expectUndo);
}

TEST(Journal, ACutAtAnyByteReadsAsTheWholeRecordsBeforeIt) {
  const Written w = writeJournal(kHeader, threeImages(), true, {0});
  // The records in order: header, SKY, done, SKY, done, DASH, run complete, taking back.
  for (size_t cut = 0; cut <= w.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const JournalReading r =
        read(Bytes(w.bytes.begin(), w.bytes.begin() + static_cast<int64_t>(cut)));
    ASSERT_TRUE(r.summary) << r.problem;
    const JournalSummary& s = *r.summary;
    // Counts the records that end at or before the cut. With the order above, 1 means the header
    // alone, 2 the first SKY record too, and 8 the whole journal. The expectations below are all
    // derived from this number.
    const auto whole =
        static_cast<size_t>(std::count_if(w.ends.begin(), w.ends.end(), [&](int64_t end) {
          return end <= static_cast<int64_t>(cut);
        }));
    // A cut exactly on a record's end leaves nothing half-written, so it is not reported as cut
    // short. The test for 0 comes first because whole - 1 would wrap around there and index far
    // outside the vector.
    const bool atEnd = whole != 0 && w.ends[whole - 1] == static_cast<int64_t>(cut);
    EXPECT_EQ(s.cutShort, !atEnd);
    EXPECT_EQ(s.headerCutShort, whole == 0);
    EXPECT_EQ(s.wholeLength, whole == 0 ? 0 : w.ends[whole - 1]);
    // Image records are the 2nd, 4th and 6th records, hence these thresholds; their done records
    // are the 3rd and 5th. With whole = 4, for example, there are two images, the first done and
    // the second not yet.
    const size_t images = whole >= 6 ? 3 : whole >= 4 ? 2 : whole >= 2 ? 1 : 0;
    EXPECT_EQ(s.images.size(), images);
    if (images >= 1) {
      EXPECT_EQ(s.images[0].done, whole >= 3);
    }
    if (images >= 2) {
      EXPECT_EQ(s.images[1].done, whole >= 5);
    }
    if (images == 3) {
      EXPECT_FALSE(s.images[2].done);
    }
    EXPECT_EQ(s.runComplete, whole >= 7);
    EXPECT_EQ(s.takingBack, whole >= 8);
  }
}

TEST(Journal, AnyChangedByteMakesItUnusable) {
  // Never read as a journal that merely ends early, the length fields too.
  const Written w = writeJournal(kHeader, threeImages(), true, {0});
  // XOR with a value that isn't zero changes the byte whatever it was, so no round passes by luck.
  // The hard case is the length in an image head: a larger one would point past the end and look
  // like a cut, which is why the head carries a checksum apart from that of the old bytes.
  for (size_t at = 0; at < w.bytes.size(); ++at) {
    Bytes changed = w.bytes;
    changed[at] ^= 0x5A;
    const JournalReading r = read(changed);
    EXPECT_FALSE(r.summary) << "a change at byte " << at << " went unseen";
    EXPECT_NE(r.problem, "") << at;
  }
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Turns the fixed-size arrays of the format functions into Bytes, so that records of different
// sizes can be joined in one list.
template <size_t N>
Bytes vec(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}
// An image record whole: head, old bytes, their sum.
Bytes imageRecord(uint16_t index, const Bytes& old) {
  // Built from the format functions and not with JournalWriter, because the writer throws on calls
  // out of order and could not produce the broken sequences the next test needs.
  return joined({vec(journalImageHeadBytes({index, "IMG", 100, old.size()})), old,
                 vec(journalCrcBytes(crc32Of(old)))});
}

TEST(Journal, RecordsOutOfOrderOrUnknownAreRefused) {
  const Bytes header = vec(journalHeaderBytes(kHeader));
  const Bytes img0 = imageRecord(0, {1, 2, 3});
  const Bytes img1 = imageRecord(1, {4, 5});
  const Bytes done0 = vec(journalDoneBytes(0, 7));
  const Bytes done1 = vec(journalDoneBytes(1, 7));
  auto fini = [](uint32_t n) { return vec(journalRunCompleteBytes(n)); };
  auto undo = [](std::vector<uint16_t> i) { return vec(journalTakingBackBytes(i)); };
  Bytes version2 = header;
  version2[16] = 2;
  // The checksum is made to fit the changed version again; otherwise the damaged header would be
  // the problem found, and not the version.
  ByteWriter(version2).u32(36, crc32Of(std::span(version2).first(36)));
  const std::string bfa = "\x01\x00\x10\x00\x00\x00SKY";

  // Each case pairs a journal with a part of the message expected, empty when it must read well.
  // The run-complete mark counts image records and not done ones: the second case has two records,
  // one of them done, and fini(2) fits. A done record must name the image of the record right
  // before it, and a taking-back mark may name an image once, and only if it was done.
  const std::vector<std::pair<Bytes, std::string>> cases{
      {header, ""},
      {joined({header, img0, img1, done1, fini(2)}), ""},  // the first was put back
      {joined({header, done0}), "done record for image 0 that follows no image record"},
      {joined({header, img0, done1}), "done record for image 1"},
      {joined({header, img0, done0, done0}), "done record for image 0"},
      {joined({header, img0, done0, fini(1), img1}), "image record after the run-complete mark"},
      {joined({header, img0, done0, fini(1), done0}), "follows no image record"},
      {joined({header, img0, done0, fini(1), fini(1)}), "second run-complete mark"},
      {joined({header, img0, done0, fini(2)}), "for 2 image records, and the journal holds 1"},
      {joined({header, img0, done0, undo({0})}), "taking-back mark out of place"},
      {joined({header, img0, fini(1), undo({0})}), "image 0, which the run did not replace"},
      {joined({header, img0, done0, fini(1), undo({0, 0})}),
       "image 0, which the run did not replace"},
      {joined({header, img0, done0, fini(1), undo({0}), undo({0})}), "out of place"},
      {joined({header, {'J', 'U', 'N', 'K', 0, 0, 0, 0}}),
       "record at byte 40 is no record tessix writes"},
      {version2, "format version is 2, and this tessix reads version 1"},
      {Bytes(bfa.begin(), bfa.end()), "no tessix journal"},
      {Bytes{'t', 'e', 's', 'x'}, "no tessix journal"},
  };
  // An empty text needs its own branch: find("") succeeds on any string, so the check below would
  // prove nothing for the journals that must read well.
  for (const auto& [bytes, problem] : cases) {
    const JournalReading r = read(bytes);
    if (problem.empty()) {
      EXPECT_TRUE(r.summary) << r.problem;
      continue;
    }
    EXPECT_FALSE(r.summary) << "expected: " << problem;
    EXPECT_NE(r.problem.find(problem), std::string::npos) << r.problem;
  }
  // A prefix of the magic text is a journal cut before its header was whole.
  const JournalReading cut = read(Bytes(header.begin(), header.begin() + 5));
  // Five bytes, "tessi", agree with the magic text as far as they go, so this is a cut journal
  // with a summary. The case "tesx" above is shorter but departs from the text at its fourth byte,
  // and is refused.
  ASSERT_TRUE(cut.summary) << cut.problem;
  EXPECT_TRUE(cut.summary->headerCutShort);
}

TEST(Journal, OldBytesPassInBlocksAndAreCheckedOnTheWay) {
  const Bytes old = patterned(300000, 9);
  const Written w = writeJournal(kHeader, {entry(1, "BIG", 5000, old.size(), 9, 5)}, true);
  test::ReadLoggingStream logged(w.bytes);
  const JournalReading r = readJournal(logged);
  ASSERT_TRUE(r.summary) << r.problem;
  // No read may ask for more than 64 KiB, so reading a journal never needs memory for a whole
  // image's old bytes.
  for (const auto& [at, length] : logged.reads) EXPECT_LE(length, 64u * 1024) << "a read at " << at;

  Bytes back;
  size_t blocks = 0;
  MemoryStream again(w.bytes);
  auto take = [&](std::span<const uint8_t> block) {
    EXPECT_LE(block.size(), 64u * 1024);
    back.insert(back.end(), block.begin(), block.end());
    ++blocks;
    return true;
  };
  EXPECT_EQ(streamOldBytes(again, r.summary->images[0], take), std::nullopt);
  EXPECT_EQ(back, old);
  // 300000 bytes in blocks of at most 65536 take at least five, as four hold only 262144.
  EXPECT_GE(blocks, 5u);

  // The journal changed since it was read: the sum no longer fits.
  Bytes changed = w.bytes;
  // Flips one bit inside the old bytes, at 100000 from their start. The summary from the first
  // reading is used on purpose: it still holds the sum of the unchanged bytes, and streamOldBytes
  // must notice the difference itself.
  changed[static_cast<size_t>(r.summary->images[0].oldBytesAt) + 100000] ^= 1;
  MemoryStream other(changed);
  back.clear();
  const auto problem = streamOldBytes(other, r.summary->images[0], take);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("CRC-32"), std::string::npos) << *problem;
  // A taker that fails stops it.
  MemoryStream third(w.bytes);
  EXPECT_TRUE(
      streamOldBytes(third, r.summary->images[0], [](std::span<const uint8_t>) { return false; }));
  // Cut short inside the old bytes: they can't all be read.
  MemoryStream cut(Bytes(w.bytes.begin(), w.bytes.begin() + 100000));
  // The old bytes start at 82, behind the 40-byte header and the 42-byte image head, so a journal
  // of 100000 bytes holds 99918 of the 300000.
  EXPECT_TRUE(streamOldBytes(cut, r.summary->images[0], take));
}

// A: 8-bit with a palette; B: 4-bit and 5 wide, so that its rows packed
// over the whole image (7 bytes) and each in whole bytes (9) differ; C: 24-bit.
gen::GenArchive threeImageArchive() {
  return test::archiveOf({gen::drawnImage("A", 5, 4, 8, 3, 1), gen::drawnImage("B", 5, 3, 4, 16, 2),
                          gen::drawnImage("C", 3, 2, 24, 0, 3)});
}

TEST(Journal, AreasMustBeTheImageDataOfTheCatalog) {
  const auto read = test::readCatalog(gen::buildArchive(threeImageArchive()));
  ASSERT_EQ(read.error, "");
  const BfaCatalog& c = read.catalog;
  const uint64_t a = c.dataOff[0];
  const uint64_t b = c.dataOff[1];
  const uint64_t cc = c.dataOff[2];
  struct Case {
    uint16_t index;
    uint64_t offset, length;
    bool fits;
  };
  // An area fits only if it starts at the image's palette and has exactly the length of its data.
  // For B two lengths count: 5 * 3 * 4 = 60 bits give 7 whole bytes packed, and three rows of 3
  // bytes give 9. The 8 between them, which is 60 bits rounded up, is refused.
  const std::vector<Case> cases{
      {0, a, 12 + 20, true},  // palette and pixels
      {1, b, 64 + 7, true},   // packed
      {1, b, 64 + 9, true},   // row by row
      {2, cc, 18, true},      {0, a + 1, 12 + 19, false},
      {0, a, 12 + 19, false}, {0, a, 12 + 21, false},  // a byte of the next record
      {0, a + 12, 20, false},                          // the pixels alone
      {1, b, 64 + 8, false},  {0, cc, 18, false},      // C's area under A's index
      {3, cc + 18, 1, false},                          // no such image
  };
  for (const Case& k : cases) {
    JournalSummary s;
    JournalImage image;
    image.index = k.index;
    image.offset = k.offset;
    image.length = k.length;
    s.images = {image};
    const auto problem = journalCatalogProblem(s, c);
    EXPECT_EQ(!problem.has_value(), k.fits)
        << k.index << " " << k.offset << " " << k.length << ": " << problem.value_or("");
  }

  // An image whose data claims more than its record is no area at all.
  gen::GenArchive big = threeImageArchive();
  // The record has room for 22 bytes behind its 16-byte header, while palette and pixels need 32.
  // The journal's area below matches the image's own sizes exactly, so the refusal can come only
  // from the record being too short.
  big.images[0].recLen = 16 + 12 + 10;
  const auto shortRead = test::readCatalog(gen::buildArchive(big));
  ASSERT_EQ(shortRead.error, "");
  JournalSummary s;
  s.images.resize(1);
  s.images[0].offset = shortRead.catalog.dataOff[0];
  s.images[0].length = 12 + 20;
  EXPECT_TRUE(journalCatalogProblem(s, shortRead.catalog));
}

TEST(Journal, AreaCrcSumsTheBytesThereOrNothing) {
  const Bytes bytes = patterned(200000, 4);
  MemoryStream s(bytes);
  EXPECT_EQ(areaCrc(s, 1000, 150000), crc32Of(std::span(bytes).subspan(1000, 150000)));
  EXPECT_EQ(areaCrc(s, 0, 0), 0u);
  // The area would end at 200001, one byte past the stream. The answer is then nullopt and not the
  // sum of the bytes that are there; 0 can't serve as the failure sign, since it is the sum of an
  // empty area, as the line above shows.
  EXPECT_EQ(areaCrc(s, 100000, 100001), std::nullopt);
}

TEST(JournalWriter, CopiesTheOldBytesFromTheArchive) {
  const Bytes archiveBytes = patterned(100000, 5);
  MemoryStream archive(archiveBytes);
  MemoryStream journal;
  JournalWriter w(journal, heldLock());
  ASSERT_TRUE(w.writeHeader(kHeader));
  ASSERT_TRUE(w.beginImage({0, "SKY", 20000, 70000}));
  EXPECT_EQ(w.copyOldBytes(archive), OldBytesKept::Kept);
  ASSERT_TRUE(w.endImage());
  const JournalReading r = read(journal.bytes());
  ASSERT_TRUE(r.summary) << r.problem;
  EXPECT_EQ(r.summary->images.at(0).oldCrc, crc32Of(std::span(archiveBytes).subspan(20000, 70000)));

  JournalWriter past(journal, heldLock());
  ASSERT_TRUE(past.resume(*r.summary));
  ASSERT_TRUE(past.beginImage({1, "DASH", 90000, 10001}));
  // The area ends at 100001, one byte past the 100000 of the archive. The result names the archive
  // as the side that failed, which a plain false could not tell from a journal that can't be
  // written.
  EXPECT_EQ(past.copyOldBytes(archive), OldBytesKept::ArchiveUnreadable);
}

TEST(JournalWriter, AfterAFailureCutsBackToWhereItWasLastDurable) {
  test::MemoryFileSystem fs;
  fs.addDirectory("a.bfa.undo");
  auto stream = fs.open("a.bfa.undo/00000001", OpenMode::CreateNew);
  ASSERT_NE(stream, nullptr);
  JournalWriter w(*stream, heldLock());
  const Bytes old = patterned(5000, 6);
  ASSERT_TRUE(w.writeHeader(kHeader));
  ASSERT_TRUE(w.beginImage({0, "SKY", 100, old.size()}));
  ASSERT_TRUE(w.addOldBytes(old));
  ASSERT_TRUE(w.endImage());
  ASSERT_TRUE(w.makeDurable());
  const int64_t durable = w.durableLength();

  // The disk fills up in the middle of the next record.
  fs.setSpaceLeft(2000);
  // The 42-byte head still fits into the 2000 bytes left, so the failure comes in the middle of
  // the old bytes and leaves a partly written record to cut away.
  ASSERT_TRUE(w.beginImage({1, "DASH", 9000, old.size()}));
  EXPECT_FALSE(w.addOldBytes(old));
  EXPECT_EQ(w.error(), "No space left on device");
  ASSERT_TRUE(w.cutBackToDurable());
  EXPECT_EQ(stream->size(), durable);
  fs.setSpaceLeft(100000);

  // A record written but not made durable is cut away too.
  fs.failSyncOf("a.bfa.undo/00000001");
  ASSERT_TRUE(w.writeDone(0, 9));
  EXPECT_FALSE(w.makeDurable());
  ASSERT_TRUE(w.cutBackToDurable());
  EXPECT_EQ(stream->size(), durable);

  // What is left reads as before, and takes more records.
  ASSERT_TRUE(w.writeRunComplete());
  const JournalReading r = read(*fs.file("a.bfa.undo/00000001"));
  ASSERT_TRUE(r.summary) << r.problem;
  EXPECT_EQ(r.summary->images.size(), 1u);
  EXPECT_FALSE(r.summary->images[0].done);
  EXPECT_TRUE(r.summary->runComplete);
}

TEST(JournalWriter, GoesOnWithACutJournalOnceItsCutRecordIsGone) {
  const Written w = writeJournal(kHeader, threeImages(), false);
  // The last ten bytes are the record's 4-byte sum and 6 of DASH's 40 old bytes.
  const Bytes cut(w.bytes.begin(), w.bytes.end() - 10);  // into DASH's old bytes
  MemoryStream journal(cut);
  const JournalReading r = readJournal(journal);
  ASSERT_TRUE(r.summary) << r.problem;
  ASSERT_TRUE(r.summary->cutShort);
  JournalWriter again(journal, heldLock());
  // resume takes the summary to learn where the last whole record ends. Writing on behind the cut
  // record would leave half a record in the middle, so the run-complete mark must come right after
  // the second SKY done record, and two images remain.
  ASSERT_TRUE(again.resume(*r.summary));
  ASSERT_TRUE(again.writeRunComplete());
  const JournalReading after = read(journal.bytes());
  ASSERT_TRUE(after.summary) << after.problem;
  EXPECT_FALSE(after.summary->cutShort);
  EXPECT_TRUE(after.summary->runComplete);
  EXPECT_EQ(after.summary->images.size(), 2u);
}

// Misuse throws, unlike a failed write, which returns false. The calls build on each other: the
// image opened with a length of 2 stays open through the next three, so a done record is too
// early, ending it with no bytes is too soon, and 3 bytes are too many.
TEST(JournalWriter, CallsOutOfOrderAreProgrammingErrors) {
  MemoryStream journal;
  JournalWriter w(journal, heldLock());
  EXPECT_THROW(w.addOldBytes(Bytes{1}), std::logic_error);
  ASSERT_TRUE(w.writeHeader(kHeader));
  EXPECT_THROW(w.writeHeader(kHeader), std::logic_error);
  ASSERT_TRUE(w.beginImage({0, "SKY", 100, 2}));
  EXPECT_THROW(w.writeDone(0, 1), std::logic_error);
  EXPECT_THROW(w.endImage(), std::logic_error);
  EXPECT_THROW(w.addOldBytes(Bytes{1, 2, 3}), std::logic_error);
  // One past each limit: a name has 16 bytes in the image head, and the taking-back mark has room
  // for 25 indices. Both throw instead of cutting the value short.
  EXPECT_THROW(journalImageHeadBytes({0, std::string(17, 'N'), 0, 0}), std::length_error);
  EXPECT_THROW(journalTakingBackBytes(std::vector<uint16_t>(26)), std::length_error);
}

}  // namespace
}  // namespace tessix
