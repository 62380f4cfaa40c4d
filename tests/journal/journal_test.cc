// The undo journal's format, written and read back: its fields where the
// layout puts them; a journal cut at any byte reads as the whole records
// before the cut; any changed byte, record out of order, mark that does not
// fit the records or other version makes it unusable, but for the mark
// slots, where a mark that is not whole reads as one whose write was cut;
// areas that are not the catalog's image data are refused; old bytes pass
// in blocks and are checked on the way; the parts' sums come back as the
// replace gave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "archive/bfa_catalog.h"
#include "archive/catalog_reading.h"
#include "base/byte_io.h"
#include "base/crc32.h"
#include "gen/archive_builder.h"
#include "journal/area_sums.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "support/held_lock.h"
#include "support/memory_file_system.h"
#include "support/memory_stream.h"

namespace tessix {
namespace {

using Bytes = std::vector<uint8_t>;

const ArchiveLock& heldLock() {
  static const test::HeldLock lock;
  return lock;
}

Bytes patterned(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(gen::mix(static_cast<uint32_t>(i) * 7 + seed));
  return b;
}

// The sums of an area's parts, summed here byte range by byte range.
AreaSums sumsOf(const Bytes& area, uint32_t palLen, uint32_t rowLen, uint32_t rows) {
  AreaSums sums;
  sums.palette = crc32Of(std::span(area).first(palLen));
  for (uint32_t y = 0; y < rows; ++y) {
    sums.rows.push_back(crc32Of(std::span(area).subspan(palLen + size_t{y} * rowLen, rowLen)));
  }
  return sums;
}

// One image record to write: its head, old bytes, new bytes, and whether a
// done record follows.
struct ImageEntry {
  JournalImageHead head;
  Bytes old;
  Bytes fresh;
  bool done = false;
};

// A journal written by the writer, and where each record of it ends.
struct Written {
  Bytes bytes;
  std::vector<int64_t> ends;  // after the start, each image record and done record
};

Written writeJournal(const JournalHeader& header, const std::vector<ImageEntry>& images,
                     bool complete, const std::vector<uint16_t>& takeBack = {}) {
  MemoryStream stream;
  JournalWriter w(stream, heldLock());
  Written out;
  EXPECT_TRUE(w.writeHeader(header));
  out.ends.push_back(w.wholeLength());
  for (const ImageEntry& e : images) {
    const JournalImageHead& h = e.head;
    EXPECT_TRUE(w.beginImage(h, sumsOf(e.fresh, h.palLen, h.rowLen, h.rows)));
    // In uneven blocks, as a caller streams them.
    for (size_t at = 0; at < e.old.size(); at += 1000) {
      EXPECT_TRUE(
          w.addOldBytes(std::span(e.old).subspan(at, std::min<size_t>(1000, e.old.size() - at))));
    }
    EXPECT_TRUE(w.endImage());
    out.ends.push_back(w.wholeLength());
    if (e.done) {
      EXPECT_TRUE(w.writeDone(h.index, crc32Of(e.fresh)));
      out.ends.push_back(w.wholeLength());
    }
  }
  if (complete) {
    EXPECT_TRUE(w.writeRunComplete());
  }
  if (!takeBack.empty()) {
    EXPECT_TRUE(w.writeTakingBack(takeBack));
  }
  EXPECT_TRUE(w.makeDurable());
  out.bytes = stream.bytes();
  return out;
}

JournalReading read(const Bytes& bytes) {
  MemoryStream stream(bytes);
  return readJournal(stream);
}

const JournalHeader kHeader{1700000000, 123456};

ImageEntry entry(uint16_t index, const char* name, uint64_t offset, uint32_t palLen,
                 uint32_t rowLen, uint32_t rows, uint8_t seed, bool done) {
  ImageEntry e;
  e.head = {index, name, offset, palLen + uint64_t{rowLen} * rows, palLen, rowLen, rows};
  e.old = patterned(static_cast<size_t>(e.head.length), seed);
  e.fresh = patterned(static_cast<size_t>(e.head.length), static_cast<uint8_t>(seed + 100));
  e.done = done;
  return e;
}

// Three images: SKY replaced twice, DASH cut before its done record.
std::vector<ImageEntry> threeImages() {
  std::vector<ImageEntry> images;
  images.push_back(entry(0, "SKY", 1000, 64, 100, 29, 1, true));
  images.push_back(entry(0, "SKY", 1000, 64, 100, 29, 2, true));
  images.push_back(entry(2, "DASH", 9000, 0, 8, 5, 3, false));
  return images;
}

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
  EXPECT_EQ(s.mark.imageRecords, 3u);
  EXPECT_FALSE(s.takingBack);
  EXPECT_EQ(s.wholeLength, static_cast<int64_t>(w.bytes.size()));
  const auto images = threeImages();
  ASSERT_EQ(s.images.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const JournalImage& got = s.images[i];
    const JournalImageHead& h = images[i].head;
    EXPECT_EQ(got.index, h.index);
    EXPECT_EQ(got.name, h.name);
    EXPECT_EQ(got.offset, h.offset);
    EXPECT_EQ(got.length, h.length);
    EXPECT_EQ(got.palLen, h.palLen);
    EXPECT_EQ(got.rowLen, h.rowLen);
    EXPECT_EQ(got.rows, h.rows);
    EXPECT_EQ(got.oldCrc, crc32Of(images[i].old));
    EXPECT_EQ(got.done, images[i].done);
    EXPECT_EQ(got.newCrc, images[i].done ? crc32Of(images[i].fresh) : 0u);
    const Bytes there(w.bytes.begin() + got.oldBytesAt,
                      w.bytes.begin() + got.oldBytesAt + static_cast<int64_t>(got.length));
    EXPECT_EQ(there, images[i].old) << "the old bytes lie where the summary says";
    // The parts' sums, new and old, as the replace had them.
    MemoryStream stream(w.bytes);
    EXPECT_EQ(readNewSums(stream, got), sumsOf(images[i].fresh, h.palLen, h.rowLen, h.rows));
    EXPECT_EQ(oldBytesSums(stream, got), sumsOf(images[i].old, h.palLen, h.rowLen, h.rows));
    EXPECT_EQ(wholeAreaCrc(*readNewSums(stream, got), h.rowLen), crc32Of(images[i].fresh));
  }

