// The image file formats tessix reads and writes, the two ways an image
// moves between the archive and its file, and each format's entry in one
// table: its refusals, its output, and the row source it opens a file as
// for the replace driver.
#pragma once

#include <memory>
#include <optional>

#include "archive/bfa_catalog.h"
#include "archive/image_target.h"
#include "archive/row_source.h"
#include "base/game_palette.h"
#include "base/image_outcome.h"
#include "base/out_of_memory.h"
#include "bmp/bmp_headers.h"
#include "pcx/pcx_header.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace tessix {

// Whether images go out of the archive into files, or back in.
enum class Mode { Output, Replace };
// The image files' format.
enum class Format { Bmp, Pcx, Png };

// Whether this build reads and writes PNG files (it was built with
// libspng). Without, the PNG entry refuses every image.
#if TESSIX_HAVE_PNG
inline constexpr bool PNG_SUPPORTED = true;
#else
inline constexpr bool PNG_SUPPORTED = false;
#endif

// The text a build without PNG gives for every image, and for -g.
inline constexpr const char* kNoPngSupport =
    "Sorry this tessix was built without PNG support (libspng), use BMP or PCX format instead";

// What the formats keep from one image to the next, for the whole menu
// session: the header fields a replace read, which later outputs carry
// over (their resolutions); the file system PNG makes an interlaced file's
// temporary rows in; and the game's palette (-P), if the run has one.
struct FormatState {
  BmpHeaders bmp;
  PcxHdr pcx;
  FileSystem* fs = nullptr;
  const GamePalette* game = nullptr;
};

// One format, as the menu, the batch and the replace driver reach it.
struct ImageFormat {
  const char* name;       // "BMP"
  const char* extension;  // ".bmp"
  // Why image `index` can't go out as a file of this format, or come back
  // from one, at all; asked before any file is touched for it (or looked
  // for). Nothing when it can.
  std::optional<Refusal> (*outputRefusal)(const BfaCatalog& catalog, int index);
  std::optional<Refusal> (*replaceRefusal)(const BfaCatalog& catalog, int index);
  // Writes the image into `file`, open for writing and empty, reading the
  // archive only; its allocations labelled in `memory`. The refusal when it
  // wrote nothing after all.
  std::optional<Refusal> (*output)(FormatState& state, const ImageTarget& target, Stream& archive,
                                   Stream& file, AllocationText& memory);
  // Opens `file` (open for reading) for the replace driver: reads its
  // headers, makes the format's refusals in its own order (ImageRefused),
  // and returns its rows. `keep`: by colour (-k), for an indexed image;
  // then the rows are Indices or Colours, else StoredBytes. `check`: a
  // check run's (-n), which makes no file at all.
  std::unique_ptr<RowSource> (*openRows)(FormatState& state, const ImageTarget& target,
                                         Stream& file, bool keep, bool check,
                                         AllocationText& memory);
};

// The format's entry.
const ImageFormat& imageFormat(Format format);

}  // namespace tessix
