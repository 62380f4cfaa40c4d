#include "pcx/pcx_replace.h"

namespace tessix {

void pcxReplace(RunState& rs, const BfaCatalog& /*catalog*/, Stream& /*imageFile*/, int /*index*/) {
  rs.msgBuf = "not built yet";
}

}  // namespace tessix
