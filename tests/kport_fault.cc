// The fault seam: kport over the real platform's port, which the test
// build compiles a second time under the namespace kport_os.
#include "tests/kport_fault.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

// The real port's declarations under its test-build name, then the seam's.
#define kport kport_os
#include "nicksys/kport.h"
#undef kport
#undef NICKSYS_KPORT_H_
#include "nicksys/kport.h"

namespace kfault {
namespace {

// The smallest of the seam's own error numbers. IsMissing and IsNotRegular hand only errors below
// it to the real port, so new numbers must lie above it.
constexpr int kInjectedError = 0x7ffe0001;
constexpr int kInjectedBusy = 0x7ffe0002;
constexpr int kInjectedNoLinks = 0x7ffe0003;

// The failure armed for one kind of call. With countdown 3 and times 2, the first two calls pass,
// the third fires and leaves more at 1, the fourth fires and uses it up, and the fifth passes.
struct Arm {
  int countdown = 0;  // calls until the failing one; 0 = disarmed
  int times = 0;      // calls in a row that fail from that one on
  int more = 0;       // failing calls left after one that fired
  How how = How::kError;
};

// Everything a test can set or read back, shared by the whole process. It outlives a test, so
// Reset has to run between tests or an unused arm fires in the next one.
struct State {
  Arm arms[static_cast<int>(Call::kCount)];
  // Counts down over calls of every kind except Sleep, beside the arms of the single kinds; 0 =
  // disarmed.
  int any_countdown = 0;
  int counts[static_cast<int>(Call::kCount)] = {};
  bool recording = false;
  bool real_sleep = false;
  bool memory = false;  // files in memory instead of on disk
  int injected_error = 0;  // the last error of an injected failure, or 0
  std::vector<Event> calls;
  // Filled only while recording: a handle opened before that has no entry here, and its calls are
  // logged with an empty path.
  std::map<kport::Handle, std::string> paths;      // of open handles
  std::map<kport::Handle, unsigned long long> pos;  // their write positions
  Call before_call = Call::kCount;     // the call BeforeCall waits for
  int before_countdown = 0;            // such calls until it acts; 0 = none
  std::function<void()> before_action;
};

// A static inside the function is built at its first use, so a call made during another file's
// static initialisation still finds it ready.
State& S() {
  static State state;
  return state;
}

// Counts the call; true (with `*how`) when it is one a test asked to fail.
bool Fires(Call call, How* how) {
  State& s = S();
  // Runs the waiting action before the call is counted or failed. The countdown is at 0 and the
  // action moved out before it runs, so it can make port calls without starting itself again, and
  // can set a new action with BeforeCall that is not wiped afterwards.
  if (call == s.before_call && s.before_countdown > 0 && --s.before_countdown == 0) {
    const std::function<void()> action = std::move(s.before_action);
    s.before_action = nullptr;
    action();
  }
  ++s.counts[static_cast<int>(call)];
  // Each counted call forgets the last injected error, Close and Sleep included, so a caller has
  // to ask LastError before it makes its next one.
  s.injected_error = 0;
  Arm& arm = s.arms[static_cast<int>(call)];
  bool fire = false;
  if (arm.countdown > 0 && --arm.countdown == 0) {
    fire = true;
    arm.more = arm.times - 1;
  } else if (arm.more > 0) {
    fire = true;
    --arm.more;
  }
  if (fire) *how = arm.how;
  // A call that its own arm already failed does not use up this countdown. Close does use it up,
  // though it has no failure to show, so a test that steps through every position meets some where
  // nothing fails.
  if (!fire && call != Call::kSleep && s.any_countdown > 0 && --s.any_countdown == 0) {
    fire = true;
    *how = How::kError;
  }
  if (fire) {
    s.injected_error = *how == How::kBusy      ? kInjectedBusy
                       : *how == How::kNoLinks ? kInjectedNoLinks
                                               : kInjectedError;
  }
  return fire;
}

// Hands `ok` back, so that a wrapper can log and return in one statement. Nothing is allocated
// unless recording is on.
bool Log(Call call, bool ok, const char* path, const char* path2 = nullptr) {
  State& s = S();
  if (s.recording) {
    Event e;
    e.call = call;
    e.ok = ok;
    if (path != nullptr) e.path = path;
    if (path2 != nullptr) e.path2 = path2;
    s.calls.push_back(std::move(e));
  }
  return ok;
}

// The pointer leads into the map's own string and is good only until the entry is erased; Close
// therefore logs first and erases after.
const char* PathOf(kport::Handle handle) {
  if (!S().recording) return "";
  auto it = S().paths.find(handle);
  return it == S().paths.end() ? "" : it->second.c_str();
}

}  // namespace

// Indexed by the value of `call`, so the names must stay in the order of Call's enumerators.
const char* CallName(Call call) {
  static const char* const kNames[] = {
      "Probe", "Open", "Create", "Close", "Read", "Write", "Size", "Seek", "Flush", "Delete",
      "CopyOwnership", "Rename", "Link", "SyncDirectory", "Sleep", "Lock", "Unlock", "List",
      "Hold", "Stamp", "BotLock"};
  return kNames[static_cast<int>(call)];
}

// `nth` counts from now, 1 being the next call of that kind, and 0 disarms. A new arm replaces the
// old one along with any failures it still had to give.
void FailAt(Call call, int nth, How how, int times) {
  Arm& arm = S().arms[static_cast<int>(call)];
  arm.countdown = nth;
  arm.times = times;
  arm.more = 0;
  arm.how = how;
}

void FailAnyAt(int nth) { S().any_countdown = nth; }

// There is one slot for all kinds of call: a second BeforeCall replaces an action that has not run
// yet.
void BeforeCall(Call call, int nth, std::function<void()> action) {
  State& s = S();
  s.before_call = call;
  s.before_countdown = nth;
  s.before_action = std::move(action);
}

void SleepForReal(bool on) { S().real_sleep = on; }

// This is the live list, which grows with every recorded call and is emptied by ClearCalls; copy
// it to keep it.
const std::vector<Event>& Calls() { return S().calls; }
void Record(bool on) { S().recording = on; }
// Also restarts the counts, which go up whether or not calls are recorded. Arms and the paths of
// open handles stay as they are.
void ClearCalls() {
  S().calls.clear();
  for (int& n : S().counts) n = 0;
}
int Count(Call call) { return S().counts[static_cast<int>(call)]; }

}  // namespace kfault


