// The selection menu and the batch loop.
#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "run_state.h"

namespace tessix {

inline constexpr int kModeOutput = 0;
inline constexpr int kModeReplace = 1;

// The converters of one file format, as the menu calls them.
struct FormatConverters {
  // Why an image can't be written in this format, or nothing; asked before
  // any file is opened or created for it.
  std::optional<std::string> (*outputRefusal)(const BfaCatalog& catalog, int index);
  // Writes the image into a file opened for writing; leaves msgBuf alone.
  void (*output)(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);
  // Overwrites the image in the archive from a file opened for reading, and
  // sets msgBuf for every outcome it returns from.
  void (*replace)(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);
};

struct MenuConverters {
  FormatConverters bmp;
  FormatConverters pcx;
};

// The BMP and PCX converters.
MenuConverters builtInConverters();

// Drives all output and replace work of a run: the menu screen, or with
// optAll one pass over every image. mode is kModeOutput or kModeReplace.
// Keeps the console in key mode while it runs.
void menu(RunState& rs, const BfaCatalog& catalog, int mode);

// The same with given converters (tests stand in their own).
void menu(RunState& rs, const BfaCatalog& catalog, int mode, const MenuConverters& converters);

}  // namespace tessix
