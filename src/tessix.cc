#include "tessix.h"

#include <exception>
#include <memory>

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
#include "platform/host.h"
#include "replace/json_lines.h"
#include "replace/outcome_report.h"

namespace tessix {

namespace {

// Cuts at the first '.' that follows any leading dots.
std::string cutAtFirstDot(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == '.') ++start;
  const size_t dot = text.find('.', start);
  return std::string(text.substr(0, dot));
}

// Opens the archive the name as typed names: that file itself when it is a
// regular file (demo.bfa.orig, car.v2.bfa), else the name cut at its first
// '.' (`cut`) plus ".bfa", so that `maincar7` still finds maincar7.bfa beside
// the image folder maincar7. A folder copied from DOS may hold NAME.BFA in
// place of NAME.bfa, which is taken when NAME.bfa itself does not exist: the
// name with its extension in any case, the first such name in byte order,
// so the choice is the same on every run. Sets `opened` to the path of the
// file that was opened, or `reason` to why the name tried did not open.
std::unique_ptr<Stream> openArchive(FileSystem& fs, const std::string& typed,
                                    const std::string& cut, OpenMode mode, std::string& opened,
                                    std::string& reason) {
  if (fs.isRegularFile(typed)) {
    opened = typed;
    std::unique_ptr<Stream> stream = fs.open(typed, mode);
    if (!stream) reason = fs.lastError();
    return stream;
  }
  const std::string bfaName = cut + ".bfa";
  opened = bfaName;
  if (auto stream = fs.open(bfaName, mode)) return stream;
  reason = fs.lastError();
  if (fs.exists(bfaName)) return nullptr;
  const size_t base = host::lastComponentStart(bfaName);
  const std::string dir = bfaName.substr(0, base);
  const std::string wanted = bfaName.substr(base);
  const size_t extension = wanted.size() - 3;  // the name ends in ".bfa"
  for (const std::string& entry : namesInAnyCase(fs, dir.empty() ? "." : dir, wanted, extension)) {
    // The first that opens, and its stream: no algorithm hands both back.
    // cppcheck-suppress useStlAlgorithm
    if (auto stream = fs.open(dir + entry, mode)) {
      opened = dir + entry;
      return stream;
    }
  }
  return nullptr;
}

// Lines that are not an image's outcome: with -j on standard error, so that
// standard output holds JSON lines alone.
void tell(RunState& rs, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (rs.optJson) {
      rs.console->writeError(strFormat("%s\n", printableText(line).c_str()));
    } else {
      rs.console->write(strFormat("\n%s", printableText(line).c_str()));
    }
  }
}

void writeOutcomes(RunState& rs, const std::vector<ImageOutcome>& outcomes) {
  for (const ImageOutcome& outcome : outcomes) {
    if (rs.optJson) {
      rs.console->write(outcomeJsonLine(outcome));
    } else {
      tell(rs, outcomeLines(outcome));
    }
  }
}

