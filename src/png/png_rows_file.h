// An interlaced PNG's rows come pass by pass, so no row is complete before
// the last pass. To keep memory flat they are put together in a file (a
// temporary one the caller makes) instead of in memory: row y at
// y * rowBytes, top row first. A non-interlaced file's rows go the same
// way, so a caller can read either kind from the file in any order.
#pragma once

#include <optional>

#include "platform/stream.h"
#include "png/png_error.h"
#include "png/png_reader.h"

namespace tessix {

// Reads every row the reader has left into `rows` (open for reading and
// writing, positioned anywhere; its bytes from 0 on are overwritten). A
// PNG problem comes back as the reader's error; a failed write or read of
// `rows` as WriteFailed. Does not call reader.finish().
std::optional<PngError> pngReadRowsInto(PngReader& reader, Stream& rows);

}  // namespace tessix
