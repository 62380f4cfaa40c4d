// One format's output and replace run in memory, set up as a run sets them
// up: an archive held in memory with its catalog read and its names fixed,
// the formats' jobs (replace/image_jobs.h) with the state the formats keep
// from one image to the next, and a call for each road that runs it on one
// image and keeps what it did. Without GoogleTest: the tests and the
// fuzzers both build it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/image_outcome.h"
#include "gen/archive_builder.h"
#include "replace/image_formats.h"
#include "replace/image_jobs.h"
#include "support/memory_file_system.h"
#include "support/memory_stream.h"

namespace tessix::test {

using Bytes = std::vector<uint8_t>;
using gen::archiveOf;

class ConverterRig {
 public:
  // The archive and the format that runs; `imagePath` is the image file's
  // path as the format is told it.
  ConverterRig(Bytes archive, Format format, std::string imagePath);
  ConverterRig(const gen::GenArchive& archive, Format format);

  // Runs the output of image `index` into an empty file and returns what it
  // wrote. status() is then the refusal it returned or "", fatal() the
  // message of the fatal error it ended with or "".
  Bytes output(int index);
  // Runs the replace of image `index` from a file of these bytes. Returns
  // its status text, or "FATAL: " and the message when it ended the run
  // (also in fatal()); outcome() is then what it returned.
  std::string replace(int index, Bytes file);
  // The fatal message replacing from the file ends with, or "".
  std::string replaceFatal(int index, Bytes file);

  const std::string& status() const { return status_; }
  const ImageOutcome& outcome() const { return outcome_; }
  const std::string& fatal() const { return fatal_; }

  Format format;
  std::string imagePath;
  bool keepPalette = false;  // replace indexed images by colour (-k)
  bool check = false;        // a check run's replace (-n): nothing is written

  MemoryStream& archive() { return archive_; }
  Bytes& bytes() { return archive_.bytes(); }
  const Bytes& original() const { return original_; }
  BfaCatalog& catalog() { return catalog_; }
  const std::string& name(int index) const { return catalog_.bfaHdr[at(index)].name; }
  const RecHdr& rec(int index) const { return catalog_.recHdr[at(index)]; }
  // Where image `index`'s palette and pixel rows lie in the archive.
  uint64_t palOff(int index) const { return catalog_.dataOff[at(index)]; }
  uint64_t pixOff(int index) const { return palOff(index) + uint64_t{4} * rec(index).palEntries; }
  // The image's palette entries and lineLen * ySize pixel bytes as the
  // archive holds them now.
  Bytes palette(int index);
  Bytes pixels(int index);
  // Inverts image `index`'s lineLen * ySize pixel bytes in the archive, so
  // that a replace from a file of its picture has them to write back (a
  // file that gives the archive's bytes is written nowhere).
  void changePixels(int index);

  // What the formats carry from one image to the next: the BMP headers and
  // the PCX header a replace read, which later outputs carry over.
  FormatState& formats() { return jobs_.state(); }
  // The files the PNG replace makes for itself (an interlaced file's rows).
  MemoryFileSystem& files() { return files_; }

 private:
  static size_t at(int index) { return static_cast<size_t>(index); }
  ImageTarget target(int index) const { return ImageTarget{catalog_, index, imagePath}; }

  MemoryStream archive_;
  Bytes original_;
  BfaCatalog catalog_;
  MemoryFileSystem files_;
  FormatJobs jobs_{files_};
  std::string status_;
  ImageOutcome outcome_;
  std::string fatal_;
};

// The line a refusal prints for image `index` in `mode`, or nothing.
std::optional<std::string> refusalText(Mode mode, const BfaCatalog& catalog, int index,
                                       const std::optional<Refusal>& refusal);

}  // namespace tessix::test
