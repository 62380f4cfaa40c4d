// The selection menu and the batch loop.
#pragma once

#include "archive/bfa_catalog.h"
#include "menu/image_converter.h"
#include "run_state.h"

namespace tessix {

// The converters the menu hands images to, one for each format.
struct MenuConverters {
  ImageConverter& bmp;
  ImageConverter& pcx;
  ImageConverter& png;
};

// Drives all output and replace work of a run: the menu screen, or with
// optAll one pass over every image, in rs.mode and rs.format (keys 2 and 3
// switch them). Keeps the console in key mode while it runs.
void menu(RunState& rs, const BfaCatalog& catalog, const MenuConverters& converters);

}  // namespace tessix
