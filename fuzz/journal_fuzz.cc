// The undo journal's reader, and what it asks of the archive, on arbitrary
// journal bytes beside the replace rig's archive.
//
// Holds, for every input: reading gives a summary or a problem, never both
// or neither, and never changes the journal; a journal whose areas are not
// the archive's image data is refused; for one accepted, carrying out its
// recovery and then taking its run back writes only inside the recorded
// image areas, each of them inside its image's widest data area, its own
// record and the file (checked against the plain reading of the layout),
// and every put-back gets all its old bytes, their sum still right.
#include <cstdint>
#include <vector>

#include "archive/journal_plan.h"
#include "archive/journal_reader.h"
#include "support/fuzz_check.h"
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
  auto crcNow = [&](const JournalImage& image) {
    MemoryStream now(archive);
    return areaCrc(now, image.offset, image.length);
  };
  const RecoveryPlan plan = planRecovery(summary, archive.size(), crcNow);
  for (const size_t record : plan.putBack) {
    FUZZ_CHECK(record < summary.images.size(), "put-back of record %zu of %zu", record,
               summary.images.size());
    putBack(journal, summary.images[record], archive);
  }
  if (summary.runComplete || plan.markComplete) {
    for (const UndoImage& u : planUndo(summary, crcNow)) {
      FUZZ_CHECK(
          u.firstRecord < summary.images.size() && summary.images[u.firstRecord].index == u.index,
          "taking back image %u from record %zu", unsigned{u.index}, u.firstRecord);
      if (!u.changedSince) putBack(journal, summary.images[u.firstRecord], archive);
    }
  }
  FUZZ_CHECK(archive.size() == rigArchive().size(), "the archive's length changed");
  return 0;
}