  const Written undo = writeJournal(kHeader, threeImages(), true, {0});
  const JournalReading u = read(undo.bytes);
  ASSERT_TRUE(u.summary) << u.problem;
  EXPECT_TRUE(u.summary->takingBack);
  EXPECT_EQ(u.summary->mark.taking, 1u);
  EXPECT_EQ(u.summary->mark.seq, 2u);
  EXPECT_EQ(undo.bytes.size(), w.bytes.size()) << "marks take no room of their own";
}

TEST(Journal, FieldsLieWhereTheLayoutSays) {
  const auto header = journalHeaderBytes({0x0102030405060708, 0x1122334455667788});
  const Bytes expectHead = {'t',  'e',  's',  's',  'i',  'x',  ' ',  'j', 'o', 'u',
                            'r',  'n',  'a',  'l',  '\n', 0x1a, 2,    0,   0,   0,  // version
                            8,    7,    6,    5,    4,    3,    2,    1,            // start time
                            0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};  // archive length
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 36), expectHead);
  EXPECT_EQ(ByteReader(header).u32(36), crc32Of(std::span(header).first(36)));

  const auto head = journalImageHeadBytes({2, "SKY", 0x1122, 0x0308, 8, 0x0100, 3});
  Bytes expectImage = {'I', 'M', 'A', 'G', 2, 0, 'S', 'K', 'Y'};
  expectImage.resize(22);  // the name's 16 bytes
  // One field a line, which clang-format would run together.
  // clang-format off
  const Bytes rest = {0x22, 0x11, 0, 0, 0, 0, 0, 0,  // offset
                      0x08, 0x03, 0, 0, 0, 0, 0, 0,  // length
                      8, 0, 0, 0,                    // palette bytes
                      0, 1, 0, 0,                    // row length
                      3, 0, 0, 0};                   // rows
  // clang-format on
  expectImage.insert(expectImage.end(), rest.begin(), rest.end());
  ASSERT_EQ(head.size(), expectImage.size() + 4);
  EXPECT_EQ(Bytes(head.begin(), head.end() - 4), expectImage);
  EXPECT_EQ(ByteReader(head).u32(expectImage.size()),
            crc32Of(std::span(head).first(expectImage.size())));

  const auto done = journalDoneBytes(0x0201, 0xA1B2C3D4);
  EXPECT_EQ(Bytes(done.begin(), done.begin() + 10),
            (Bytes{'D', 'O', 'N', 'E', 1, 2, 0xD4, 0xC3, 0xB2, 0xA1}));

  JournalMark mark;
  mark.seq = 3;
  mark.runComplete = true;
  mark.imageRecords = 5;
  mark.takenBack = 0x11;
  mark.taking = 0x22;
  mark.notRestored = 0x44;
  mark.refused = 0x88;
  const auto m = journalMarkBytes(mark);
  EXPECT_EQ(Bytes(m.begin(), m.end() - 4),
            (Bytes{'M',  'A', 'R', 'K', 3,    0, 0, 0, 1,    0, 0, 0, 5,    0, 0, 0,
                   0x11, 0,   0,   0,   0x22, 0, 0, 0, 0x44, 0, 0, 0, 0x88, 0, 0, 0}));
  JournalMark back;
  EXPECT_EQ(parseJournalMark(m, 1, back), MarkSlot::Whole);
  EXPECT_EQ(back, mark);
  EXPECT_EQ(parseJournalMark(m, 0, back), MarkSlot::Cut) << "mark 3 lies in slot 1";

  // The marks' room comes right after the header, zeros until written.
  MemoryStream stream;
  JournalWriter w(stream, heldLock());
  ASSERT_TRUE(w.writeHeader(kHeader));
  EXPECT_EQ(stream.bytes().size(), JOURNAL_START);
  EXPECT_TRUE(std::all_of(stream.bytes().begin() + JOURNAL_HDR_LEN, stream.bytes().end(),
                          [](uint8_t b) { return b == 0; }));
  ASSERT_TRUE(w.writeRunComplete());
  ASSERT_TRUE(w.writeTakingBack(std::vector<uint16_t>{}));
  const Bytes& bytes = stream.bytes();
  EXPECT_EQ(bytes.size(), JOURNAL_START) << "marks are written in place";
  EXPECT_EQ(Bytes(bytes.begin() + journalMarkOffset(1), bytes.begin() + journalMarkOffset(1) + 5),
            (Bytes{'M', 'A', 'R', 'K', 1}));
  EXPECT_EQ(Bytes(bytes.begin() + journalMarkOffset(0), bytes.begin() + journalMarkOffset(0) + 5),
            (Bytes{'M', 'A', 'R', 'K', 2}));
}

