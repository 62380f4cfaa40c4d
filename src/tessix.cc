#include "tessix.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "archive/image_choice.h"
#include "archive/image_list.h"
#include "archive/image_names.h"
#include "base/ascii_case.h"
#include "base/fatal_error.h"
#include "base/program_version.h"
#include "base/text_format.h"
#include "journal/archive_lock.h"
#include "journal/journal_recovery.h"
#include "journal/run_journal.h"
#include "journal/undo_folder_handle.h"
#include "journal/undo_run.h"
#include "menu/menu.h"
#include "palette/palette_file.h"
#include "platform/host.h"
#include "replace/json_lines.h"
#include "replace/outcome_report.h"
#include "session.h"

namespace tessix {

namespace {

// Cuts at the first '.' that follows any leading dots.
std::string cutAtFirstDot(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == '.') ++start;
  const size_t dot = text.find('.', start);
  return std::string(text.substr(0, dot));
}

// An archive opened, or the name tried and why it did not open.
struct OpenedArchive {
  std::unique_ptr<Stream> stream;  // none when it did not open
  std::string path;                // the file opened, or the name tried
  std::string reason;              // why it did not open
};

// Opens the archive the name as typed names: that file itself when it is a
// regular file (demo.bfa.orig, car.v2.bfa), else the name cut at its first
// '.' (`cut`) plus ".bfa", so that `maincar7` still finds maincar7.bfa beside
// the image folder maincar7. A folder copied from DOS may hold NAME.BFA in
// place of NAME.bfa, which is taken when NAME.bfa itself does not exist: the
// name with its extension in any case, the first such name in byte order,
// so the choice is the same on every run.
OpenedArchive openArchive(FileSystem& fs, const std::string& typed, const std::string& cut,
                          OpenMode mode) {
  if (fs.isRegularFile(typed)) {
    OpenedArchive opened{fs.open(typed, mode), typed, ""};
    if (!opened.stream) opened.reason = fs.lastError();
    return opened;
  }
  const std::string bfaName = cut + ".bfa";
  if (auto stream = fs.open(bfaName, mode)) return {std::move(stream), bfaName, ""};
  OpenedArchive failed{nullptr, bfaName, fs.lastError()};
  if (fs.exists(bfaName)) return failed;
  const size_t base = host::lastComponentStart(bfaName);
  const std::string dir = bfaName.substr(0, base);
  const std::string wanted = bfaName.substr(base);
  const size_t extension = wanted.size() - 3;  // the name ends in ".bfa"
  for (const std::string& entry : namesInAnyCase(fs, dir.empty() ? "." : dir, wanted, extension)) {
    // The first that opens, and its stream: no algorithm hands both back.
    // cppcheck-suppress useStlAlgorithm
    if (auto stream = fs.open(dir + entry, mode)) return {std::move(stream), dir + entry, ""};
  }
  return failed;
}

// Lines that are not an image's outcome: with -j on standard error, so that
// standard output holds JSON lines alone.
void tell(const Options& options, Console& console, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (options.optJson) {
      console.writeError(strFormat("%s\n", printableText(line).c_str()));
    } else {
      console.write(strFormat("\n%s", printableText(line).c_str()));
    }
  }
}

void writeOutcomes(const Options& options, Console& console,
                   const std::vector<ImageOutcome>& outcomes) {
  for (const ImageOutcome& outcome : outcomes) {
    if (options.optJson) {
      console.write(outcomeJsonLine(outcome));
    } else {
      tell(options, console, outcomeLines(outcome));
    }
  }
}

// What the start of a run did: its warnings, then its images.
void writeRecovery(const Options& options, Console& console, const RecoveryOutcome& recovered) {
  tell(options, console, recovered.warnings);
  writeOutcomes(options, console, recovered.images);
}

