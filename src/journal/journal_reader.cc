/*
 * Reads a journal from front to back into a summary, and later fetches the bytes that summary
 * points at. readJournal takes the header, the two mark slots and then the records in disk order,
 * and checks the mark against the records last, once all of them are known. The summary keeps
 * offsets into the journal rather than the sums and old bytes themselves, so streamOldBytes,
 * readNewSums and oldBytesSums work on images a reading has filled in. Each of those seeks before
 * it reads, so they don't depend on where the stream was left. areaCrc and areaSumsNow sum an area
 * as it is now, for comparison with what the journal recorded.
 */
#include "journal/journal_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "archive/bfa_catalog.h"
#include "base/crc32.h"
#include "base/text_format.h"

namespace tessix {

namespace {

// Old bytes move through a buffer of this many bytes.
constexpr size_t kBlock = size_t{64} * 1024;

// CutShort and Failed part ways in RecordReader::readAll: the first ends the reading and keeps the
// records so far, the second makes the whole journal unreadable.
enum class Got { Whole, CutShort, Failed };

// The journal as a run of bytes of a known length, read in order: a read
// that would pass the end is a record cut short; one that fails before it
// is a failed read.
class JournalBytes {
 public:
  JournalBytes(Stream& stream, int64_t length) : stream_(stream), length_(length) {}

  // Counts from 0, so it equals the offset in the journal only because readJournal seeks to the
  // start first. The summary's sumsAt, oldBytesAt and wholeLength rest on that.
  int64_t pos() const { return pos_; }
  int64_t left() const { return length_ - pos_; }

  Got read(std::span<uint8_t> out) {
    // left() can't be negative here: readJournal turns away a negative length, and pos_ grows only
    // by amounts checked against left(). So the cast keeps its value. Nothing is read and pos_
    // stays put when the bytes don't reach.
    if (static_cast<uint64_t>(left()) < out.size()) return Got::CutShort;
    if (!stream_.readAll(out)) return Got::Failed;
    pos_ += static_cast<int64_t>(out.size());
    return Got::Whole;
  }

  // Reads `length` bytes in blocks and sums them.
  Got sum(uint64_t length, uint32_t& crc, std::vector<uint8_t>& block) {
    // The whole length is checked before the first block, so a cut is told without reading up to
    // it. `block` must not be empty, or the loop would never shrink `length`.
    if (static_cast<uint64_t>(left()) < length) return Got::CutShort;
    crc = 0;
    while (length > 0) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(length, block.size()));
      const std::span<uint8_t> part = std::span(block).first(n);
      if (!stream_.readAll(part)) return Got::Failed;
      // The sum so far is handed back in, so the blocks give one CRC-32 over all the bytes,
      // wherever the block borders fall.
      crc = crc32Of(part, crc);
      length -= n;
      pos_ += static_cast<int64_t>(n);
    }
    return Got::Whole;
  }

 private:
  Stream& stream_;
  int64_t length_;
  int64_t pos_ = 0;
};

// Reads the records after the header into the summary.
class RecordReader {
 public:
  RecordReader(JournalBytes& bytes, JournalSummary& summary) : bytes_(bytes), s_(summary) {}

  // Nothing when the records were read, to the end or to a record cut short.
  std::optional<std::string> readAll() {
    while (bytes_.left() > 0) {
      // Kept before anything is read, because pos() has moved on by the time a message needs the
      // record's start.
      at_ = bytes_.pos();
      const Got got = readRecord();
      if (got == Got::CutShort) {
        s_.cutShort = true;
        return std::nullopt;
      }
      if (got == Got::Failed) {
        // problem_ is empty when the stream itself failed, since only wrong() fills it.
        return problem_.empty() ? strFormat("reading byte %lld failed", static_cast<long long>(at_))
                                : problem_;
      }
      // Moves only after a whole record, so after a cut it still marks the end of the last good
      // one. If the first record ends at byte 2246 and the second is cut, it stays 2246.
      s_.wholeLength = bytes_.pos();
    }
    return std::nullopt;
  }

