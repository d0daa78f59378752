// Allocation failure on demand, for the out-of-memory tests: the test binary
// that links failalloc.cc replaces the global operator new so that the k-th
// allocation from a chosen moment fails as a full heap would (bad_alloc, or
// nullptr for the nothrow forms).
#ifndef NICKSYS_TESTS_FAILALLOC_H_
#define NICKSYS_TESTS_FAILALLOC_H_

// Makes the `k`-th allocation from now fail (1 = the very next one), and
// every one after it too while `sticky`; a full heap stays full.
void FailAllocationAfter(long k, bool sticky = false);
// Lets every allocation succeed again.
void StopFailingAllocations();
// True once an armed failure has been delivered since the last arming.
bool AllocationFailed();
// While paused, allocations neither fail nor count toward the k-th; a test
// pauses around its own work so that only the library's allocations count.
void PauseFailingAllocations();
void ResumeFailingAllocations();

#endif  // NICKSYS_TESTS_FAILALLOC_H_
