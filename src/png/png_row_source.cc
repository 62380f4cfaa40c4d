#include "png/png_row_source.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/text_format.h"
#include "png/png_image_checks.h"
#include "png/png_reader.h"
#include "png/png_rows_file.h"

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

[[noreturn]] void readFailure(const std::string& path, const PngError& error) {
  const std::string why = pngErrorText(error);
  refuseDamaged(strFormat("%s is not a whole PNG file (%s)", path.c_str(), why.c_str()),
                "pngReplace() Reading PNG file: %s (%s)", path.c_str(), why.c_str());
}

// What a pass finds in the file's pixels: the first index outside the
// file's PLTE or the image's depth, and the see-through pixels.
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
      if (found_.badIndex || (h_.bitDepth == 8 && allBelow(row.first(h_.width)))) return;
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

  void reset() { found_ = PixelFindings{}; }

  // Whether every 8-bit index of a row has its colour: one pass the
  // compiler makes wide, for the rows that are good, which is nearly all.
  bool allBelow(std::span<const uint8_t> indices) const {
    const unsigned limit = std::min(plteEntries_, depthEntries_);
    return limit > 255 || indices.empty() ||
           *std::max_element(indices.begin(), indices.end()) < limit;
  }
  const PixelFindings& findings() const { return found_; }

 private:
  PngHeader h_;
  unsigned plteEntries_;
  unsigned depthEntries_;
  PixelFindings found_;
};

std::optional<std::string> findingsProblem(const PixelFindings& f, const RecHdr& rec,
                                           unsigned plteEntries, const std::string& path) {
  if (f.seeThrough != 0) return seeThroughProblem(path, f.seeThrough, f.firstX, f.firstY);
  if (f.badIndex && f.pastPlte) {
    return strFormat("%s uses colour index %u, beyond its own %u palette entries", path.c_str(),
                     f.index, plteEntries);
  }
  if (f.badIndex) {
    return strFormat("%s uses colour index %u, beyond the %u colours of a %u-bit image%s",
                     path.c_str(), f.index, 1U << rec.bitsPerPixel, unsigned{rec.bitsPerPixel},
                     fewerColoursHint(rec.bitsPerPixel).c_str());
  }
  return std::nullopt;
}

// The stored row a file's row gives: for an indexed image its indices at
// the image's depth; for a 24-bit image blue, green, red a pixel. `plte`
// holds all 256 entries (those past the file's black), so that any index
// has a colour.
class RowBuilder {
 public:
  RowBuilder(const PngHeader& h, unsigned imageBits, const std::array<uint8_t, 768>& plte)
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
  const std::array<uint8_t, 768>& plte_;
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

// An interlaced file's rows put together in memory, a band of rows at a
// time: each band decodes the file from its start, keeps the pass rows
// that fall inside it and drops the others, so that no row is complete
// before the last pass that reaches it and memory stays within the band.
class InterlacedBands {
 public:
  InterlacedBands(Stream& file, const PngHeader& h, size_t rowBytes, size_t bandBytes,
                  const std::string& path, std::span<uint8_t> scratch)
      : file_(file), h_(h), rowBytes_(rowBytes), path_(path), scratch_(scratch) {
    bandRows_ = static_cast<uint32_t>(
        std::clamp<uint64_t>(bandBytes / std::max<size_t>(rowBytes, 1), 1, h.height));
    band_.resize(size_t{bandRows_} * rowBytes);
    for (int p = 0; p < PNG_PASSES; ++p) {
      if (pngPassWidth(p, h.width) != 0 && pngPassHeight(p, h.height) != 0) lastPass_ = p;
    }
  }

  // The first band, from `reader`, opened and with no row read: every row
  // of the file is decoded, and the file read on up to IEND.
  void fillFirst(PngReader& reader) {
    decode(reader, 0, false);
    if (auto error = reader.finish()) readFailure(path_, *error);
  }

