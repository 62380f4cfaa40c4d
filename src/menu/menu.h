// The selection menu and the batch loop.
#pragma once

#include "archive/bfa_catalog.h"
#include "run_state.h"

namespace tessix {

inline constexpr int kModeOutput = 0;
inline constexpr int kModeReplace = 1;

// Drives all output and replace work of a run: the menu screen, or with
// optAll one pass over every image.
void menu(RunState& rs, const BfaCatalog& catalog, int mode);

}  // namespace tessix