// ------------------------------------------------------------ the backends
// The seam's calls go on to the real platform, or to files in memory.
namespace kfault {
namespace {

constexpr int kMemoryMissing = 0x7ffe0004;
constexpr int kMemoryExists = 0x7ffe0005;
constexpr int kMemoryHeld = 0x7ffe0006;

// The file itself, apart from its names. Names and open handles share it by pointer, so a deleted
// or replaced file lives on until its last handle is closed.
struct MemFile {
  std::string data;
  std::int64_t modified = 0;  // the memory clock at the last write
  std::int64_t changed = 0;   // ... at the last write, rename or link
};
// One open handle. `read` is a choice and not an addition: a handle with it set refuses writes,
// and one without it refuses reads.
struct MemOpen {
  std::shared_ptr<MemFile> file;
  std::uint64_t pos = 0;
  bool read = false;
  bool shared = false;  // OpenShared's: keeps no other opener out
};
struct Memory {
  std::map<std::string, std::shared_ptr<MemFile>> names;
  std::map<kport::Handle, MemOpen> open;
  // Only ever goes up, even across UseMemory, so a stale handle cannot come to mean a newer file.
  kport::Handle next = 1 << 20;
  int error = 0;
  std::int64_t clock = 0;  // the file times' clock: one step a change
};

Memory& M() {
  static Memory memory;
  return memory;
}

// "\" is "/" here too, as in the port.
std::string Norm(const char* path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// Keeps the error for LastError and returns false, so that a failing call can end in one
// statement. A success does not clear the error.
bool MemFail(int error) {
  M().error = error;
  return false;
}

}  // namespace
}  // namespace kfault

namespace kport {
namespace backend {

using kfault::M;
using kfault::MemFail;
using kfault::Norm;

bool InMemory() { return kfault::S().memory; }

// Memory holds no directories or links, so a name is either a regular file or missing.
Kind Probe(const char* path) {
  if (!InMemory()) return static_cast<Kind>(kport_os::Probe(path));
  return M().names.count(Norm(path)) != 0 ? Kind::kRegular : Kind::kMissing;
}

// Gives out an exclusive handle. Files are compared by pointer and not by name, so a file held
// under one hard link is also refused under another. Handles from OpenShared are passed over.
bool OpenFile(const std::shared_ptr<kfault::MemFile>& file, bool read, Handle* handle) {
  for (const auto& [h, o] : M().open) {
    if (o.file == file && !o.shared) return MemFail(kfault::kMemoryHeld);  // no second opener
  }
  *handle = M().next++;
  M().open[*handle] = kfault::MemOpen{file, 0, read};
  return true;
}

bool OpenAlways(const char* path, bool read, Handle* handle) {
  if (!InMemory()) return kport_os::OpenAlways(path, read, handle);
  // The lookup enters a missing name with a null pointer, which must be filled before returning:
  // the other functions follow the pointer without a check.
  auto& file = M().names[Norm(path)];
  if (!file) file = std::make_shared<kfault::MemFile>();
  return OpenFile(file, read, handle);
}

bool CreateNew(const char* path, Handle* handle) {
  if (!InMemory()) return kport_os::CreateNew(path, handle);
  auto& file = M().names[Norm(path)];
  // A null pointer means the lookup has just entered the name; anything else is an existing file,
  // which is left as it was.
  if (file) return MemFail(kfault::kMemoryExists);
  file = std::make_shared<kfault::MemFile>();
  return OpenFile(file, false, handle);
}

void Close(Handle handle) {
  if (!InMemory()) return kport_os::Close(handle);
  M().open.erase(handle);
}

bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done) {
  if (!InMemory()) return kport_os::Read(handle, dst, count, done);
  // A handle that is not open makes at() throw, so use after Close shows up as an exception and
  // not as an error code.
  kfault::MemOpen& o = M().open.at(handle);
  if (!o.read) return MemFail(kfault::kMemoryHeld);
  const std::string& d = o.file->data;
  // Reading at or past the end succeeds with 0 bytes. In a file of 10 bytes at position 8, a read
  // of 4 gives 2 and the next one gives 0.
  const std::uint64_t n = o.pos >= d.size() ? 0 : std::min<std::uint64_t>(count, d.size() - o.pos);
  if (n > 0) std::memcpy(dst, d.data() + o.pos, static_cast<std::size_t>(n));
  o.pos += n;
  *done = static_cast<std::uint32_t>(n);
  return true;
}

bool Write(Handle handle, const void* src, std::uint32_t count, std::uint32_t* done) {
  if (!InMemory()) return kport_os::Write(handle, src, count, done);
  kfault::MemOpen& o = M().open.at(handle);
  if (o.read) return MemFail(kfault::kMemoryHeld);
  std::string& d = o.file->data;
  // A write past the end fills the gap with zeros: 2 bytes written at position 8 of a 5-byte file
  // make it 10 bytes long, with bytes 5 to 7 zero.
  if (d.size() < o.pos + count) d.resize(static_cast<std::size_t>(o.pos + count), '\0');
  std::memcpy(d.data() + o.pos, src, count);
  o.pos += count;
  *done = count;
  // The clock moves one step for each write, so two writes in a row have different times however
  // fast they come.
  o.file->modified = o.file->changed = ++M().clock;
  return true;
}

bool Size(Handle handle, std::uint64_t* size) {
  if (!InMemory()) return kport_os::Size(handle, size);
  *size = M().open.at(handle).file->data.size();
  return true;
}

bool Seek(Handle handle, std::uint32_t pos) {
  if (!InMemory()) return kport_os::Seek(handle, pos);
  M().open.at(handle).pos = pos;
  return true;
}

// Memory has nothing to flush. What a power cut loses is worked out from the recorded calls, not
// from this backend.
bool Flush(Handle handle) { return InMemory() || kport_os::Flush(handle); }

bool Delete(const char* path) {
  if (!InMemory()) return kport_os::Delete(path);
  // Takes away the name only; handles still open on the file go on working.
  return M().names.erase(Norm(path)) != 0 || MemFail(kfault::kMemoryMissing);
}

bool CopyOwnership(const char* path, Handle handle) {
  return InMemory() || kport_os::CopyOwnership(path, handle);
}

bool Rename(const char* from, const char* to) {
  if (!InMemory()) return kport_os::Rename(from, to);
  auto it = M().names.find(Norm(from));
  if (it == M().names.end()) return MemFail(kfault::kMemoryMissing);
  // Keeps the file alive through the erase. Erasing the old name before setting the new one also
  // makes a rename onto itself keep the file. A file already at the target loses that name without
  // an error.
  auto file = it->second;
  M().names.erase(it);
  M().names[Norm(to)] = file;
  // A rename changes the file's `changed` time but not `modified`, since its contents stay the
  // same.
  file->changed = ++M().clock;
  return true;
}

bool Link(const char* from, const char* to) {
  if (!InMemory()) return kport_os::Link(from, to);
  auto it = M().names.find(Norm(from));
  if (it == M().names.end()) return MemFail(kfault::kMemoryMissing);
  // Unlike Rename, a link does not replace an existing target. Afterwards both names point to the
  // same file, so a write made through one is seen through the other.
  if (M().names.count(Norm(to)) != 0) return MemFail(kfault::kMemoryExists);
  M().names[Norm(to)] = it->second;
  it->second->changed = ++M().clock;
  return true;
}

bool SyncDirectory(const char* path) { return InMemory() || kport_os::SyncDirectory(path); }

int LastError() { return InMemory() ? M().error : kport_os::LastError(); }

bool CreateLock(const char* path, Handle* handle) {
  if (!InMemory()) return kport_os::CreateLock(path, handle);
  return CreateNew(path, handle);
}

bool TakeLock(const char* path, Handle* handle) {
  if (!InMemory()) return kport_os::TakeLock(path, handle);
  // Takes over a lock file that is already there. It fails as missing when there is none, and as
  // held while another handle has it open, so a lock file left behind without an owner can be
  // taken.
  auto it = M().names.find(Norm(path));
  if (it == M().names.end()) return MemFail(kfault::kMemoryMissing);
  return OpenFile(it->second, false, handle);
}

void DropLock(const char* path, Handle handle) {
  if (!InMemory()) return kport_os::DropLock(path, handle);
  M().names.erase(Norm(path));
  M().open.erase(handle);
}

bool ListSiblings(const char* path, std::vector<std::string>* out) {
  if (!InMemory()) return kport_os::ListSiblings(path, out);
  const std::string norm = Norm(path) + ".";
  // The search starts before the final dot. For "a/b.dat" `norm` is "a/b.dat." and `dir` is 2, the
  // index where the file name begins.
  const std::size_t dir = norm.rfind('/', norm.size() - 2) + 1;  // npos + 1 = 0
  // The map is sorted, so all names with this prefix stand together from here on and the first one
  // without it ends the search.
  for (auto it = M().names.lower_bound(norm); it != M().names.end(); ++it) {
    if (it->first.compare(0, norm.size(), norm) != 0) break;
    if (it->first.find('/', dir) != std::string::npos) continue;  // in a subdirectory
    // The directory is spelled as the caller wrote it, backslashes and all. Norm keeps the length,
    // so `dir` fits both strings: "a\b.dat" yields "a\b.dat.bak".
    out->push_back(std::string(path, dir) + it->first.substr(dir));
  }
  return true;
}

bool HoldForReplace(const char* path, Handle* handle) {
  if (!InMemory()) return kport_os::HoldForReplace(path, handle);
  *handle = kNoHandle;
  auto it = M().names.find(Norm(path));
  // With no file there is nothing to hold, which is a success: the caller gets kNoHandle and must
  // not take it for an open file.
  if (it == M().names.end()) return true;
  return OpenFile(it->second, true, handle);
}

// Appends in memory: any number of appenders at once, each write at the end.
bool OpenAppend(const char* path, Handle* handle) {
  if (!InMemory()) return kport_os::OpenAppend(path, handle);
  auto& file = M().names[Norm(path)];
  if (!file) file = std::make_shared<kfault::MemFile>();
  *handle = M().next++;
  M().open[*handle] = kfault::MemOpen{file, file->data.size(), false};
  return true;
}

bool Identify(Handle handle, FileId* id) {
  if (!InMemory()) {
    // The real port's types are separate types from the seam's, although both come from the same
    // header, so results are copied over member by member.
    kport_os::FileId os;
    if (!kport_os::Identify(handle, &os)) return false;
    *id = FileId{os.device, os.file, os.links};
    return true;
  }
  const auto& file = M().open.at(handle).file;
  id->device = 0;
  // The object's address serves as the file number: two names of one file give the same number,
  // and two files that exist together give different ones.
  id->file = reinterpret_cast<std::uintptr_t>(file.get());
  id->links = 0;
  // Links are counted by going through the names, so a file deleted while still open has 0.
  for (const auto& [name, named] : M().names) id->links += named == file ? 1 : 0;
  return true;
}

// In memory the exclusion already happens when a file is opened, so there is nothing left to lock
// here.
bool TryLock(Handle handle) { return InMemory() || kport_os::TryLock(handle); }

bool Stamp(const char* path, FileStamp* stamp) {
  if (!InMemory()) {
    kport_os::FileStamp os;
    if (!kport_os::Stamp(path, &os)) return false;
    *stamp = FileStamp{FileId{os.id.device, os.id.file, os.id.links}, os.file_high, os.size,
                       os.modified, os.changed};
    return true;
  }
  auto it = M().names.find(Norm(path));
  if (it == M().names.end()) return MemFail(kfault::kMemoryMissing);
  const auto& file = it->second;
  *stamp = FileStamp{};
  stamp->id.file = reinterpret_cast<std::uintptr_t>(file.get());
  for (const auto& [name, named] : M().names) stamp->id.links += named == file ? 1 : 0;
  stamp->size = file->data.size();
  stamp->modified = file->modified;
  stamp->changed = file->changed;
  return true;
}

// The same clock that stamps the files, so its value can be compared with their times.
std::int64_t FileClock() { return InMemory() ? M().clock : kport_os::FileClock(); }

// The in-memory clock counts changes: no write time tells a later write.
std::int64_t FileTimeStep(const char* path) {
  return InMemory() ? kUnknownTimeStep : kport_os::FileTimeStep(path);
}

Kind ProbeTarget(const char* path, FileId* id) {
  if (!InMemory()) {
    kport_os::FileId os;
    const Kind kind = static_cast<Kind>(kport_os::ProbeTarget(path, &os));
    if (id != nullptr) *id = FileId{os.device, os.file, os.links};
    return kind;
  }
  auto it = M().names.find(Norm(path));
  if (it == M().names.end()) return Kind::kMissing;
  // `id` may be null when only the kind is wanted. For a missing name in memory it is left
  // untouched.
  if (id != nullptr) {
    *id = FileId{0, reinterpret_cast<std::uintptr_t>(it->second.get()), 0};
    for (const auto& [name, named] : M().names) id->links += named == it->second ? 1 : 0;
  }
  return Kind::kRegular;
}

// Shared opens in memory: any number, beside an exclusive one, as on POSIX.
bool OpenShared(const char* path, bool follow_links, Handle* handle) {
  if (!InMemory()) return kport_os::OpenShared(path, follow_links, handle);
  auto it = M().names.find(Norm(path));
  if (it == M().names.end()) return MemFail(kfault::kMemoryMissing);
  *handle = M().next++;
  // Marked as shared, so OpenFile does not count this handle as a holder. `follow_links` means
  // nothing here, as memory has no symbolic links.
  M().open[*handle] = kfault::MemOpen{it->second, 0, true, true};
  return true;
}

bool GiveDefaultAccess(const char* path) { return InMemory() || kport_os::GiveDefaultAccess(path); }

bool HoldLock(const char* path, Handle* handle) {
  if (!InMemory()) return kport_os::HoldLock(path, handle);
  auto& file = M().names[Norm(path)];
  // An existing file is no failure here, as it is for CreateLock; only another handle that holds
  // it is.
  if (!file) file = std::make_shared<kfault::MemFile>();
  return OpenFile(file, false, handle);
}

}  // namespace backend

using kfault::Call;
using kfault::How;
using kfault::Log;

// The pattern of the counted calls: Fires comes first and an injected failure returns without
// reaching the backend, so it changes no file. A missing file is logged as a successful probe;
// only kUnknown counts as failed.
Kind Probe(const char* path) {
  How how;
  if (kfault::Fires(Call::kProbe, &how)) {
    Log(Call::kProbe, false, path);
    return Kind::kUnknown;
  }
  const Kind kind = backend::Probe(path);
  Log(Call::kProbe, kind != Kind::kUnknown, path);
  return kind;
}

namespace {

// (The seam allocates nothing while not recording, so that the tests that
// fail the k-th allocation count the library's own.)
bool Opened(Call call, bool ok, const char* path, Handle handle, bool append) {
  // Remembers the path and the starting position, since later calls bring only the handle and the
  // log needs both.
  if (ok && kfault::S().recording) {
    kfault::S().paths[handle] = path;
    std::uint64_t size = 0;
    // Asks the backend directly, so that this look at the size is not counted, logged or failed as
    // a call of the code under test.
    kfault::S().pos[handle] = append && backend::Size(handle, &size) ? size : 0;
  }
  return Log(call, ok, path);
}

}  // namespace

bool OpenAlways(const char* path, bool read, Handle* handle) {
  How how;
  if (kfault::Fires(Call::kOpen, &how)) return Log(Call::kOpen, false, path);
  const bool ok = backend::OpenAlways(path, read, handle);
  return Opened(Call::kOpen, ok, path, *handle, !read);
}

bool CreateNew(const char* path, Handle* handle) {
  How how;
  if (kfault::Fires(Call::kCreate, &how)) return Log(Call::kCreate, false, path);
  const bool ok = backend::CreateNew(path, handle);
  return Opened(Call::kCreate, ok, path, *handle, false);
}

void Close(Handle handle) {
  How how;
  // The result is dropped, but the call still counts and can start an action set with BeforeCall.
  kfault::Fires(Call::kClose, &how);  // closing has no failure to report
  Log(Call::kClose, true, kfault::PathOf(handle));
  // Handle numbers can be given out again by the system, so an old entry must not survive into the
  // next open.
  if (kfault::S().recording) {
    kfault::S().paths.erase(handle);
    kfault::S().pos.erase(handle);
  }
  backend::Close(handle);
}

bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done) {
  How how;
  if (kfault::Fires(Call::kRead, &how)) return Log(Call::kRead, false, kfault::PathOf(handle));
  return Log(Call::kRead, backend::Read(handle, dst, count, done), kfault::PathOf(handle));
}

