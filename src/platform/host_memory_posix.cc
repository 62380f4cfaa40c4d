#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#include "platform/host_memory.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessix {

void keepFreedBlocksForReuse() {
#if defined(__GLIBC__)
  // Blocks up to 4 MiB come from the heap rather than a mapping of their
  // own, and up to 16 MiB of freed heap stay with the process.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

}  // namespace tessix