 private:
  // Whole, CutShort, or Failed with problem_ set when the bytes are wrong.
  Got readRecord() {
    std::array<uint8_t, JOURNAL_TAG_LEN> tag{};
    // Fewer than four bytes left come back as CutShort, so a torn tag is never judged as an
    // unknown one.
    if (const Got got = bytes_.read(tag); got != Got::Whole) return got;
    const std::optional<JournalRecord> kind = journalRecordOf(tag);
    if (!kind) return wrong("is no record tessix writes");
    switch (*kind) {
      case JournalRecord::Image:
        return readImage(tag);
      case JournalRecord::Done:
        return readDone(tag);
    }
    return wrong("is no record tessix writes");
  }

  // Checks the record in the order it lies on the disk: head, new sums, old bytes. The head has to
  // pass first, because its lengths decide how far everything after it is read.
  Got readImage(const std::array<uint8_t, JOURNAL_TAG_LEN>& tag) {
    std::array<uint8_t, JOURNAL_IMAGE_HEAD_LEN> head{};
    if (const Got got = readRest(tag, head); got != Got::Whole) return got;
    JournalImageHead parsed;
    if (auto problem = parseJournalImageHead(head, parsed)) return wrong(*problem);
    JournalImage image;
    image.index = parsed.index;
    image.name = std::move(parsed.name);
    image.offset = parsed.offset;
    image.length = parsed.length;
    image.palLen = parsed.palLen;
    image.rowLen = parsed.rowLen;
    image.rows = parsed.rows;
    image.sumsAt = bytes_.pos();
    // The sums, the old bytes and their sum must all be there, or the
    // record is cut.
    const uint64_t sums = journalSumsLength(parsed);
    const auto left = static_cast<uint64_t>(bytes_.left());
    // Subtracts step by step, as adding the three lengths could wrap around 64 bits. With palLen
    // 1024, rowLen 100 and rows 10, the old bytes are 2024 and the sums 11 * 4 + 4 = 48, so 2076
    // bytes are needed. With 2075 left, 2075 - 48 - 2024 = 3, less than the 4 of the last sum: cut
    // short.
    if (left < sums || left - sums < image.length || left - sums - image.length < JOURNAL_CRC_LEN) {
      return Got::CutShort;
    }
    uint32_t sumsCrc = 0;
    // journalSumsLength counts the sums' own CRC-32 too, which must stay out of the sum: of 48
    // bytes, 44 are summed here and the last 4 are read next.
    if (const Got got = bytes_.sum(sums - JOURNAL_CRC_LEN, sumsCrc, block_); got != Got::Whole) {
      return got;
    }
    std::array<uint8_t, JOURNAL_CRC_LEN> sealed{};
    if (const Got got = bytes_.read(sealed); got != Got::Whole) return got;
    if (parseJournalCrc(sealed) != sumsCrc) {
      return wrong(
          strFormat("holds new sums of image %u whose CRC-32 is %08x, the record says %08x",
                    unsigned{image.index}, static_cast<unsigned>(sumsCrc),
                    static_cast<unsigned>(parseJournalCrc(sealed))));
    }
    // Taken between the sums and the old bytes; streamOldBytes seeks here to fetch them again.
    image.oldBytesAt = bytes_.pos();
    uint32_t computed = 0;
    if (const Got got = bytes_.sum(image.length, computed, block_); got != Got::Whole) return got;
    std::array<uint8_t, JOURNAL_CRC_LEN> sum{};
    if (const Got got = bytes_.read(sum); got != Got::Whole) return got;
    image.oldCrc = parseJournalCrc(sum);
    if (image.oldCrc != computed) {
      return wrong(
          strFormat("holds old bytes of image %u whose CRC-32 is %08x, the record says %08x",
                    unsigned{image.index}, static_cast<unsigned>(computed),
                    static_cast<unsigned>(image.oldCrc)));
    }
    // Added only after both sums agreed, so a cut or damaged record never reaches the summary, and
    // readDone can rely on back() being a whole one.
    s_.images.push_back(std::move(image));
    return Got::Whole;
  }

