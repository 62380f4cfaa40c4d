// The state of one run: the command line's record, the mode and format the
// run works in, the directories and paths, the status text, and the archive,
// console and file system. It exists once, lives for the whole run and is
// lent by reference to the menu. It knows no file format: each format's
// converters keep their own state.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "replace/image_formats.h"

namespace tessix {

class RunJournal;

struct RunState {
  // The command line as given.
  bool optReplace = false;             // -r or -R
  bool optAll = false;                 // -a; also set by the menu's key 1
  bool optPcx = false;                 // -p
  bool optPng = false;                 // -g
  bool optBmp = true;                  // neither -p nor -g
  bool optList = false;                // -l
  bool optKeep = false;                // -k: replace indexed images by colour
  bool optCheck = false;               // -n: every replace is a check, nothing is written
  bool optUndo = false;                // -u
  bool optForce = false;               // -f: -u takes back images changed since too
  std::string oDir;                    // -O directory
  std::string rDir;                    // -R directory
  std::vector<std::string> optImages;  // -i names, as given
  bool optYes = false;                 // -y: every overwrite question answered yes
  bool optJson = false;                // -j: JSON lines for the list and batch runs

  // What the run does, decided from the command line; the menu's keys 2
  // and 3 switch them.
  Mode mode = Mode::Output;
  Format format = Format::Bmp;

  std::string imageDir;               // where image files are read or written
  std::string imagePath;              // the image file in hand
  std::string msgBuf;                 // status text of the last operation
  std::vector<std::string> msgNotes;  // a check's notes below the status text

  // The images -i named, in the archive's order; empty: every image.
  std::vector<int> images;
  bool imageChosen(int index) const {
    return images.empty() || std::find(images.begin(), images.end(), index) != images.end();
  }

  bool refusedInCheck = false;  // a check run found an image it would refuse

  Stream* bfaFp = nullptr;  // the archive, open for reading and writing (a
                            // check run's for reading only)
  // The undo journal replaces keep old bytes in (journal/run_journal.h);
  // none when the archive is only listed or checked.
  RunJournal* journal = nullptr;
  Console* console = nullptr;
  FileSystem* fs = nullptr;
};

}  // namespace tessix
