// The selection menu and the batch loop.
#pragma once

#include "archive/bfa_catalog.h"
#include "replace/image_jobs.h"
#include "run_state.h"

namespace tessix {

// Drives all output and replace work of a run: the menu screen, or with
// optAll one pass over every image, in rs.mode and rs.format (keys 2 and 3
// switch them), handing each image to `jobs`. Keeps the console in key
// mode while it runs.
void menu(RunState& rs, const BfaCatalog& catalog, ImageJobs& jobs);

}  // namespace tessix