// What the start of a run did: its warnings, then its images.
void writeRecovery(RunState& rs, const RecoveryOutcome& recovered) {
  tell(rs, recovered.warnings);
  writeOutcomes(rs, recovered.images);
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
void listArchive(RunState& rs, UndoFolder& undo, const std::string& archivePath, Stream& archive,
                 const BfaCatalog& catalog, const std::vector<std::string>& namesAsRead) {
  if (rs.optUndo && rs.optJson) {
    const KeptRuns kept = keptRuns(undo, archivePath, archive, catalog);
    for (const KeptRuns::Warning& warning : kept.warnings) tell(rs, {warning.text});
    for (const KeptRun& run : kept.runs) rs.console->write(keptRunJsonLine(run));
    return;
  }
  if (rs.optUndo) {
    tell(rs, keptRunLines(undo, archivePath, archive, catalog));
    return;
  }
  const ListNotes notes = journalListNotes(undo, archivePath, archive, catalog);
  tell(rs, notes.before);
  if (rs.optJson) {
    for (int index = 0; index < catalog.mainHdr.numRecs; ++index) {
      if (!rs.imageChosen(index)) continue;
      rs.console->write(listedImageJsonLine(catalog, index, namesAsRead[static_cast<size_t>(index)],
                                            storedAreaCrc(archive, catalog, index)));
    }
    const size_t runs = keptRuns(undo, archivePath, archive, catalog).runs.size();
    rs.console->write(archiveJsonLine(
        {archivePath, catalog.mainHdr.numRecs, catalog.archiveLen, runs, !notes.after.empty()}));
  } else {
    rs.console->write(imageListText(catalog, false, rs.images));
  }
  tell(rs, notes.after);
  tell(rs, notes.runs);
}

// -u: what a taking back cut short left is finished first, and is then this
// run's whole work; otherwise the last run kept is taken back (with -f,
// images changed since too). The runs no longer kept are told last.
int undoArchive(RunState& rs, UndoFolder& undo, LockedArchive& archive, const BfaCatalog& catalog) {
  RecoveryOutcome recovered = recoverArchive(undo, archive, catalog, true, true);
  writeRecovery(rs, recovered);
  if (recovered.finishedTakingBack) return 0;
  const UndoOutcome undone =
      takeBackLastRun(undo, archive, catalog, rs.optForce, std::move(recovered.untouched));
  tell(rs, undone.lines);
  writeOutcomes(rs, undone.images);
  tell(rs, undone.notes);
  return undone.anyLeftAlone ? 3 : 0;
}

// -n -u: what -u would do, with nothing written and no lock taken.
int checkUndo(RunState& rs, UndoFolder& undo, const std::string& archivePath, Stream& archive,
              const BfaCatalog& catalog) {
  const UndoOutcome check = checkTakeBack(undo, archivePath, archive, catalog, rs.optForce);
  tell(rs, check.lines);
  writeOutcomes(rs, check.images);
  return check.anyLeftAlone ? 3 : 0;
}

// The menu, or the batch with -a, through each format's jobs, which keep
// the formats' state for the whole menu session.
void runMenu(RunState& rs, const BfaCatalog& catalog) {
  FormatJobs jobs(*rs.fs);
  menu(rs, catalog, jobs);
}

// -n: the menu or the batch with nothing written: no journal, no lock and
// no recovery; what the journals say comes as the list says it, first the
// warnings, then, after the check's lines, a replace cut short.
void checkArchive(RunState& rs, UndoFolder& undo, const std::string& archivePath, Stream& archive,
                  const BfaCatalog& catalog) {
  const ListNotes notes = journalListNotes(undo, archivePath, archive, catalog);
  if (rs.optAll) {
    tell(rs, notes.before);
  } else {
    for (const std::vector<std::string>* lines : {&notes.before, &notes.after}) {
      for (const std::string& line : *lines) {
        rs.msgBuf += (rs.msgBuf.empty() ? "" : "; ") + line;
      }
    }
  }
  runMenu(rs, catalog);
  if (rs.optAll) tell(rs, notes.after);
}

// Output and replace: mends what a run cut short left before the first
// screen (whose status text says so) or the batch's first line.
void workOnArchive(RunState& rs, UndoFolder& undo, LockedArchive& archive,
                   const BfaCatalog& catalog) {
  const RecoveryOutcome recovered =
      recoverArchive(undo, archive, catalog, rs.mode == Mode::Replace);
  if (rs.optAll) {
    writeRecovery(rs, recovered);
  } else {
    for (const std::string& line : recoveryLines(recovered)) {
      rs.msgBuf += (rs.msgBuf.empty() ? "" : "; ") + line;
    }
  }
  RunJournal journal(undo, archive, secondsNow());
  rs.journal = &journal;
  try {
    runMenu(rs, catalog);
  } catch (...) {
    // The replaces done before the error can be taken back all the same.
    rs.journal = nullptr;
    journal.finishRun();
    throw;
  }
  rs.journal = nullptr;
  if (!journal.finishRun()) errExit("main() Writing journal: %s", journal.problemPath().c_str());
  // After the run's last line: the runs it pushed out of those kept.
  tell(rs, journal.notes());
}

// Reads the catalog and fixes up its names; returns the names as read (for
// -lj, which gives both). Then, before anything is done, the images -i
// names are picked: a name that picks none ends the run.
std::vector<std::string> readCatalog(RunState& rs, Stream& archive, const std::string& archivePath,
                                     BfaCatalog& catalog) {
  bfaGetData(catalog, archive, archivePath);
  const auto count = static_cast<size_t>(catalog.mainHdr.numRecs);
  std::vector<std::string> namesAsRead(count);
  for (size_t index = 0; index < count; ++index) namesAsRead[index] = catalog.bfaHdr[index].name;
  fixCatalogNames(catalog);
  if (!rs.optImages.empty()) rs.images = chooseImages(catalog, rs.optImages, archivePath);
  return namesAsRead;
}

// Returns the run's exit status.
int runArchive(RunState& rs, const std::string& typedName) {
  const std::string cutName = cutArchiveName(typedName);
  // A taking back reads no image files: no image directory is looked at.
  if (!rs.optList && !rs.optUndo) {
    rs.imageDir = !rs.oDir.empty() ? rs.oDir : !rs.rDir.empty() ? rs.rDir : cutName;
    rs.imageDir = host::stripTrailingSeparators(rs.imageDir);
    if (rs.mode == Mode::Replace && !rs.fs->isDirectory(rs.imageDir)) {
      errExit("main() Opening Directory: %s%s", rs.imageDir.c_str(),
              reasonSuffix(rs.fs->lastError()).c_str());
    }
  }

  // Listing and a check run write nothing, so a read-only archive can be
  // listed or checked. A check run is a mode of its own from here on: the
  // archive is never open for writing, so nothing can change it.
  const bool readOnly = rs.optList || rs.optCheck;
  std::string archivePath;
  std::string reason;
  std::unique_ptr<Stream> opened =
      openArchive(*rs.fs, typedName, cutName, readOnly ? OpenMode::Read : OpenMode::Update,
                  archivePath, reason);
  if (!opened) {
    errExit("main() Opening file: %s%s", archivePath.c_str(), reasonSuffix(reason).c_str());
  }
  // One run at a time writes an archive, and its undo folder: a writable
  // archive is a locked one from here on. The list and a check take no lock.
  std::unique_ptr<LockedArchive> locked;
  Stream* readable = opened.get();
  if (!readOnly) {
    locked = std::make_unique<LockedArchive>(std::move(opened), archivePath);
    readable = &locked->stream();
  }
  Stream& archive = *readable;
  rs.bfaFp = &archive;

  BfaCatalog catalog;
  const std::vector<std::string> namesAsRead = readCatalog(rs, archive, archivePath, catalog);

  // The undo folder, opened once for the whole run: every journal the run
  // reads, writes or removes is one in the folder opened here.
  UndoFolder undo(*rs.fs, archivePath);
  int status = 0;
  if (rs.optList) {
    listArchive(rs, undo, archivePath, archive, catalog, namesAsRead);
  } else if (rs.optUndo) {
    status = rs.optCheck ? checkUndo(rs, undo, archivePath, archive, catalog)
                         : undoArchive(rs, undo, *locked, catalog);
  } else {
    if (rs.optCheck) {
      checkArchive(rs, undo, archivePath, archive, catalog);
    } else {
      workOnArchive(rs, undo, *locked, catalog);
    }
  }

  rs.bfaFp = nullptr;
  if (!archive.close()) {
    errExit("main() Closing file: %s%s", archivePath.c_str(),
            reasonSuffix(archive.error()).c_str());
  }
  if (!rs.optJson) rs.console->write("\n");
  return status;
}

// A letter that takes the rest of its group, whatever it holds: the
// directory of -R and -O, the image's name of -i. False, with what is
// wrong in `mistake`, when nothing follows the letter.
bool takeRestOfGroup(const std::string& arg, size_t at, RunState& rs, std::string& mistake) {
  const char letter = arg[at];
  const std::string rest = arg.substr(at + 1);
  if (rest.empty()) {
    mistake = letter == 'i' ? strFormat("%ci needs an image name right after it, as %ciSKYLINE",
                                        arg[0], arg[0])
                            : strFormat("%c%c needs a directory right after it, as %c%cdir", arg[0],
                                        letter, arg[0], letter);
    return false;
  }
  if (letter == 'i') {
    rs.optImages.push_back(rest);
    rs.optAll = true;
  } else if (letter == 'R') {
    rs.optReplace = true;
    rs.rDir = rest;
  } else {
    rs.oDir = rest;
  }
  return true;
}

// Applies the letters of one option group ("-ap", "-Rdir"); false, with
// what is wrong in `mistake`, when the group calls for the usage screen.
bool parseOptionGroup(const std::string& arg, RunState& rs, std::string& mistake) {
  if (arg.size() > 1 && arg[1] == '-') {
    mistake = strFormat("unknown option %s", arg.c_str());
    return false;
  }
  for (size_t i = 1; i < arg.size(); ++i) {
    const char letter = arg[i];
    if (letter == 'a') {
      rs.optAll = true;
    } else if (letter == 'j') {
      rs.optJson = true;
    } else if (letter == 'f') {
      rs.optForce = true;
    } else if (letter == 'k') {
      rs.optKeep = true;
    } else if (letter == 'l') {
      rs.optList = true;
    } else if (letter == 'n') {
      rs.optCheck = true;
    } else if (letter == 'p' || letter == 'g') {
      // Exactly one format: the last of -p and -g given counts.
      rs.optPcx = letter == 'p';
      rs.optPng = letter == 'g';
      rs.optBmp = false;
    } else if (letter == 'r') {
      rs.optReplace = true;
    } else if (letter == 'u') {
      rs.optUndo = true;
    } else if (letter == 'y') {
      rs.optYes = true;
    } else if (letter == 'R' || letter == 'O' || letter == 'i') {
      return takeRestOfGroup(arg, i, rs, mistake);
    } else {
      // Named with the character that began its group ('/' on Windows too).
      mistake =
          strFormat("unknown option %c%s", arg[0], printableText(std::string(1, letter)).c_str());
      return false;
    }
  }
  return true;
}

// The line a fatal error ends the run with; with -j on standard error, and
// as a JSON line, the last, on standard output.
void fatalError(RunState& rs, const std::string& message) {
  // Messages hold paths as they were given: they reach the screen printable.
  const std::string text = strFormat("\nError: %s\n", printableText(message).c_str());
  if (rs.optJson) {
    rs.console->writeError(text.substr(1));
    rs.console->write(errorJsonLine(message, 1));
  } else {
    rs.console->write(text);
  }
  rs.console->flush();
}

}  // namespace

