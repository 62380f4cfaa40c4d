#include "replace/replace_image.h"

#include <array>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "archive/stored_rows.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "journal/run_journal.h"
#include "replace/keep_palette_rows.h"
#include "replace/outcome_report.h"
#include "replace/stored_image_check.h"

namespace tessix {

namespace {

// One replace, step by step (replace_image.h tells the steps). The writing
// pass and the check's pass are one row loop each, of one row source call
// a row; the journal's steps, the unchanged test and the report stay out of
// them.
class ImageReplace {
 public:
  ImageReplace(const ReplaceJob& job, Stream& file, const OpenRows& open)
      : job_(job),
        file_(file),
        open_(open),
        rec_(job.catalog.recHdr[static_cast<size_t>(job.index)]),
        area_(imageArea(job.catalog, job.index)),
        rowLen_(storedRowBytes(rec_)) {}

  ImageOutcome run() {
    try {
      return steps();
    } catch (const ImageRefused& refused) {
      return refusal(refused.refusal());
    } catch (const FatalError& error) {
      if (keptOpen()) throw FatalError(error.what() + kept_->putBack());
      throw;
    } catch (const std::bad_alloc&) {
      // The text of what was being allocated; without one, as it always
      // was: the run ends as an unexpected failure.
      const std::string back = keptOpen() ? kept_->putBack() : "";
      if (memory_.text().empty()) throw;
      throw FatalError(memory_.text() + back);
    } catch (...) {
      if (keptOpen()) kept_->putBack();
      throw;
    }
  }

 private:
  ImageOutcome steps() {
    const bool keep = job_.keepPalette && rec_.bitsPerPixel <= 8;
    source_ = open_(ImageTarget{job_.catalog, job_.index, job_.imagePath}, file_, keep, memory_);
    const RowContent content = source_->content();
    if (keep != (content != RowContent::StoredBytes)) {
      throw std::logic_error("replaceImage: rows of another content than the replace asked for");
    }
    return keep ? byColour(content) : plain();
  }

  // Step 1 refused the file, or a pass did. Before the old bytes are kept
  // nothing is written: the refusal is the outcome, but for a damaged file
  // in a real run, which ends it as it always has. In the writing pass the
  // file changed since it was read through: that ends the run.
  ImageOutcome refusal(const Refusal& refusal) {
    if (writing_) {
      const std::string& fatal = !refusal.fatal.empty() ? refusal.fatal : changedFile_;
      throw FatalError(fatal + (keptOpen() ? kept_->putBack() : ""));
    }
    if (refusal.cause == RefusalCause::Damaged && !job_.check) throw FatalError(refusal.fatal);
    return refusedOutcome(Mode::Replace, job_.catalog, job_.index, refusal, job_.check);
  }

  bool keptOpen() const { return kept_ && kept_->open(); }

  // A plain replace: the file's palette and stored rows.
  ImageOutcome plain() {
    const ReplaceTexts& texts = source_->texts();
    changedFile_ = texts.changedFile;
    const std::span<const uint8_t> palette = paletteToWrite(texts);
    const RowOrder order = source_->order();
    std::optional<StoredImageCheck> check;
    {
      const Allocating label(memory_, texts.writerMemory);
      check.emplace(job_.archive, job_.catalog, job_.index, order, memory_);
    }
    writeRows(*check, palette, texts);
    if (!check->commit()) errExit("%s", texts.commit.c_str());
    if (job_.check) {
      return comparedOutcome(job_.catalog, job_.index, job_.imagePath,
                             againstGamePalette(check->change()), job_.format);
    }
    if (!check->change().anyByteChanges) {
      return unchangedOutcome(job_.catalog, job_.index, job_.imagePath);
    }
    if (auto refused = keepOldBytes(check->newSums())) return *refused;

    writing_ = true;
    std::optional<StoredImageWriter> writer;
    source_->start();
    {
      const Allocating label(memory_, texts.writerMemory);
      writer.emplace(job_.archive, area_, rowLen_, order);
    }
    writeRows(*writer, palette, texts, false);
    if (!writer->writeHeldRows()) errExit("%s", texts.line.c_str());
    if (!writer->commit(job_.journal != nullptr)) errExit("%s", texts.commit.c_str());
    markDone(*writer, texts.who);
    return replacedOutcome(job_.catalog, job_.index, job_.imagePath, check->change(), job_.format);
  }