// The lines the start of a run shows: its warnings, then its images.
std::vector<std::string> recoveryLines(const RecoveryOutcome& recovered) {
  std::vector<std::string> lines = recovered.warnings;
  for (const ImageOutcome& outcome : recovered.images) {
    const std::vector<std::string> more = outcomeLines(outcome);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// -l: the list (with -u, the runs kept in its place) and what the journals
// say, read only.
void listArchive(const Options& options, const Session& session, UndoFolder& undo,
                 const std::string& archivePath, Stream& archive, const BfaCatalog& catalog,
                 const std::vector<std::string>& namesAsRead) {
  Console& console = *session.console;
  if (options.optUndo && options.optJson) {
    const KeptRuns kept = keptRuns(undo, archivePath, archive, catalog);
    for (const KeptRuns::Warning& warning : kept.warnings) tell(options, console, {warning.text});
    for (const KeptRun& run : kept.runs) console.write(keptRunJsonLine(run));
    return;
  }
  if (options.optUndo) {
    tell(options, console, keptRunLines(undo, archivePath, archive, catalog));
    return;
  }
  const ListNotes notes = journalListNotes(undo, archivePath, archive, catalog);
  tell(options, console, notes.before);
  if (options.optJson) {
    for (int index = 0; index < catalog.mainHdr.numRecs; ++index) {
      if (!session.imageChosen(index)) continue;
      console.write(listedImageJsonLine(catalog, index, namesAsRead[static_cast<size_t>(index)],
                                        storedAreaCrc(archive, catalog, index)));
    }
    const size_t runs = keptRuns(undo, archivePath, archive, catalog).runs.size();
    console.write(archiveJsonLine(
        {archivePath, catalog.mainHdr.numRecs, catalog.archiveLen, runs, !notes.after.empty()}));
  } else {
    console.write(imageListText(catalog, false, session.images));
  }
  tell(options, console, notes.after);
  tell(options, console, notes.runs);
}

// -u: what a taking back cut short left is finished first, and is then this
// run's whole work; otherwise the last run kept is taken back (with -f,
// images changed since too). The runs no longer kept are told last.
int undoArchive(const Options& options, Console& console, UndoFolder& undo, LockedArchive& archive,
                const BfaCatalog& catalog) {
  RecoveryOutcome recovered = recoverArchive(undo, archive, catalog, true, true);
  writeRecovery(options, console, recovered);
  if (recovered.finishedTakingBack) return 0;
  const UndoOutcome undone =
      takeBackLastRun(undo, archive, catalog, options.optForce, std::move(recovered.untouched));
  tell(options, console, undone.lines);
  writeOutcomes(options, console, undone.images);
  tell(options, console, undone.notes);
  return undone.anyLeftAlone ? 3 : 0;
}

// -n -u: what -u would do, with nothing written and no lock taken.
int checkUndo(const Options& options, Console& console, UndoFolder& undo,
              const std::string& archivePath, Stream& archive, const BfaCatalog& catalog) {
  const UndoOutcome check = checkTakeBack(undo, archivePath, archive, catalog, options.optForce);
  tell(options, console, check.lines);
  writeOutcomes(options, console, check.images);
  return check.anyLeftAlone ? 3 : 0;
}

// The menu, or the batch with -a, through each format's jobs, which keep
// the formats' state for the whole menu session.
void runMenu(const Options& options, Session& session, const BfaCatalog& catalog) {
  FormatJobs jobs(*session.fs);
  if (session.gamePalette) jobs.state().game = &*session.gamePalette;
  menu(options, session, catalog, jobs);
}

// -n: the menu or the batch with nothing written: no journal, no lock and
// no recovery; what the journals say comes as the list says it, first the
// warnings, then, after the check's lines, a replace cut short.
void checkArchive(const Options& options, Session& session, UndoFolder& undo,
                  const std::string& archivePath, Stream& archive, const BfaCatalog& catalog) {
  const ListNotes notes = journalListNotes(undo, archivePath, archive, catalog);
  if (session.allImages) {
    tell(options, *session.console, notes.before);
  } else {
    for (const std::vector<std::string>* lines : {&notes.before, &notes.after}) {
      for (const std::string& line : *lines) {
        session.msgBuf += (session.msgBuf.empty() ? "" : "; ") + line;
      }
    }
  }
  runMenu(options, session, catalog);
  if (session.allImages) tell(options, *session.console, notes.after);
}

// Output and replace: mends what a run cut short left before the first
// screen (whose status text says so) or the batch's first line.
void workOnArchive(const Options& options, Session& session, UndoFolder& undo,
                   LockedArchive& archive, const BfaCatalog& catalog) {
  const RecoveryOutcome recovered =
      recoverArchive(undo, archive, catalog, session.mode == Mode::Replace);
  if (session.allImages) {
    writeRecovery(options, *session.console, recovered);
  } else {
    for (const std::string& line : recoveryLines(recovered)) {
      session.msgBuf += (session.msgBuf.empty() ? "" : "; ") + line;
    }
  }
  RunJournal journal(undo, archive, secondsNow());
  session.journal = &journal;
  try {
    runMenu(options, session, catalog);
  } catch (...) {
    // The replaces done before the error can be taken back all the same.
    session.journal = nullptr;
    journal.finishRun();
    throw;
  }
  session.journal = nullptr;
  if (!journal.finishRun()) errExit("main() Writing journal: %s", journal.problemPath().c_str());
  // After the run's last line: the runs it pushed out of those kept.
  tell(options, *session.console, journal.notes());
}

// Reads the catalog and fixes up its names; returns the names as read (for
// -lj, which gives both). Then, before anything is done, the images -i
// names are picked: a name that picks none ends the run.
std::vector<std::string> readCatalog(const Options& options, Session& session, Stream& archive,
                                     const std::string& archivePath, BfaCatalog& catalog) {
  bfaGetData(catalog, archive, archivePath);
  const auto count = static_cast<size_t>(catalog.mainHdr.numRecs);
  std::vector<std::string> namesAsRead(count);
  for (size_t index = 0; index < count; ++index) namesAsRead[index] = catalog.bfaHdr[index].name;
  fixCatalogNames(catalog);
  if (!options.optImages.empty()) {
    session.images = chooseImages(catalog, options.optImages, archivePath);
  }
  return namesAsRead;
}

// Returns the run's exit status.
int runArchive(const Options& options, Session& session) {
  FileSystem& fs = *session.fs;
  Console& console = *session.console;
  const std::string cutName = cutArchiveName(options.bfaName);
  // A taking back reads no image files: no image directory is looked at.
  if (!options.optList && !options.optUndo) {
    session.imageDir = !options.oDir.empty()   ? options.oDir
                       : !options.rDir.empty() ? options.rDir
                                               : cutName;
    session.imageDir = host::stripTrailingSeparators(session.imageDir);
    if (session.mode == Mode::Replace && !fs.isDirectory(session.imageDir)) {
      errExit("main() Opening Directory: %s%s", session.imageDir.c_str(),
              reasonSuffix(fs.lastError()).c_str());
    }
  }

  // Listing and a check run write nothing, so a read-only archive can be
  // listed or checked. A check run is a mode of its own from here on: the
  // archive is never open for writing, so nothing can change it.
  const bool readOnly = options.optList || options.optCheck;
  OpenedArchive opened =
      openArchive(fs, options.bfaName, cutName, readOnly ? OpenMode::Read : OpenMode::Update);
  if (!opened.stream) {
    errExit("main() Opening file: %s%s", opened.path.c_str(), reasonSuffix(opened.reason).c_str());
  }
  const std::string& archivePath = opened.path;
  // One run at a time writes an archive, and its undo folder: a writable
  // archive is a locked one from here on. The list and a check take no lock.
  std::unique_ptr<LockedArchive> locked;
  Stream* readable = opened.stream.get();
  if (!readOnly) {
    locked = std::make_unique<LockedArchive>(std::move(opened.stream), archivePath);
    readable = &locked->stream();
  }
  Stream& archive = *readable;
  session.bfaFp = &archive;

  BfaCatalog catalog;
  const std::vector<std::string> namesAsRead =
      readCatalog(options, session, archive, archivePath, catalog);

  // The undo folder, opened once for the whole run: every journal the run
  // reads, writes or removes is one in the folder opened here.
  UndoFolder undo(fs, archivePath);
  int status = 0;
  if (options.optList) {
    listArchive(options, session, undo, archivePath, archive, catalog, namesAsRead);
  } else if (options.optUndo) {
    status = options.optCheck ? checkUndo(options, console, undo, archivePath, archive, catalog)
                              : undoArchive(options, console, undo, *locked, catalog);
  } else {
    if (options.optCheck) {
      checkArchive(options, session, undo, archivePath, archive, catalog);
    } else {
      workOnArchive(options, session, undo, *locked, catalog);
    }
  }

  session.bfaFp = nullptr;
  if (!archive.close()) {
    errExit("main() Closing file: %s%s", archivePath.c_str(),
            reasonSuffix(archive.error()).c_str());
  }
  if (!options.optJson) console.write("\n");
  return status;
}

// -P: the rest of the argument, from `at`, is the palette file; the
// mistake when there is none.
std::optional<std::string> takePaletteFile(const std::string& arg, size_t at, Options& options) {
  options.paletteFile = arg.substr(at);
  if (!options.paletteFile.empty()) return std::nullopt;
  return strFormat("%cP needs a palette file right after it, as %cPgame.pal", arg[0], arg[0]);
}

// A letter that takes the rest of its group, whatever it holds: the
// directory of -R and -O, the image's name of -i. The mistake when nothing
// follows the letter.
std::optional<std::string> takeRestOfGroup(const std::string& arg, size_t at, Options& options) {
  const char letter = arg[at];
  const std::string rest = arg.substr(at + 1);
  if (rest.empty()) {
    return letter == 'i'
               ? strFormat("%ci needs an image name right after it, as %ciSKYLINE", arg[0], arg[0])
               : strFormat("%c%c needs a directory right after it, as %c%cdir", arg[0], letter,
                           arg[0], letter);
  }
  if (letter == 'i') {
    options.optImages.push_back(rest);
    options.optAll = true;
  } else if (letter == 'R') {
    options.optReplace = true;
    options.rDir = rest;
  } else {
    options.oDir = rest;
  }
  return std::nullopt;
}

// Applies the letters of one option group ("-ap", "-Rdir"); returns what is
// wrong with the group when it calls for the usage screen.
std::optional<std::string> parseOptionGroup(const std::string& arg, Options& options) {
  if (arg.size() > 1 && arg[1] == '-') return strFormat("unknown option %s", arg.c_str());
  for (size_t i = 1; i < arg.size(); ++i) {
    const char letter = arg[i];
    if (letter == 'a') {
      options.optAll = true;
    } else if (letter == 'j') {
      options.optJson = true;
    } else if (letter == 'f') {
      options.optForce = true;
    } else if (letter == 'k') {
      options.optKeep = true;
    } else if (letter == 'l') {
      options.optList = true;
    } else if (letter == 'n') {
      options.optCheck = true;
    } else if (letter == 'p') {
      options.format = Format::Pcx;  // one format: the last of -p and -g given counts
    } else if (letter == 'g') {
      options.format = Format::Png;
    } else if (letter == 'r') {
      options.optReplace = true;
    } else if (letter == 'u') {
      options.optUndo = true;
    } else if (letter == 'y') {
      options.optYes = true;
    } else if (letter == 'R' || letter == 'O' || letter == 'i') {
      return takeRestOfGroup(arg, i, options);
    } else if (letter == 'P') {
      return takePaletteFile(arg, i + 1, options);
    } else {
      // Named with the character that began its group ('/' on Windows too).
      return strFormat("unknown option %c%s", arg[0],
                       printableText(std::string(1, letter)).c_str());
    }
  }
  return std::nullopt;
}

// Whether the argument asks for the usage screen: --help, the host's own
// form (/? on Windows), or an option group with the letter h before any
// letter that takes the rest of the group (-h, -ah; not -Rh, -ihood).
bool asksForHelp(const std::string& arg) {
  if (arg == "--help" || host::isHelpRequest(arg)) return true;
  if (arg.size() < 2 || !host::isOptionStart(arg[0]) || arg[1] == '-') return false;
  // After R, O, P or i the rest of the argument is a path or a name,
  // whatever it holds.
  const std::string_view letters = std::string_view(arg).substr(1, arg.find_first_of("ROPi") - 1);
  return letters.find('h') != std::string_view::npos;
}

}  // namespace

CommandLine parseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return {CommandLine::Help, "", {}};
  for (const std::string& arg : args) {
    if (asksForHelp(arg)) return {CommandLine::Help, "", {}};
    if (arg == "--version") return {CommandLine::Version, "", {}};
  }
  Options options;
  for (const std::string& arg : args) {
    if (arg.empty() || !host::isOptionStart(arg[0])) {
      options.bfaName = arg;
    } else if (std::optional<std::string> mistake = parseOptionGroup(arg, options)) {
      return {CommandLine::Mistake, std::move(*mistake), {}};
    }
  }
  if (options.optCheck && !options.optReplace && !options.optUndo) {
    return {CommandLine::Mistake,
            "-n checks a replace or a take-back: give it with -r, -R<replace-dir> or -u",
            {}};
  }
  if (options.optForce && !options.optUndo) {
    return {CommandLine::Mistake, "-f forces a take-back: give it with -u", {}};
  }
  if (!options.optImages.empty() && options.optUndo) {
    return {CommandLine::Mistake, "-i can't be given with -u: a run is taken back whole", {}};
  }
  if (options.optJson && !options.optList && !options.optAll && !options.optUndo) {
    return {CommandLine::Mistake,
            "-j gives JSON lines for -l, -u and runs with -a, not for the menu: give it with one "
            "of them",
            {}};
  }
  if (options.bfaName.empty()) return {CommandLine::Mistake, "no archive name given", {}};
  return {CommandLine::Run, "", std::move(options)};
}

