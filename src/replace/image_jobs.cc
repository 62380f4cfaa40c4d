#include "replace/image_jobs.h"

#include <new>

#include "base/fatal_error.h"
#include "base/out_of_memory.h"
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
  // The driver puts the old bytes back itself when a write fails after
  // they were kept, and a check run's damaged file comes back refused.
  return replaceImage(job, file);
}

}  // namespace tessix
