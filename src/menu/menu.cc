#include "menu/menu.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/fatal_error.h"
#include "base/text_format.h"
#include "menu/menu_screen.h"
#include "menu/screen_fit.h"
#include "replace/image_file_path.h"
#include "replace/json_lines.h"
#include "replace/outcome_report.h"

namespace tessix {

namespace {

constexpr int kEsc = 27;

// One call of menu: the overwrite answer of the current pass, and the
// options, session, catalog and jobs it was given.
class MenuRun {
 public:
  MenuRun(const Options& options, Session& session, const BfaCatalog& catalog, ImageJobs& jobs)
      : options_(options),
        session_(session),
        catalog_(catalog),
        jobs_(jobs),
        console_(*session.console) {}

  void run() {
    KeyModeScope keyMode(console_);
    // The batch run behaves as if 1 had been pressed at a screen never shown.
    int key = session_.allImages ? '1' : 0;
    const int numRecs = catalog_.mainHdr.numRecs;
    for (;;) {
      if (!session_.allImages) key = drawScreenAndReadKey();
      if (key == kEsc) return;
      if (key == '1') {
        pass(0, numRecs, false);
      } else if (key >= 'a' && key < 'a' + numRecs) {
        pass(key - 'a', 1, true);
      } else {
        continue;
      }
      if (session_.allImages || numRecs == 1) {
        // A one-image archive ends after its pass; its outcome would
        // otherwise never be seen.
        if (!session_.allImages && !session_.msgBuf.empty()) {
          console_.write(
              fittedStatusBox(session_.msgBuf, console_.windowSize(), session_.msgNotes));
        }
        return;
      }
    }
  }

 private:
  // Draws the screen, reads one key and acts on 1, 2 and 3. Returns the key,
  // lower-cased; the end of input counts as ESC.
  int drawScreenAndReadKey() {
    shownStatus_ = session_.msgBuf.empty() ? kMenuPrompt : session_.msgBuf;
    shownNotes_ = session_.msgBuf.empty() ? std::vector<std::string>{} : session_.msgNotes;
    session_.msgBuf.clear();  // every status text is shown once, and on each redraw
    session_.msgNotes.clear();
    drawScreen({});
    int read = console_.readKey();
    while (read == kKeyRedraw) {
      drawScreen({});
      read = console_.readKey();
    }
    if (read == kKeyEndOfInput) return kEsc;
    const int key = lowerKey(read);
    // A check run stays one: it never writes images out either.
    if (key == '2' && switchKeyWorks(options_)) {
      session_.mode = session_.mode == Mode::Output ? Mode::Replace : Mode::Output;
    } else if (key == '3') {
      session_.format = session_.format == Format::Bmp   ? Format::Pcx
                        : session_.format == Format::Pcx ? Format::Png
                                                         : Format::Bmp;
    } else if (key == '1') {
      session_.allImages = true;
      console_.write("\n");
    }
    return key;
  }

  // The screen, with the status text it was drawn with last, fitted to the
  // window as it is now, and the open question below it.
  void drawScreen(const std::string& question) {
    console_.clearScreen();
    console_.write(fittedScreen(options_, session_, catalog_, shownStatus_, console_.windowSize(),
                                question, shownNotes_));
  }

  // Why the image can't be done in the current mode and format, or nothing:
  // the format's answer, asked once an image.
  std::optional<ImageOutcome> refusal(int index) const {
    const std::optional<Refusal> refused =
        jobs_.refusal(session_.mode, session_.format, catalog_, index);
    if (!refused) return std::nullopt;
    return refusedOutcome(session_.mode, catalog_, index, *refused, options_.optCheck);
  }

  // The image's outcome becomes the status text, and its notes the lines
  // below it.
  void show(const ImageOutcome& outcome) {
    session_.msgBuf = outcome.text;
    session_.msgNotes = outcome.notes;
    lastKind_ = outcome.kind;
    lastCause_ = outcome.cause;
    if (options_.optJson) shownJson_ = outcomeJsonLine(outcome);
  }