bool Write(Handle handle, const void* src, std::uint32_t count, std::uint32_t* done) {
  How how;
  // When a failure fires, the backend is not called, so no byte of that write reaches the file.
  const bool ok =
      !kfault::Fires(Call::kWrite, &how) && backend::Write(handle, src, count, done);
  kfault::State& s = kfault::S();
  if (s.recording) {
    Log(Call::kWrite, ok, kfault::PathOf(handle));
    if (ok) {
      // Logs the bytes the port took, which may be fewer than `count`. `*done` is read only after
      // a success.
      s.calls.back().bytes.assign(static_cast<const char*>(src), *done);
      s.calls.back().offset = s.pos[handle];
    }
  }
  // Moved only after the offset was logged: two writes of 100 bytes from the start are logged at
  // offsets 0 and 100.
  if (ok && s.recording) s.pos[handle] += *done;
  return ok;
}

bool Size(Handle handle, std::uint64_t* size) {
  How how;
  if (kfault::Fires(Call::kSize, &how)) return Log(Call::kSize, false, kfault::PathOf(handle));
  return Log(Call::kSize, backend::Size(handle, size), kfault::PathOf(handle));
}

bool Seek(Handle handle, std::uint32_t pos) {
  How how;
  if (kfault::Fires(Call::kSeek, &how)) return Log(Call::kSeek, false, kfault::PathOf(handle));
  const bool ok = backend::Seek(handle, pos);
  // The tracked position follows a successful seek only, so that the next write is logged at its
  // true offset.
  if (ok && kfault::S().recording) kfault::S().pos[handle] = pos;
  return Log(Call::kSeek, ok, kfault::PathOf(handle));
}

