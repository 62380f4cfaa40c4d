// Runs one replace converter in process on a fixed small archive (images of
// every depth, each record ending in a few bytes nothing may touch) and an
// arbitrary replacement file, and checks what must hold whatever the file:
// a refused or failed replace leaves the archive byte-identical; a
// successful one keeps its length and changes bytes only inside the image's
// data area, exactly to the bytes a plain reading of the file gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/bfa_catalog.h"
#include "replace/image_formats.h"
#include "support/reference_layout.h"

namespace tessix::fuzz {

// The fixed archive's bytes, its catalog (names fixed) and its layout.
const std::vector<uint8_t>& rigArchive();
const BfaCatalog& rigCatalog();
const RefArchive& rigLayout();

// What a replace did.
struct ReplaceResult {
  enum class Kind { Replaced, Refused, Fatal } kind = Kind::Fatal;
  std::string message;         // the status text or the fatal message
  std::vector<uint8_t> after;  // the archive afterwards
};

// Runs the format's replace converter for image `index` with the file's
// bytes, and checks the outcome: a status text that says what happened, and
// an untouched archive unless it says "Replaced". The caller checks a
// replaced image's bytes (also of one that says "Unchanged", which counts
// as replaced: the file's plain reading must give the bytes it left).
// With `keepPalette`, indexed images are replaced by colour (-k).
ReplaceResult runReplace(Format format, int index, std::span<const uint8_t> file,
                         bool keepPalette = false);

// For a replace by colour of an indexed image: only its data area changed,
// and not its palette entries.
void checkPaletteKept(int index, const std::vector<uint8_t>& after);

// The file the format's output converter writes for image `index` of the
// fixed archive, or nothing when it refuses the image.
std::optional<std::vector<uint8_t>> rigOutput(Format format, int index);

// Checks that only bytes of image `index`'s data area differ between the
// archive as built and `after`, and, when `expected` is given, that inside
// it `after` holds `expected` (the whole area: palette, then stored rows).
void checkOnlyAreaChanged(int index, const std::vector<uint8_t>& after,
                          const std::vector<uint8_t>* expected);

}  // namespace tessix::fuzz
