// The selection menu and the batch loop.
#pragma once

#include "archive/bfa_catalog.h"
#include "options.h"
#include "replace/image_jobs.h"
#include "session.h"

namespace tessix {

// Drives all output and replace work of a run: the menu screen, or with
// session.allImages one pass over every image, in session.mode and
// session.format (keys 2 and 3 switch them), handing each image to `jobs`.
// Keeps the console in key mode while it runs.
void menu(const Options& options, Session& session, const BfaCatalog& catalog, ImageJobs& jobs);

}  // namespace tessix
