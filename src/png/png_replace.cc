#include "png/png_replace.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "archive/bfa_catalog.h"
#include "archive/row_source.h"
#include "archive/stored_rows.h"
#include "base/fatal_error.h"
#include "base/text_format.h"
#include "png/png_image_checks.h"
#include "png/png_reader.h"
#include "png/png_rows_file.h"
#include "replace/journaled_write.h"
#include "replace/keep_palette_rows.h"
#include "replace/outcome_report.h"
#include "replace/stored_image_check.h"

namespace tessix {

namespace {

const char* colourName(PngColour colour) {
  switch (colour) {
    case PngColour::Grey:
      return "grey";
    case PngColour::Rgb:
      return "RGB";
    case PngColour::Palette:
      return "palette";
    case PngColour::GreyAlpha:
      return "grey with alpha";
    case PngColour::RgbAlpha:
      return "RGB with alpha";
  }
  return "unknown colour type";
}

// What the file is, for a refusal's parentheses: "(it is 160*120 RGB with
// alpha, 8 bits)".
std::string fileIs(const PngHeader& h) {
  return strFormat("(it is %u*%u %s, %u %s)", h.width, h.height, colourName(h.colour),
                   unsigned{h.bitDepth}, h.bitDepth == 1 ? "bit" : "bits");
}

// Whether a file of this colour type and depth can give an image of
// `bits` bits its picture without losing a colour (indices are checked
// pixel by pixel later). By colour (`keep`) an indexed image takes what a
// 24-bit one takes.
bool kindFits(const PngHeader& h, unsigned bits, bool keep) {
  if (h.bitDepth > 8) return false;
  if (bits != 24 && !keep) return h.colour == PngColour::Palette;
  return h.colour == PngColour::Palette || h.colour == PngColour::Grey || h.bitDepth == 8;
}

// Sample x of a row of one-sample pixels packed `depth` bits each, high
// bits first.
unsigned sampleAt(std::span<const uint8_t> row, uint32_t x, unsigned depth) {
  if (depth == 8) return row[x];
  const unsigned perByte = 8 / depth;
  const unsigned shift = 8 - depth * (x % perByte + 1);
  return (unsigned{row[x / perByte]} >> shift) & ((1U << depth) - 1);
}

// What the check pass finds in the file's pixels: the first index outside
// the file's PLTE or the image's depth, and the see-through pixels.
struct PixelFindings {
  bool badIndex = false;
  unsigned index = 0;
  bool pastPlte = false;  // else: past the image's depth
  uint64_t seeThrough = 0;
  uint32_t firstX = 0, firstY = 0;
};

class PixelCheck {
 public:
  PixelCheck(const PngHeader& h, unsigned plteEntries, unsigned imageBits)
      : h_(h), plteEntries_(plteEntries), depthEntries_(imageBits == 24 ? 256U : 1U << imageBits) {}

  void check(std::span<const uint8_t> row, uint32_t y) {
    if (h_.colour == PngColour::Palette) {
      for (uint32_t x = 0; x < h_.width && !found_.badIndex; ++x) {
        const unsigned i = sampleAt(row, x, h_.bitDepth);
        if (i >= plteEntries_ || i >= depthEntries_) {
          found_.badIndex = true;
          found_.index = i;
          found_.pastPlte = i >= plteEntries_;
        }
      }
    } else if (h_.colour == PngColour::RgbAlpha || h_.colour == PngColour::GreyAlpha) {
      const size_t step = h_.colour == PngColour::RgbAlpha ? 4 : 2;
      for (uint32_t x = 0; x < h_.width; ++x) {
        if (row[step * x + step - 1] == 255) continue;
        if (found_.seeThrough++ == 0) {
          found_.firstX = x;
          found_.firstY = y;
        }
      }
    }
  }

  const PixelFindings& findings() const { return found_; }

 private:
  PngHeader h_;
  unsigned plteEntries_;
  unsigned depthEntries_;
  PixelFindings found_;
};

// The stored row a file's row gives: for an indexed image its indices at
// the image's depth; for a 24-bit image blue, green, red a pixel.
class RowBuilder {
 public:
  RowBuilder(const PngHeader& h, unsigned imageBits, std::span<const uint8_t> plte)
      : h_(h), bits_(imageBits), plte_(plte) {}

