#pragma once

#include "archive/bfa_catalog.h"
#include "platform/stream.h"
#include "run_state.h"

namespace tessix {

// Converter: (run state, catalog, open image file, image index).
void pcxReplace(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);

}  // namespace tessix
