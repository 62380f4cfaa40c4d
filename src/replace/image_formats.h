// The image file formats tessix reads and writes, and the two ways an
// image moves between the archive and its file.
#pragma once

namespace tessix {

// Whether images go out of the archive into files, or back in.
enum class Mode { Output, Replace };
// The image files' format.
enum class Format { Bmp, Pcx, Png };

}  // namespace tessix