  Got readDone(const std::array<uint8_t, JOURNAL_TAG_LEN>& tag) {
    std::array<uint8_t, JOURNAL_DONE_LEN> record{};
    if (const Got got = readRest(tag, record); got != Got::Whole) return got;
    uint16_t index = 0;
    uint32_t newCrc = 0;
    if (auto problem = parseJournalDone(record, index, newCrc)) return wrong(*problem);
    // A done record ends the image record just before it, and only that.
    const size_t records = s_.images.size();
    // The empty test must come first, as back() needs an element. The test of `done` turns away a
    // second done record for the same image record.
    if (records == 0 || s_.images.back().done || s_.images.back().index != index) {
      return wrong(strFormat("is a done record for image %u that follows no image record of it",
                             unsigned{index}));
    }
    s_.images.back().done = true;
    s_.images.back().newCrc = newCrc;
    return Got::Whole;
  }

  // Reads the rest of a fixed-length record after its tag.
  Got readRest(const std::array<uint8_t, JOURNAL_TAG_LEN>& tag, std::span<uint8_t> record) {
    // The tag was read already to learn the record's kind, but the record's CRC-32 covers it as
    // well, so it goes back in front before the parser sees the bytes.
    std::copy(tag.begin(), tag.end(), record.begin());
    return bytes_.read(record.subspan(JOURNAL_TAG_LEN));
  }

  Got wrong(const std::string& what) {
    problem_ = strFormat("the record at byte %lld %s", static_cast<long long>(at_), what.c_str());
    return Got::Failed;
  }

  JournalBytes& bytes_;
  JournalSummary& s_;
  // One buffer for all records, so a journal of many images doesn't allocate one for each.
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlock);
  int64_t at_ = 0;  // where the record in hand starts
  std::string problem_;
};

// Reads the two mark slots after the header and picks the one that counts:
// the whole mark with the higher number, or none (seq 0) before the first.
// Nothing when they make sense; else what is wrong.
std::optional<std::string> readMarks(JournalBytes& bytes, JournalMark& out) {
  std::array<MarkSlot, JOURNAL_MARK_SLOTS> kinds{};
  std::array<JournalMark, JOURNAL_MARK_SLOTS> marks{};
  for (size_t slot = 0; slot < JOURNAL_MARK_SLOTS; ++slot) {
    std::array<uint8_t, JOURNAL_MARK_LEN> bytesOf{};
    // readJournal has made sure that the journal reaches JOURNAL_START, so anything but Whole here
    // is a failed read, not a cut.
    if (bytes.read(bytesOf) != Got::Whole) return "reading its marks failed";
    kinds[slot] = parseJournalMark(bytesOf, slot, marks[slot]);
  }
  const bool whole0 = kinds[0] == MarkSlot::Whole;
  const bool whole1 = kinds[1] == MarkSlot::Whole;
  // A mark is written to one slot while the other stays as it was, so one cut write can't spoil
  // both. A cut slot beside an empty one is accepted: the first mark never became whole, and `out`
  // keeps seq 0.
  if (kinds[0] == MarkSlot::Cut && kinds[1] == MarkSlot::Cut) {
    return "neither of its mark slots holds a whole mark";
  }
  if (whole0 && whole1) {
    const uint32_t a = marks[0].seq;
    const uint32_t b = marks[1].seq;
    // Marks alternate between the slots, so two whole ones must be neighbours: 3 and 4 pass and 4
    // counts, while 5 and 2 are refused.
    if (a + 1 != b && b + 1 != a) {
      return strFormat("its marks are numbered %u and %u, which no run writes", a, b);
    }
    out = a > b ? marks[0] : marks[1];
    return std::nullopt;
  }
  // One whole mark beside an empty slot is the first one written, in slot 1.
  for (size_t slot = 0; slot < JOURNAL_MARK_SLOTS; ++slot) {
    if (kinds[slot] != MarkSlot::Whole) continue;
    // Mark 2 goes to slot 0 when slot 1 already holds mark 1, so a number above 1 can't stand
    // beside a slot never written. Beside a cut slot any number passes, since that slot may have
    // held its neighbour.
    if (kinds[1 - slot] == MarkSlot::Empty && marks[slot].seq != 1) {
      return strFormat("its mark %u stands beside an empty slot", marks[slot].seq);
    }
    out = marks[slot];
  }
  return std::nullopt;
}

