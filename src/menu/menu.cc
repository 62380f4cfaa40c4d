#include "menu/menu.h"

namespace tessix {

void menu(RunState& /*rs*/, const BfaCatalog& /*catalog*/, int /*mode*/) {
  // The selection menu is not built yet: the run reads the catalog and ends.
}

}  // namespace tessix