TEST(Journal, ACutAtAnyByteReadsAsTheWholeRecordsBeforeIt) {
  const Written w = writeJournal(kHeader, threeImages(), false);
  // The records in order: start, SKY, done, SKY, done, DASH.
  for (size_t cut = 0; cut <= w.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const JournalReading r =
        read(Bytes(w.bytes.begin(), w.bytes.begin() + static_cast<int64_t>(cut)));
    ASSERT_TRUE(r.summary) << r.problem;
    const JournalSummary& s = *r.summary;
    const auto whole =
        static_cast<size_t>(std::count_if(w.ends.begin(), w.ends.end(), [&](int64_t end) {
          return end <= static_cast<int64_t>(cut);
        }));
    const bool atEnd = whole != 0 && w.ends[whole - 1] == static_cast<int64_t>(cut);
    EXPECT_EQ(s.cutShort, !atEnd);
    EXPECT_EQ(s.headerCutShort, whole == 0);
    EXPECT_EQ(s.wholeLength, whole == 0 ? 0 : w.ends[whole - 1]);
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
    EXPECT_FALSE(s.runComplete);
  }
  // A complete run's journal is never cut short: one that is, its mark
  // counting records it no longer holds, is damaged.
  const Written complete = writeJournal(kHeader, threeImages(), true);
  for (size_t cut = JOURNAL_START; cut < complete.bytes.size(); cut += 97) {
    EXPECT_FALSE(
        read(Bytes(complete.bytes.begin(), complete.bytes.begin() + static_cast<int64_t>(cut)))
            .summary)
        << "cut at " << cut;
  }
}

