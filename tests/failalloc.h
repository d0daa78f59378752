// Allocation failure on demand, for the out-of-memory tests: the test binary
// that links failalloc.cc replaces the global operator new so that the k-th
// allocation from a chosen moment fails as a full heap would (bad_alloc, or
// nullptr for the nothrow forms), and counts the bytes allocated.
#ifndef NICKSYS_TESTS_FAILALLOC_H_
#define NICKSYS_TESTS_FAILALLOC_H_

#include <cstddef>

// Makes the `k`-th allocation from now fail (1 = the very next one), and
// every one after it too while `sticky`; a full heap stays full.
void FailAllocationAfter(long k, bool sticky = false);
// Lets every allocation succeed again.
void StopFailingAllocations();
// True once an armed failure has been delivered since the last arming.
bool AllocationFailed();
// The bytes the program holds through operator new now, and the most it
// held since the last ResetAllocationPeak (which starts from what it holds
// then): memory as a count of bytes, whatever the machine's allocator adds.
std::size_t LiveAllocatedBytes();
std::size_t PeakAllocatedBytes();
void ResetAllocationPeak();
// While paused, allocations neither fail nor count toward the k-th; a test
// pauses around its own work so that only the library's allocations count.
void PauseFailingAllocations();
void ResumeFailingAllocations();

#endif  // NICKSYS_TESTS_FAILALLOC_H_
