// The seam a pass over images hands each image to: a format's refusals,
// its output and its replace. FormatJobs is the one a run uses, through the
// format table and the one replace driver; the menu's tests stand in for it.
#pragma once

#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "base/image_outcome.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "replace/image_formats.h"

namespace tessix {

class RunJournal;

// The archive an image's replace goes into, and how.
struct ReplaceInto {
  Stream& archive;                // a check run's is open for reading only
  RunJournal* journal = nullptr;  // a real run's: it keeps the old bytes
  bool keepPalette = false;       // -k: an indexed image by colour, its palette kept
  bool check = false;             // -n: compare, keep nothing, write nothing
};

class ImageJobs {
 public:
  ImageJobs() = default;
  ImageJobs(const ImageJobs&) = delete;
  ImageJobs& operator=(const ImageJobs&) = delete;
  virtual ~ImageJobs() = default;

  // Why image `index` can't go out as a file of `format` (Output) or come
  // back from one (Replace) at all, or nothing. Asked once an image, before
  // any file is touched for it, or looked for.
  virtual std::optional<Refusal> refusal(Mode mode, Format format, const BfaCatalog& catalog,
                                         int index) = 0;
  // Writes the target image, read from `archive`, into `file`, open for
  // writing and empty: Output, or the refusal when it wrote nothing after all.
  virtual ImageOutcome output(Format format, const ImageTarget& target, Stream& archive,
                              Stream& file) = 0;
  // Puts `file`, open for reading, into the target image.
  virtual ImageOutcome replace(Format format, const ImageTarget& target, const ReplaceInto& into,
                               Stream& file) = 0;
};

// Every format's jobs, with what the formats carry from one image to the
// next for the whole run (a replace's header fields, which later outputs
// carry over).
class FormatJobs final : public ImageJobs {
 public:
  // `fs`: where PNG makes an interlaced file's temporary rows.
  explicit FormatJobs(FileSystem& fs) { state_.fs = &fs; }

  std::optional<Refusal> refusal(Mode mode, Format format, const BfaCatalog& catalog,
                                 int index) override;
  // Out of memory ends the run with the text of what the format was
  // allocating, which names its function and the size.
  ImageOutcome output(Format format, const ImageTarget& target, Stream& archive,
                      Stream& file) override;
  // Through the replace driver (replace/replace_image.h).
  ImageOutcome replace(Format format, const ImageTarget& target, const ReplaceInto& into,
                       Stream& file) override;

  FormatState& state() { return state_; }

 private:
  // A game palette of 6-bit colours is noted on the first image it gives
  // colours to.
  void noteSixBit(const BfaCatalog& catalog, ImageOutcome& outcome);

  FormatState state_;
  bool sixBitNoted_ = false;
};

}  // namespace tessix
