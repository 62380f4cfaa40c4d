#include "menu/menu_screen.h"

#include "archive/image_list.h"
#include "base/ascii_case.h"
#include "base/text_format.h"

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

std::string imagesAndKeysText(const Options& options, const Session& session,
                              const BfaCatalog& catalog) {
  std::string out = imageListText(catalog, true);
  const bool output = session.mode == Mode::Output;
  out += strFormat("\n\n%25sMode: %-10sFormat: %s", "", modeWord(options, session),
                   formatName(session.format));
  // -k waits in output mode: it shows once key 2 has switched to replace.
  if (!output && options.optKeep) out += "   -k: palette kept";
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
  return key >= 0 && key < 128 ? lowerAscii(static_cast<char>(key)) : key;
}

}  // namespace tessix