// Nothing when the mark fits the records; else what is wrong.
std::optional<std::string> markProblem(const JournalSummary& s) {
  const JournalMark& m = s.mark;
  if (m.seq != 0 && !m.runComplete) return "its mark is not that of a complete run";
  // The mark is written after the last record, so a complete run has exactly the counted records
  // and no torn one. A mark that counts 3 over 2 whole records means that records were lost.
  if (m.runComplete && (m.imageRecords != s.images.size() || s.cutShort)) {
    return strFormat("its run-complete mark counts %u image records, and it holds %u%s",
                     m.imageRecords, static_cast<unsigned>(s.images.size()),
                     s.cutShort ? " and part of another" : "");
  }
  const uint32_t present = std::accumulate(
      s.images.begin(), s.images.end(), uint32_t{0},
      [](uint32_t set, const JournalImage& image) { return set | journalImageBit(image.index); });
  const uint32_t replaced = journalReplacedImages(s);
  // notRestored is held against `present`, not `replaced`: journalReplacedImages starts from
  // notRestored, so that test could never fail. An image can't be both taken back and still being
  // taken back.
  if ((m.notRestored & ~present) != 0 || ((m.takenBack | m.taking | m.refused) & ~replaced) != 0 ||
      (m.taking & m.takenBack) != 0) {
    return "its mark names images its run did not replace";
  }
  return std::nullopt;
}

}  // namespace

// Every way out sets either `problem` or `summary`, never both. A journal that was merely cut
// short is a summary with its flags set, not a problem.
JournalReading readJournal(Stream& journal) {
  JournalReading reading;
  const int64_t length = journal.size();
  if (length < 0 || !journal.seek(0, Whence::Start)) {
    reading.problem = "its length can't be told";
    return reading;
  }
  JournalBytes bytes(journal, length);
  JournalSummary summary;
  std::array<uint8_t, JOURNAL_HDR_LEN> header{};
  // Too short for parseJournalHeader, so the bytes there are only asked whether they could begin a
  // header. If so, planRecovery has the journal forgotten; if not, it is some other file and is
  // reported.
  if (length < static_cast<int64_t>(JOURNAL_HDR_LEN)) {
    const std::span<uint8_t> start = std::span(header).first(static_cast<size_t>(length));
    if (bytes.read(start) != Got::Whole) {
      reading.problem = "reading its header failed";
      return reading;
    }
    if (!couldStartJournalHeader(start)) {
      reading.problem = "it is no tessix journal";
      return reading;
    }
    summary.headerCutShort = true;
    summary.cutShort = true;
    reading.summary = std::move(summary);
    return reading;
  }
  if (bytes.read(header) != Got::Whole) {
    reading.problem = "reading its header failed";
    return reading;
  }
  if (auto problem = parseJournalHeader(header, summary.header)) {
    reading.problem = *problem;
    return reading;
  }
  // The header and the marks' room go to the disk together, before any
  // image is touched: a journal cut inside them records nothing.
  if (length < static_cast<int64_t>(JOURNAL_START)) {
    summary.headerCutShort = true;
    summary.cutShort = true;
    reading.summary = std::move(summary);
    return reading;
  }
  if (auto problem = readMarks(bytes, summary.mark)) {
    reading.problem = *problem;
    return reading;
  }
  // Copied from the mark before the records are read; markProblem checks further down that the two
  // agree.
  summary.runComplete = summary.mark.runComplete;
  summary.takingBack = summary.mark.taking != 0;
  // Starts at JOURNAL_START, byte 112, so a journal with no whole record still has a valid end for
  // its good part.
  summary.wholeLength = bytes.pos();
  RecordReader records(bytes, summary);
  if (auto problem = records.readAll()) {
    reading.problem = *problem;
    return reading;
  }
  // Has to wait for readAll, as it needs the full list of images and whether the last record was
  // cut.
  if (auto problem = markProblem(summary)) {
    reading.problem = *problem;
    return reading;
  }
  reading.summary = std::move(summary);
  return reading;
}

