/*
 * Words what happened to an image, in a real run or a check run, as an ImageOutcome. A maker picks
 * a kind and a status text and hands them to outcomeOf, which fills in the shared fields; some
 * then add notes, the counts of the change, a cause or the check flag. Nothing is printed here:
 * outcomeLines gives back the status line and its notes in order, and outcomeJsonLine builds its
 * object from the same values.
 */
#include "replace/outcome_report.h"

#include <utility>

#include "base/text_format.h"
#include "replace/palette_lookup.h"

namespace tessix {

namespace {

// The index must be one the catalog holds, since it picks the name without a check. Cause, check
// and change stay at their defaults, and callers that have them set them afterwards.
ImageOutcome outcomeOf(OutcomeKind kind, const BfaCatalog& catalog, int index,
                       const std::string& path, std::string text) {
  ImageOutcome outcome;
  outcome.kind = kind;
  outcome.index = index;
  outcome.image = catalog.bfaHdr[static_cast<size_t>(index)].name;
  outcome.path = path;
  outcome.text = std::move(text);
  return outcome;
}

// A real run and a check run both take their text from here, so an unchanged image reads the same
// in either.
std::string unchangedText(const std::string& name, const std::string& path) {
  return strFormat("Unchanged: %s - %s holds the archive's bytes", name.c_str(), path.c_str());
}

// Why a format's replace gives the palette entries a fourth byte of 0.
const char* fourthByteReason(Format format) {
  switch (format) {
    case Format::Bmp:
      // Leaves the switch for the last return, which words the reason for a file whose colour
      // table has a fourth byte.
      break;
    case Format::Pcx:
      return "PCX files hold none";
    case Format::Png:
      return "PNG files hold none";
  }
  return "the file's colour table holds 0 there";
}

// The notes on what a replace changes that an editor shows as no change.
// `check`: a check run's, which tells an index past the palette too.
std::vector<std::string> changeNotes(const ImageChange& change, Format format,
                                     const std::string& path, bool check) {
  // Notes come out in the order of these tests, each starting with two spaces to sit below the
  // status line. An index past the palette and a mismatch with the game's palette are told only by
  // a check run.
  std::vector<std::string> notes;
  if (change.fourthBytesZeroed > 0) {
    notes.push_back(strFormat("  note: the palette entries' fourth bytes become 0 (%s)",
                              fourthByteReason(format)));
  }
  if (change.movedPixels > 0) {
    notes.push_back(strFormat(
        "  note: the palette's colours moved: %llu pixels show the same colour under another "
        "index (-k keeps the game's palette)",
        static_cast<unsigned long long>(change.movedPixels)));
  }
  // An image of 16 entries whose file uses index 20 gets "uses colour index 20, beyond the image's
  // 16 palette entries".
  if (check && change.indexBeyond) {
    notes.push_back(strFormat(
        "  note: uses colour index %u, beyond the image's %u palette entries (the game's own "
        "palette decides that colour)",
        *change.indexBeyond, change.entries));
  }
  if (change.redBlueSwapped) {
    notes.push_back(
        "  note: red and blue look swapped: a 24-bit image must come back in the format it was "
        "written out in (BMP and PNG read the archive's bytes as blue, green, red; PCX as red, "
        "green, blue)");
  }
  if (const auto& mismatch = change.gameMismatch; check && mismatch) {
    notes.push_back(strFormat("  note: index %u is %s in %s, but %s in the game's palette (%s)",
                              mismatch->index, colourText(mismatch->fileColour).c_str(),
                              path.c_str(), colourText(mismatch->gameColour).c_str(),
                              mismatch->paletteFile.c_str()));
  }
  return notes;
}

}  // namespace

ImageOutcome outputDone(const BfaCatalog& catalog, int index, const std::string& path) {
  return outcomeOf(OutcomeKind::Output, catalog, index, path,
                   strFormat("Output: %s", path.c_str()));
}

ImageOutcome overwrittenOutcome(ImageOutcome outcome) {
  if (outcome.kind == OutcomeKind::Output) outcome.text += " (overwritten)";
  return outcome;
}

ImageOutcome replacedOutcome(const BfaCatalog& catalog, int index, const std::string& path) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  return outcomeOf(OutcomeKind::Replaced, catalog, index, path,
                   strFormat("Replaced: %s with %s", name.c_str(), path.c_str()));
}

