// KBotLock: the lock that a loaded module holds on a file of its own beside
// its database ("nicksys.lock") from its load to its unload, with a line
// saying which process holds it. A second bot, restore and the tools that
// write a database see it and keep off; the system drops it when the
// holder's process ends, however it ends. The database file itself is
// never locked between calls, so that other programs can still read it.
#ifndef NICKSYS_NICKSYS_KBOTLOCK_H_
#define NICKSYS_NICKSYS_KBOTLOCK_H_

#include <cstdint>
#include <string>

#include "nicksys/kport.h"

// The lock's file name, in the database's directory.
constexpr const char* kBotLockFileName = "nicksys.lock";

// The path of the lock beside the database at `db_path` ("/" or "\").
std::string KBotLockPath(const char* db_path);

// Who holds the lock beside a database, as KBotLockHolder finds it.
struct KBotHolder {
  bool held = false;    // a live process holds it
  bool known = false;   // ... and its line says which (`who`)
  kport::ProcessIdentity who;
  // "process 1234 (nicksys.exe)", or "a process that cannot be told" when
  // its line is missing or unreadable.
  std::string Describe() const;
  // True when `who` is this process.
  bool IsThisProcess() const;
};

// Whether a live process holds the lock beside `db_path`, and which. Never
// creates the lock file: a missing one is held by nobody. A lock file that
// cannot be opened (no permission) counts as held by nobody. The lock is
// taken and let go at once to tell, so a bot starting at that moment tries
// again (KBotLock::Take).
KBotHolder KBotLockHolder(const char* db_path);

class KBotLock {
 public:
  enum class Result {
    kTaken,        // held, with this process's line in it
    kInUse,        // another process holds it (holder())
    kNoDirectory,  // the database's directory is missing: nothing created
    kFailed,       // cannot be created or opened (error())
  };

  explicit KBotLock(const char* db_path);
  KBotLock(const KBotLock&) = delete;
  KBotLock& operator=(const KBotLock&) = delete;
  ~KBotLock() { Release(); }

  // Takes the lock, trying again for a moment while another process holds
  // it (a tool asking KBotLockHolder takes it for an instant), and writes
  // this process's line into it; a line that cannot be written (a full
  // disk) leaves the lock held all the same. Never throws.
  Result Take();
  // Lets go of the lock; the file stays for the next holder.
  void Release() { handle_.Close(); }

  bool held() const { return handle_.get() != kport::kNoHandle; }
  const KBotHolder& holder() const { return holder_; }  // after kInUse
  int error() const { return error_; }                   // after kFailed
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  kport::OwnedHandle handle_;
  KBotHolder holder_;
  int error_ = 0;
};

#endif  // NICKSYS_NICKSYS_KBOTLOCK_H_