TEST(Journal, AnyChangedByteMakesItUnusableButInAMarkSlot) {
  // Never read as a journal that merely ends early, the length fields too.
  const Written w = writeJournal(kHeader, threeImages(), true, {0});
  const JournalReading whole = read(w.bytes);
  ASSERT_TRUE(whole.summary);
  for (size_t at = 0; at < w.bytes.size(); ++at) {
    Bytes changed = w.bytes;
    changed[at] ^= 0x5A;
    const JournalReading r = read(changed);
    const auto slot = static_cast<int64_t>(at) - journalMarkOffset(0);
    if (slot < 0 || slot >= static_cast<int64_t>(2 * JOURNAL_MARK_LEN)) {
      EXPECT_FALSE(r.summary) << "a change at byte " << at << " went unseen";
      EXPECT_NE(r.problem, "") << at;
      continue;
    }
    // A mark that is not whole reads as one whose write was cut: the other
    // counts. Slot 0 holds the newest (2, the taking back), slot 1 the one
    // before it (1, the run complete).
    ASSERT_TRUE(r.summary) << r.problem;
    EXPECT_EQ(r.summary->mark.seq, slot < static_cast<int64_t>(JOURNAL_MARK_LEN) ? 1u : 2u) << at;
    EXPECT_TRUE(r.summary->runComplete);
  }
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
template <size_t N>
Bytes vec(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}
// An image record whole: head, sums (of the old bytes, as good as any),
// old bytes, their sum.
Bytes imageRecord(uint16_t index, const Bytes& old) {
  Bytes sums = vec(journalCrcBytes(crc32Of(old)));
  sums = joined({sums, vec(journalCrcBytes(crc32Of(sums)))});
  return joined({vec(journalImageHeadBytes(
                     {index, "IMG", 100, old.size(), static_cast<uint32_t>(old.size()), 1, 0})),
                 sums, old, vec(journalCrcBytes(crc32Of(old)))});
}
// The start of a journal with these marks in its slots (none: zeros).
Bytes startWith(std::optional<JournalMark> slot0, std::optional<JournalMark> slot1) {
  Bytes start = vec(journalHeaderBytes(kHeader));
  start.resize(JOURNAL_START);
  if (slot0) {
    const auto m = journalMarkBytes(*slot0);
    std::copy(m.begin(), m.end(), start.begin() + journalMarkOffset(0));
  }
  if (slot1) {
    const auto m = journalMarkBytes(*slot1);
    std::copy(m.begin(), m.end(), start.begin() + journalMarkOffset(1));
  }
  return start;
}
JournalMark markOf(uint32_t seq, uint32_t records, uint32_t taking = 0, uint32_t notRestored = 0) {
  JournalMark m;
  m.seq = seq;
  m.runComplete = true;
  m.imageRecords = records;
  m.taking = taking;
  m.notRestored = notRestored;
  return m;
}

TEST(Journal, RecordsOutOfOrderUnknownOrUnlikeTheirMarkAreRefused) {
  const Bytes start = startWith(std::nullopt, std::nullopt);
  const Bytes img0 = imageRecord(0, {1, 2, 3});
  const Bytes img1 = imageRecord(1, {4, 5});
  const Bytes done0 = vec(journalDoneBytes(0, 7));
  const Bytes done1 = vec(journalDoneBytes(1, 7));
  const auto complete = [](uint32_t records) {
    return startWith(std::nullopt, markOf(1, records));
  };
  Bytes version1 = start;
  version1[16] = 1;
  ByteWriter(version1).u32(36, crc32Of(std::span(version1).first(36)));
  const std::string bfa = "\x01\x00\x10\x00\x00\x00SKY";
  JournalMark incomplete = markOf(1, 0);
  incomplete.runComplete = false;

  const std::vector<std::pair<Bytes, std::string>> cases{
      {start, ""},
      {joined({complete(2), img0, img1, done1}), ""},  // the first was put back
      {joined({start, done0}), "done record for image 0 that follows no image record"},
      {joined({start, img0, done1}), "done record for image 1"},
      {joined({start, img0, done0, done0}), "done record for image 0"},
      {joined({complete(1), img0, done0, img1}), "counts 1 image records, and it holds 2"},
      {joined({complete(2), img0, done0}), "counts 2 image records, and it holds 1"},
      {joined({complete(1), img0, done0, Bytes{'I', 'M'}}), "and part of another"},
      {joined({startWith(markOf(2, 1, 1u << 1), markOf(1, 1)), img0, done0}),
       "names images its run did not replace"},
      {joined({startWith(markOf(2, 1, 1u << 0), markOf(1, 1)), img0}),
       "names images its run did not replace"},
      {joined({startWith(std::nullopt, markOf(1, 1, 0, 1u << 1)), img0}),
       "names images its run did not replace"},
      {joined({startWith(markOf(4, 1), markOf(1, 1)), img0, done0}), "numbered 4 and 1"},
      {joined({startWith(markOf(2, 1), std::nullopt), img0, done0}), "beside an empty slot"},
      {joined({startWith(std::nullopt, incomplete)}), "not that of a complete run"},
      {joined({start, {'J', 'U', 'N', 'K', 0, 0, 0, 0}}),
       "record at byte 112 is no record tessix writes"},
      {version1, "format version is 1, and this tessix reads version 2"},
      {Bytes(bfa.begin(), bfa.end()), "no tessix journal"},
      {Bytes{'t', 'e', 's', 'x'}, "no tessix journal"},
  };
  for (const auto& [bytes, problem] : cases) {
    const JournalReading r = read(bytes);
    if (problem.empty()) {
      EXPECT_TRUE(r.summary) << r.problem;
      continue;
    }
    EXPECT_FALSE(r.summary) << "expected: " << problem;
    EXPECT_NE(r.problem.find(problem), std::string::npos) << r.problem;
  }
  // Both slots spoilt: no mark can be trusted.
  Bytes spoilt = joined({startWith(markOf(2, 1), markOf(1, 1)), img0, done0});
  spoilt[journalMarkOffset(0) + 6] ^= 1;
  spoilt[journalMarkOffset(1) + 6] ^= 1;
  EXPECT_NE(read(spoilt).problem.find("neither of its mark slots"), std::string::npos);
  // A prefix of the magic text is a journal cut before its header was
  // whole; a whole header without all the marks' room, one cut before its
  // start was.
  for (const size_t cut : {size_t{5}, JOURNAL_HDR_LEN, JOURNAL_START - 1}) {
    const JournalReading r = read(Bytes(start.begin(), start.begin() + static_cast<int64_t>(cut)));
    ASSERT_TRUE(r.summary) << r.problem;
    EXPECT_TRUE(r.summary->headerCutShort) << cut;
  }
}

TEST(Journal, OldBytesPassInBlocksAndAreCheckedOnTheWay) {
  const ImageEntry big = entry(1, "BIG", 5000, 0, 3000, 100, 9, true);
  const Bytes& old = big.old;
  const Written w = writeJournal(kHeader, {big}, true);
  test::ReadLoggingStream logged(w.bytes);
  const JournalReading r = readJournal(logged);
  ASSERT_TRUE(r.summary) << r.problem;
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
  EXPECT_GE(blocks, 5u);

  // The journal changed since it was read: the sum no longer fits.
  Bytes changed = w.bytes;
  changed[static_cast<size_t>(r.summary->images[0].oldBytesAt) + 100000] ^= 1;
  MemoryStream other(changed);
  back.clear();
  const auto problem = streamOldBytes(other, r.summary->images[0], take);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("CRC-32"), std::string::npos) << *problem;
  MemoryStream otherSums(changed);
  EXPECT_EQ(oldBytesSums(otherSums, r.summary->images[0]), std::nullopt);
  changed = w.bytes;
  changed[static_cast<size_t>(r.summary->images[0].sumsAt) + 40] ^= 1;
  MemoryStream newSums(changed);
  EXPECT_EQ(readNewSums(newSums, r.summary->images[0]), std::nullopt);
  // A taker that fails stops it.
  MemoryStream third(w.bytes);
  EXPECT_TRUE(
      streamOldBytes(third, r.summary->images[0], [](std::span<const uint8_t>) { return false; }));
  // Cut short inside the old bytes: they can't all be read.
  MemoryStream cut(Bytes(w.bytes.begin(), w.bytes.begin() + 100000));
  EXPECT_TRUE(streamOldBytes(cut, r.summary->images[0], take));
}

