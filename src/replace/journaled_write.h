// A replace's steps around the one writer of an image's bytes, with the
// run's journal: the old bytes kept durable before the write, with the sums
// of the parts the write gives the image; the done record after the new
// bytes are durable.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "archive/image_job.h"
#include "archive/stored_rows.h"
#include "base/image_outcome.h"
#include "journal/area_sums.h"

namespace tessix {

// Keeps the old bytes of the area about to be written, once every check
// has passed and the pass before the write has summed the new parts
// (`newSums`: the palette area, then each stored row, as the write will
// leave them). Nothing when they are kept (or the job has no journal);
// otherwise the refusal ("can't keep the old bytes in FOLDER: REASON"), and
// the archive must not be touched.
std::optional<Refusal> keepOldBytes(const ImageJob& job, const ImageArea& area,
                                    const AreaSums& newSums);

// Ends the writer's write: durable with a journal, flushed without one.
bool commitImage(const ImageJob& job, StoredImageWriter& writer);

// After commitImage succeeded: the journal's done record, durable. When
// the journal does not take it the run ends with "WHO() Writing journal:
// PATH"; when the bytes written are not those the pass before summed (the
// file changed between its reads) with "WHO() Reading file: PATH (it
// changed while tessix read it)"; the image's old bytes go back either way.
void markImageDone(const ImageJob& job, const StoredImageWriter& writer, const char* who);

}  // namespace tessix
