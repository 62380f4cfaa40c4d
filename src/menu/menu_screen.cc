/*
 * Builds the menu's texts as plain strings; nothing here draws or reads keys. menuScreenText joins
 * directoryText and imagesAndKeysText, and the latter puts the image list, the mode line and the
 * key line together, with modeWord, formatName, switchKeyWorks and paletteText supplying the
 * pieces. Mode, format and palette are read from the session on each call, so a text built before
 * a key switched one of them is out of date.
 */
#include "menu/menu_screen.h"

#include <algorithm>

#include "archive/image_list.h"
#include "base/ascii_case.h"
#include "base/text_format.h"
#include "menu/screen_fit.h"

namespace tessix {

std::string statusBox(const std::string& text, const std::vector<std::string>& notes) {
  const std::string line(kStatusBoxWidth, '-');
  std::string out = strFormat("\n  %s\n  %s", line.c_str(), printableText(text).c_str());
  for (const std::string& note : notes) out += "\n  " + printableText(note);
  return out + "\n  " + line;
}

const char* modeWord(const Options& options, const Session& session) {
  if (session.mode == Mode::Output) return "OUTPUT";
  return options.optCheck ? "CHECK" : "REPLACE";
}

bool switchKeyWorks(const Options& options) {
  return !options.optCheck;
}

std::string directoryText(const Session& session) {
  return strFormat("\n\n  Output/Replace directory: %s\n", printableText(session.imageDir).c_str());
}

namespace {

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t textColumnsOf(std::string_view text) {
  return static_cast<size_t>(textColumns(text));
}

}  // namespace

// Counts characters back from the end, stepping over UTF-8 continuation bytes so that the cut
// falls at the start of a character. "abcdefgh" in 6 columns keeps 3 and gives "...fgh"; with 3
// columns or fewer there are only dots.
std::string shortenedFromLeft(std::string_view text, size_t columns) {
  if (textColumnsOf(text) <= columns) return std::string(text);
  if (columns <= 3) return std::string(columns, '.');
  size_t keep = columns - 3;
  size_t start = text.size();
  while (start > 0 && keep > 0) {
    --start;
    if (!isContinuation(text[start])) --keep;
  }
  return "..." + std::string(text.substr(start));
}

std::string paletteText(const Options& options, const Session& session, size_t columns) {
  if (!session.gamePalette) return "";
  return "Palette: " +
         shortenedFromLeft(printableText(options.paletteFile), columns > 9 ? columns - 9 : 0);
}

std::string imagesAndKeysText(const Options& options, const Session& session,
                              const BfaCatalog& catalog) {
  std::string out = imageListText(catalog, true);
  const bool output = session.mode == Mode::Output;
  std::string mode =
      strFormat("Mode: %-10sFormat: %s", modeWord(options, session), formatName(session.format));
  // -k waits in output mode: it shows once key 2 has switched to replace.
  if (!output && options.optKeep) mode += "   -k: palette kept";
  // The game's palette fits the line in the status box's width: the line
  // moves left first (to two blanks), then the file is shortened.
  size_t indent = 25;
  if (session.gamePalette) {
    // With "Mode: OUTPUT    Format: BMP" the mode takes 27 columns, so room is 75 - 27 - 3 = 45. A
    // file of 20 columns wants 29: the indent drops to 16 and nothing is cut. From 35 columns on,
    // the indent stays at 2 and paletteText shortens the file.
    const size_t room = kModeLineColumns - textColumnsOf(mode) - 3;
    const size_t wanted = 9 + textColumnsOf(printableText(options.paletteFile));
    // The inner min keeps the unsigned subtraction from wrapping when the palette wants more than
    // the room.
    indent = std::clamp<size_t>(room - std::min(room, wanted), 2, 25);
    mode +=
        "   " + paletteText(options, session, kModeLineColumns - indent - textColumnsOf(mode) - 3);
  }
  out += "\n\n" + std::string(indent, ' ') + mode;
  out += strFormat("\n\n       1>%s All     %s3>BMP/PCX/PNG     ESC>Quit",
                   output ? "Output " : "Replace",
                   switchKeyWorks(options) ? "2>Output/Replace     " : "");
  return out;
}

const char* formatName(Format format) {
  switch (format) {
    case Format::Bmp:
      break;
    case Format::Pcx:
      return "PCX";
    case Format::Png:
      return "PNG";
  }
  return "BMP";
}

std::string menuScreenText(const Options& options, const Session& session,
                           const BfaCatalog& catalog) {
  return directoryText(session) + imagesAndKeysText(options, session, catalog);
}

int lowerKey(int key) {
  // The range test comes before the cast: a code outside 0 to 127 could turn into another one as a
  // char.
  return key >= 0 && key < 128 ? lowerAscii(static_cast<char>(key)) : key;
}

}  // namespace tessix