// A: 8-bit with a palette; B: 4-bit and 5 wide, so that its rows in whole
// bytes (3 each, 9 in all) and packed over the whole image (7) differ; C: 24-bit.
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
    uint64_t offset;
    uint32_t palLen, rowLen, rows;
    bool fits;
  };
  const std::vector<Case> cases{
      {0, a, 12, 5, 4, true},                                 // palette and pixels
      {1, b, 64, 3, 3, true},                                 // rows in whole bytes
      {2, cc, 0, 9, 2, true},       {1, b, 64, 7, 1, false},  // packed over the whole image
      {0, a + 1, 12, 5, 4, false},                            // a byte on
      {0, a, 12, 5, 3, false},      {0, a, 12, 5, 5, false},  // a row short, a row past it
      {0, a, 8, 5, 4, false},       {0, a, 0, 8, 4, false},   // the palette's length
      {0, a, 12, 4, 5, false},                                // the same bytes as other rows
      {0, cc, 0, 9, 2, false},                                // C's area under A's index
      {3, cc + 18, 0, 1, 1, false},                           // no such image
  };
  for (const Case& k : cases) {
    JournalSummary s;
    JournalImage image;
    image.index = k.index;
    image.offset = k.offset;
    image.palLen = k.palLen;
    image.rowLen = k.rowLen;
    image.rows = k.rows;
    image.length = k.palLen + uint64_t{k.rowLen} * k.rows;
    s.images = {image};
    const auto problem = journalCatalogProblem(s, c);
    EXPECT_EQ(!problem.has_value(), k.fits)
        << k.index << " " << k.offset << " " << k.palLen << "+" << k.rowLen << "*" << k.rows << ": "
        << problem.value_or("");
  }

  // An image whose data claims more than its record is no area at all.
  gen::GenArchive big = threeImageArchive();
  big.images[0].recLen = 16 + 12 + 10;
  const auto shortRead = test::readCatalog(gen::buildArchive(big));
  ASSERT_EQ(shortRead.error, "");
  JournalSummary s;
  s.images.resize(1);
  s.images[0].offset = shortRead.catalog.dataOff[0];
  s.images[0].palLen = 12;
  s.images[0].rowLen = 5;
  s.images[0].rows = 4;
  s.images[0].length = 12 + 20;
  EXPECT_TRUE(journalCatalogProblem(s, shortRead.catalog));
}