  // A check's note on indices past the image's entries: with the game's
  // palette, none when the file shows each in the game's colour, else the
  // lowest that it shows in another.
  ImageChange againstGamePalette(ImageChange change) const {
    const GamePalette* game = job_.formats.game;
    if (game == nullptr || !change.indexBeyond) return change;
    change.indexBeyond.reset();
    const FilePalette& file = source_->palette();
    for (uint32_t index = 0; index < 256; ++index) {
      if (!change.beyondUsed.test(index)) continue;
      const uint32_t shown = index < file.tableEntries ? file.table[index] : 0;
      if (shown != game->colour(index)) {
        change.gameMismatch = GameColourMismatch{index, shown, game->colour(index), game->path};
        break;
      }
    }
    return change;
  }

  // The entries a plain replace writes over the image's first ones: the
  // file's, with the archive's own fourth bytes where the format has none.
  std::span<const uint8_t> paletteToWrite(const ReplaceTexts& texts) {
    const FilePalette& file = source_->palette();
    if (!file.write) return {};
    const size_t bytes = size_t{4} * file.count;
    if (bytes > palette_.size()) {
      throw std::logic_error("replaceImage: more palette entries than a palette holds");
    }
    if (!file.archiveFourthBytes) {
      std::copy_n(file.entries.begin(), bytes, palette_.begin());
      return std::span(palette_).first(bytes);
    }
    if (!readStoredPalette(job_.archive, area_, palette_)) {
      errExit("%s", texts.readPalette.c_str());
    }
    for (size_t at = 0; at < bytes; at += 4) {
      std::copy_n(file.entries.begin() + static_cast<std::ptrdiff_t>(at), 3,
                  palette_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return std::span(palette_).first(bytes);
  }

  // One pass of a plain replace into the check or the writer: the palette,
  // then every row where it goes, then the rest of the file. The first pass
  // starts the file itself; the writing pass started it before the writer.
  template <class Rows>
  void writeRows(Rows& rows, std::span<const uint8_t> palette, const ReplaceTexts& texts,
                 bool start = true) {
    if (source_->palette().write && !rows.writePalette(palette)) {
      errExit("%s", texts.palette.c_str());
    }
    if (start) source_->start();
    for (uint32_t y = 0; y < rec_.ySize; ++y) {
      const std::span<uint8_t> row = rows.nextRow();
      if (row.empty()) errExit("%s", texts.line.c_str());
      source_->nextStored(row);
    }
    source_->finish();
  }

  // By colour: the file's indices or colours through the image's palette
  // entries, which stay as they are.
  ImageOutcome byColour(RowContent content) {
    const std::string& who = source_->texts().who;
    changedFile_ =
        strFormat("%s() Reading pixels from file: %s", who.c_str(), job_.imagePath.c_str());
    const RowOrder order = source_->order();
    KeepPaletteRows keep(job_.archive, job_.catalog, job_.index, order, who.c_str(), job_.imagePath,
                         memory_, job_.formats.game);
    if (content == RowContent::Indices) keep.useFileColours(source_->tableColours());
    keep.begin(job_.check);
    source_->start();
    for (uint32_t y = 0; y < rec_.ySize; ++y) mapRow(keep, content, {});
    source_->finish();
    if (auto problem = keep.problem()) refuse(RefusalCause::File, *problem);
    if (job_.check) {
      ImageChange change;
      change.pixels = keep.pixels();
      change.changedPixels = keep.tally().changed;
      change.anyByteChanges = change.changedPixels != 0;
      change.paletteKept = true;
      return comparedOutcome(job_.catalog, job_.index, job_.imagePath, change, job_.format);
    }
    if (!keep.anyByteChanges()) return unchangedOutcome(job_.catalog, job_.index, job_.imagePath);
    if (auto refused = keepOldBytes(keep.sums())) return *refused;

    writing_ = true;
    keep.begin();
    source_->start();
    std::optional<StoredImageWriter> writer;
    {
      const Allocating label(memory_, "%s() Mallocing LineLen(%u) for BFA I/O", who.c_str(),
                             rowLen_);
      writer.emplace(job_.archive, area_, rowLen_, order);
    }
    for (uint32_t y = 0; y < rec_.ySize; ++y) {
      const std::span<uint8_t> row = writer->nextRow();
      if (row.empty()) errExit("%s() Writing line(%u bytes) to BFA file", who.c_str(), rowLen_);
      mapRow(keep, content, row);
    }
    source_->finish();
    if (!writer->commit(job_.journal != nullptr)) {
      errExit("%s() Flushing BFA file after writing image: %s", who.c_str(),
              job_.catalog.bfaHdr[static_cast<size_t>(job_.index)].name.c_str());
    }
    markDone(*writer, who);
    return replacedOutcome(job_.catalog, job_.index, job_.imagePath);
  }

  void mapRow(KeepPaletteRows& keep, RowContent content, std::span<uint8_t> row) {
    const RowView pixels = source_->nextPixels();
    if (content == RowContent::Indices) {
      keep.indexRowInto(pixels.indices, row);
    } else {
      keep.colourRowInto(pixels.colours, row);
    }
  }

  // Step 4: nothing when the old bytes are kept (or there is no journal);
  // otherwise the refusal, with nothing written.
  std::optional<ImageOutcome> keepOldBytes(const AreaSums& newSums) {
    if (job_.journal == nullptr) return std::nullopt;
    KeepResult result = job_.journal->keepImage(job_.catalog, job_.index, newSums);
    if (!result.kept) {
      return refusedOutcome(Mode::Replace, job_.catalog, job_.index,
                            Refusal(RefusalCause::OldBytes, result.refusal), job_.check);
    }
    kept_.emplace(std::move(*result.kept));
    return std::nullopt;
  }

  // After the commit, while the writer still holds back the signals: the
  // done record, durable.
  void markDone(const StoredImageWriter& writer, const std::string& who) {
    if (!kept_) return;
    switch (kept_->done(writer.newCrc())) {
      case ImageDone::Kept:
        return;
      case ImageDone::NotWritten:
        errExit("%s() Writing journal: %s", who.c_str(), job_.journal->problemPath().c_str());
      case ImageDone::NotAsKept:
        errExit("%s() Reading file: %s (it changed while tessix read it)", who.c_str(),
                job_.imagePath.c_str());
    }
  }

  const ReplaceJob& job_;
  Stream& file_;
  const OpenRows& open_;
  const RecHdr& rec_;
  ImageArea area_;
  uint32_t rowLen_;
  AllocationText memory_;
  // Made before the source and the writer, so that it outlives them: the
  // catch puts the old bytes back after they are gone.
  std::optional<KeptOldBytes> kept_;
  std::unique_ptr<RowSource> source_;
  std::array<uint8_t, 1024> palette_{};
  bool writing_ = false;     // the writing pass has begun
  std::string changedFile_;  // the end of a run whose file changed since its read-through
};

}  // namespace

ImageOutcome replaceImage(const ReplaceJob& job, Stream& file, const OpenRows& open) {
  // A real run's archive is the one the journal holds locked.
  if (job.journal != nullptr && &job.journal->archive() != &job.archive) {
    throw std::logic_error("replaceImage: the archive is not the journal's");
  }
  return ImageReplace(job, file, open).run();
}

ImageOutcome replaceImage(const ReplaceJob& job, Stream& file) {
  const ImageFormat& format = imageFormat(job.format);
  return replaceImage(
      job, file, [&](const ImageTarget& target, Stream& rows, bool keep, AllocationText& memory) {
        return format.openRows(job.formats, target, rows, keep, job.check, memory);
      });
}

}  // namespace tessix
