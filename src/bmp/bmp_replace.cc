#include "bmp/bmp_replace.h"

namespace tessix {

void bmpReplace(RunState& rs, const BfaCatalog& /*catalog*/, Stream& /*imageFile*/, int /*index*/) {
  rs.msgBuf = "not built yet";
}

}  // namespace tessix