bool Flush(Handle handle) {
  How how;
  if (kfault::Fires(Call::kFlush, &how)) return Log(Call::kFlush, false, kfault::PathOf(handle));
  return Log(Call::kFlush, backend::Flush(handle), kfault::PathOf(handle));
}

bool Delete(const char* path) {
  How how;
  if (kfault::Fires(Call::kDelete, &how)) return Log(Call::kDelete, false, path);
  return Log(Call::kDelete, backend::Delete(path), path);
}

bool CopyOwnership(const char* path, Handle handle) {
  How how;
  if (kfault::Fires(Call::kCopyOwnership, &how)) {
    // The event's second path is that of the file behind the handle, empty if it was opened while
    // not recording.
    return Log(Call::kCopyOwnership, false, path, kfault::PathOf(handle));
  }
  return Log(Call::kCopyOwnership, backend::CopyOwnership(path, handle), path,
             kfault::PathOf(handle));
}

bool Rename(const char* from, const char* to) {
  How how;
  if (kfault::Fires(Call::kRename, &how)) return Log(Call::kRename, false, from, to);
  return Log(Call::kRename, backend::Rename(from, to), from, to);
}

bool Link(const char* from, const char* to) {
  How how;
  if (kfault::Fires(Call::kLink, &how)) return Log(Call::kLink, false, from, to);
  return Log(Call::kLink, backend::Link(from, to), from, to);
}

