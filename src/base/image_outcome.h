// What became of one image: the value every road (output, replace, the
// journal's restores and take-backs) returns and every printer prints.
// Callers decide by its kind, never by its text.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessix {

enum class OutcomeKind {
  Output,         // "Output: PATH"
  Replaced,       // "Replaced: NAME with PATH"
  Unchanged,      // "Unchanged: NAME - PATH holds the archive's bytes"
  WouldReplace,   // a check run: "Would replace: NAME with PATH - ..."
  Refused,        // "NOT replaced: ...", "NOT output: ...", "Sorry ..."
  NotFound,       // "NOT replaced: NAME - Can't open file: PATH"
  Restored,       // a cut replace's old bytes put back: "Restored: ..."
  NotRestored,    // "NOT restored: NAME - ..."
  TakenBack,      // -u: "Taken back: NAME (replaced TIME)"
  NotTakenBack,   // "NOT taken back: NAME - ..."; -n -u: "Would NOT take back: ..."
  WouldTakeBack,  // -n -u: "Would take back: NAME (replaced TIME)"
};

// Why an image was refused.
enum class RefusalCause {
  Unsupported,  // the format never takes this image ("Sorry No support for PCX 4-bit images, ...")
  Record,       // the image's record can't be used in this format (size, entries, area)
  File,      // the file as given (size, depth, kind, indices, colours, alpha): the user can mend it
  Damaged,   // the file is cut short or damaged: refused in a check run, fatal in a real one
  Link,      // a symbolic link stands where the image file goes
  OldBytes,  // the journal could not keep the old bytes: nothing was written
  Exists,    // with -j and without -y, an output file that is there stays: nothing is asked
};

// One image refused, as a format or the journal says it.
struct Refusal {
  Refusal() = default;
  Refusal(RefusalCause cause_, std::string problem_, bool wholeLine_ = false,
          std::string fatal_ = {})
      : cause(cause_),
        problem(std::move(problem_)),
        wholeLine(wholeLine_),
        fatal(std::move(fatal_)) {}

  RefusalCause cause = RefusalCause::File;
  // What follows "NOT replaced: NAME - " ("PATH must be 320*200 8-bit (it
  // is ...)"); or, with `wholeLine`, the whole line ("Sorry No support for
  // PNG 32-bit images, use BMP format instead: NAME").
  std::string problem;
  bool wholeLine = false;
  // Damaged: the fatal error a real run ends with instead ("bmpReplace()
  // Reading BMP Info Header from file: PATH").
  std::string fatal;
};

// An index past an image's entries that the file shows in another colour
// than the game's palette gives it.
struct GameColourMismatch {
  uint32_t index = 0;
  uint32_t fileColour = 0;  // 0xRRGGBB
  uint32_t gameColour = 0;
  std::string paletteFile;  // the game's palette, as -P gave it
};

// What a replace changes, or would change, in one image.
struct ImageChange {
  uint64_t pixels = 0;          // the image's pixels
  uint64_t changedPixels = 0;   // pixels whose stored bits change
  uint32_t entries = 0;         // the image's palette entries
  uint32_t changedEntries = 0;  // entries any of whose four bytes change
  // Entries whose fourth byte, not 0 in the archive, becomes 0: the file
  // held none, or held 0 there.
  uint32_t fourthBytesZeroed = 0;
  bool anyByteChanges = false;  // any byte at all, fourth palette bytes too
  // Pixels whose index changes to one that the new palette gives the colour
  // the old index had in the archive.
  uint64_t movedPixels = 0;
  // The highest index at or past the image's palette entries, if any, and
  // every such index the new rows use.
  std::optional<uint32_t> indexBeyond;
  std::bitset<256> beyondUsed;
  // With the game's palette: the lowest index past the entries whose colour
  // in the file is not the game's (in place of indexBeyond's note).
  std::optional<GameColourMismatch> gameMismatch;
  // By colour: the palette entries stay as they are.
  bool paletteKept = false;
  // 24-bit: pixels whose bytes are the archive's with the first and third
  // exchanged (red and blue, read the other way round), and whether nearly
  // all match so while hardly any match as they are.
  uint64_t swappedPixels = 0;
  bool redBlueSwapped = false;
};

struct ImageOutcome {
  OutcomeKind kind = OutcomeKind::Refused;
  std::optional<RefusalCause> cause;  // Refused only
  bool check = false;                 // made by a check run, which writes nothing
  int index = -1;                     // the image's, or -1
  std::string image;                  // the image's name as the list shows it
  std::string path;                   // the file written or read, if any
  std::string text;                   // the status line
  std::vector<std::string> notes;     // "  note: ..." lines below it
  std::optional<ImageChange> change;  // what a replace found (WouldReplace, Unchanged, Replaced)
};

}  // namespace tessix