CommandLine parseArguments(const std::vector<std::string>& args, RunState& rs,
                           std::string& bfaName) {
  if (args.empty()) return {CommandLine::Help, ""};
  for (const std::string& arg : args) {
    if (arg == "--help" || host::isHelpRequest(arg)) return {CommandLine::Help, ""};
    if (arg == "--version") return {CommandLine::Version, ""};
  }
  std::string mistake;
  for (const std::string& arg : args) {
    if (arg.empty() || !host::isOptionStart(arg[0])) {
      bfaName = arg;
    } else if (!parseOptionGroup(arg, rs, mistake)) {
      return {CommandLine::Mistake, mistake};
    }
  }
  rs.mode = rs.optReplace ? Mode::Replace : Mode::Output;
  rs.format = rs.optPcx ? Format::Pcx : rs.optPng ? Format::Png : Format::Bmp;
  if (rs.optCheck && !rs.optReplace && !rs.optUndo) {
    return {CommandLine::Mistake,
            "-n checks a replace or a take-back: give it with -r, -R<replace-dir> or -u"};
  }
  if (rs.optForce && !rs.optUndo) {
    return {CommandLine::Mistake, "-f forces a take-back: give it with -u"};
  }
  if (!rs.optImages.empty() && rs.optUndo) {
    return {CommandLine::Mistake, "-i can't be given with -u: a run is taken back whole"};
  }
  if (rs.optJson && !rs.optList && !rs.optAll && !rs.optUndo) {
    return {CommandLine::Mistake,
            "-j gives JSON lines for -l, -u and runs with -a, not for the menu: give it with one "
            "of them"};
  }
  if (bfaName.empty()) return {CommandLine::Mistake, "no archive name given"};
  return {CommandLine::Run, ""};
}

