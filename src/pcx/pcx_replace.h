// PCX replace: overwrites one image inside the archive, in place, with the
// picture of a PCX file of the same width and height. The archive's size,
// its catalog and every byte outside the image's palette and pixel rows stay
// as they were.
#pragma once

#include "archive/bfa_catalog.h"
#include "platform/stream.h"
#include "run_state.h"

namespace tessix {

// Converter: (run state, catalog, open image file, image index). Reads the
// file's header into rs.pcxHdr (where it stays for later outputs), checks
// the file, its palette, the image record and the whole run-length data
// before the first byte goes into the archive through rs.bfaFp, and leaves
// the outcome in rs.msgBuf: "Replaced: ..." or a "NOT replaced: ..." refusal
// with the archive untouched. A file that ends early, and every read or
// write failure, end the run through errExit.
void pcxReplace(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);

}  // namespace tessix