bool SyncDirectory(const char* path) {
  How how;
  if (kfault::Fires(Call::kSyncDirectory, &how)) return Log(Call::kSyncDirectory, false, path);
  return Log(Call::kSyncDirectory, backend::SyncDirectory(path), path);
}

// An injected error hides the backend's own until the next counted call clears it.
int LastError() {
  const int injected = kfault::S().injected_error;
  return injected != 0 ? injected : backend::LastError();
}

bool IsBusy(int error) {
  // Whatever is held is also busy; the real port may know more errors that count as busy, memory
  // does not.
  return IsHeld(error) || (!backend::InMemory() && kport_os::IsBusy(error));
}

bool IsHeld(int error) {
  if (error == kfault::kInjectedBusy || error == kfault::kMemoryHeld) return true;
  return !backend::InMemory() && kport_os::IsHeld(error);
}

bool IsMissing(int error) {
  if (error == kfault::kMemoryMissing) return true;
  // The seam's own numbers are kept from the real port, which could take them for codes of the
  // system.
  return !backend::InMemory() && error < kfault::kInjectedError && kport_os::IsMissing(error);
}

void ErrorText(int error, char* out, std::size_t size) {
  // The injected errors are tested before the backend is chosen, because they can come up with
  // either one.
  if (error == kfault::kInjectedError) {
    std::snprintf(out, size, "injected I/O error");
  } else if (error == kfault::kInjectedBusy) {
    std::snprintf(out, size, "injected: the file is in use");
  } else if (error == kfault::kInjectedNoLinks) {
    std::snprintf(out, size, "injected: no hard links here");
  } else if (backend::InMemory()) {
    std::snprintf(out, size, "%s", error == kfault::kMemoryMissing ? "no such file (in memory)"
                                   : error == kfault::kMemoryExists ? "file exists (in memory)"
                                                                    : "file in use (in memory)");
  } else {
    kport_os::ErrorText(error, out, size);
  }
}

