// The one writer of the lines an image's outcome prints: every "Output:",
// "Replaced:", "Would replace:", "Unchanged:", "NOT replaced:", "NOT
// output:" line and every note below one is made here, from values. The
// roads say what happened; this says it.
#pragma once

#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "base/image_outcome.h"
#include "replace/image_formats.h"

namespace tessix {

// "Output: PATH"
ImageOutcome outputDone(const BfaCatalog& catalog, int index, const std::string& path);
// An output that took the place of a file already there, as -y says it:
// "Output: PATH (overwritten)"; any other outcome as it is.
ImageOutcome overwrittenOutcome(ImageOutcome outcome);
// "Replaced: NAME with PATH"
ImageOutcome replacedOutcome(const BfaCatalog& catalog, int index, const std::string& path);
// The same, with the notes on what the replace changed that an editor shows
// as no change: fourth palette bytes that became 0, a reordered palette,
// red and blue swapped (`format` words the first).
ImageOutcome replacedOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             const ImageChange& change, Format format);
// A real run's image whose file holds the archive's bytes already: "Unchanged:
// NAME - PATH holds the archive's bytes".
ImageOutcome unchangedOutcome(const BfaCatalog& catalog, int index, const std::string& path);
// A check run's finding: "Would replace: NAME with PATH - P of T pixels and E
// of N palette entries change", with notes on what the user should look at
// (fourth palette bytes that become 0, a reordered palette, an index past
// the image's palette, red and blue swapped), or by colour
// "Would replace: NAME with PATH - P of T pixels change, the palette stays";
// the unchanged line when no byte would change.
ImageOutcome comparedOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             const ImageChange& change, Format format);
// "NOT replaced: NAME - PROBLEM" or "NOT output: NAME - PROBLEM", or the
// refusal's whole line. `check`: made by a check run.
ImageOutcome refusedOutcome(Mode mode, const BfaCatalog& catalog, int index, const Refusal& refusal,
                            bool check = false);
// "NOT replaced: NAME - Can't open file: PATH"
ImageOutcome notFoundOutcome(const BfaCatalog& catalog, int index, const std::string& path,
                             bool check = false);

// The lines to print for an outcome: its status line, then its notes.
std::vector<std::string> outcomeLines(const ImageOutcome& outcome);

}  // namespace tessix
