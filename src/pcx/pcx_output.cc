#include "pcx/pcx_output.h"

namespace tessix {

void pcxOutput(RunState& rs, const BfaCatalog& /*catalog*/, Stream& /*imageFile*/, int /*index*/) {
  rs.msgBuf = "not built yet";
}

std::optional<std::string> pcxOutputRefusal(const BfaCatalog& /*catalog*/, int /*index*/) {
  return std::nullopt;
}

}  // namespace tessix