  // Row y (0 is the top), valid until the next call.
  std::span<const uint8_t> row(uint32_t y) {
    if (y < first_ || y >= first_ + bandRows_) {
      if (!file_.seek(0, Whence::Start)) {
        errExit("pngReplace() Reading PNG file: %s", path_.c_str());
      }
      PngReader again(file_);
      if (auto error = again.open()) readFailure(path_, *error);
      decode(again, y - y % bandRows_, true);
    }
    return std::span(band_).subspan(size_t{y - first_} * rowBytes_, rowBytes_);
  }

 private:
  // Decodes the rows from the band starting at row `first` into it; with
  // `early`, stops once no row left to decode can reach the band.
  void decode(PngReader& reader, uint32_t first, bool early) {
    std::fill(band_.begin(), band_.end(), uint8_t{0});
    first_ = first;
    const uint32_t end = first + bandRows_;
    while (!reader.done()) {
      const PngRowPlace at = reader.nextPlace();
      if (early && at.pass == lastPass_ && at.y >= end) break;
      // A row's first pass adds to the zeros the band starts with; rows
      // outside it go to the scratch row, whatever it holds.
      std::span<uint8_t> into = scratch_;
      if (at.y >= first && at.y < end) {
        into = std::span(band_).subspan(size_t{at.y - first} * rowBytes_, rowBytes_);
      }
      if (auto error = reader.nextRow(into)) readFailure(path_, *error);
    }
  }

  Stream& file_;
  PngHeader h_;
  size_t rowBytes_;
  const std::string& path_;
  std::span<uint8_t> scratch_;
  uint32_t bandRows_ = 1;
  uint32_t first_ = 0;  // the band's first row
  int lastPass_ = 0;
  std::vector<uint8_t> band_;
};

ReplaceTexts textsOf(const ImageTarget& target) {
  const uint32_t storedRow = storedRowBytes(target.rec());
  ReplaceTexts t;
  t.who = "pngReplace";
  t.writerMemory = strFormat("pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O", storedRow);
  t.readPalette = strFormat("pngReplace() Reading BFA palette (%u bytes)",
                            static_cast<unsigned>(imageArea(target.catalog, target.index).palLen));
  t.palette = "pngReplace() Writing palette to BFA file";
  t.line = strFormat("pngReplace() Writing line (%u bytes) to BFA file", storedRow);
  t.commit = t.line;
  t.changedFile = strFormat("pngReplace() Reading PNG file: %s", target.path.c_str());
  return t;
}

class PngRows final : public RowSource {
 public:
  PngRows(const ImageTarget& target, Stream& file, FileSystem* rowsFiles, bool keep,
          AllocationText& memory, size_t bandBytes)
      : file_(file), path_(target.path), rec_(target.rec()), texts_(textsOf(target)) {
    reader_.emplace(file);
    if (auto error = reader_->open()) {
      if (error->problem == PngProblem::NotPng) {
        refuse(RefusalCause::File,
               strFormat("%s is not a PNG file (%s)", path_.c_str(), error->detail.c_str()));
      }
      readFailure(path_, *error);
    }
    h_ = reader_->header();
    const unsigned bits = rec_.bitsPerPixel;
    if (h_.width != rec_.xSize || h_.height != rec_.ySize || !kindFits(h_, bits, keep)) {
      const std::string wanted =
          bits == 24 ? strFormat("%u*%u 24-bit", unsigned{rec_.xSize}, unsigned{rec_.ySize})
                     : strFormat("%u*%u %u-bit with a palette", unsigned{rec_.xSize},
                                 unsigned{rec_.ySize}, bits);
      refuse(RefusalCause::File, strFormat("%s must be %s %s%s", path_.c_str(), wanted.c_str(),
                                           fileIs(h_).c_str(), otherFileHint(keep).c_str()));
    }
    plteEntries_ = reader_->paletteEntries();
    std::copy(reader_->palette().begin(), reader_->palette().end(), plte_.begin());
    {
      const Allocating label(memory, "pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O",
                             static_cast<unsigned>(reader_->rowBytes()));
      row_.resize(reader_->rowBytes());
      if (h_.interlaced) gatherInterlaced(rowsFiles, bandBytes);
    }
    // By colour any index of the file's PLTE will do.
    check_.emplace(h_, plteEntries_, keep ? 24 : bits);
    builder_.emplace(h_, bits, plte_);
    if (keep) {
      useKeep(memory);
    } else {
      usePalette();
    }
  }

