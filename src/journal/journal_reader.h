// Reading an undo journal back: what it says was done to the archive, with
// every sum checked on the way, and whether what it says fits the archive
// it lies beside. Old bytes pass through in blocks, never held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "journal/area_sums.h"
#include "journal/journal_format.h"
#include "platform/stream.h"

namespace tessix {

// One image record of a journal.
struct JournalImage {
  uint16_t index = 0;
  std::string name;     // as recorded: to be made printable before it is shown
  uint64_t offset = 0;  // the area the replace overwrites
  uint64_t length = 0;
  uint32_t palLen = 0;  // how the area divides: palette entries, then rows
  uint32_t rowLen = 0;
  uint32_t rows = 0;
  int64_t sumsAt = 0;      // where in the journal the new parts' sums start
  uint32_t oldCrc = 0;     // of the old bytes
  int64_t oldBytesAt = 0;  // where in the journal the old bytes start
  bool done = false;       // its done record follows: the new bytes are in place
  uint32_t newCrc = 0;     // of the new bytes, when done
};

struct JournalSummary {
  JournalHeader header;
  // The journal ended before its header and the marks' room were whole: it
  // records nothing, and no image of its run was touched.
  bool headerCutShort = false;
  std::vector<JournalImage> images;  // in the order written
  JournalMark mark;                  // the mark that counts
  bool runComplete = false;          // as the mark says
  bool takingBack = false;           // the mark names images being taken back
  // The journal ended inside a record, which is not in the summary. For an
  // image record the archive was not touched yet; for a done record the
  // image counts as not done.
  bool cutShort = false;
  // The bytes up to the end of the last whole record: where a record may be
  // added once the cut one is cut away.
  int64_t wholeLength = 0;
};

struct JournalReading {
  std::optional<JournalSummary> summary;  // nothing when the journal can't be used
  std::string problem;                    // why not: damaged, another version, unreadable
};

// Reads the whole journal from its start. A record cut short by the end of
// the file is dropped; any damage (a wrong sum, an unknown record, records
// out of order, marks that do not fit the records), another format version,
// or a failed read makes it unusable.
JournalReading readJournal(Stream& journal);

// Nothing when every image record names an image of the catalog and an area
// that is that image's data area: its palette entries and its pixel rows,
// each row in whole bytes, inside its record and the archive. Otherwise
// what is wrong: a journal that says so belongs to another archive, or was
// planted, and is not used.
std::optional<std::string> journalCatalogProblem(const JournalSummary& summary,
                                                 const BfaCatalog& catalog);

// The images a journal's run changed or may have changed, as a mark's set:
// those with a done record, and those recovery left as it found them.
uint32_t journalReplacedImages(const JournalSummary& summary);

// The sums of an image record's new parts, as the replace gave them;
// nothing when they can't be read or no longer fit their sum. Only for a
// journal checked against the catalog: the rows are then the image's.
std::optional<AreaSums> readNewSums(Stream& journal, const JournalImage& image);
// The sums of the parts of an image record's old bytes, read from the
// journal; nothing when they can't be read or no longer fit their sum.
std::optional<AreaSums> oldBytesSums(Stream& journal, const JournalImage& image);
// The sums of the parts of an image record's area in the archive now;
// nothing when they can't be read.
std::optional<AreaSums> areaSumsNow(Stream& archive, const JournalImage& image);

// Passes one image's old bytes from the journal to `take` in blocks, in
// order, and checks them against their sum. Nothing when all went to
// `take`; otherwise what went wrong (a failed read, a sum that no longer
// fits: the journal changed since it was read; or `take` returned false).
// The bytes go to `take` before the sum is known: a caller that must not
// act on bad bytes checks the journal first with readJournal.
std::optional<std::string> streamOldBytes(
    Stream& journal, const JournalImage& image,
    const std::function<bool(std::span<const uint8_t>)>& take);

// The CRC-32 of `length` bytes of the stream at `offset`, read in blocks;
// nothing when they can't all be read.
std::optional<uint32_t> areaCrc(Stream& stream, uint64_t offset, uint64_t length);

}  // namespace tessix
