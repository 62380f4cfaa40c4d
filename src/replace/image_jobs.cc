#include "replace/image_jobs.h"

#include <exception>
#include <new>

#include "base/fatal_error.h"
#include "base/out_of_memory.h"
#include "journal/run_journal.h"
#include "replace/outcome_report.h"
#include "replace/replace_image.h"

namespace tessix {

std::optional<Refusal> FormatJobs::refusal(Mode mode, Format format, const BfaCatalog& catalog,
                                           int index) {
  const ImageFormat& entry = imageFormat(format);
  return mode == Mode::Output ? entry.outputRefusal(catalog, index)
                              : entry.replaceRefusal(catalog, index);
}

ImageOutcome FormatJobs::output(Format format, const ImageTarget& target, Stream& archive,
                                Stream& file) {
  AllocationText memory;
  std::optional<Refusal> refused;
  try {
    refused = imageFormat(format).output(state_, target, archive, file, memory);
  } catch (const std::bad_alloc&) {
    // The output road's one catch. With nothing labelled the run ends as
    // it always has: an unexpected failure.
    if (memory.text().empty()) throw;
    errExit("%s", memory.text().c_str());
  }
  if (refused) return refusedOutcome(Mode::Output, target.catalog, target.index, *refused);
  return outputDone(target.catalog, target.index, target.path);
}

ImageOutcome FormatJobs::replace(Format format, const ImageTarget& target, const ReplaceInto& into,
                                 Stream& file) {
  const ReplaceJob job{into.archive, target.catalog,   target.index, target.path, format,
                       state_,       into.keepPalette, into.check,   into.journal};
  // Until every format's replace is the driver's: a format on a road of its
  // own keeps the old bytes itself, and a fault of its file is a fatal error
  // of its own kind.
  if (!into.check) {
    try {
      return replaceImage(job, file);
    } catch (const FatalError& error) {
      // A write that failed after the image's old bytes were kept: they go
      // back before the error is shown, and it says whether they did.
      if (into.journal != nullptr && into.journal->imageOpen()) {
        throw FatalError(error.what() + into.journal->putBack());
      }
      throw;
    } catch (const std::exception&) {
      if (into.journal != nullptr && into.journal->imageOpen()) into.journal->putBack();
      throw;
    }
  }
  // A check goes on past a fault of the file that would end a real run,
  // so that one run tells every problem of a folder.
  try {
    return replaceImage(job, file);
  } catch (const ImageFileError& error) {
    return refusedOutcome(Mode::Replace, target.catalog, target.index,
                          Refusal{RefusalCause::Damaged, error.problem(), false, error.what()},
                          true);
  }
}

}  // namespace tessix
