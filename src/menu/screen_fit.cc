#include "menu/screen_fit.h"

#include <algorithm>
#include <utility>

#include "base/text_format.h"
#include "menu/menu_screen.h"

namespace tessix {

namespace {

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset in text where column `column` starts (text.size() past
// its end).
size_t byteAtColumn(std::string_view text, int column) {
  size_t at = 0;
  for (int seen = 0; at < text.size(); ++at) {
    if (!isContinuationByte(text[at]) && seen++ == column) return at;
  }
  return at;
}

// The rows text takes on a terminal of `columns` columns, a line longer than
// that taking as many rows as the terminal wraps it into.
int rowsOf(std::string_view text, int columns) {
  int rows = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const int width = textColumns(text.substr(start, end - start));
    rows += std::max(1, (width + columns - 1) / columns);
    if (end == text.size()) return rows;
    start = end + 1;
  }
}

int widestLine(std::string_view text) {
  int widest = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    widest = std::max(widest, textColumns(text.substr(start, end - start)));
    if (end == text.size()) return widest;
    start = end + 1;
  }
}

std::string boxOfWidth(const std::string& status, int width,
                       const std::vector<std::string>& notes) {
  const std::string line(static_cast<size_t>(width), '-');
  std::string out = "\n  " + line;
  for (const std::string& part : wrapText(printableText(status), width)) out += "\n  " + part;
  for (const std::string& note : notes) {
    for (const std::string& part : wrapText(printableText(note), width)) out += "\n  " + part;
  }
  return out + "\n  " + line;
}

// Items in rows of at most `columns`, two blanks apart, each in a cell as
// wide as cellWidth (0: as wide as the item itself).
std::string packed(const std::vector<std::string>& items, int columns, int cellWidth) {
  std::string out;
  int used = 0;
  for (const std::string& item : items) {
    const int width = cellWidth > 0 ? cellWidth : textColumns(item);
    if (used > 0 && used + 2 + width > columns) {
      used = 0;
    }
    if (used == 0) {
      out += '\n';
    } else {
      out += "  ";
      used += 2;
    }
    out += item;
    used += width;
    if (cellWidth > 0) {
      out.append(static_cast<size_t>(cellWidth - textColumns(item)), ' ');
    }
  }
  // Blanks that only fill a cell stay off the ends of the rows.
  std::string trimmed;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = std::min(out.find('\n', start + 1), out.size());
    std::string row = out.substr(start, end - start);
    row.erase(row.find_last_not_of(' ') + 1);
    trimmed += row;
    start = end;
  }
  return trimmed;
}

// The compact screen's parts: image letters with names, and mode, format and
// keys.
struct CompactParts {
  std::vector<std::string> images;
  std::vector<std::string> keys;
  int imageWidth = 0;  // the widest image item
  int widest = 0;      // the widest item of all
};

CompactParts compactParts(const Options& options, const Session& session,
                          const BfaCatalog& catalog) {
  CompactParts parts;
  for (size_t i = 0; i < catalog.mainHdr.numRecs; ++i) {
    parts.images.push_back(strFormat("%c>%s", static_cast<char>('a' + i),
                                     printableText(catalog.bfaHdr[i].name).c_str()));
    parts.imageWidth = std::max(parts.imageWidth, textColumns(parts.images.back()));
  }
  const bool output = session.mode == Mode::Output;
  std::vector<std::string> keys = {std::string("Mode: ") + modeWord(options, session),
                                   std::string("Format: ") + formatName(session.format),
                                   output ? "1>Output All" : "1>Replace All"};
  if (switchKeyWorks(options)) keys.emplace_back("2>Output/Replace");
  keys.emplace_back("3>BMP/PCX/PNG");
  keys.emplace_back("ESC>Quit");
  // The game's palette, its file shortened to what a small window holds.
  if (session.gamePalette) keys.insert(keys.begin() + 2, paletteText(options, session, 24));
  parts.widest = parts.imageWidth;
  for (const std::string& key : keys) parts.widest = std::max(parts.widest, textColumns(key));
  parts.keys = std::move(keys);
  return parts;
}

// The compact screen at `columns` columns, the question not included.
std::string compactText(const CompactParts& parts, const std::string& status, int columns,
                        const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& part : wrapText(printableText(status), columns)) {
    out += (out.empty() ? "" : "\n") + part;
  }
  for (const std::string& note : notes) {
    for (const std::string& part : wrapText(printableText(note), columns)) out += "\n" + part;
  }
  out += packed(parts.images, columns, parts.imageWidth);
  return out + packed(parts.keys, columns, 0);
}

}  // namespace

int textColumns(std::string_view text) {
  int columns = 0;
  // A loop, not count_if: cppcheck takes count_if over a string_view for a
  // use of the container the view was made from after its end.
  for (const char c : text) {
    // cppcheck-suppress useStlAlgorithm
    if (!isContinuationByte(c)) ++columns;
  }
  return columns;
}

std::vector<std::string> wrapText(std::string_view text, int width) {
  std::vector<std::string> lines;
  width = std::max(width, 1);
  while (textColumns(text) > width) {
    const size_t limit = byteAtColumn(text, width);
    const size_t blank = text.rfind(' ', limit);
    if (blank != std::string_view::npos && blank > 0) {
      lines.emplace_back(text.substr(0, blank));
      text.remove_prefix(blank + 1);
    } else {
      lines.emplace_back(text.substr(0, limit));
      text.remove_prefix(limit);
    }
  }
  lines.emplace_back(text);
  return lines;
}

std::string fittedStatusBox(const std::string& status, WindowSize size,
                            const std::vector<std::string>& notes) {
  if (!size.known()) return statusBox(status, notes);
  return boxOfWidth(status, std::clamp(size.columns - 2, 1, kStatusBoxWidth), notes);
}

std::string fittedScreen(const Options& options, const Session& session, const BfaCatalog& catalog,
                         const std::string& status, WindowSize size, const std::string& question,
                         const std::vector<std::string>& notes) {
  if (!size.known()) {
    return statusBox(status, notes) + menuScreenText(options, session, catalog) + question;
  }

  // The full screen, if the window holds it. The directory's line and the
  // question are as long as their paths: the terminal wraps them.
  const std::string box = boxOfWidth(status, kStatusBoxWidth, notes);
  const std::string rest = imagesAndKeysText(options, session, catalog);
  std::string full = box + directoryText(session) + rest + question;
  const int fullWidth = std::max(kStatusBoxWidth + 2, widestLine(rest));
  if (size.columns >= fullWidth && rowsOf(full, size.columns) <= size.rows) return full;

  const CompactParts parts = compactParts(options, session, catalog);
  const int floorColumns = std::max(kCompactMinColumns, parts.widest);
  if (size.columns >= floorColumns) {
    std::string compact = compactText(parts, status, size.columns, notes) + question;
    if (rowsOf(compact, size.columns) <= size.rows) return compact;
  }
  // The size named is one that surely holds the compact screen: its rows
  // at its fewest columns, which need the most rows.
  const int rows = rowsOf(compactText(parts, status, floorColumns, notes) + question, floorColumns);
  const std::string notice = strFormat("Window too small (%dx%d): tessix needs %dx%d", size.columns,
                                       size.rows, floorColumns, rows);
  // Broken between words, not where the terminal would cut it.
  std::string out;
  for (const std::string& line : wrapText(notice, size.columns)) {
    out += (out.empty() ? "" : "\n") + line;
  }
  return out + question;
}

}  // namespace tessix
