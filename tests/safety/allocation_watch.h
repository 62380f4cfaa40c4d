// Watches the sizes that the test program asks operator new for, so that a
// test can tell whether a size claimed by an input ever reached an
// allocation, and fails one chosen allocation, as a machine out of memory
// would. Under Valgrind, which keeps its own operator new, nothing is
// watched and allocationsWatched() says so.
#pragma once

#include <cstddef>

namespace tessix::test {

void resetLargestAllocation();
// The largest single allocation since the last reset.
size_t largestAllocation();
// Whether allocations are seen at all here.
bool allocationsWatched();

// From now on, the nth request (counting from 1) of at least `bytes` bytes
// throws std::bad_alloc, once; nth 0 fails none from now on.
void failAllocationAtLeast(size_t bytes, size_t nth);
// Whether the request chosen by the last failAllocationAtLeast with an nth
// failed.
bool allocationFailed();

}  // namespace tessix::test
