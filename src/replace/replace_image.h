// The one road that puts an image back into the archive: replaceImage is the
// only function that orders a replace, for every format, in a real run and
// in a check run (-n), plainly and by colour (-k).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "archive/row_source.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "platform/stream.h"
#include "replace/image_formats.h"

namespace tessix {

class RunJournal;

// One replace, as the pass hands it over.
struct ReplaceJob {
  // The archive. A check run's is open for reading only; a real run's is
  // the one the journal holds locked.
  Stream& archive;
  const BfaCatalog& catalog;
  int index;
  std::string imagePath;  // the file found (findReplacementFile: in any letter case)
  Format format;
  FormatState& formats;      // what the formats carry from one image to the next
  bool keepPalette = false;  // -k: an indexed image by colour, its palette kept
  bool check = false;        // -n: compare, keep nothing, write nothing
  // The run's journal, which keeps the old bytes; none in a check run, and
  // none where a test or fuzzer drives the road alone (then a commit only
  // flushes, and there is no done record).
  RunJournal* journal = nullptr;
};

// Puts `file` (open for reading) into the image, in this order:
//  1. the format opens the file (its headers, its refusals in its own order);
//  2. by colour, the image's palette is read and the file's colour table taken;
//  3. the first pass reads the file through (the format's own checks of
//     every row, by colour every pixel's index), compares each new row with
//     the archive's and sums it for the journal; a check run ends here with
//     what would change; an image whose file holds the archive's bytes
//     already is left as it is (Unchanged), with nothing kept or written;
//  4. the old bytes are kept in the journal, durable (or the refusal that
//     they could not be, with nothing written);
//  5. the writing pass: the writer (which holds back signals from here), the
//     palette, the rows, the commit (durable with a journal), the done record,
//     durable before the writer lets the signals through.
// A refusal before step 4 is the outcome (a damaged file ends a real run, as
// it always has); after it, any failure ends the run with the fatal error and
// the image's old bytes put back, which the text says: " (the image's old
// bytes were put back)". Out of memory ends the run with the text of what was
// being allocated.
ImageOutcome replaceImage(const ReplaceJob& job, Stream& file);

// The same road with the rows `open` gives in place of the format's
// openRows: what replaceImage runs once it has the format's entry, and what
// a test drives with rows of its own making.
using OpenRows = std::function<std::unique_ptr<RowSource>(const ImageTarget& target, Stream& file,
                                                          bool keep, AllocationText& memory)>;
ImageOutcome replaceImage(const ReplaceJob& job, Stream& file, const OpenRows& open);

}  // namespace tessix