  void build(std::span<const uint8_t> in, std::span<uint8_t> out) const {
    const uint32_t width = h_.width;
    if (bits_ != 24) {
      if (h_.bitDepth == bits_) {
        std::copy_n(in.begin(), out.size(), out.begin());
        return;
      }
      std::fill(out.begin(), out.end(), uint8_t{0});
      const unsigned perByte = 8 / bits_;
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned shift = 8 - bits_ * (x % perByte + 1);
        out[x / perByte] |= static_cast<uint8_t>(sampleAt(in, x, h_.bitDepth) << shift);
      }
      return;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> rgb = colourAt(in, x);
      // Stored blue, green, red.
      out[size_t{3} * x] = rgb[2];
      out[size_t{3} * x + 1] = rgb[1];
      out[size_t{3} * x + 2] = rgb[0];
    }
  }

  // Pixel x's red, green and blue.
  std::array<uint8_t, 3> colourAt(std::span<const uint8_t> in, uint32_t x) const {
    switch (h_.colour) {
      case PngColour::Rgb:
        return {in[size_t{3} * x], in[size_t{3} * x + 1], in[size_t{3} * x + 2]};
      case PngColour::RgbAlpha:
        return {in[size_t{4} * x], in[size_t{4} * x + 1], in[size_t{4} * x + 2]};
      case PngColour::GreyAlpha:
        return {in[size_t{2} * x], in[size_t{2} * x], in[size_t{2} * x]};
      case PngColour::Grey: {
        const auto g =
            static_cast<uint8_t>(sampleAt(in, x, h_.bitDepth) * (255U / ((1U << h_.bitDepth) - 1)));
        return {g, g, g};
      }
      case PngColour::Palette:
        break;
    }
    const size_t at = size_t{3} * sampleAt(in, x, h_.bitDepth);
    return {plte_[at], plte_[at + 1], plte_[at + 2]};
  }