  // One pass over count images from first. A pass over an image chosen by
  // its letter that can't be done at all touches nothing, not even the
  // directory.
  void pass(int first, int count, bool chosenByLetter) {
    std::optional<ImageOutcome> refused;
    if (chosenByLetter) {
      refused = refusal(first);
      if (refused) {
        show(*refused);
        keepOutcome();
        return;
      }
    }
    if (session_.mode == Mode::Output && !session_.fs->isDirectory(session_.imageDir)) {
      if (!session_.fs->makeDirectory(session_.imageDir)) {
        errExit("menu() Making Output Directory: %s%s", session_.imageDir.c_str(),
                reasonSuffix(session_.fs->lastError()).c_str());
      }
    }
    answer_ = 'y';
    for (int index = first; index < first + count; ++index) {
      if (!session_.imageChosen(index)) continue;  // -i named others
      if (!chosenByLetter) refused = refusal(index);
      session_.msgNotes.clear();
      if (refused) {
        show(*refused);
      } else {
        processImage(index);
      }
      keepOutcome();
      if (answer_ == 'q') return;
    }
  }

  // Notes a refusal for the exit status and, in a pass over all images,
  // prints the image's status text and notes.
  void keepOutcome() {
    if (options_.optCheck && lastKind_ != OutcomeKind::WouldReplace &&
        lastKind_ != OutcomeKind::Unchanged) {
      session_.refusedInCheck = true;
    }
    if (lastKind_ == OutcomeKind::Refused && lastCause_ && mendable(*lastCause_)) {
      session_.mendableRefusal = true;
    }
    if (!session_.allImages) return;
    if (options_.optJson) {
      // An image with no outcome of its own (none so far) gives no line.
      console_.write(shownJson_);
      shownJson_.clear();
      return;
    }
    console_.write(strFormat("\n%s", printableText(session_.msgBuf).c_str()));
    for (const std::string& note : session_.msgNotes) {
      console_.write(strFormat("\n%s", printableText(note).c_str()));
    }
  }

  // A refusal the user can do something about: not one the format gives
  // every file for this image (its depth, its record).
  static bool mendable(RefusalCause cause) {
    switch (cause) {
      case RefusalCause::Unsupported:
      case RefusalCause::Record:
      case RefusalCause::Exists:  // as without -j, where the question's "no" keeps the file
        return false;
      case RefusalCause::File:
      case RefusalCause::Damaged:
      case RefusalCause::Link:
      case RefusalCause::OldBytes:
        return true;
    }
    return true;
  }

  void processImage(int index) {
    session_.imagePath = imageFilePath(session_.imageDir, name(index), session_.format);
    if (session_.mode == Mode::Replace) {
      replaceImage(index);
    } else {
      outputImage(index);
    }
  }

  const std::string& name(int index) const {
    return catalog_.bfaHdr[static_cast<size_t>(index)].name;
  }
  ImageTarget target(int index) const { return ImageTarget{catalog_, index, session_.imagePath}; }

  void replaceImage(int index) {
    session_.imagePath = findReplacementFile(*session_.fs, session_.imageDir, session_.imagePath);
    std::unique_ptr<Stream> file = session_.fs->open(session_.imagePath, OpenMode::Read);
    if (!file) {
      show(notFoundOutcome(catalog_, index, session_.imagePath, options_.optCheck));
      return;
    }
    const ReplaceInto into{*session_.bfaFp, session_.journal, options_.optKeep, options_.optCheck};
    ImageOutcome replaced = jobs_.replace(session_.format, target(index), into, *file);
    // A refusal is of the file read: the outcome names it.
    if (replaced.path.empty()) replaced.path = session_.imagePath;
    show(replaced);
    file->close();  // read only: nothing is lost if closing fails
  }