void Sleep(unsigned ms) {
  // Recorded, and unless asked not waited for: the retries' delays are
  // checked, not served.
  How how;
  // A sleep cannot fail, so the result is dropped; the call is still counted.
  kfault::Fires(Call::kSleep, &how);
  Log(Call::kSleep, true, nullptr);
  // back() is the event Log has just added, which holds only as long as both look at the same
  // recording flag.
  if (kfault::S().recording) kfault::S().calls.back().ms = ms;
  if (kfault::S().real_sleep) kport_os::Sleep(ms);
}

void DebugOutput(const char* line) {
  if (!backend::InMemory()) kport_os::DebugOutput(line);
}

const char* LineEnd() { return kport_os::LineEnd(); }

// Passed on without being counted, so a test cannot make it fail through FailAt or FailAnyAt.
bool RandomBytes(void* out, std::size_t size) { return kport_os::RandomBytes(out, size); }

bool CreateLock(const char* path, Handle* handle) {
  How how;
  // CreateLock and TakeLock count as one kind: if creating a lock fails and the caller then tries
  // to take it, that is two kLock calls.
  if (kfault::Fires(Call::kLock, &how)) return Log(Call::kLock, false, path);
  const bool ok = backend::CreateLock(path, handle);
  return Opened(Call::kLock, ok, path, *handle, false);
}