// Starts from the images recovery left as found, which count as replaced though they may have no
// done record. With image 0 done, image 1 not done and notRestored holding bit 2, the result is
// bits 0 and 2, which is 5.
uint32_t journalReplacedImages(const JournalSummary& summary) {
  return std::accumulate(summary.images.begin(), summary.images.end(), summary.mark.notRestored,
                         [](uint32_t set, const JournalImage& image) {
                           return image.done ? set | journalImageBit(image.index) : set;
                         });
}

std::optional<std::string> journalCatalogProblem(const JournalSummary& summary,
                                                 const BfaCatalog& catalog) {
  for (const JournalImage& image : summary.images) {
    const unsigned index = image.index;
    // Must come before the lookups below, which use the index into the catalog's tables unchecked.
    if (index >= catalog.mainHdr.numRecs) {
      return strFormat("it names image %u, and the archive holds %u", index,
                       unsigned{catalog.mainHdr.numRecs});
    }
    const RecHdr& rec = catalog.recHdr[index];
    const uint64_t palLen = uint64_t{rec.palEntries} * 4;
    // The length isn't compared on its own: parseJournalImageHead has made sure it is palLen +
    // rowLen * rows, and each of those is matched here.
    const bool fits = image.offset == catalog.dataOff[index] && image.palLen == palLen &&
                      image.rowLen == storedRowBytes(rec) && image.rows == rec.ySize &&
                      !imageAreaProblem(catalog, static_cast<int>(index));
    if (!fits) {
      return strFormat(
          "its %llu bytes at offset %llu are not the data of image %u (%s) at offset %llu",
          static_cast<unsigned long long>(image.length),
          static_cast<unsigned long long>(image.offset), index, catalog.bfaHdr[index].name.c_str(),
          static_cast<unsigned long long>(catalog.dataOff[index]));
    }
  }
  return std::nullopt;
}

// `take` gets each block before the sum over all of them is known, so a problem returned at the
// end can follow bytes already handed on. The caller has to treat the result, not the last block,
// as the outcome.
std::optional<std::string> streamOldBytes(
    Stream& journal, const JournalImage& image,
    const std::function<bool(std::span<const uint8_t>)>& take) {
  if (image.oldBytesAt < 0 || !journal.seek(image.oldBytesAt, Whence::Start)) {
    return strFormat("moving to byte %lld of the journal failed",
                     static_cast<long long>(image.oldBytesAt));
  }
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(image.length, kBlock)));
  uint32_t crc = 0;
  for (uint64_t left = image.length; left > 0;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    const std::span<const uint8_t> part = std::span(block).first(n);
    if (!journal.readAll(std::span(block).first(n))) {
      return "reading the old bytes from the journal failed";
    }
    crc = crc32Of(part, crc);
    if (!take(part)) return "the old bytes could not be written";
    left -= n;
  }
  // readJournal checked this sum once already; checking again catches journal bytes that changed
  // or read differently since.
  if (crc != image.oldCrc) {
    return strFormat(
        "the old bytes in the journal have the CRC-32 %08x now, and %08x when it was read",
        static_cast<unsigned>(crc), static_cast<unsigned>(image.oldCrc));
  }
  return std::nullopt;
}

