// The third implementation of the platform seam (nicksys/kport.h), linked
// into test binaries in place of the product's: every call goes on to the
// real platform (or to files in memory), is recorded, and any one of them
// can be made to fail at the k-th time. The product carries no such hook.
#ifndef NICKSYS_TESTS_KPORT_FAULT_H_
#define NICKSYS_TESTS_KPORT_FAULT_H_

#include <functional>
#include <string>
#include <vector>

namespace kfault {

// The calls of the seam, one per function that can fail.
enum class Call {
  kProbe, kOpen, kCreate, kClose, kRead, kWrite, kSize, kSeek, kFlush, kDelete,
  kCopyOwnership, kRename, kLink, kSyncDirectory, kSleep,
  kLock,    // CreateLock and TakeLock
  kUnlock,  // DropLock (cannot fail: an injected failure leaves the file)
  kList,    // ListSiblings
  kHold,    // HoldForReplace
  kStamp,   // Stamp
  kBotLock, // HoldLock
  kCount
};
const char* CallName(Call call);

// How an injected failure fails.
enum class How {
  kError,       // the call does nothing and fails with an I/O error
  kBusy,        // the call does nothing and fails as if another program held the file
  kNoLinks,     // (kLink only) fails as on a file system without hard links
};

// The `nth` next call (1 = the very next) of `call` fails `how`; 0 disarms.
// With `times` above 1 that many calls in a row from it fail.
void FailAt(Call call, int nth, How how = How::kError, int times = 1);
// The `nth` next call of any kind but kSleep fails with an I/O error.
void FailAnyAt(int nth);
// Runs `action` once, just before the `nth` next call of `call` (1 = the
// very next) goes on, as another program acting in the middle of an
// operation would; a later BeforeCall replaces it, Reset drops it.
void BeforeCall(Call call, int nth, std::function<void()> action);

// With `on`, Sleep waits for real (for a test whose other program lets go
// of a file after a while); otherwise it is recorded and returns at once.
void SleepForReal(bool on);

// One recorded call: its kind, the path (of the handle, for calls on one),
// the second path of a rename or link, the bytes of a write (and its position in the file), the delay of
// a sleep, and whether it succeeded.
struct Event {
  Call call;
  std::string path;
  std::string path2;
  std::string bytes;
  unsigned long long offset = 0;
  unsigned ms = 0;
  bool ok = false;
};
// The calls since the last Reset or ClearCalls, when recording is on.
const std::vector<Event>& Calls();
void Record(bool on);
void ClearCalls();
// How many calls of `call` were made since the last Reset or ClearCalls.
int Count(Call call);

// With `on`, files live in memory: every call works on a map of paths to
// contents (any directory exists, "\" is "/"), with the platform's
// promises (open-or-create, exclusive create, one opener at a time, atomic
// rename, hard links) and nothing on disk. Either way the files in memory
// are dropped.
void UseMemory(bool on);
// The content of `path` in memory into `*bytes` (may be null); false when
// there is no such file.
bool MemoryFile(const std::string& path, std::string* bytes);
void SetMemoryFile(const std::string& path, const std::string& bytes);

// Disarms every failure, stops recording, clears the record, drops the
// files in memory and goes back to the platform's files and replace.
void Reset();

}  // namespace kfault

#endif  // NICKSYS_TESTS_KPORT_FAULT_H_
