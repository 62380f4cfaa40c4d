// Puts the palette and pixels of a BMP file into one archive image, in
// place. Only the image's palette entries and pixel rows are overwritten.
#pragma once

#include "archive/bfa_catalog.h"
#include "platform/stream.h"
#include "run_state.h"

namespace tessix {

// Converter: (run state, catalog, open image file, image index). The file is
// open for reading and rs.imagePath names it. Reads the file's headers into
// rs.bmpFileHdr and rs.bmpInfoHdr and leaves its outcome in rs.msgBuf:
// "Replaced: ..." or, for a file or image that can't be used, a
// "NOT replaced: ..." text. Everything that can be known is checked before
// the first byte goes into the archive; a file that ends early ends the run
// through errExit with the archive untouched. From the first write on, only
// an I/O error can leave the image half-written.
void bmpReplace(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);

}  // namespace tessix
