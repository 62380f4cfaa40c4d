#include "journal/run_journal.h"

#include <array>
#include <utility>

#include "base/text_format.h"
#include "journal/undo_folder.h"
#include "platform/archive_write_guard.h"
#include "platform/host.h"

namespace tessix {

namespace {

std::string orWhenEmpty(const std::string& reason, const char* otherwise) {
  return reason.empty() ? std::string(otherwise) : reason;
}

}  // namespace

RunJournal::RunJournal(UndoFolder& folder, LockedArchive& archive, int64_t startTime)
    : folder_(folder), locked_(archive), archive_(archive.stream()), startTime_(startTime) {
  const int64_t length = archive_.size();
  archiveLength_ = length < 0 ? 0 : static_cast<uint64_t>(length);
}

std::string RunJournal::cannotKeep(const char* what, const std::string& reason) const {
  return std::string("can't keep ") + what + " in " + folder_.path() + ": " + reason;
}

// Makes the folder (never through a link) and a new journal in it, both
// entries durable before any image is written. Nothing when they are made;
// else why not.
std::optional<std::string> RunJournal::start() {
  if (auto refused = folder_.make(locked_.lock())) return refused;
  const std::optional<uint32_t> number = nextJournalNumber(folder_.journalNumbers());
  if (!number) return "no journal numbers are left";
  number_ = *number;
  path_ = folder_.pathOf(number_);
  journal_ = folder_.openJournal(number_, OpenMode::CreateNew, locked_.lock());
  if (!journal_) return orWhenEmpty(folder_.lastError(), "the journal could not be made");
  writer_ = std::make_unique<JournalWriter>(*journal_, locked_.lock());
  if (!folder_.sync()) {
    const std::string why =
        orWhenEmpty(folder_.lastError(), "its entries could not be made durable");
    forgetJournal();
    return why;
  }
  return std::nullopt;
}

// Deletes a journal that keeps nothing, so that no run leaves an empty one.
void RunJournal::forgetJournal() {
  if (journal_) {
    journal_->close();
    journal_.reset();
    folder_.removeJournal(number_, locked_.lock());
    folder_.sync();
  }
  writer_.reset();
  // The folder goes too when nothing else is in it; a folder in use stays.
  folder_.removeIfEmpty(locked_.lock());
}

// Appends the image record and makes it durable (the header first, in a new
// journal); empty when it is, else why not. `recordAt` is where it begins.
std::string RunJournal::keepRecord(const JournalImageHead& head, const AreaSums& newSums,
                                   int64_t& recordAt) {
  if (writer_->wholeLength() == 0 && !writer_->writeHeader({startTime_, archiveLength_})) {
    return orWhenEmpty(writer_->error(), "the journal did not take its header");
  }
  recordAt = writer_->wholeLength();
  if (!writer_->beginImage(head, newSums)) {
    return orWhenEmpty(writer_->error(), "the journal did not take the record");
  }
  switch (writer_->copyOldBytes(archive_)) {
    case OldBytesKept::Kept:
      break;
    case OldBytesKept::ArchiveUnreadable:
      return orWhenEmpty(archive_.error(), "reading them from the archive failed");
    case OldBytesKept::JournalFailed:
      return orWhenEmpty(writer_->error(), "the journal did not take them");
  }
  if (!writer_->endImage() || !writer_->makeDurable()) {
    return orWhenEmpty(writer_->error(), "the journal did not take the record");
  }
  return {};
}

// Takes back an image record begun at `recordAt` and not made durable.
void RunJournal::dropRecord(int64_t recordAt) {
  if (recordAt <= static_cast<int64_t>(JOURNAL_START) && done_ == 0) {
    // The journal keeps no image yet: none is left.
    forgetJournal();
  } else if (!writer_->cutBackToDurable()) {
    broken_ = orWhenEmpty(writer_->error(), "the journal could not be cut back");
  }
}

std::optional<std::string> RunJournal::keepOldBytes(const JournalImageHead& head,
                                                    const AreaSums& newSums, const char* what) {
  if (broken_) return cannotKeep(what, *broken_);
  if (!journal_) {
    if (auto reason = start()) return cannotKeep(what, *reason);
  }
  std::string why;
  int64_t recordAt = 0;
  try {
    // A journal past the file size limit is a write error, not the end of
    // the process; and nothing cuts the record off half-written.
    const ArchiveWriteGuard guard(*journal_);
    why = keepRecord(head, newSums, recordAt);
  } catch (...) {
    // Out of memory midway: the record goes as one the journal did not
    // take, and the failure goes on to end the run.
    dropRecord(recordAt);
    throw;
  }
  if (!why.empty()) {
    dropRecord(recordAt);
    return cannotKeep(what, why);
  }
  current_ = JournalImage{};
  current_.index = head.index;
  current_.name = head.name;
  current_.offset = head.offset;
  current_.length = head.length;
  current_.palLen = head.palLen;
  current_.rowLen = head.rowLen;
  current_.rows = head.rows;
  current_.oldCrc = writer_->oldCrc();
  current_.sumsAt = recordAt + static_cast<int64_t>(JOURNAL_IMAGE_HEAD_LEN);
  current_.oldBytesAt = current_.sumsAt + static_cast<int64_t>(journalSumsLength(head));
  expectedCrc_ = wholeAreaCrc(newSums, head.rowLen);
  open_ = true;
  return std::nullopt;
}

KeepResult RunJournal::keepImage(const BfaCatalog& catalog, int index, const AreaSums& newSums) {
  const ImageArea area = imageArea(catalog, index);
  const RecHdr& rec = catalog.recHdr[static_cast<size_t>(index)];
  JournalImageHead head;
  head.index = static_cast<uint16_t>(index);
  // The journal's name field holds 16 bytes; the index says which image.
  head.name = catalog.bfaHdr[static_cast<size_t>(index)].name.substr(0, JOURNAL_NAME_LEN);
  head.offset = area.palOff;
  head.length = area.end() - area.palOff;
  head.palLen = static_cast<uint32_t>(area.palLen);
  head.rows = rec.ySize;
  head.rowLen = storedRowBytes(rec);
  KeepResult result;
  if (auto refused = keepOldBytes(head, newSums)) {
    result.refusal = std::move(*refused);
  } else {
    result.kept.emplace(KeptOldBytes(*this));
  }
  return result;
}

KeptOldBytes::KeptOldBytes(KeptOldBytes&& other) noexcept
    : journal_(std::exchange(other.journal_, nullptr)) {}

KeptOldBytes::~KeptOldBytes() {
  // The last resort: the driver's catch puts them back first, for its text.
  // Nothing may leave a destructor; the next run puts back what this can't.
  try {
    if (open()) journal_->putBack();
  } catch (...) {  // the journal keeps them for the next run
  }
}

bool KeptOldBytes::open() const {
  return journal_ != nullptr && journal_->imageOpen();
}

ImageDone KeptOldBytes::done(uint32_t newCrc) {
  return journal_->imageDone(newCrc);
}

std::string KeptOldBytes::putBack() {
  // Once the done record is durable the new bytes are the image's: nothing
  // goes back over them.
  if (!open()) return "";
  return journal_->putBack();
}

ImageDone RunJournal::imageDone(uint32_t newCrc) {
  if (!open_) return ImageDone::NotWritten;
  // Bytes other than those whose sums the record holds (a file that changed
  // between its reads) would leave recovery sums it can't trust.
  if (newCrc != expectedCrc_) return ImageDone::NotAsKept;
  const ArchiveWriteGuard guard(*journal_);
  if (!writer_->writeDone(current_.index, newCrc) || !writer_->makeDurable()) {
    problemPath_ = path_;
    return ImageDone::NotWritten;
  }
  open_ = false;
  ++done_;
  return ImageDone::Kept;
}

std::string RunJournal::putBack() {
  open_ = false;
  // A done record cut short goes first; then the old bytes, read back from
  // where they were made durable, go over the image.
  archive_.clearFailure();
  bool back = writer_ && writer_->cutBackToDurable() &&
              archive_.seek(static_cast<int64_t>(current_.offset), Whence::Start);
  back = back && !streamOldBytes(*journal_, current_, [&](std::span<const uint8_t> bytes) {
           return archive_.writeAll(bytes);
         });
  back = back && archive_.sync();
  // The journal's next record goes at its end again.
  if (writer_ && !writer_->cutBackToDurable()) {
    broken_ = orWhenEmpty(writer_->error(), "the journal could not be cut back");
  }
  if (!back) {
    leftForNextRun_ = true;
    return " (the old bytes could not be put back: the next run will)";
  }
  return " (the image's old bytes were put back)";
}

bool RunJournal::finishRun() {
  if (!journal_ || leftForNextRun_ || open_) {
    // No journal; or one the next run must act on as it is.
    if (journal_ && !journal_->close() && !leftForNextRun_ && !open_) {
      problemPath_ = path_;
      return false;
    }
    return true;
  }
  if (done_ == 0) {
    // Every image's old bytes were put back: the run replaced nothing.
    forgetJournal();
    return true;
  }
  bool marked = false;
  {
    const ArchiveWriteGuard guard(*journal_);
    marked = !broken_ && writer_->writeRunComplete() && writer_->makeDurable();
  }
  const bool closed = journal_->close();
  journal_.reset();
  writer_.reset();
  if (!marked || !closed) {
    // The next run marks it: every image in it is whole.
    problemPath_ = path_;
    return false;
  }
  return deleteBeyondKept();
}

bool RunJournal::deleteBeyondKept() {
  const std::vector<uint32_t> numbers = folder_.journalNumbers();
  if (numbers.size() <= JOURNALS_KEPT) return true;
  // A journal whose header this tessix can't read (another version, damage)
  // is no run it keeps, and no run to delete: it stays, for the user.
  std::vector<uint32_t> runs;
  std::vector<int64_t> starts;
  for (const uint32_t number : numbers) {
    const auto stream = folder_.openJournal(number);
    std::array<uint8_t, JOURNAL_HDR_LEN> bytes{};
    JournalHeader header;
    if (stream && stream->readAll(bytes) && !parseJournalHeader(bytes, header)) {
      runs.push_back(number);
      starts.push_back(header.startTime);
    }
  }
  const std::vector<uint32_t> beyond = journalsBeyond(runs);
  // Oldest first, stopping at the first that can't be removed.
  for (size_t i = 0; i < beyond.size(); ++i) {
    if (!folder_.removeJournal(beyond[i], locked_.lock())) {
      problemPath_ = folder_.pathOf(beyond[i]);
      return false;
    }
    notes_.push_back(strFormat("Undo: the run of %s is no longer kept (ten runs are)",
                               localTimeText(starts[i]).c_str()));
  }
  if (!beyond.empty() && !folder_.sync()) {
    problemPath_ = folder_.path();
    return false;
  }
  return true;
}

}  // namespace tessix
