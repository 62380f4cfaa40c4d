// The global operator new and delete of the safety test program, counting
// the largest request (see allocation_watch.h). They live in a file of their
// own so that no call is inlined: every allocation goes through them, or,
// under Valgrind, through Valgrind's own.
#include "allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> gLargest{0};
std::atomic<size_t> gFailAtLeast{0};  // the size a request must have to count
std::atomic<size_t> gFailIn{0};       // requests of that size until the one that fails
std::atomic<bool> gFailed{false};

[[gnu::noinline]] void* seen(size_t size) {
  size_t largest = gLargest.load(std::memory_order_relaxed);
  while (size > largest && !gLargest.compare_exchange_weak(largest, size)) {
  }
  return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void* counted(size_t size) {
  if (gFailIn.load(std::memory_order_relaxed) != 0 && size >= gFailAtLeast && --gFailIn == 0) {
    gFailed = true;
    throw std::bad_alloc();
  }
  if (void* p = seen(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
  return counted(size);
}
[[gnu::noinline]] void* operator new[](size_t size) {
  return counted(size);
}
// The forms that return null rather than throw (the library's temporary
// buffers): watched too, so that every block is freed where it was made,
// but never made to fail, for their callers do without.
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return seen(size);
}
[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return seen(size);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace tessix::test {

void resetLargestAllocation() {
  gLargest = 0;
}

size_t largestAllocation() {
  return gLargest;
}

bool allocationsWatched() {
  resetLargestAllocation();
  // A call, not a new-expression, so that the compiler can't leave it out.
  void* volatile probe = ::operator new(4096);
  ::operator delete(probe);
  const bool seen = largestAllocation() >= 4096;
  resetLargestAllocation();
  return seen;
}

void failAllocationAtLeast(size_t bytes, size_t nth) {
  if (nth != 0) gFailed = false;
  gFailAtLeast = bytes;
  gFailIn = nth;
}

bool allocationFailed() {
  return gFailed;
}

}  // namespace tessix::test
