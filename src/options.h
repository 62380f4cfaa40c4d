// What the command line said: its flags, the format it chose, the
// directories of -R and -O and the archive name. The parser makes it once,
// before the run starts; from then on it is only read: what the run changes
// as it goes is in the session (session.h). It knows no file format.
#pragma once

#include <string>
#include <vector>

#include "replace/image_formats.h"

namespace tessix {

struct Options {
  bool optReplace = false;             // -r or -R
  bool optAll = false;                 // -a
  Format format = Format::Bmp;         // -p or -g, the last of them given; BMP with neither
  bool optList = false;                // -l
  bool optKeep = false;                // -k: replace indexed images by colour
  bool optCheck = false;               // -n: every replace is a check, nothing is written
  bool optUndo = false;                // -u
  bool optForce = false;               // -f: -u takes back images changed since too
  std::string oDir;                    // -O directory
  std::string rDir;                    // -R directory
  std::string paletteFile;             // -P: the game's palette
  std::vector<std::string> optImages;  // -i names, as given
  bool optYes = false;                 // -y: every overwrite question answered yes
  bool optJson = false;                // -j: JSON lines for the list and batch runs
  std::string bfaName;                 // the archive name as typed: the last one given
};

}  // namespace tessix
