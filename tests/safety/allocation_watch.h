// Watches the sizes that the test program asks operator new for, so that a
// test can tell whether a size claimed by an input ever reached an
// allocation. Under Valgrind, which keeps its own operator new, nothing is
// watched and allocationsWatched() says so.
#pragma once

#include <cstddef>

namespace tessix::test {

void resetLargestAllocation();
// The largest single allocation since the last reset.
size_t largestAllocation();
// Whether allocations are seen at all here.
bool allocationsWatched();

}  // namespace tessix::test
