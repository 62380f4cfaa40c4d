// Writes one archive image as an uncompressed BMP file: a 14-byte file
// header, a 40-byte information header, a colour table for 1, 4 and 8-bit
// images, and the stored rows, each padded to a multiple of 4 bytes, in the
// archive's order (bottom row first, as a positive height says).
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "platform/stream.h"
#include "run_state.h"

namespace tessix {

// Converter: (run state, catalog, open image file, image index). The file is
// open for writing and empty; rs.imagePath names it and rs.msgBuf holds
// "Output: ...", which this leaves alone. Fills rs.bmpFileHdr and
// rs.bmpInfoHdr (keeping their resolution fields) and writes the file; reads
// the archive through rs.bfaFp, never writing it. Every failure ends the run
// through errExit. An image that bmpOutputRefusal refuses gets its refusal
// in rs.msgBuf and nothing is written.
void bmpOutput(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);

// Why image `index` can't be written in this format, as a status text, or
// nothing when it can. The menu asks before it opens or creates any file.
std::optional<std::string> bmpOutputRefusal(const BfaCatalog& catalog, int index);

}  // namespace tessix