  RowContent content() const override { return content_; }
  RowOrder order() const override { return RowOrder::TopDown; }
  const FilePalette& palette() const override { return palette_; }
  std::span<const uint32_t> tableColours() const override {
    return std::span(colours_).first(content_ == RowContent::Indices ? plteEntries_ : 0);
  }
  const ReplaceTexts& texts() const override { return texts_; }

  void start() override {
    ++passes_;
    y_ = 0;
    check_->reset();
    if (rowsFile_) {
      if (!rowsFile_->stream().seek(0, Whence::Start)) rowsFailure();
    } else if (!bands_ && passes_ > 1) {
      // The file decoded again, from its start.
      if (!file_.seek(0, Whence::Start)) {
        errExit("pngReplace() Reading PNG file: %s", path_.c_str());
      }
      reader_.emplace(file_);
      if (auto error = reader_->open()) readFailure(path_, *error);
    }
  }

  void nextStored(std::span<uint8_t> out) override {
    // A row with a finding is built all the same: finish() refuses the file.
    builder_->build(nextRow(), out);
  }

  RowView nextPixels() override {
    const std::span<const uint8_t> row = nextRow();
    if (content_ == RowContent::Indices) {
      // An 8-bit row's samples are its indices where they stand.
      if (h_.bitDepth == 8) return RowView{row.first(h_.width), {}};
      for (uint32_t x = 0; x < h_.width; ++x) {
        indices_[x] = static_cast<uint8_t>(sampleAt(row, x, h_.bitDepth));
      }
      return RowView{indices_, {}};
    }
    for (uint32_t x = 0; x < h_.width; ++x) {
      const std::array<uint8_t, 3> rgb = builder_->colourAt(row, x);
      pixels_[x] = rgbKey(rgb[0], rgb[1], rgb[2]);
    }
    return RowView{{}, pixels_};
  }

  void finish() override {
    // The first pass reads the file on to IEND (an interlaced file's was
    // read there when its rows were put together).
    if (passes_ == 1 && !h_.interlaced) {
      if (auto error = reader_->finish()) readFailure(path_, *error);
    }
    if (auto problem = findingsProblem(check_->findings(), rec_, plteEntries_, path_)) {
      refuse(RefusalCause::File, *problem);
    }
  }

 private:
  // Puts the rows of an interlaced file together, in the picture's order,
  // and reads the file on to IEND.
  void gatherInterlaced(FileSystem* rowsFiles, size_t bandBytes) {
    if (rowsFiles == nullptr) {
      bands_.emplace(file_, h_, row_.size(), bandBytes, path_, row_);
      bands_->fillFirst(*reader_);
      return;
    }
    rowsFile_.emplace(*rowsFiles, path_ + ".tessix-rows");
    if (auto error = pngReadRowsInto(*reader_, rowsFile_->stream())) {
      if (error->problem == PngProblem::WriteFailed) {
        errExit("pngReplace() Writing temporary file: %s", rowsFile_->path().c_str());
      }
      readFailure(path_, *error);
    }
    if (auto error = reader_->finish()) readFailure(path_, *error);
  }

  // What to do about a file of another size or kind than the image's: the
  // size first; an indexed image's file saved indexed (or, when by colour
  // would take it as it is, replaced with -k); else 8 bits a channel.
  std::string otherFileHint(bool keep) const {
    if (h_.width != rec_.xSize || h_.height != rec_.ySize) return otherSizeHint(rec_);
    const unsigned bits = rec_.bitsPerPixel;
    if (bits != 24 && !keep) {
      return saveIndexedHint(rec_.palEntries != 0 && kindFits(h_, bits, true));
    }
    return "; save it with 8 bits per channel";
  }

