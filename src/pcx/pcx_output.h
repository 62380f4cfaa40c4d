// PCX output: one image of the archive as a run-length encoded PCX file,
// version 5. An 8-bit image becomes one 8-bit plane with the 256-colour
// palette after the pixel data; a 24-bit image three 8-bit planes (a stored
// pixel's bytes 0, 1, 2 as red, green, blue) and no palette.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "platform/stream.h"
#include "run_state.h"

namespace tessix {

// Converter: (run state, catalog, open image file, image index). Writes the
// file from the archive through rs.bfaFp, which it never writes to; fills in
// rs.pcxHdr and writes it, keeping its resolutions, palette type and screen
// sizes as they stand. Leaves rs.msgBuf alone, unless the image is one
// pcxOutputRefusal refuses: then it writes nothing and puts the refusal there.
// Every failure ends the run through errExit.
void pcxOutput(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);

// Why image `index` can't be written in this format, as a status text, or
// nothing when it can. The menu asks before it opens or creates any file.
std::optional<std::string> pcxOutputRefusal(const BfaCatalog& catalog, int index);

}  // namespace tessix
