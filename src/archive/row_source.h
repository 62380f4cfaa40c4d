// What a replacement file offers an archive image, as every format gives it
// to the one replace driver (replace/replace_image.h). A format parses its
// file's headers and makes its refusals as it opens the file, in its own
// order, and while the rows are read; it gives the rows, one a call, and
// never touches the archive, the journal or a writer: the driver orders
// every step, and reads and writes the archive.
//
// The driver's passes over the rows. A check run (-n) makes one: every row
// compared with the archive's. A real run makes that same pass first (the
// read-through: what would change, and the sums the journal keeps), and,
// when a byte would change, a second one that writes. Each pass is
// start(), then one next call for each of the image's rows, then finish().
//
// Refusals. A format refuses the file with refuse() or refuseDamaged()
// (base/fatal_error.h) whenever it finds the file can't be used: in its
// open function, in next (at the first row that shows it) or in finish()
// (what only the whole file tells). The driver makes that the image's
// outcome: nothing has been written then. Should a refusal come in the
// writing pass (the file changed since it was read through), the driver
// ends the run: with the refusal's fatal text when it has one (a damaged
// file), else with texts().changedFile; the image's old bytes are put back.
// Other failures are errExit, as always.
//
// Memory. The open function gets the road's AllocationText (base/
// out_of_memory.h) and labels each buffer it makes with an Allocating, in
// open or in start(), never in next; it catches no std::bad_alloc.
//
// Speed. One virtual call a row, none a pixel; a row is made where it is
// used (nextStored fills the writer's own row), or, for pixels, lent from
// the format's own buffer (an 8-bit BMP row's bytes are its indices where
// they stand).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "archive/bfa_catalog.h"
#include "archive/stored_rows.h"

namespace tessix {

// A colour as 0xRRGGBB.
constexpr uint32_t rgbKey(uint32_t red, uint32_t green, uint32_t blue) {
  return (red << 16) | (green << 8) | blue;
}

// What the rows hold.
enum class RowContent {
  // Each row is the image's stored row: storedRowBytes(rec) bytes. A plain
  // replace, which writes palette() over the image's first entries.
  StoredBytes,
  // One byte a pixel, an index into tableColours(): an indexed file, put in
  // by colour (-k).
  Indices,
  // One rgbKey a pixel: a true-colour file put in by colour (-k).
  Colours,
};

// The palette entries a plain replace writes over the image's first ones.
struct FilePalette {
  std::array<uint8_t, 1024> entries{};  // archive order: red, green, blue, fourth byte
  uint32_t count = 0;                   // entries written
  // Whether a palette is written at all: not for PCX's and PNG's true-colour
  // images (BMP writes its none).
  bool write = true;
  // The entries' fourth bytes are the archive's own (PNG has none): the
  // driver reads the image's palette into `entries` before the first pass,
  // and the format's colours go over the first three bytes of each.
  bool archiveFourthBytes = false;
  // The file's whole colour table (rgbKey an entry), past the entries
  // written too: a check compares the colours of indices past the image's
  // entries with the game's palette.
  std::array<uint32_t, 256> table{};
  uint32_t tableEntries = 0;
};

// The fatal texts of the driver's steps for a plain replace, worded as each
// format always has, with their values filled in when the file is opened.
// (By colour, the driver words them itself from `who`.)
struct ReplaceTexts {
  // The format's replace as messages name it: "bmpReplace". The journal's
  // done record ("WHO() Writing journal: PATH") and the by-colour steps'
  // texts ("WHO() Mallocing LineLen(320) for BFA I/O") begin with it.
  std::string who;
  // Allocating the check's or the writer's rows: "bmpReplace() Mallocing
  // bytesPerLine(320) for BMP->BFA I/O".
  std::string writerMemory;
  // Reading the archive's palette for archiveFourthBytes: "pngReplace()
  // Reading BFA palette (1024 bytes)".
  std::string readPalette;
  // A palette the check or the writer did not take: "bmpReplace() Writing
  // palette (1024 bytes) to BFA file".
  std::string palette;
  // A row the check or the writer did not give or take: "bmpReplace()
  // Writing line(320 bytes) to BFA file".
  std::string line;
  // The check's or the writer's commit failing: "bmpReplace() Flushing BFA
  // file after writing image: NAME".
  std::string commit;
  // A refusal, with no fatal text of its own, in the writing pass: the file
  // changed since it was read through. "bmpReplace() Reading
  // bytesPerLine(324) from file: PATH".
  std::string changedFile;
};

// One row of pixels; the span the content says holds the image's width of
// them, valid until the next call.
struct RowView {
  std::span<const uint8_t> indices;   // Indices
  std::span<const uint32_t> colours;  // Colours
};

class RowSource {
 public:
  RowSource() = default;
  RowSource(const RowSource&) = delete;
  RowSource& operator=(const RowSource&) = delete;
  virtual ~RowSource() = default;

  virtual RowContent content() const = 0;
  // The order the rows come in: BottomUp, the archive's, or TopDown.
  virtual RowOrder order() const = 0;
  // StoredBytes: the entries a plain replace writes.
  virtual const FilePalette& palette() const = 0;
  // Indices: the file's colour table, one rgbKey an entry (at most 256).
  virtual std::span<const uint32_t> tableColours() const = 0;
  virtual const ReplaceTexts& texts() const = 0;

  // Back to the first row, for a pass.
  virtual void start() = 0;
  // StoredBytes: fills `out` (storedRowBytes(rec) bytes) with the next row.
  virtual void nextStored(std::span<uint8_t> out) = 0;
  // Indices, Colours: the next row's pixels.
  virtual RowView nextPixels() = 0;
  // After the last row of a pass. On the first: the rest of the file and
  // what only the whole file tells (PNG reads on to IEND; see-through
  // pixels counted over every row are refused here). On a later one,
  // whatever a file changed since could now fail.
  virtual void finish() {}
};

// The refusal texts the formats share, after "NOT replaced: NAME - ".
// "PATH has N see-through pixels (first at x=X, y=Y): remove the alpha
// channel (...)", y counted from the top row.
std::string seeThroughProblem(const std::string& path, uint64_t count, uint32_t x, uint32_t y);

// What to do about a file the image can't take, each one step, put after
// what the refusal says the file is. A file of another size than the
// image's: "; make it W*H pixels (...)".
std::string otherSizeHint(const RecHdr& rec);
// A true-colour file for an indexed image: "; save it indexed with the
// image's palette", and ", or replace with -k" where a replace by colour
// would take the file as it is.
std::string saveIndexedHint(bool byColourTakesIt);
// Indices past an indexed image's depth: "; reduce it to the image's 16
// colours".
std::string fewerColoursHint(unsigned imageBits);
// By colour, an image with no palette entries to keep.
std::string noEntriesProblem();

}  // namespace tessix