TEST(Journal, AreaSumsAreThoseOfThePartsThere) {
  const Bytes bytes = patterned(200000, 4);
  MemoryStream s(bytes);
  EXPECT_EQ(areaCrc(s, 1000, 150000), crc32Of(std::span(bytes).subspan(1000, 150000)));
  EXPECT_EQ(areaCrc(s, 0, 0), 0u);
  EXPECT_EQ(areaCrc(s, 100000, 100001), std::nullopt);

  JournalImage image;
  image.offset = 1000;
  image.palLen = 1000;
  image.rowLen = 70000;
  image.rows = 2;
  image.length = 141000;
  const Bytes area(bytes.begin() + 1000, bytes.begin() + 142000);
  EXPECT_EQ(areaSumsNow(s, image), sumsOf(area, 1000, 70000, 2));
  image.offset = 60000;
  EXPECT_EQ(areaSumsNow(s, image), std::nullopt) << "past the end";

  // Given in blocks of any size, the parts sum the same.
  AreaSummer summer({1000, 70000, 2});
  for (size_t at = 0; at < area.size(); at += 333) {
    EXPECT_FALSE(summer.whole());
    summer.add(std::span(area).subspan(at, std::min<size_t>(333, area.size() - at)));
  }
  EXPECT_TRUE(summer.whole());
  EXPECT_EQ(summer.sums(), sumsOf(area, 1000, 70000, 2));
  EXPECT_EQ(wholeAreaCrc(summer.sums(), 70000), crc32Of(area));
}

