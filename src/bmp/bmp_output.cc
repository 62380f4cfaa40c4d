#include "bmp/bmp_output.h"

namespace tessix {

void bmpOutput(RunState& rs, const BfaCatalog& /*catalog*/, Stream& /*imageFile*/, int /*index*/) {
  rs.msgBuf = "not built yet";
}

std::optional<std::string> bmpOutputRefusal(const BfaCatalog& /*catalog*/, int /*index*/) {
  return std::nullopt;
}

}  // namespace tessix