bool TakeLock(const char* path, Handle* handle) {
  How how;
  if (kfault::Fires(Call::kLock, &how)) return Log(Call::kLock, false, path);
  const bool ok = backend::TakeLock(path, handle);
  return Opened(Call::kLock, ok, path, *handle, false);
}

void DropLock(const char* path, Handle handle) {
  How how;
  const bool fire = kfault::Fires(Call::kUnlock, &how);
  Log(Call::kUnlock, !fire, path);
  if (kfault::S().recording) {
    kfault::S().paths.erase(handle);
    kfault::S().pos.erase(handle);
  }
  // An armed kUnlock plays the owner that let go without tidying up: the handle is released, so
  // the lock file can be taken again. The backend's Close is used, so no kClose is counted or
  // logged.
  if (fire) {
    backend::Close(handle);  // released, the file left behind
  } else {
    backend::DropLock(path, handle);
  }
}

bool ListSiblings(const char* path, std::vector<std::string>* out) {
  How how;
  if (kfault::Fires(Call::kList, &how)) return Log(Call::kList, false, path);
  return Log(Call::kList, backend::ListSiblings(path, out), path);
}

bool HoldForReplace(const char* path, Handle* handle) {
  How how;
  if (kfault::Fires(Call::kHold, &how)) return Log(Call::kHold, false, path);
  const bool ok = backend::HoldForReplace(path, handle);
  // A success without a handle is still logged, but there is no handle to remember a path for.
  if (ok && *handle != kNoHandle && kfault::S().recording) kfault::S().paths[*handle] = path;
  return Log(Call::kHold, ok, path);
}

// Appends are opens and their writes are writes, to count and fail; the
// rest is passed on.
bool OpenAppend(const char* path, Handle* handle) {
  How how;
  if (kfault::Fires(Call::kOpen, &how)) return Log(Call::kOpen, false, path);
  const bool ok = backend::OpenAppend(path, handle);
  return Opened(Call::kOpen, ok, path, *handle, true);
}

// Not counted, so it also leaves an injected error in place for LastError.
bool Identify(Handle handle, FileId* id) { return backend::Identify(handle, id); }

