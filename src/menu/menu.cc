#include "menu/menu.h"

#include <memory>

#include "base/fatal_error.h"
#include "base/text_format.h"
#include "bmp/bmp_output.h"
#include "bmp/bmp_replace.h"
#include "menu/image_file_path.h"
#include "menu/menu_screen.h"
#include "pcx/pcx_output.h"
#include "pcx/pcx_replace.h"
#include "platform/archive_write_guard.h"

namespace tessix {

namespace {

constexpr int kEsc = 27;
constexpr const char* kNoPcx4Bit = "Sorry No support for PCX 4-bit images, use BMP format instead";

// One call of menu: the mode it works in, the overwrite answer of the
// current pass, and the run state, catalog and converters it was given.
class MenuRun {
 public:
  MenuRun(RunState& rs, const BfaCatalog& catalog, int mode, const MenuConverters& converters)
      : rs_(rs), catalog_(catalog), mode_(mode), converters_(converters), console_(*rs.console) {}

  void run() {
    KeyModeScope keyMode(console_);
    // The batch run behaves as if 1 had been pressed at a screen never shown.
    int key = rs_.optAll ? '1' : 0;
    const int numRecs = catalog_.mainHdr.numRecs;
    for (;;) {
      if (!rs_.optAll) key = drawScreenAndReadKey();
      if (key == kEsc) return;
      if (key == '1') {
        pass(0, numRecs, false);
      } else if (key >= 'a' && key < 'a' + numRecs) {
        pass(key - 'a', 1, true);
      } else {
        continue;
      }
      if (rs_.optAll || numRecs == 1) {
        // A one-image archive ends after its pass; its outcome would
        // otherwise never be seen.
        if (!rs_.optAll && !rs_.msgBuf.empty()) console_.write(statusBox(rs_.msgBuf));
        return;
      }
    }
  }

 private:
  // Draws the screen, reads one key and acts on 1, 2 and 3. Returns the key,
  // lower-cased; the end of input counts as ESC.
  int drawScreenAndReadKey() {
    console_.clearScreen();
    if (rs_.msgBuf.empty()) rs_.msgBuf = kMenuPrompt;
    console_.write(statusBox(rs_.msgBuf));
    rs_.msgBuf.clear();  // every status text is shown once
    console_.write(menuScreenText(rs_, catalog_, mode_));
    const int read = console_.readKey();
    if (read == kKeyEndOfInput) return kEsc;
    const int key = lowerKey(read);
    if (key == '2') {
      mode_ = mode_ == kModeOutput ? kModeReplace : kModeOutput;
    } else if (key == '3') {
      rs_.optPcx = rs_.optPcx ? 0 : 1;
      rs_.optBmp = rs_.optBmp ? 0 : 1;
    } else if (key == '1') {
      rs_.optAll = 1;
      console_.write("\n");
    }
    return key;
  }

  const FormatConverters& format() const { return rs_.optBmp != 0 ? converters_.bmp : converters_.pcx; }
  bool refusedAsPcx4Bit(int index) const {
    return rs_.optPcx != 0 && catalog_.recHdr[static_cast<size_t>(index)].bitsPerPixel == 4;
  }

  // One pass over count images from first. A pass over an image chosen by
  // its letter that can't be done at all touches nothing, not even the
  // directory.
  void pass(int first, int count, bool chosenByLetter) {
    if (chosenByLetter) {
      if (refusedAsPcx4Bit(first)) {
        rs_.msgBuf = kNoPcx4Bit;
        return;
      }
      if (mode_ == kModeOutput) {
        if (auto refusal = format().outputRefusal(catalog_, first)) {
          rs_.msgBuf = *refusal;
          return;
        }
      }
    }
    if (mode_ == kModeOutput && !rs_.fs->isDirectory(rs_.imageDir)) {
      if (!rs_.fs->makeDirectory(rs_.imageDir)) {
        errExit("menu() Making Output Directory: %s", rs_.imageDir.c_str());
      }
    }
    answer_ = 'y';
    for (int index = first; index < first + count; ++index) {
      processImage(index);
      if (rs_.optAll) console_.write(strFormat("\n%s", printableText(rs_.msgBuf).c_str()));
      if (answer_ == 'q') return;
    }
  }