ImageOutcome replacedOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             const ImageChange& change, Format format) {
  ImageOutcome outcome = replacedOutcome(catalog, index, path);
  // With the palette kept, notes about moved or zeroed entries have no place, but the counts are
  // still recorded below.
  if (!change.paletteKept) outcome.notes = changeNotes(change, format, path, false);
  outcome.change = change;
  return outcome;
}

ImageOutcome unchangedOutcome(const BfaCatalog& catalog, int index, const std::string& path) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  return outcomeOf(OutcomeKind::Unchanged, catalog, index, path, unchangedText(name, path));
}

ImageOutcome comparedOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             const ImageChange& change, Format format) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  ImageOutcome outcome;
  // Bytes decide, not pixel counts: a file that alters only two entries of a 16-entry palette is
  // still a would-be replace, told as "0 of 4096 pixels and 2 of 16 palette entries change".
  if (!change.anyByteChanges) {
    outcome = outcomeOf(OutcomeKind::Unchanged, catalog, index, path, unchangedText(name, path));
  } else if (change.paletteKept) {
    outcome = outcomeOf(
        OutcomeKind::WouldReplace, catalog, index, path,
        strFormat("Would replace: %s with %s - %llu of %llu pixels change, the palette stays",
                  name.c_str(), path.c_str(), static_cast<unsigned long long>(change.changedPixels),
                  static_cast<unsigned long long>(change.pixels)));
  } else {
    outcome = outcomeOf(
        OutcomeKind::WouldReplace, catalog, index, path,
        strFormat(
            "Would replace: %s with %s - %llu of %llu pixels and %u of %u palette entries change",
            name.c_str(), path.c_str(), static_cast<unsigned long long>(change.changedPixels),
            static_cast<unsigned long long>(change.pixels), change.changedEntries, change.entries));
    outcome.notes = changeNotes(change, format, path, true);
  }
  outcome.check = true;
  outcome.change = change;
  return outcome;
}

ImageOutcome refusedOutcome(Mode mode, const BfaCatalog& catalog, int index, const Refusal& refusal,
                            bool check) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  // A refusal that brings its whole line is taken as it stands; otherwise the mode picks the
  // prefix, Replace giving "NOT replaced" and any other mode "NOT output".
  std::string text = refusal.wholeLine ? refusal.problem
                     : mode == Mode::Replace
                         ? strFormat("NOT replaced: %s - %s", name.c_str(), refusal.problem.c_str())
                         : strFormat("NOT output: %s - %s", name.c_str(), refusal.problem.c_str());
  // The path is left empty, which outcomeJsonLine turns into null.
  ImageOutcome outcome = outcomeOf(OutcomeKind::Refused, catalog, index, "", std::move(text));
  outcome.cause = refusal.cause;
  outcome.check = check;
  return outcome;
}

ImageOutcome notFoundOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             bool check) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  // A missing file has its own kind and sets no cause, though its text begins like that of a
  // refused replace.
  ImageOutcome outcome =
      outcomeOf(OutcomeKind::NotFound, catalog, index, path,
                strFormat("NOT replaced: %s - Can't open file: %s", name.c_str(), path.c_str()));
  outcome.check = check;
  return outcome;
}

std::vector<std::string> outcomeLines(const ImageOutcome& outcome) {
  std::vector<std::string> lines{outcome.text};
  lines.insert(lines.end(), outcome.notes.begin(), outcome.notes.end());
  return lines;
}

}  // namespace tessix
