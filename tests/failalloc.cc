// Replacement global allocation functions that can fail on demand. The
// over-aligned forms stay the standard library's: nothing here uses them.
#include "tests/failalloc.h"

#include <cstdlib>
#include <new>

namespace {

// The operator new forms here all take their memory through Allocate, which asks ShouldFail first
// and then calls malloc, so each delete hands its pointer to free. The arming functions set the
// plain globals that ShouldFail counts down, without a lock.
long g_countdown = 0;  // 0 = disarmed
bool g_sticky = false;
bool g_failed = false;
bool g_paused = false;

bool ShouldFail() {
  if (g_countdown == 0 || g_paused) return false;
  if (g_failed && g_sticky) return true;
  if (--g_countdown > 0) return false;
  g_failed = true;
  // ShouldFail reads 0 as disarmed, so a sticky failure leaves the count at 1. With k = 2 the
  // first call goes from 2 to 1 and succeeds, the second reaches 0 and fails.
  if (g_sticky) g_countdown = 1;
  return true;
}

void* Allocate(std::size_t n) {
  if (ShouldFail()) return nullptr;
  // malloc(0) may return null, which operator new would throw as bad_alloc.
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void FailAllocationAfter(long k, bool sticky) {
  g_countdown = k;
  g_sticky = sticky;
  g_failed = false;
  g_paused = false;
}

void StopFailingAllocations() {
  g_countdown = 0;
  g_sticky = false;
}

bool AllocationFailed() { return g_failed; }

void PauseFailingAllocations() { g_paused = true; }
void ResumeFailingAllocations() { g_paused = false; }

void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