  void outputImage(int index) {
    // A link planted in the image folder would lead the write outside it:
    // an image file is never written through one, whatever was answered.
    if (session_.fs->isLink(session_.imagePath)) {
      refuseLink(index);
      return;
    }
    // -y answers every question yes, and says so of each file it overwrites.
    bool overwrites = false;
    if (answer_ != 'a') {
      answer_ = 'y';
      if (session_.fs->exists(session_.imagePath)) {
        overwrites = options_.optYes;
        if (!options_.optYes && options_.optJson) {
          // A script is never asked: without -y the file stays.
          refuseOutput(index, Refusal{RefusalCause::Exists,
                                      session_.imagePath + " exists (give -y to overwrite)"});
          return;
        }
        if (!options_.optYes) answer_ = askOverwrite();
      }
    }
    if (answer_ != 'y' && answer_ != 'a') return;
    std::unique_ptr<Stream> file = session_.fs->open(session_.imagePath, OpenMode::WriteTruncate);
    if (!file) {
      // The open follows no link: one made since the look above fails it.
      if (session_.fs->isLink(session_.imagePath)) {
        refuseLink(index);
        return;
      }
      errExit("menu() Opening Output file: %s%s", session_.imagePath.c_str(),
              reasonSuffix(session_.fs->lastError()).c_str());
    }
    const ImageOutcome done = jobs_.output(session_.format, target(index), *session_.bfaFp, *file);
    show(overwrites ? overwrittenOutcome(done) : done);
    if (!file->close()) {
      errExit("menu() Closing Output file: %s%s", session_.imagePath.c_str(),
              reasonSuffix(file->error()).c_str());
    }
  }

  void refuseLink(int index) {
    refuseOutput(index, Refusal{RefusalCause::Link, session_.imagePath + " is a symbolic link"});
  }

  // An image file that is not written: the outcome names its path.
  void refuseOutput(int index, const Refusal& refusal) {
    ImageOutcome refused = refusedOutcome(Mode::Output, catalog_, index, refusal);
    refused.path = session_.imagePath;
    show(refused);
  }

  // Asks whether imagePath may be overwritten and waits for one of the
  // answers; every other key is ignored. A pass over all images offers
  // y/n/a/q and takes them in lower case only; a pass over one image offers
  // y/n in either case. When the input ends, nothing is overwritten.
  char askOverwrite() {
    const bool all = session_.allImages;
    const std::string question =
        strFormat(all ? "\n  Overwrite file: %s [y/n/a/q]?" : "\n  Overwrite file: %s [y/n]?",
                  printableText(session_.imagePath).c_str());
    showQuestion(question, false);
    for (;;) {
      int key = console_.readKey();
      if (key == kKeyRedraw) {
        showQuestion(question, true);
        continue;
      }
      if (key == kKeyEndOfInput) return all ? 'q' : 'n';
      if (!all) key = lowerKey(key);
      if (key == 'y' || key == 'n' || (all && (key == 'a' || key == 'q'))) {
        return static_cast<char>(key);
      }
    }
  }

  // The question of a pass over one image comes below the menu screen: in a
  // window the screen is drawn again with it, so that both fit, and so on a
  // redraw. A pass over all images scrolls its lines: it gets the question
  // alone.
  void showQuestion(const std::string& question, bool redraw) {
    if (!session_.allImages && (redraw || console_.windowSize().known())) {
      drawScreen(question);
    } else {
      console_.write(question);
    }
  }

  const Options& options_;
  Session& session_;
  const BfaCatalog& catalog_;
  ImageJobs& jobs_;
  Console& console_;
  char answer_ = 'y';
  // The kind of the outcome the status text tells.
  OutcomeKind lastKind_ = OutcomeKind::Refused;
  std::optional<RefusalCause> lastCause_;  // and its refusal's cause, if any
  std::string shownJson_;                  // with -j, the JSON line of the outcome not yet printed
  std::string shownStatus_;                // the status text the menu screen shows
  std::vector<std::string> shownNotes_;    // and the notes below it
};

}  // namespace

void menu(const Options& options, Session& session, const BfaCatalog& catalog, ImageJobs& jobs) {
  MenuRun(options, session, catalog, jobs).run();
}

}  // namespace tessix