std::string cutArchiveName(const std::string& name) {
  const size_t base = host::lastComponentStart(name);
  return name.substr(0, base) + cutAtFirstDot(std::string_view(name).substr(base));
}

std::string programName(std::string_view invocation) {
  return lowerAscii(cutAtFirstDot(invocation.substr(host::lastComponentStart(invocation))));
}

std::string usageText(std::string_view invocation) {
  const std::string name = printableText(programName(invocation));
  std::string out;
  out += strFormat("\n%s: Output or Replace images in VELQUA BFA files", name.c_str());
  out += strFormat("\nUsage: %s [options] [-r|-R<replace-dir>|-O<output-dir>] <BFA Filename>",
                   name.c_str());
  // One line an option, in the order of the options' list; every text
  // starts at column 19.
  out += "\n-a All            Replace or Output All images";
  out += "\n-p PCX format     Use PCX format, default is BMP format";
  out += "\n-g PNG format     Use PNG format, default is BMP format";
  out += "\n-l List           List images in BFA file";
  out += "\n-r Replace        Replace images from Default Directory";
  out += "\n-R<replace-dir>   Replace images from 'replace-dir'";
  out += "\n-O<output-dir>    Output images to 'output-dir'";
  out += "\n-n Check          With -r, -R or -u, tell what it would change, write nothing";
  out += "\n-u Undo           Take back the replaces of the last run";
  out += "\n-f Force          With -u, take back images changed since that run too";
  out += "\n-k Keep palette   Replace indexed images by colour, keeping their palette";
  out += "\n-P<palette-file>  Colours for indices past an image's own palette entries";
  out += "\n-i<name>          Only the named image (as -l lists it, or its letter)";
  out += "\n-y Yes            Overwrite image files without asking";
  out += "\n-j JSON           JSON lines for -l, -l -u and runs with -a or -u";
  out += "\n-h, --help        Show this usage screen";
  out += "\n--version         Show the version number";
  out += "\n\nWith no options a menu is presented for output of images using BMP format";
  out += "\nThe Default Directory is named after the input BFA filename.";
  out += "\nA menu is presented unless the '-a' (All) option is used.";
  out += "\n\nExamples:-";
  out += "\n                      tessix maincar7";
  out += "\n Presents a menu to output images from: 'maincar7.bfa' to directory: 'maincar7'";
  out += "\n                      tessix -r sfx";
  out += "\n Presents a menu to replace images in: 'sfx.bfa'  from directory: 'sfx'";
  out += "\n                      tessix -aRc:\\carsets\\carset1 tvr2";
  out += "\n Replaces all images in: 'tvr2.bfa' from directory: 'c:\\carsets\\carset1'";
  out += strFormat("\n\nVersion %s ", programVersion().c_str());
  out += "see README";
  out += "\n";
  return out;
}

