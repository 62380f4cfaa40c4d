#include "replace/image_jobs.h"

#include <new>

#include "base/fatal_error.h"
#include "base/out_of_memory.h"
#include "replace/outcome_report.h"
#include "replace/replace_image.h"

namespace tessix {

namespace {

// Whether the image has indices past its own palette entries, which the
// game's palette gives colours.
bool reachesPastEntries(const BfaCatalog& catalog, int index) {
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  return rec.bitsPerPixel <= 8 && rec.palEntries < (1U << rec.bitsPerPixel);
}

}  // namespace

void FormatJobs::noteSixBit(const BfaCatalog& catalog, ImageOutcome& outcome) {
  if (sixBitNoted_ || state_.game == nullptr || !state_.game->sixBit) return;
  if (outcome.kind == OutcomeKind::Refused || outcome.kind == OutcomeKind::NotFound) return;
  if (!reachesPastEntries(catalog, outcome.index)) return;
  sixBitNoted_ = true;
  outcome.notes.insert(outcome.notes.begin(), "  " + sixBitNote(*state_.game));
}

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
  ImageOutcome done = outputDone(target.catalog, target.index, target.path);
  noteSixBit(target.catalog, done);
  return done;
}

ImageOutcome FormatJobs::replace(Format format, const ImageTarget& target, const ReplaceInto& into,
                                 Stream& file) {
  const ReplaceJob job{into.archive, target.catalog,   target.index, target.path, format,
                       state_,       into.keepPalette, into.check,   into.journal};
  // The driver puts the old bytes back itself when a write fails after
  // they were kept, and a check run's damaged file comes back refused.
  ImageOutcome outcome = replaceImage(job, file);
  noteSixBit(target.catalog, outcome);
  return outcome;
}

}  // namespace tessix
