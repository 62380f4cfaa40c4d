/*
 * Puts one image's write inside the run's journal. keepOldBytes goes first, before a byte of the
 * archive changes, then commitImage ends the write, and markImageDone comes last, because its
 * record vouches for bytes that must be durable by then. A job without a journal passes through
 * the first and last untouched.
 */
#include "replace/journaled_write.h"

#include "base/fatal_error.h"
#include "journal/journal_format.h"
#include "journal/run_journal.h"

namespace tessix {

std::optional<Refusal> keepOldBytes(const ImageJob& job, const ImageArea& area,
                                    const AreaSums& newSums) {
  if (job.journal == nullptr) return std::nullopt;
  JournalImageHead head;
  head.index = static_cast<uint16_t>(job.index);
  // The journal's name field holds 16 bytes; the index says which image.
  head.name = job.name().substr(0, JOURNAL_NAME_LEN);
  head.offset = area.palOff;
  // One length covers palette entries and pixel rows together, counted from the palette's first
  // byte.
  head.length = area.end() - area.palOff;
  head.palLen = static_cast<uint32_t>(area.palLen);
  head.rows = job.rec().ySize;
  // No rows gives a length of 0, which avoids dividing by zero.
  head.rowLen = head.rows == 0 ? 0 : static_cast<uint32_t>(area.pixLen / head.rows);
  auto refused = job.journal->keepOldBytes(head, newSums);
  if (!refused) return std::nullopt;
  return Refusal{RefusalCause::OldBytes, *refused};
}

bool commitImage(const ImageJob& job, StoredImageWriter& writer) {
  return writer.commit(job.journal != nullptr);
}

void markImageDone(const ImageJob& job, const StoredImageWriter& writer, const char* who) {
  if (job.journal == nullptr) return;
  switch (job.journal->imageDone(writer.newCrc())) {
    case ImageDone::Kept:
      return;
    case ImageDone::NotWritten:
      errExit("%s() Writing journal: %s", who, job.journal->problemPath().c_str());
    case ImageDone::NotAsKept:
      errExit("%s() Reading file: %s (it changed while tessix read it)", who,
              job.imagePath.c_str());
  }
}

}  // namespace tessix