bool parseCommandLine(const std::vector<std::string>& args, RunState& rs, std::string& bfaName) {
  return parseArguments(args, rs, bfaName).kind == CommandLine::Run;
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
  out += strFormat("\nUsage: %s [-apl] [ [-r|-R<replace-dir>] | [-O<output-dir>] ] <BFA Filename>",
                   name.c_str());
  out += "\n-a All            Replace or Output All images";
  out += "\n-p PCX format     Use PCX format, default is BMP format";
  out += "\n-g PNG format     Use PNG format, default is BMP format";
  out += "\n-l List           List images in BFA file";
  out += "\n-u Undo           Take back the replaces of the last run";
  out += "\n-f Force          With -u, take back images changed since that run too";
  out += "\n-k Keep palette    Replace indexed images by colour, keeping their palette";
  out += "\n-r Replace        Replace images from Default Directory";
  out += "\n-R<replace-dir>   Replace images from 'replace-dir'";
  out += "\n-n Check          With -r, -R or -u, tell what it would change, write nothing";
  out += "\n-O<output-dir>    Output images to 'output-dir'";
  out += "\n-i<name>          Only the named image (as -l lists it, or its letter)";
  out += "\n-y Yes            Overwrite image files without asking";
  out += "\n-j JSON           JSON lines for -l, -l -u and runs with -a or -u";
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

int runTessix(const std::vector<std::string>& argv, Console& console, FileSystem& fs) {
  RunState rs;
  rs.console = &console;
  rs.fs = &fs;
  const std::string invocation = argv.empty() ? std::string("tessix") : argv[0];
  try {
    const std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
    std::string bfaName;
    const CommandLine line = parseArguments(args, rs, bfaName);
    if (line.kind == CommandLine::Version) {
      console.write(strFormat("%s %s\n", printableText(programName(invocation)).c_str(),
                              programVersion().c_str()));
      throw RunEnded(0);
    }
    if (line.kind == CommandLine::Help) usage(console, invocation, "");
    if (line.kind == CommandLine::Mistake) usage(console, invocation, line.mistake);
    if (rs.optPng && !PNG_SUPPORTED) errExit("main() %s", kNoPngSupport);
    int status = runArchive(rs, bfaName);
    if (rs.optCheck && rs.refusedInCheck) status = 3;
    console.flush();
    return status;
  } catch (const RunEnded& end) {
    console.flush();
    return end.status();
  } catch (const FatalError& error) {
    fatalError(rs, error.what());
    return 1;
  } catch (const std::exception& error) {
    // Nothing else should reach here; if it does (out of memory, say), the
    // run still ends as a fatal error, with its output flushed, not a crash.
    fatalError(rs, std::string("main() Unexpected failure: ") + error.what());
    return 1;
  }
}

}  // namespace tessix
