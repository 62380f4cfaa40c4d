#pragma once

#include <optional>
#include <string>

#include "archive/bfa_catalog.h"
#include "platform/stream.h"
#include "run_state.h"

namespace tessix {

// Converter: (run state, catalog, open image file, image index).
void pcxOutput(RunState& rs, const BfaCatalog& catalog, Stream& imageFile, int index);

// Why image `index` can't be written in this format, as a status text, or
// nothing when it can. The menu asks before it opens or creates any file.
std::optional<std::string> pcxOutputRefusal(const BfaCatalog& catalog, int index);

}  // namespace tessix
