#include "platform/host_memory.h"

namespace tessix {

// The Windows heap keeps freed blocks of this size for reuse by itself.
void keepFreedBlocksForReuse() {}

}  // namespace tessix
