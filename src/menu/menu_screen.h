// The texts the menu draws: the status box and the menu screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/bfa_catalog.h"
#include "options.h"
#include "session.h"

namespace tessix {

// The prompt the status box shows when there is no status text.
inline constexpr const char* kMenuPrompt =
    "Select letter of image to process, ESC to Quit or 1 to process All images";

// The width of the status box's lines of '-'.
inline constexpr int kStatusBoxWidth = 73;

// A status text, made printable, between two lines of 73 '-', each line
// indented by two blanks and preceded by a newline; the notes, if any, follow
// the text inside the box, one a line.
std::string statusBox(const std::string& text, const std::vector<std::string>& notes = {});

// The widest the mode line gets: the status box's lines and their indent.
inline constexpr size_t kModeLineColumns = kStatusBoxWidth + 2;

// The text, when it takes more than `columns` columns, cut from the left
// to "..." and its last columns, `columns` in all.
std::string shortenedFromLeft(std::string_view text, size_t columns);

// With the game's palette, "Palette: FILE" in at most `columns` columns
// (the file shortened from the left); "" without.
std::string paletteText(const Options& options, const Session& session, size_t columns);

// The menu's mode word: OUTPUT, REPLACE, or CHECK in a check run.
const char* modeWord(const Options& options, const Session& session);

// Whether key 2 switches between output and replace: not in a check run,
// which has nothing to output. The key line offers the key only then.
bool switchKeyWorks(const Options& options);

// Everything the screen shows below the status box: the image directory, the
// images two to a row with their letters, the mode and format, and the keys;
// the directory and the names made printable; the mode and format are
// session.mode and session.format.
std::string menuScreenText(const Options& options, const Session& session,
                           const BfaCatalog& catalog);
// menuScreenText in its two parts: the directory line with the blank lines
// around it, then the images, the mode and format, and the keys.
std::string directoryText(const Session& session);
std::string imagesAndKeysText(const Options& options, const Session& session,
                              const BfaCatalog& catalog);

// The format as the screen shows it: "BMP", "PCX" or "PNG".
const char* formatName(Format format);

// A key as the menu compares it: A to Z become a to z, every other code
// stays as it is.
int lowerKey(int key);

}  // namespace tessix