TEST(JournalWriter, CopiesTheOldBytesFromTheArchive) {
  const Bytes archiveBytes = patterned(100000, 5);
  MemoryStream archive(archiveBytes);
  MemoryStream journal;
  JournalWriter w(journal, heldLock());
  ASSERT_TRUE(w.writeHeader(kHeader));
  ASSERT_TRUE(
      w.beginImage({0, "SKY", 20000, 70000, 0, 7000, 10}, AreaSums{0, std::vector<uint32_t>(10)}));
  EXPECT_EQ(w.copyOldBytes(archive), OldBytesKept::Kept);
  ASSERT_TRUE(w.endImage());
  const JournalReading r = read(journal.bytes());
  ASSERT_TRUE(r.summary) << r.problem;
  EXPECT_EQ(r.summary->images.at(0).oldCrc, crc32Of(std::span(archiveBytes).subspan(20000, 70000)));

  JournalWriter past(journal, heldLock());
  ASSERT_TRUE(past.resume(*r.summary));
  ASSERT_TRUE(past.beginImage({1, "DASH", 90000, 10001, 1, 10000, 1}, AreaSums{0, {0}}));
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
  ASSERT_TRUE(w.beginImage({0, "SKY", 100, old.size(), 0, 1000, 5}, AreaSums{0, {1, 2, 3, 4, 5}}));
  ASSERT_TRUE(w.addOldBytes(old));
  ASSERT_TRUE(w.endImage());
  ASSERT_TRUE(w.makeDurable());
  const int64_t durable = w.durableLength();

  // The disk fills up in the middle of the next record.
  fs.setSpaceLeft(2000);
  ASSERT_TRUE(w.beginImage({1, "DASH", 9000, old.size(), 0, 5000, 1}, AreaSums{0, {9}}));
  EXPECT_FALSE(w.addOldBytes(old));
  EXPECT_EQ(w.error(), "No space left on device");
  ASSERT_TRUE(w.cutBackToDurable());
  EXPECT_EQ(stream->size(), durable);

  // A full disk does not stop a mark: it goes into the room kept for it.
  fs.setSpaceLeft(0);
  ASSERT_TRUE(w.writeRunComplete());
  ASSERT_TRUE(w.makeDurable());
  EXPECT_EQ(stream->size(), durable);
  fs.setSpaceLeft(100000);

  // A record written but not made durable is cut away too.
  fs.failSyncOf("a.bfa.undo/00000001");
  ASSERT_TRUE(w.writeDone(0, 9));
  EXPECT_FALSE(w.makeDurable());
  ASSERT_TRUE(w.cutBackToDurable());
  EXPECT_EQ(stream->size(), durable);

  // What is left reads as before.
  const JournalReading r = read(*fs.file("a.bfa.undo/00000001"));
  ASSERT_TRUE(r.summary) << r.problem;
  EXPECT_EQ(r.summary->images.size(), 1u);
  EXPECT_FALSE(r.summary->images[0].done);
  EXPECT_TRUE(r.summary->runComplete);
}