 private:
  PngHeader h_;
  unsigned bits_;
  std::span<const uint8_t> plte_;
};

// A temporary file made through the file system, closed and removed when
// it goes, also when the run ends with a fatal error.
class TempFile {
 public:
  TempFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
    stream_ = fs_.open(path_, OpenMode::CreateNew);
    // A file of that name can only be one left behind by a run cut short.
    if (!stream_ && !fs_.isLink(path_) && fs_.removeFile(path_)) {
      stream_ = fs_.open(path_, OpenMode::CreateNew);
    }
    if (!stream_) errExit("pngReplace() Making temporary file: %s", path_.c_str());
  }
  ~TempFile() {
    stream_->close();
    stream_.reset();
    fs_.removeFile(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  Stream& stream() { return *stream_; }
  const std::string& path() const { return path_; }

 private:
  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<Stream> stream_;
};

[[noreturn]] void readFailure(const char* path, const PngError& error) {
  const std::string why = pngErrorText(error);
  fileErrExit(strFormat("%s is not a whole PNG file (%s)", path, why.c_str()),
              "pngReplace() Reading PNG file: %s (%s)", path, why.c_str());
}

// Where the rows come from on each pass: the file itself, decoded again on
// the second pass, or the temporary file an interlaced file's rows were put
// together in.
class FileRows {
 public:
  FileRows(Stream& file, PngReader& reader, TempFile* rows, const char* path)
      : file_(file), reader_(&reader), rows_(rows), path_(path) {}

  // Back to the first row.
  void rewind() {
    if (rows_ != nullptr) {
      if (!rows_->stream().seek(0, Whence::Start)) rowsFailure();
      return;
    }
    if (!first_) {
      if (!file_.seek(0, Whence::Start)) errExit("pngReplace() Reading PNG file: %s", path_);
      again_.emplace(file_);
      if (auto error = again_->open()) readFailure(path_, *error);
      reader_ = &*again_;
    }
    first_ = false;
  }

  void next(std::span<uint8_t> row) {
    if (rows_ != nullptr) {
      if (!rows_->stream().readAll(row)) rowsFailure();
      return;
    }
    if (auto error = reader_->nextRow(row)) readFailure(path_, *error);
  }

  // After the first pass: the rest of the file up to IEND.
  void finish() {
    if (rows_ != nullptr) return;
    if (auto error = reader_->finish()) readFailure(path_, *error);
  }

 private:
  [[noreturn]] void rowsFailure() const {
    errExit("pngReplace() Reading temporary file: %s", rows_->path().c_str());
  }

  Stream& file_;
  PngReader* reader_;
  std::optional<PngReader> again_;
  TempFile* rows_;
  const char* path_;
  bool first_ = true;
};

std::optional<std::string> findingsProblem(const PixelFindings& f, const RecHdr& rec,
                                           unsigned plteEntries, const char* path) {
  if (f.seeThrough != 0) {
    return strFormat("%s has %llu see-through pixels (first at x=%u, y=%u)", path,
                     static_cast<unsigned long long>(f.seeThrough), f.firstX, f.firstY);
  }
  if (f.badIndex && f.pastPlte) {
    return strFormat("%s uses colour index %u, beyond its own %u palette entries", path, f.index,
                     plteEntries);
  }
  if (f.badIndex) {
    return strFormat("%s uses colour index %u, beyond the %u colours of a %u-bit image", path,
                     f.index, 1U << rec.bitsPerPixel, unsigned{rec.bitsPerPixel});
  }
  return std::nullopt;
}

// The outcome of a file refused for the image.
ImageOutcome refused(const ImageJob& job, RefusalCause cause, std::string problem) {
  return refusedOutcome(Mode::Replace, job.catalog, job.index, Refusal{cause, std::move(problem)},
                        job.check);
}

// Gives the writer, or the check that stands for it, the palette entries a
// plain replace writes: the file's PLTE colours, each with the fourth byte
// the archive has (PNG has none), in `pal`.
template <class Writer>
void writePalette(Writer& writer, const ImageJob& job, std::span<const uint8_t> plte,
                  unsigned plteEntries, std::array<uint8_t, 1024>& pal) {
  const RecHdr& rec = job.rec();
  if (rec.bitsPerPixel == 24) return;
  const size_t entries = std::min<size_t>(plteEntries, rec.palEntries);
  for (size_t e = 0; e < entries; ++e) {
    for (size_t c = 0; c < 3; ++c) pal[4 * e + c] = plte[3 * e + c];
  }
  if (!writer.writePalette(std::span(pal).first(4 * entries))) {
    errExit("pngReplace() Writing palette to BFA file");
  }
}

// By colour: each row's pixels, as indices into the file's PLTE or as
// colours, go through the image's palette entries, which stay as they are.
class KeepRows {
 public:
  KeepRows(const ImageJob& job, const PngHeader& h, const RowBuilder& builder,
           std::span<const uint8_t> plte, unsigned plteEntries)
      : h_(h), builder_(builder), rows_(job, RowOrder::TopDown, "pngReplace") {
    try {
      if (h.colour == PngColour::Palette) {
        indices_.resize(h.width);
      } else {
        colours_.resize(h.width);
      }
    } catch (const std::bad_alloc&) {
      errExit("pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O", h.width);
    }
    if (h.colour == PngColour::Palette) {
      std::array<uint32_t, 256> table{};
      for (size_t e = 0; e < plteEntries; ++e) {
        table[e] = rgbKey(plte[3 * e], plte[3 * e + 1], plte[3 * e + 2]);
      }
      rows_.useFileColours(std::span(table).first(plteEntries));
    }
  }

  void begin(bool write, bool countChanges) { rows_.begin(write, countChanges); }
  bool anyByteChanges() const { return rows_.anyByteChanges(); }
  void row(std::span<const uint8_t> in) {
    if (!indices_.empty()) {
      for (uint32_t x = 0; x < h_.width; ++x) {
        indices_[x] = static_cast<uint8_t>(sampleAt(in, x, h_.bitDepth));
      }
      rows_.indexRow(indices_);
      return;
    }
    for (uint32_t x = 0; x < h_.width; ++x) {
      const std::array<uint8_t, 3> rgb = builder_.colourAt(in, x);
      colours_[x] = rgbKey(rgb[0], rgb[1], rgb[2]);
    }
    rows_.colourRow(colours_);
  }
  void commit() { rows_.commit(); }
  std::optional<Refusal> keepOldBytes() const { return rows_.keepOldBytes(); }
  std::optional<std::string> problem() const { return rows_.problem(); }
  // What a walk that counted found: the pixels that change, the palette kept.
  ImageChange change() const {
    ImageChange c;
    c.pixels = rows_.pixels();
    c.changedPixels = rows_.tally().changed;
    c.anyByteChanges = c.changedPixels != 0;
    c.paletteKept = true;
    return c;
  }

 private:
  PngHeader h_;
  const RowBuilder& builder_;
  KeepPaletteRows rows_;
  std::vector<uint8_t> indices_;
  std::vector<uint32_t> colours_;
};

// Puts an interlaced file's rows together, in the picture's order, in a
// temporary file beside it, and reads the file on to IEND.
void gatherInterlaced(std::optional<TempFile>& rowsFile, FileSystem& fs, PngReader& reader,
                      const ImageJob& job) {
  const char* path = job.imagePath.c_str();
  rowsFile.emplace(fs, job.imagePath + ".tessix-rows");
  if (auto error = pngReadRowsInto(reader, rowsFile->stream())) {
    if (error->problem == PngProblem::WriteFailed) {
      errExit("pngReplace() Writing temporary file: %s", rowsFile->path().c_str());
    }
    readFailure(path, *error);
  }
  if (auto error = reader.finish()) readFailure(path, *error);
}

// What the first pass gives a plain replace's stored rows to: the check that
// stands for the writer, and how a file's row becomes a stored one.
struct PlainPass {
  StoredImageCheck& check;
  const RowBuilder& builder;
};

// The first pass: every row checked, and, while every pixel so far is
// usable, by colour looked up (counting the pixels that change in a check
// run) or, plainly, compared with the archive's rows.
void checkPass(FileRows& source, std::span<uint8_t> row, PixelCheck& check, KeepRows* kept,
               const std::optional<PlainPass>& plain, bool countChanges, uint32_t height,
               uint32_t storedRow) {
  if (kept != nullptr) kept->begin(false, countChanges);
  source.rewind();
  for (uint32_t y = 0; y < height; ++y) {
    source.next(row);
    check.check(row, y);
    const bool usable = check.findings().seeThrough == 0 && !check.findings().badIndex;
    if (!usable) continue;
    if (kept != nullptr) kept->row(row);
    if (plain) {
      const std::span<uint8_t> out = plain->check.nextRow();
      if (out.empty()) errExit("pngReplace() Writing line (%u bytes) to BFA file", storedRow);
      plain->builder.build(row, out);
    }
  }
}

// A replace by colour after a first pass that found the file usable.
ImageOutcome keepOutcome(const ImageJob& job, KeepRows& kept, FileRows& source,
                         std::span<uint8_t> row) {
  if (auto problem = kept.problem()) return refused(job, RefusalCause::File, *problem);
  if (job.check) return comparedOutcome(job.catalog, job.index, job.imagePath, kept.change());
  if (!kept.anyByteChanges()) return unchangedOutcome(job.catalog, job.index, job.imagePath);
  if (auto refusal = kept.keepOldBytes()) {
    return refusedOutcome(Mode::Replace, job.catalog, job.index, *refusal, job.check);
  }
  source.rewind();
  kept.begin(true, false);
  for (uint32_t y = 0; y < job.rec().ySize; ++y) {
    source.next(row);
    kept.row(row);
  }
  kept.commit();
  return replacedOutcome(job.catalog, job.index, job.imagePath);
}

// Makes the check that a plain replace's first pass compares its rows
// through, and gives it the palette entries the replace writes (read into
// `pal` with the archive's fourth bytes).
void startComparing(std::optional<StoredImageCheck>& compared, const ImageJob& job,
                    std::span<const uint8_t> plte, unsigned plteEntries,
                    std::array<uint8_t, 1024>& pal) {
  const RecHdr& rec = job.rec();
  const uint32_t storedRow = storedRowBytes(rec);
  const ImageArea area = imageArea(job.catalog, job.index);
  if (rec.bitsPerPixel != 24 && !readStoredPalette(job.archive, area, pal)) {
    errExit("pngReplace() Reading BFA palette (%u bytes)", static_cast<unsigned>(area.palLen));
  }
  try {
    compared.emplace(job.archive, area, rec, storedRow, RowOrder::TopDown);
  } catch (const std::bad_alloc&) {
    errExit("pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O", storedRow);
  }
  writePalette(*compared, job, plte, plteEntries, pal);
}

// A plain replace after a first pass that found the file usable and
// compared its rows through `check`: the check run's line, the unchanged
// line, or the write.
ImageOutcome plainOutcome(const ImageJob& job, FileRows& source, std::span<uint8_t> row,
                          const RowBuilder& builder, StoredImageCheck& check,
                          std::span<const uint8_t> plte, unsigned plteEntries,
                          std::array<uint8_t, 1024>& pal) {
  const RecHdr& rec = job.rec();
  const uint32_t storedRow = storedRowBytes(rec);
  if (!check.commit()) errExit("pngReplace() Writing line (%u bytes) to BFA file", storedRow);
  if (job.check) return comparedOutcome(job.catalog, job.index, job.imagePath, check.change());
  if (!check.change().anyByteChanges) {
    return unchangedOutcome(job.catalog, job.index, job.imagePath);
  }
  const ImageArea area = imageArea(job.catalog, job.index);
  if (auto refusal = keepOldBytes(job, area, check.newSums())) {
    return refusedOutcome(Mode::Replace, job.catalog, job.index, *refusal, job.check);
  }
  source.rewind();
  std::optional<StoredImageWriter> writer;
  try {
    writer.emplace(job.archive, area, storedRow, RowOrder::TopDown);
  } catch (const std::bad_alloc&) {
    errExit("pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O", storedRow);
  }
  writePalette(*writer, job, plte, plteEntries, pal);
  for (uint32_t y = 0; y < rec.ySize; ++y) {
    source.next(row);
    const std::span<uint8_t> out = writer->nextRow();
    if (out.empty()) errExit("pngReplace() Writing line (%u bytes) to BFA file", storedRow);
    builder.build(row, out);
  }
  if (!commitImage(job, *writer)) {
    errExit("pngReplace() Writing line (%u bytes) to BFA file", storedRow);
  }
  markImageDone(job, *writer, "pngReplace");
  return replacedOutcome(job.catalog, job.index, job.imagePath);
}

}  // namespace

ImageOutcome pngReplace(const ImageJob& job, Stream& imageFile, FileSystem& fs) {
  const RecHdr& rec = job.rec();
  const char* path = job.imagePath.c_str();
  // The menu asks pngReplaceRefusal first; called without it, the same
  // refusal in a replace's form.
  if (rec.bitsPerPixel == 16 || rec.bitsPerPixel == 32) {
    return refused(job, RefusalCause::Unsupported,
                   strFormat("sorry, no support for PNG %u-bit images, use BMP format instead",
                             unsigned{rec.bitsPerPixel}));
  }
  if (auto problem = pngImageProblem(job.catalog, job.index)) {
    return refused(job, RefusalCause::Record, *problem);
  }
  const unsigned bits = rec.bitsPerPixel;
  const bool keep = job.keepPalette && bits != 24;
  if (keep && rec.palEntries == 0) return refused(job, RefusalCause::Record, noEntriesProblem());

  PngReader reader(imageFile);
  if (auto error = reader.open()) {
    if (error->problem == PngProblem::NotPng) {
      return refused(job, RefusalCause::File,
                     strFormat("%s is not a PNG file (%s)", path, error->detail.c_str()));
    }
    readFailure(path, *error);
  }
  const PngHeader& h = reader.header();
  if (h.width != rec.xSize || h.height != rec.ySize || !kindFits(h, bits, keep)) {
    const std::string wanted =
        bits == 24 ? strFormat("%u*%u 24-bit", unsigned{rec.xSize}, unsigned{rec.ySize})
                   : strFormat("%u*%u %u-bit with a palette", unsigned{rec.xSize},
                               unsigned{rec.ySize}, bits);
    return refused(job, RefusalCause::File,
                   strFormat("%s must be %s %s", path, wanted.c_str(), fileIs(h).c_str()));
  }
  const std::vector<uint8_t> plte(reader.palette().begin(), reader.palette().end());
  const unsigned plteEntries = reader.paletteEntries();

  std::vector<uint8_t> row;
  try {
    row.resize(reader.rowBytes());
  } catch (const std::bad_alloc&) {
    errExit("pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O",
            static_cast<unsigned>(reader.rowBytes()));
  }

  // The first pass reads the whole file, checking every pixel and every
  // chunk up to IEND, before anything is written.
  std::optional<TempFile> rowsFile;
  if (h.interlaced) gatherInterlaced(rowsFile, fs, reader, job);
  FileRows source(imageFile, reader, rowsFile ? &*rowsFile : nullptr, path);
  // By colour any index of the file's PLTE will do.
  PixelCheck check(h, plteEntries, keep ? 24 : bits);
  const RowBuilder builder(h, bits, plte);
  std::optional<KeepRows> kept;
  if (keep) kept.emplace(job, h, builder, plte, plteEntries);
  // A plain replace compares its stored rows with the archive's in the
  // same pass: the palette first, with the archive's fourth bytes.
  const uint32_t storedRow = storedRowBytes(rec);
  std::array<uint8_t, 1024> pal{};
  std::optional<StoredImageCheck> compared;
  if (!keep) startComparing(compared, job, plte, plteEntries, pal);
  std::optional<PlainPass> plain;
  if (compared) plain.emplace(PlainPass{*compared, builder});
  checkPass(source, row, check, kept ? &*kept : nullptr, plain, job.check, h.height, storedRow);
  source.finish();
  if (auto problem = findingsProblem(check.findings(), rec, plteEntries, path)) {
    return refused(job, RefusalCause::File, *problem);
  }
  if (kept) return keepOutcome(job, *kept, source, row);
  return plainOutcome(job, source, row, builder, *compared, plte, plteEntries, pal);
}

}  // namespace tessix
