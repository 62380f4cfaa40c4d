/*
 * Ties one image's replace to the run's journal: old bytes kept first, new ones committed, then
 * the done record written, with the journal steps skipped when the job has no journal.
 */
#include "archive/journaled_write.h"

#include "archive/journal_format.h"
#include "archive/run_journal.h"
#include "base/fatal_error.h"
#include "base/text_format.h"

namespace tessix {

std::optional<std::string> keepOldBytes(const ImageJob& job, const ImageArea& area) {
  if (job.journal == nullptr) return std::nullopt;
  // The journal's name field holds 16 bytes; the index says which image.
  auto refused = job.journal->keepOldBytes(static_cast<uint16_t>(job.index),
                                           job.name().substr(0, JOURNAL_NAME_LEN), area.palOff,
                                           area.end() - area.palOff);
  if (!refused) return std::nullopt;
  return strFormat("NOT replaced: %s - %s", job.name().c_str(), refused->c_str());
}

bool commitImage(const ImageJob& job, StoredImageWriter& writer) {
  return writer.commit(job.journal != nullptr);
}

void markImageDone(const ImageJob& job, const StoredImageWriter& writer, const char* who) {
  if (job.journal == nullptr) return;
  // An image record without its done record counts as cut short at the next start, so this failure
  // can't be passed over.
  if (!job.journal->imageDone(writer.newCrc())) {
    errExit("%s() Writing journal: %s", who, job.journal->problemPath().c_str());
  }
}

}  // namespace tessix