void usage(Console& console, std::string_view invocation, const std::string& mistake) {
  console.write(usageText(invocation));
  if (mistake.empty()) throw RunEnded(0);
  console.write(strFormat("%s: %s\n", printableText(programName(invocation)).c_str(),
                          printableText(mistake).c_str()));
  throw RunEnded(2);
}

namespace {

// The line a fatal error ends the run with; with -j on standard error, and
// as a JSON line, the last, on standard output.
void fatalError(bool json, Console& console, const std::string& message) {
  // Messages hold paths as they were given: they reach the screen printable.
  const std::string text = strFormat("\nError: %s\n", printableText(message).c_str());
  if (json) {
    console.writeError(text.substr(1));
    console.write(errorJsonLine(message, 1));
  } else {
    console.write(text);
  }
  console.flush();
}

}  // namespace

int runTessix(const std::vector<std::string>& argv, Console& console, FileSystem& fs) {
  const std::string invocation = argv.empty() ? std::string("tessix") : argv[0];
  bool json = false;  // -j: a fatal error is a JSON line too
  try {
    const std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
    const CommandLine line = parseArguments(args);
    if (line.kind == CommandLine::Version) {
      console.write(strFormat("%s %s\n", printableText(programName(invocation)).c_str(),
                              programVersion().c_str()));
      throw RunEnded(0);
    }
    if (line.kind == CommandLine::Help) usage(console, invocation, "");
    if (line.kind == CommandLine::Mistake) usage(console, invocation, line.mistake);
    const Options& options = line.options;
    json = options.optJson;
    if (options.format == Format::Png && !PNG_SUPPORTED) errExit("main() %s", kNoPngSupport);
    Session session(options);
    session.console = &console;
    session.fs = &fs;
    if (!options.paletteFile.empty() && !options.optList && !options.optUndo) {
      session.gamePalette = loadGamePalette(fs, options.paletteFile);
    }
    // -a: a batch, whose status tells a script whether the user has
    // something to mend; a menu session's check tells any refusal.
    const bool batch = options.optAll;
    int status = runArchive(options, session);
    if (batch ? session.mendableRefusal : options.optCheck && session.refusedInCheck) status = 3;
    console.flush();
    return status;
  } catch (const RunEnded& end) {
    console.flush();
    return end.status();
  } catch (const FatalError& error) {
    fatalError(json, console, error.what());
    return 1;
  } catch (const std::exception& error) {
    // Nothing else should reach here; if it does (out of memory, say), the
    // run still ends as a fatal error, with its output flushed, not a crash.
    fatalError(json, console, std::string("main() Unexpected failure: ") + error.what());
    return 1;
  }
}

}  // namespace tessix