  void processImage(int index) {
    if (refusedAsPcx4Bit(index)) {
      rs_.msgBuf = kNoPcx4Bit;
      return;
    }
    rs_.imagePath =
        imageFilePath(rs_.imageDir, catalog_.bfaHdr[static_cast<size_t>(index)].name, rs_.optBmp != 0);
    if (mode_ == kModeReplace) {
      replaceImage(index);
    } else {
      outputImage(index);
    }
  }

  void replaceImage(int index) {
    rs_.imagePath = findReplacementFile(*rs_.fs, rs_.imageDir, rs_.imagePath);
    std::unique_ptr<Stream> file = rs_.fs->open(rs_.imagePath, OpenMode::Read);
    if (!file) {
      rs_.msgBuf = strFormat("NOT replaced: %s - Can't open file: %s",
                             catalog_.bfaHdr[static_cast<size_t>(index)].name.c_str(),
                             rs_.imagePath.c_str());
      return;
    }
    {
      // An interrupt waits until the image is wholly in the archive.
      std::optional<ArchiveWriteGuard> guard;
      if (rs_.bfaFp != nullptr) guard.emplace(*rs_.bfaFp);
      format().replace(rs_, catalog_, *file, index);
    }
    file->close();  // read only: nothing is lost if closing fails
  }

  void outputImage(int index) {
    if (auto refusal = format().outputRefusal(catalog_, index)) {
      rs_.msgBuf = *refusal;
      return;
    }
    // A link planted in the image folder would lead the write outside it:
    // an image file is never written through one, whatever was answered.
    if (rs_.fs->isLink(rs_.imagePath)) {
      refuseLink(index);
      return;
    }
    if (answer_ != 'a') {
      answer_ = 'y';
      if (rs_.fs->exists(rs_.imagePath)) answer_ = askOverwrite();
    }
    if (answer_ != 'y' && answer_ != 'a') return;
    std::unique_ptr<Stream> file = rs_.fs->open(rs_.imagePath, OpenMode::WriteTruncate);
    if (!file) {
      // The open follows no link: one made since the look above fails it.
      if (rs_.fs->isLink(rs_.imagePath)) {
        refuseLink(index);
        return;
      }
      errExit("menu() Opening Output file: %s", rs_.imagePath.c_str());
    }
    rs_.msgBuf = strFormat("Output: %s", rs_.imagePath.c_str());
    format().output(rs_, catalog_, *file, index);
    if (!file->close()) errExit("menu() Closing Output file: %s", rs_.imagePath.c_str());
  }

  void refuseLink(int index) {
    rs_.msgBuf = strFormat("NOT output: %s - %s is a symbolic link",
                           catalog_.bfaHdr[static_cast<size_t>(index)].name.c_str(), rs_.imagePath.c_str());
  }

  // Asks whether imagePath may be overwritten and waits for one of the
  // answers; every other key is ignored. A pass over all images offers
  // y/n/a/q and takes them in lower case only; a pass over one image offers
  // y/n in either case. When the input ends, nothing is overwritten.
  char askOverwrite() {
    const bool all = rs_.optAll != 0;
    console_.write(strFormat(all ? "\n  Overwrite file: %s [y/n/a/q]?" : "\n  Overwrite file: %s [y/n]?",
                             printableText(rs_.imagePath).c_str()));
    for (;;) {
      int key = console_.readKey();
      if (key == kKeyEndOfInput) return all ? 'q' : 'n';
      if (!all) key = lowerKey(key);
      if (key == 'y' || key == 'n' || (all && (key == 'a' || key == 'q'))) return static_cast<char>(key);
    }
  }

  RunState& rs_;
  const BfaCatalog& catalog_;
  int mode_;
  const MenuConverters& converters_;
  Console& console_;
  char answer_ = 'y';
};

}  // namespace

MenuConverters builtInConverters() {
  return MenuConverters{
      FormatConverters{bmpOutputRefusal, bmpOutput, bmpReplace},
      FormatConverters{pcxOutputRefusal, pcxOutput, pcxReplace},
  };
}

void menu(RunState& rs, const BfaCatalog& catalog, int mode) {
  menu(rs, catalog, mode, builtInConverters());
}

void menu(RunState& rs, const BfaCatalog& catalog, int mode, const MenuConverters& converters) {
  MenuRun(rs, catalog, mode, converters).run();
}

}  // namespace tessix
