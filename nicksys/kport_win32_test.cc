// The Windows port where other programs hold the database: a handle of
// another program (here a second handle, with full sharing) that is let go
// soon is waited for, one that is kept is said in those words; and the
// replace by a hard link and a rename, which never leaves a moment without
// the file.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nicksys/kbuffile.h"
#include "nicksys/kfile.h"
#include "nicksys/klog.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kport.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"

namespace {

using KPortWin32Test = ScratchTest;

constexpr const char* kDb = "gorlix\\stat\\nicksys.dat";
constexpr const char* kLog = "gorlix/stat/nicksys.log";

void SaveOne() {
  KNickSysFile db(kDb);
  db.AddRecord("Alice");
  db.SaveDatabase();
}

// Another program's handle on the file, closed after `ms` milliseconds by
// a thread of its own (or by the destructor).
class OtherProgram {
 public:
  OtherProgram(DWORD share, DWORD ms) : ms_(ms) {
    handle_ = CreateFileA(kDb, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE && ms != INFINITE) {
      thread_ = CreateThread(nullptr, 0, &OtherProgram::Closer, this, 0, nullptr);
    }
  }
  ~OtherProgram() {
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    } else if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  static DWORD WINAPI Closer(void* self) {
    auto* p = static_cast<OtherProgram*>(self);
    ::Sleep(p->ms_);
    CloseHandle(p->handle_);
    return 0;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  DWORD ms_;
};

constexpr DWORD kFullSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Held for 300 ms, even with full sharing, the file loads once it is let
// go; held for good, the load fails and the log says held by another
// program.
TEST_F(KPortWin32Test, ALoadWaitsForAnotherProgramsHandleAndNamesIt) {
  SaveOne();
  kfault::SleepForReal(true);
  {
    OtherProgram other(kFullSharing, 300);
    ASSERT_TRUE(other.holding());
    KNickSysFile db(kDb);
    EXPECT_FALSE(db.failed());
    EXPECT_EQ(db.record_count(), 1u);
  }
  kfault::SleepForReal(false);
  {
    OtherProgram other(kFullSharing, INFINITE);
    ASSERT_TRUE(other.holding());
    KNickSysFile db(kDb);
    EXPECT_TRUE(db.failed());
  }
  EXPECT_NE(ReadFile(kLog).find(std::string("nicksys.dat not loaded: ") +
                                KBufFile::kHeldByAnother + "; the file was left untouched"),
            std::string::npos)
      << ReadFile(kLog);
}

// A save over a file another program keeps open (without sharing its
// deletion) is not made, and is logged in the same words.
TEST_F(KPortWin32Test, ASaveOverAFileAnotherProgramKeepsOpenIsRefusedAndNamed) {
  SaveOne();
  const std::string saved = ReadFile("gorlix/stat/nicksys.dat");
  KNickSysFile db(kDb);
  db.AddRecord("Bob");
  {
    OtherProgram other(FILE_SHARE_READ | FILE_SHARE_WRITE, INFINITE);
    ASSERT_TRUE(other.holding());
    db.SaveDatabase();
  }
  EXPECT_EQ(ReadFile("gorlix/stat/nicksys.dat"), saved);
  EXPECT_NE(ReadFile(kLog).find(std::string("nicksys.dat not saved (the file keeps the last "
                                            "save): replace: ") +
                                KBufFile::kHeldByAnother),
            std::string::npos)
      << ReadFile(kLog);
  db.SaveDatabase();  // let go, the next save goes through, leaving no scratch file
  // (The live module's second name of its last save, and its lock, stay.)
  EXPECT_EQ(ScratchFiles("gorlix/stat"),
            "nicksys.dat nicksys.dat.*.last nicksys.dat.*.lock nicksys.dat.bak nicksys.log");
}

struct Looker {
  volatile LONG stop = 0;
  long looks = 0;
  long missing = 0;
  static DWORD WINAPI Run(void* self) {
    auto* p = static_cast<Looker*>(self);
    while (InterlockedCompareExchange(&p->stop, 0, 0) == 0) {
      ++p->looks;
      if (GetFileAttributesA(kDb) == INVALID_FILE_ATTRIBUTES) ++p->missing;
    }
    return 0;
  }
};

// A reader looking at the file all through a run of saves never finds it
// missing: the replace is one step of the name space.
TEST_F(KPortWin32Test, TheFileIsThereAtEveryMomentOfASave) {
  KNickSysFile db(kDb);
  for (int i = 0; i < 500; ++i) db.AddRecord(("player" + std::to_string(i)).c_str());
  db.SaveDatabase();
  Looker looker;
  HANDLE thread = CreateThread(nullptr, 0, &Looker::Run, &looker, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  constexpr int kSaves = 200;
  for (int i = 0; i < kSaves; ++i) db.SaveDatabase();
  InterlockedExchange(&looker.stop, 1);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  std::printf("%d saves: %ld looks, the file missing in %ld\n", kSaves, looker.looks,
              looker.missing);
  EXPECT_GT(looker.looks, 0);
  EXPECT_EQ(looker.missing, 0);
  EXPECT_EQ(ReadFile(kLog), "");
}

// A denial that lasts (here a folder where the file should be replaced,
// which the system refuses with access denied) is not waited for as a
// busy file would be: the replace fails at its first try, and is not said
// to be held by another program.
TEST_F(KPortWin32Test, ALastingDenialIsNotWaitedForAsABusyFile) {
  WriteFile("new.bin", "new");
  ASSERT_TRUE(CreateDirectoryA("folder", nullptr));
  kfault::Record(true);
  KFileReplaceReport report;
  EXPECT_FALSE(KFileReplace("new.bin", "folder", nullptr, &report));
  EXPECT_EQ(kfault::Count(kfault::Call::kSleep), 0);
  kfault::Record(false);
  EXPECT_EQ(report.error, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(kport::IsHeld(report.error));
  EXPECT_EQ(ReadFile("new.bin"), "new");
  RemoveDirectoryA("folder");
}

// A lock file goes with DropLock whether it was made (CreateLock) or taken
// over from a writer that died (TakeLock), though DropLock never deletes
// by name once the lock is let go.
TEST_F(KPortWin32Test, DropLockDeletesMadeAndTakenLockFiles) {
  constexpr const char* kLock = "gorlix\\stat\\nicksys.dat.0123456789abcdef.lock";
  kport::Handle lock = kport::kNoHandle;
  ASSERT_TRUE(kport::CreateLock(kLock, &lock));
  kport::Handle other = kport::kNoHandle;
  EXPECT_FALSE(kport::TakeLock(kLock, &other));  // held
  kport::DropLock(kLock, lock);
  EXPECT_EQ(kport::Probe(kLock), kport::Kind::kMissing);

  WriteFile("gorlix/stat/nicksys.dat.0123456789abcdef.lock", "");  // a dead writer's
  ASSERT_TRUE(kport::TakeLock(kLock, &lock));
  kport::DropLock(kLock, lock);
  EXPECT_EQ(kport::Probe(kLock), kport::Kind::kMissing);
  EXPECT_EQ(ScratchFiles("gorlix/stat"), "");
}

// What OutputDebugStringA hands to a debugger, seen as a debugger sees it:
// the exception it raises first.
std::vector<std::string>* g_debug_lines = nullptr;
LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 &&
      g_debug_lines != nullptr) {
    g_debug_lines->push_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Each log line also goes to the debugger output, whole, so that a debug
// viewer shows it where the log itself cannot be written (a directory in
// its place here; a full disk or a read-only folder alike).
TEST_F(KPortWin32Test, EachLogLineGoesToTheDebuggerOutputAlsoWhenTheLogCannotBeWritten) {
  std::filesystem::create_directories(kLog);
  std::vector<std::string> lines;
  g_debug_lines = &lines;
  PVOID handler = AddVectoredExceptionHandler(1, CatchDebugOutput);
  ASSERT_NE(handler, nullptr);
  KLogEvent(kDb, "gorlix\\stat\\nicksys.dat not saved (the file keeps the last save): x");
  RemoveVectoredExceptionHandler(handler);
  g_debug_lines = nullptr;
  ASSERT_EQ(lines.size(), 1u);
  const KLogLine read = KLogReadLine(lines[0].substr(0, lines[0].size() - 2));
  EXPECT_TRUE(read.ours) << lines[0];
  EXPECT_EQ(read.kind, KLogKind::kNotSaved) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\r\n");
}

// The tools' and the host's reads: a shared open goes on beside another
// reader and is refused, as held, only by a program that shares nothing
// (the bot); the look through a name sees even a held file, and tells a
// folder from a file.
TEST_F(KPortWin32Test, ASharedReadIsRefusedOnlyByAHolderAndTheLookSeesAHeldFile) {
  SaveOne();
  kport::FileId before;
  ASSERT_EQ(kport::ProbeTarget(kDb, &before), kport::Kind::kRegular);
  {
    OtherProgram reader(kFullSharing, INFINITE);
    ASSERT_TRUE(reader.holding());
    kport::OwnedHandle in;
    EXPECT_TRUE(kport::OpenShared(kDb, true, in.put()));
  }
  OtherProgram bot(0, INFINITE);
  ASSERT_TRUE(bot.holding());
  kport::OwnedHandle in;
  EXPECT_FALSE(kport::OpenShared(kDb, true, in.put()));
  EXPECT_TRUE(kport::IsHeld(kport::LastError()));
  kport::FileId held;
  EXPECT_EQ(kport::ProbeTarget(kDb, &held), kport::Kind::kRegular);
  EXPECT_EQ(held.file, before.file);
  EXPECT_EQ(kport::ProbeTarget("gorlix\\stat", nullptr), kport::Kind::kOther);
  EXPECT_EQ(kport::ProbeTarget("gorlix\\missing.dat", nullptr), kport::Kind::kMissing);
}

}  // namespace
