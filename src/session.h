// What changes as one run goes: the mode and format it works in, the
// directories and paths, the status text, and the archive, journal, console
// and file system. It exists once, lives for the whole run and is lent by
// reference to the menu, beside the command line's options, which stay as
// they were given. It knows no file format: each format's jobs keep their
// own state.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/game_palette.h"
#include "options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "replace/image_formats.h"

namespace tessix {

class RunJournal;

struct Session {
  Session() = default;
  // The session a run of these options starts with: the mode and format as
  // the command line chose them, and -a's one pass over every image.
  explicit Session(const Options& options)
      : mode(options.optReplace ? Mode::Replace : Mode::Output),
        format(options.format),
        allImages(options.optAll) {}

  // The menu's keys 2 and 3 switch them.
  Mode mode = Mode::Output;
  Format format = Format::Bmp;
  // One pass over every image, its lines printed and no screen drawn: -a,
  // or the menu's key 1 from the moment it is pressed.
  bool allImages = false;

  std::string imageDir;               // where image files are read or written
  std::string imagePath;              // the image file in hand
  std::string msgBuf;                 // status text of the last operation
  std::vector<std::string> msgNotes;  // the outcome's notes below the status text

  // The game's palette, read from options.paletteFile at the start; none
  // without -P, and none for -l and -u, which ignore it.
  std::optional<GamePalette> gamePalette;

  // The images -i named, in the archive's order; empty: every image.
  std::vector<int> images;
  bool imageChosen(int index) const {
    return images.empty() || std::find(images.begin(), images.end(), index) != images.end();
  }

  bool refusedInCheck = false;  // a check run found an image it would refuse
  // An image was refused for a cause the user can mend: a file that exists
  // (its size, depth, colours; damaged; its old bytes not kept), or a link
  // where an image file goes.
  bool mendableRefusal = false;

  Stream* bfaFp = nullptr;  // the archive, open for reading and writing (a
                            // check run's for reading only)
  // The undo journal replaces keep old bytes in (journal/run_journal.h);
  // none when the archive is only listed or checked.
  RunJournal* journal = nullptr;
  Console* console = nullptr;
  FileSystem* fs = nullptr;
};

}  // namespace tessix