std::optional<uint32_t> areaCrc(Stream& stream, uint64_t offset, uint64_t length) {
  // Past this limit the cast to a signed offset would turn negative. Failure is nothing rather
  // than 0, because 0 is a CRC-32 an area can have, and the one an empty area gets here.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !stream.seek(static_cast<int64_t>(offset), Whence::Start)) {
    return std::nullopt;
  }
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(length, kBlock)));
  uint32_t crc = 0;
  for (uint64_t left = length; left > 0;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    if (!stream.readAll(std::span(block).first(n))) return std::nullopt;
    crc = crc32Of(std::span(block).first(n), crc);
    left -= n;
  }
  return crc;
}

std::optional<AreaSums> readNewSums(Stream& journal, const JournalImage& image) {
  if (image.sumsAt < 0 || !journal.seek(image.sumsAt, Whence::Start)) return std::nullopt;
  AreaSums sums;
  std::vector<uint8_t> block(kBlock);
  // The palette's sum and one for each row, without the sums' own CRC-32: 10 rows give 44 bytes.
  uint64_t left = (uint64_t{image.rows} + 1) * JOURNAL_CRC_LEN;
  uint32_t crc = 0;
  bool first = true;
  while (left > 0) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    const std::span<uint8_t> part = std::span(block).first(n);
    if (!journal.readAll(part)) return std::nullopt;
    crc = crc32Of(part, crc);
    // kBlock is a multiple of 4, so no sum straddles two blocks. With 20000 rows there are 80004
    // bytes: a block of 65536 with 16384 sums, then 14468 bytes with the other 3617.
    for (size_t at = 0; at < n; at += JOURNAL_CRC_LEN) {
      const uint32_t sum = parseJournalCrc(part.subspan(at, JOURNAL_CRC_LEN));
      // The flag lives outside the block loop, so only the very first sum is taken as the
      // palette's and later blocks hold rows alone.
      if (first) {
        sums.palette = sum;
        first = false;
      } else {
        sums.rows.push_back(sum);
      }
    }
    left -= n;
  }
  std::array<uint8_t, JOURNAL_CRC_LEN> sealed{};
  if (!journal.readAll(sealed) || parseJournalCrc(sealed) != crc) return std::nullopt;
  return sums;
}

// The journal stores one CRC-32 over all the old bytes, not one per part, so the parts' sums are
// worked out here by running the bytes through an AreaSummer. It is given the same division as in
// areaSumsNow, so that areaNowFrom can compare the two part by part.
std::optional<AreaSums> oldBytesSums(Stream& journal, const JournalImage& image) {
  AreaSummer summer({image.palLen, image.rowLen, image.rows});
  const auto problem = streamOldBytes(journal, image, [&](std::span<const uint8_t> bytes) {
    summer.add(bytes);
    return true;
  });
  // The callback always returns true, so a problem here comes from the journal: a failed seek or
  // read, or a sum that no longer matches.
  if (problem || !summer.whole()) return std::nullopt;
  return summer.sums();
}

// Reads the archive, not the journal. Nothing comes back when the area can't be read in full, and
// areaNowFrom then answers Known, so the old bytes are still put back.
std::optional<AreaSums> areaSumsNow(Stream& archive, const JournalImage& image) {
  if (image.offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !archive.seek(static_cast<int64_t>(image.offset), Whence::Start)) {
    return std::nullopt;
  }
  AreaSummer summer({image.palLen, image.rowLen, image.rows});
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(image.length, kBlock)));
  for (uint64_t left = image.length; left > 0;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    if (!archive.readAll(std::span(block).first(n))) return std::nullopt;
    summer.add(std::span(block).first(n));
    left -= n;
  }
  if (!summer.whole()) return std::nullopt;
  return summer.sums();
}

}  // namespace tessix
