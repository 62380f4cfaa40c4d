#include "replace/outcome_report.h"

#include <utility>

#include "base/text_format.h"

namespace tessix {

namespace {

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

std::string unchangedText(const std::string& name, const std::string& path) {
  return strFormat("Unchanged: %s - %s holds the archive's bytes", name.c_str(), path.c_str());
}

std::vector<std::string> changeNotes(const ImageChange& change) {
  std::vector<std::string> notes;
  if (change.movedPixels > 0) {
    notes.push_back(strFormat(
        "  note: the palette's colours moved: %llu pixels show the same colour under another "
        "index (-k keeps the game's palette)",
        static_cast<unsigned long long>(change.movedPixels)));
  }
  if (change.indexBeyond) {
    notes.push_back(strFormat(
        "  note: uses colour index %u, beyond the image's %u palette entries (the game's own "
        "palette decides that colour)",
        *change.indexBeyond, change.entries));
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

ImageOutcome unchangedOutcome(const BfaCatalog& catalog, int index, const std::string& path) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  return outcomeOf(OutcomeKind::Unchanged, catalog, index, path, unchangedText(name, path));
}

ImageOutcome comparedOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             const ImageChange& change) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  ImageOutcome outcome;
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
    outcome.notes = changeNotes(change);
  }
  outcome.check = true;
  outcome.change = change;
  return outcome;
}

ImageOutcome refusedOutcome(Mode mode, const BfaCatalog& catalog, int index, const Refusal& refusal,
                            bool check) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
  std::string text = refusal.wholeLine ? refusal.problem
                     : mode == Mode::Replace
                         ? strFormat("NOT replaced: %s - %s", name.c_str(), refusal.problem.c_str())
                         : strFormat("NOT output: %s - %s", name.c_str(), refusal.problem.c_str());
  ImageOutcome outcome = outcomeOf(OutcomeKind::Refused, catalog, index, "", std::move(text));
  outcome.cause = refusal.cause;
  outcome.check = check;
  return outcome;
}

ImageOutcome notFoundOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             bool check) {
  const std::string& name = catalog.bfaHdr[static_cast<size_t>(index)].name;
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