TEST(JournalWriter, GoesOnWithACutJournalOnceItsCutRecordIsGone) {
  const Written w = writeJournal(kHeader, threeImages(), false);
  const Bytes cut(w.bytes.begin(), w.bytes.end() - 10);  // into DASH's old bytes
  MemoryStream journal(cut);
  const JournalReading r = readJournal(journal);
  ASSERT_TRUE(r.summary) << r.problem;
  ASSERT_TRUE(r.summary->cutShort);
  JournalWriter again(journal, heldLock());
  ASSERT_TRUE(again.resume(*r.summary));
  ASSERT_TRUE(again.writeRunComplete());
  const JournalReading after = read(journal.bytes());
  ASSERT_TRUE(after.summary) << after.problem;
  EXPECT_FALSE(after.summary->cutShort);
  EXPECT_TRUE(after.summary->runComplete);
  EXPECT_EQ(after.summary->images.size(), 2u);

  // Marks go on from the one read: each in the slot the one before is not in.
  JournalWriter third(journal, heldLock());
  ASSERT_TRUE(third.resume(*after.summary));
  ASSERT_TRUE(third.writeTakingBack(std::vector<uint16_t>{0}));
  const JournalReading taking = read(journal.bytes());
  ASSERT_TRUE(taking.summary) << taking.problem;
  EXPECT_EQ(taking.summary->mark.seq, 2u);
  EXPECT_TRUE(taking.summary->takingBack);
}

TEST(JournalWriter, CallsOutOfOrderAreProgrammingErrors) {
  MemoryStream journal;
  JournalWriter w(journal, heldLock());
  EXPECT_THROW(w.addOldBytes(Bytes{1}), std::logic_error);
  EXPECT_THROW(w.writeRunComplete(), std::logic_error) << "a mark before the header";
  ASSERT_TRUE(w.writeHeader(kHeader));
  EXPECT_THROW(w.writeHeader(kHeader), std::logic_error);
  EXPECT_THROW(w.beginImage({0, "SKY", 100, 2, 0, 1, 2}, AreaSums{0, {1}}), std::logic_error)
      << "sums of another number of rows";
  ASSERT_TRUE(w.beginImage({0, "SKY", 100, 2, 0, 1, 2}, AreaSums{0, {1, 2}}));
  EXPECT_THROW(w.writeDone(0, 1), std::logic_error);
  EXPECT_THROW(w.endImage(), std::logic_error);
  EXPECT_THROW(w.addOldBytes(Bytes{1, 2, 3}), std::logic_error);
  EXPECT_THROW(w.writeRunComplete(), std::logic_error);
  EXPECT_THROW(journalImageHeadBytes({0, std::string(17, 'N'), 0, 0, 0, 0, 0}), std::length_error);
  EXPECT_THROW(journalImageHeadBytes({0, "SKY", 0, 10, 2, 3, 3}), std::length_error);
}

}  // namespace
}  // namespace tessix