  // A plain replace: the PLTE's colours over the image's first entries,
  // each with the archive's own fourth byte; no palette for 24 bits.
  void usePalette() {
    content_ = RowContent::StoredBytes;
    if (rec_.bitsPerPixel == 24) {
      palette_.write = false;
      return;
    }
    palette_.archiveFourthBytes = true;
    palette_.count = std::min<uint32_t>(plteEntries_, rec_.palEntries);
    for (size_t e = 0; e < palette_.count; ++e) {
      for (size_t c = 0; c < 3; ++c) palette_.entries[4 * e + c] = plte_[3 * e + c];
    }
    palette_.tableEntries = std::min<uint32_t>(plteEntries_, 256);
    for (size_t e = 0; e < palette_.tableEntries; ++e) {
      palette_.table[e] = rgbKey(plte_[3 * e], plte_[3 * e + 1], plte_[3 * e + 2]);
    }
  }

  // By colour: indices into the PLTE, or colours.
  void useKeep(AllocationText& memory) {
    const Allocating label(memory, "pngReplace() Mallocing bytesPerLine(%u) for PNG->BFA I/O",
                           h_.width);
    if (h_.colour == PngColour::Palette) {
      content_ = RowContent::Indices;
      indices_.resize(h_.width);
      for (size_t e = 0; e < plteEntries_; ++e) {
        colours_[e] = rgbKey(plte_[3 * e], plte_[3 * e + 1], plte_[3 * e + 2]);
      }
      return;
    }
    content_ = RowContent::Colours;
    pixels_.resize(h_.width);
  }

  // The next row of the pass, checked.
  std::span<const uint8_t> nextRow() {
    std::span<const uint8_t> row = row_;
    if (bands_) {
      row = bands_->row(y_);
    } else if (rowsFile_) {
      if (!rowsFile_->stream().readAll(row_)) rowsFailure();
    } else if (auto error = reader_->nextRow(row_)) {
      readFailure(path_, *error);
    }
    check_->check(row, y_);
    ++y_;
    return row;
  }

  [[noreturn]] void rowsFailure() const {
    errExit("pngReplace() Reading temporary file: %s", rowsFile_->path().c_str());
  }

  Stream& file_;
  std::string path_;
  RecHdr rec_;
  ReplaceTexts texts_;
  std::optional<PngReader> reader_;
  PngHeader h_;
  std::array<uint8_t, 768> plte_{};  // the PLTE, three bytes an entry; black past it
  unsigned plteEntries_ = 0;
  std::vector<uint8_t> row_;  // a raw row as the reader gives it
  std::optional<TempFile> rowsFile_;
  std::optional<InterlacedBands> bands_;
  std::optional<PixelCheck> check_;
  std::optional<RowBuilder> builder_;
  RowContent content_ = RowContent::StoredBytes;
  FilePalette palette_;
  std::array<uint32_t, 256> colours_{};  // by colour: the PLTE as rgbKey
  std::vector<uint8_t> indices_;         // by colour: a row's indices, one a byte
  std::vector<uint32_t> pixels_;         // by colour: a row's colours
  uint32_t y_ = 0;                       // rows of this pass so far
  int passes_ = 0;
};

}  // namespace

std::optional<Refusal> pngReplaceRefusal(const BfaCatalog& catalog, int index) {
  if (auto sorry = pngDepthRefusal(catalog, index)) {
    return Refusal{RefusalCause::Unsupported, *sorry, true};
  }
  return std::nullopt;
}

std::unique_ptr<RowSource> openPngRows(const ImageTarget& target, Stream& file,
                                       FileSystem* rowsFiles, bool keep, AllocationText& memory,
                                       size_t bandBytes, bool gamePalette) {
  const RecHdr& rec = target.rec();
  // The pass asks pngReplaceRefusal first; opened without it, the same
  // refusal in a replace's form.
  if (rec.bitsPerPixel == 16 || rec.bitsPerPixel == 32) {
    refuse(RefusalCause::Unsupported,
           strFormat("sorry, no support for PNG %u-bit images, use BMP format instead",
                     unsigned{rec.bitsPerPixel}));
  }
  if (auto problem = pngImageProblem(target.catalog, target.index)) {
    refuse(RefusalCause::Record, *problem);
  }
  if (keep && rec.palEntries == 0 && !gamePalette) refuse(RefusalCause::Record, noEntriesProblem());
  return std::make_unique<PngRows>(target, file, rowsFiles, keep, memory, bandBytes);
}

}  // namespace tessix
