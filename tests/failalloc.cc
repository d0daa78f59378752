// Replacement global allocation functions that can fail on demand and count
// the bytes they hold. The over-aligned forms stay the standard library's:
// nothing here uses them.
#include "tests/failalloc.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

long g_countdown = 0;  // 0 = disarmed
bool g_sticky = false;
bool g_failed = false;
bool g_paused = false;
std::size_t g_live = 0;  // bytes held by allocations not yet freed
std::size_t g_peak = 0;  // the most g_live reached since the last reset

// Each block carries its size in front, so that a free knows what it gives
// back; the header keeps malloc's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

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
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + (n == 0 ? 1 : n)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &n, sizeof n);
  g_live += n;
  if (g_live > g_peak) g_peak = g_live;
  return block + kHeader;
}

void Free(void* p) {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t n;
  std::memcpy(&n, block, sizeof n);
  g_live -= n;
  std::free(block);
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

std::size_t LiveAllocatedBytes() { return g_live; }
std::size_t PeakAllocatedBytes() { return g_peak; }
void ResetAllocationPeak() { g_peak = g_live; }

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
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