bool TryLock(Handle handle) { return backend::TryLock(handle); }

bool NativePath(const char* path, char* out, std::size_t size) {
  return kport_os::NativePath(path, out, size);
}

std::size_t DirectoryLength(const char* path) { return kport_os::DirectoryLength(path); }

char Separator() { return kport_os::Separator(); }

bool Stamp(const char* path, FileStamp* stamp) {
  How how;
  if (kfault::Fires(Call::kStamp, &how)) return Log(Call::kStamp, false, path);
  return Log(Call::kStamp, backend::Stamp(path, stamp), path);
}

std::int64_t FileClock() { return backend::FileClock(); }
std::int64_t FileTimeStep(const char* path) { return backend::FileTimeStep(path); }

// A look at a link's target is a probe, a shared open an open, access a
// change of ownership: to count and fail; the streams are passed on.
Kind ProbeTarget(const char* path, FileId* id) {
  How how;
  // Shares the kProbe countdown with Probe, so a test that arms the nth probe has to count both.
  if (kfault::Fires(Call::kProbe, &how)) {
    Log(Call::kProbe, false, path);
    return Kind::kUnknown;
  }
  const Kind kind = backend::ProbeTarget(path, id);
  Log(Call::kProbe, kind != Kind::kUnknown, path);
  return kind;
}

bool OpenShared(const char* path, bool follow_links, Handle* handle) {
  How how;
  if (kfault::Fires(Call::kOpen, &how)) return Log(Call::kOpen, false, path);
  const bool ok = backend::OpenShared(path, follow_links, handle);
  return Opened(Call::kOpen, ok, path, *handle, false);
}

bool IsNotRegular(int error) {
  // Memory holds only regular files, so the answer there is no for every error.
  return !backend::InMemory() && error < kfault::kInjectedError && kport_os::IsNotRegular(error);
}

Handle StandardStream(int which) { return kport_os::StandardStream(which); }

bool IsTerminal(Handle handle) { return kport_os::IsTerminal(handle); }

bool GiveDefaultAccess(const char* path) {
  How how;
  if (kfault::Fires(Call::kCopyOwnership, &how)) return Log(Call::kCopyOwnership, false, path);
  return Log(Call::kCopyOwnership, backend::GiveDefaultAccess(path), path);
}

bool HoldLock(const char* path, Handle* handle) {
  How how;
  // A kind of its own: arming kLock does not touch this call, nor does kBotLock touch CreateLock
  // and TakeLock.
  if (kfault::Fires(Call::kBotLock, &how)) return Log(Call::kBotLock, false, path);
  const bool ok = backend::HoldLock(path, handle);
  return Opened(Call::kBotLock, ok, path, *handle, false);
}

void ThisProcess(ProcessIdentity* identity) {
  kport_os::ProcessIdentity os;
  kport_os::ThisProcess(&os);
  *identity = ProcessIdentity{};
  identity->id = os.id;
  identity->start = os.start;
  // Both structs come from the same header, so the arrays have the same size and the copy takes
  // the whole of the source.
  std::memcpy(identity->program, os.program, sizeof identity->program);
}

}  // namespace kport

namespace kfault {

// Empties the memory whichever way it is switched, even from on to on. Handles opened before are
// gone with it, so open files should be closed first.
void UseMemory(bool on) {
  S().memory = on;
  M().names.clear();
  M().open.clear();
}

bool MemoryFile(const std::string& path, std::string* bytes) {
  auto it = M().names.find(Norm(path.c_str()));
  if (it == M().names.end()) return false;
  // With a null `bytes` this only tells whether the file exists. It goes past the seam, so a
  // test's own look is neither counted nor failed.
  if (bytes != nullptr) *bytes = it->second->data;
  return true;
}

void SetMemoryFile(const std::string& path, const std::string& bytes) {
  auto& file = M().names[Norm(path.c_str())];
  if (!file) file = std::make_shared<MemFile>();
  // Changes the contents in place, seen by every name and open handle. The file times and the
  // clock do not move, so in a Stamp only the size can show it.
  file->data = bytes;
}

// Puts the seam back to its start: files on disk, nothing armed, nothing recorded. Failures left
// over from a run go too, as each Arm is replaced whole.
void Reset() {
  UseMemory(false);
  State& s = S();
  for (Arm& arm : s.arms) arm = Arm{};
  s.any_countdown = 0;
  s.before_countdown = 0;
  s.before_action = nullptr;
  s.recording = false;
  s.real_sleep = false;
  s.injected_error = 0;
  ClearCalls();
}

}  // namespace kfault
