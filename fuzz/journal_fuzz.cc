// The undo journal's reader, and what it asks of the archive, on arbitrary
// journal bytes beside the replace rig's archive.
//
// Holds, for every input: reading gives a summary or a problem, never both
// or neither, and never changes the journal; every record of a journal read
// gives back its new sums and its old bytes' sums; a journal whose areas are
// not the archive's image data, or that began on an archive of another
// length, is refused; for one accepted, its recovery puts back only records
// whose area, part by part, is old or new but for one part (and names as
// left only records where more parts are neither), each part compared here
// by a plain reading of the old bytes and of the archive; the mark it then
// writes goes into the room kept for it, leaving the journal's length as it
// was, and reads back as written; taking its run back after writes only
// inside the recorded image areas, each of them inside its image's widest
// data area, its own record and the file (checked against the plain
// reading of the layout), and every put-back gets all its old bytes, their
// sum still right.
#include <cstdint>
#include <vector>

#include "base/crc32.h"
#include "journal/journal_plan.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "support/fuzz_check.h"
#include "support/held_lock.h"
#include "support/memory_stream.h"
#include "support/replace_rig.h"

using namespace tessix;
using namespace tessix::fuzz;

namespace {

// Puts one record's old bytes back into the archive's bytes, checking that
// each lands inside the area the plain reading allows the image.
void putBack(Stream& journal, const JournalImage& image, std::vector<uint8_t>& archive) {
  const RefArchive& ref = rigLayout();
  FUZZ_CHECK(image.index < ref.images.size(), "a put-back for image %u of %zu",
             unsigned{image.index}, ref.images.size());
  const RefImage& img = ref.images[image.index];
  const ByteRange widest = refDataArea(ref, image.index);
  const uint64_t recordBegin = uint64_t{img.dataOff} - 16;
  const uint64_t recordEnd = recordBegin + img.recLen;
  uint64_t at = image.offset;
  const auto problem = streamOldBytes(journal, image, [&](std::span<const uint8_t> block) {
    for (const uint8_t byte : block) {
      FUZZ_CHECK(
          widest.contains(at) && at >= recordBegin && at < recordEnd && at < archive.size(),
          "image %u: a byte written at %llu, outside its data [%llu, %llu) or record [%llu, %llu)",
          unsigned{image.index}, static_cast<unsigned long long>(at),
          static_cast<unsigned long long>(widest.begin),
          static_cast<unsigned long long>(widest.end), static_cast<unsigned long long>(recordBegin),
          static_cast<unsigned long long>(recordEnd));
      archive[at++] = byte;
    }
    return true;
  });
  FUZZ_CHECK(!problem, "old bytes read and checked once did not come back: %s", problem->c_str());
  FUZZ_CHECK(at == image.offset + image.length, "%llu old bytes went back of %llu",
             static_cast<unsigned long long>(at - image.offset),
             static_cast<unsigned long long>(image.length));
}

// How many parts of a record's area in the archive are neither its old
// bytes nor its new ones, each part summed here from the plain bytes.
size_t partsNeither(Stream& journal, const JournalImage& image, const std::vector<uint8_t>& archive,
                    const AreaSums& fresh) {
  std::vector<uint8_t> old;
  FUZZ_CHECK(!streamOldBytes(journal, image,
                             [&](std::span<const uint8_t> block) {
                               old.insert(old.end(), block.begin(), block.end());
                               return true;
                             }),
             "the old bytes of image %u can't be read again", unsigned{image.index});
  size_t neither = 0;
  for (uint64_t part = 0; part <= image.rows; ++part) {
    const uint64_t from = part == 0 ? 0 : image.palLen + (part - 1) * image.rowLen;
    const uint64_t length = part == 0 ? image.palLen : image.rowLen;
    const uint32_t was = crc32Of(std::span(old).subspan(from, length));
    const uint32_t now = crc32Of(std::span(archive).subspan(image.offset + from, length));
    const uint32_t wrote = part == 0 ? fresh.palette : fresh.rows[part - 1];
    if (now != was && now != wrote) ++neither;
  }
  return neither;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> original(data, data + size);
  MemoryStream journal(original);
  const JournalReading reading = readJournal(journal);
  FUZZ_CHECK(reading.summary.has_value() == reading.problem.empty(), "summary and problem: '%s'",
             reading.problem.c_str());
  FUZZ_CHECK(journal.bytes() == original, "reading changed the journal");
  if (!reading.summary) return 0;
  const JournalSummary& summary = *reading.summary;
  FUZZ_CHECK(summary.wholeLength >= 0 && static_cast<uint64_t>(summary.wholeLength) <= size,
             "whole records end at %lld of %zu bytes", static_cast<long long>(summary.wholeLength),
             size);
  if (journalCatalogProblem(summary, rigCatalog())) return 0;
  std::vector<uint8_t> archive = rigArchive();
  if (!summary.headerCutShort && summary.header.archiveLength != archive.size()) return 0;

  std::vector<AreaSums> fresh;
  for (const JournalImage& image : summary.images) {
    const std::optional<AreaSums> sums = readNewSums(journal, image);
    FUZZ_CHECK(sums && sums->rows.size() == image.rows,
               "the new sums of image %u, read once, don't come back", unsigned{image.index});
    FUZZ_CHECK(oldBytesSums(journal, image).has_value(),
               "the old bytes' sums of image %u, read once, don't come back",
               unsigned{image.index});
    fresh.push_back(*sums);
  }
  auto areaNow = [&](const JournalImage& image) {
    MemoryStream now(archive);
    return areaNowFrom(areaSumsNow(now, image), *oldBytesSums(journal, image),
                       *readNewSums(journal, image));
  };
  const RecoveryPlan plan = planRecovery(summary, areaNow);
  for (const size_t record : plan.notRestored) {
    FUZZ_CHECK(record < summary.images.size() && !summary.images[record].done,
               "record %zu left as found", record);
    FUZZ_CHECK(partsNeither(journal, summary.images[record], archive, fresh[record]) >= 2,
               "record %zu left as found though its bytes are known", record);
  }
  // Judged on the archive as the run found it, before any put-back.
  for (const size_t record : plan.putBack) {
    FUZZ_CHECK(record < summary.images.size(), "put-back of record %zu of %zu", record,
               summary.images.size());
    if (!plan.finishesTakingBack) {
      FUZZ_CHECK(!summary.images[record].done &&
                     partsNeither(journal, summary.images[record], archive, fresh[record]) < 2,
                 "record %zu put back over bytes the journal does not know", record);
    }
  }
  for (const size_t record : plan.putBack) putBack(journal, summary.images[record], archive);
  if (plan.forget || summary.headerCutShort) return 0;

  // The mark goes into its room, and reads back.
  MemoryStream marked(original);
  JournalSummary after = summary;
  if (plan.mark) {
    const tessix::test::HeldLock lock;
    JournalWriter writer(marked, lock);
    FUZZ_CHECK(writer.resume(summary) && writer.writeMark(*plan.mark),
               "the journal did not take its mark");
    const JournalReading again = readJournal(marked);
    FUZZ_CHECK(again.summary.has_value(), "the journal with its mark can't be read: %s",
               again.problem.c_str());
    FUZZ_CHECK(marked.bytes().size() == static_cast<size_t>(summary.wholeLength),
               "a mark changed the journal's length from %lld to %zu",
               static_cast<long long>(summary.wholeLength), marked.bytes().size());
    JournalMark want = *plan.mark;
    want.seq = summary.mark.seq + 1;
    FUZZ_CHECK(again.summary->mark == want, "the mark does not read back as written");
    after = *again.summary;
  }
  if (!after.runComplete || after.takingBack) return 0;
  auto crcNow = [&](const JournalImage& image) {
    MemoryStream now(archive);
    return areaCrc(now, image.offset, image.length);
  };
  for (const UndoImage& u : planUndo(after, crcNow)) {
    FUZZ_CHECK(u.firstRecord < after.images.size() && after.images[u.firstRecord].index == u.index,
               "taking back image %u from record %zu", unsigned{u.index}, u.firstRecord);
    FUZZ_CHECK((after.mark.takenBack & journalImageBit(u.index)) == 0, "image %u taken back again",
               unsigned{u.index});
    if (!u.changedSince) putBack(marked, after.images[u.firstRecord], archive);
  }
  FUZZ_CHECK(archive.size() == rigArchive().size(), "the archive's length changed");
  return 0;
}
