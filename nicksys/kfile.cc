// KFile over the platform calls of kport, and the replace composed of them.
#include "nicksys/kfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/imagehash.h"

namespace {

// A step that fails because another program holds the file for a moment
// (a virus scanner, an indexer, a backup tool) is tried this many times
// more, waiting kBusyDelayMs, then twice that, and so on (about 1.4 s in
// all).
constexpr int kBusyRetries = 10;
constexpr unsigned kBusyDelayMs = 25;

// Calls `step` until it succeeds or fails for good: with an error that is
// no busy file, or kBusyRetries tries more. kport::LastError() is then the
// last try's.
template <typename Step>
bool Retrying(Step step) {
  for (int attempt = 0;; ++attempt) {
    if (step()) return true;
    if (attempt == kBusyRetries || !kport::IsBusy(kport::LastError())) return false;
    kport::Sleep(kBusyDelayMs * static_cast<unsigned>(attempt + 1));
  }
}

bool RenameRetrying(const char* from, const char* to) {
  return Retrying([&] { return kport::Rename(from, to); });
}

// Records the failed step and the platform's error; answers false.
bool Failed(KFileReplaceReport* report, const char* step) {
  report->failed_step = step;
  report->error = kport::LastError();
  return false;
}

void BackupLost(KFileReplaceReport* report, int error) {
  report->backup_lost = true;
  report->backup_error = error;
}

// A directory flush that failed: the replace stands, but a power cut may
// undo it. The first such error is kept.
void SyncOrReport(const char* path, KFileReplaceReport* report) {
  if (kport::SyncDirectory(path) || report->not_durable) return;
  report->not_durable = true;
  report->durable_error = kport::LastError();
}

// The backup by a hard link and a rename: the file gets the second name,
// which becomes the backup, durably, before the new file takes the old
// one's place. Each state a power cut can leave has the file as the old or
// the new generation, and the backup as the file or the one before.
void KeepBackupByLink(const char* to, kport::Handle held, const char* backup, const char* second,
                      KFileReplaceReport* report) {
  if (!kport::Link(to, second)) {
    const int link_error = kport::LastError();
    int copy_error = 0;
    if (!KFileCopy(to, held, second, /*flush=*/true, nullptr, &copy_error)) {
      BackupLost(report, copy_error != 0 ? copy_error : link_error);
      return;
    }
  }
  if (!RenameRetrying(second, backup)) {
    BackupLost(report, kport::LastError());  // a directory of the backup's name, say
    kport::Delete(second);
    return;
  }
  // A backup that was a link to the file already (a replace that failed
  // after its backup was made) is the same file: the rename then moves
  // nothing, and the second name is left over.
  if (kport::Probe(second) == kport::Kind::kRegular) kport::Delete(second);
  SyncOrReport(backup, report);
}

// A copy of the string `s`; null without memory.
std::unique_ptr<char[]> CopyOf(const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[n]);
  if (copy) std::memcpy(copy.get(), s, n);
  return copy;
}

// `path` with `suffix` for its ".tmp" (or after it, when it has none), in
// a new array; null when it cannot be allocated.
std::unique_ptr<char[]> WithSuffix(const char* path, const char* suffix) {
  std::size_t n = std::strlen(path);
  if (n >= 4 && std::strcmp(path + n - 4, ".tmp") == 0) n -= 4;
  const std::size_t k = std::strlen(suffix);
  std::unique_ptr<char[]> name(new (std::nothrow) char[n + k + 1]);
  if (!name) return name;
  std::memcpy(name.get(), path, n);
  std::memcpy(name.get() + n, suffix, k + 1);
  return name;
}

// Sixteen hex digits of the system's random source. Where it cannot be
// read, of a mix of the time, a counter and an address: the exclusive
// creates keep a repeated name from ever being shared, the randomness
// keeps it from being repeated.
void RandomDigits(char (&out)[17]) {
  std::uint64_t v = 0;
  if (!kport::RandomBytes(&v, sizeof v)) {
    static std::uint64_t counter = 0;
    v = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (++counter << 32) ^ reinterpret_cast<std::uintptr_t>(&v);
    v ^= v >> 31;  // (splitmix64's finish)
    v *= 0xbf58476d1ce4e5b9ull;
    v ^= v >> 27;
  }
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(v));
}

bool IsDigits(std::string_view s) {
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Deletes the temporaries of `target` whose writers died (their lock is
// free or missing), of KFileTemp's form; a live writer's and any other
// file are left alone. Does nothing when `target` is missing.
void SweepDeadTemporaries(const char* target) {
  if (kport::Probe(target) != kport::Kind::kRegular) return;
  try {
    std::vector<std::string> names;
    if (!kport::ListSiblings(target, &names)) return;
    const std::size_t skip = std::strlen(target) + 1;  // "<target>."
    std::vector<std::string> stems;
    for (const std::string& name : names) {
      const std::string_view rest = std::string_view(name).substr(skip);
      if (rest.size() < 17 || !IsDigits(rest.substr(0, 16)) || rest[16] != '.') continue;
      const std::string_view kind = rest.substr(17);
      if (kind == "tmp" || kind == "bak.tmp" || kind == "lock" || kind == "last") {
        stems.emplace_back(rest.substr(0, 16));
      }
    }
    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    for (const std::string& stem : stems) {
      const std::string prefix = std::string(target) + "." + stem;
      const std::string lock = prefix + ".lock";
      kport::Handle held = kport::kNoHandle;
      const bool dead = kport::TakeLock(lock.c_str(), &held) || kport::IsMissing(kport::LastError());
      if (!dead) continue;  // a live writer's, or one that cannot be told
      kport::Delete((prefix + ".tmp").c_str());
      kport::Delete((prefix + ".bak.tmp").c_str());
      // A dead module's second name of its last file (klastfile.h) goes
      // only when it is the target's own file; otherwise it may be the
      // only copy of that module's last save, and stays under its name.
      const std::string last = prefix + ".last";
      kport::FileStamp of_last;
      kport::FileStamp of_target;
      if (kport::Stamp(last.c_str(), &of_last) && kport::Stamp(target, &of_target) &&
          kport::SameFile(of_last, of_target)) {
        kport::Delete(last.c_str());
      }
      if (held != kport::kNoHandle) kport::DropLock(lock.c_str(), held);
    }
  } catch (const std::bad_alloc&) {
    // The sweep is no part of the save: without memory for it, the next
    // save sweeps.
  }
}

}  // namespace

KFile::KFile(const char* path)
    : handle_(kport::kNoHandle), failed_(1), open_(0), read_mode_(1) {
  path_ = CopyOf(path);
  if (path_) failed_ = 0;
}

KFile::~KFile() {
  if (open_) kport::Close(handle_);
}

bool KFile::Open(int mode) {
  if (failed_ || open_) return false;
  read_mode_ = (mode == kModeRead) ? 1 : 0;
  if (!kport::OpenAlways(path_.get(), read_mode_ != 0, &handle_)) return false;
  open_ = 1;
  if (read_mode_) {
    kport::Seek(handle_, 0);
    return true;
  }
  // Writes append: the position goes to the end. Where it cannot, the file
  // is closed again, so that no write lands anywhere else.
  std::uint64_t size = 0;
  if (kport::Size(handle_, &size) && size <= 0xFFFFFFFFu &&
      kport::Seek(handle_, static_cast<std::uint32_t>(size))) {
    return true;
  }
  Close();
  return false;
}

bool KFile::OpenWaiting(int mode) {
  if (failed_ || open_) return false;
  return Retrying([&] { return Open(mode); });
}

bool KFile::Create() {
  if (failed_ || open_) return false;
  read_mode_ = 0;
  if (!kport::CreateNew(path_.get(), &handle_)) return false;
  open_ = 1;
  return true;
}

bool KFile::SetPath(const char* path) {
  std::unique_ptr<char[]> copy = CopyOf(path);
  if (!copy) return false;
  path_ = std::move(copy);
  return true;
}

bool KFile::Close() {
  // A failed object lets go of its file all the same, so that it never
  // holds it against other programs; it still answers failure.
  if (open_) {
    kport::Close(handle_);
    handle_ = kport::kNoHandle;
    open_ = 0;
  }
  return !failed_;
}

bool KFile::EnsureOpen(int mode) {
  if (failed_) return false;
  if (!open_ && !Open(mode)) return false;
  return read_mode_ == (mode == kModeRead ? 1 : 0);
}

bool KFile::Read(void* dst, std::uint32_t count) {
  if (!EnsureOpen(kModeRead)) return false;
  std::uint32_t done = 0;
  if (!kport::Read(handle_, dst, count, &done)) return false;
  return count == 0 || done > 0;
}

bool KFile::Write(const void* src, std::uint32_t count) {
  if (!EnsureOpen(kModeWrite)) return false;
  if (count == 0) {
    count = static_cast<std::uint32_t>(std::strlen(static_cast<const char*>(src)));
    if (count == 0) return true;
  }
  std::uint32_t done = 0;
  if (!kport::Write(handle_, src, count, &done)) return false;
  return done > 0;
}

std::uint64_t KFile::Size() {
  if (failed_) return 0;
  if (!open_ && !Open(kModeRead)) return 0;
  std::uint64_t size = 0;
  return kport::Size(handle_, &size) ? size : kNoSize;
}

bool KFile::Seek(std::uint32_t pos) {
  if (failed_) return false;
  if (!open_ && !Open(kModeRead)) return false;
  return kport::Seek(handle_, pos);
}

bool KFile::Remove() {
  if (failed_) return false;
  Close();
  return kport::Delete(path_.get());
}

bool KFile::ReadFully(void* dst, std::uint32_t count) {
  if (!EnsureOpen(kModeRead)) return false;
  auto* p = static_cast<unsigned char*>(dst);
  while (count > 0) {
    std::uint32_t done = 0;
    if (!kport::Read(handle_, p, count, &done) || done == 0) return false;
    p += done;
    count -= done;
  }
  return true;
}

bool KFile::WriteFully(const void* src, std::uint32_t count) {
  return EnsureOpen(kModeWrite) && kport::WriteAll(handle_, src, count);
}

bool KFile::Flush() {
  if (failed_ || !open_) return false;
  return kport::Flush(handle_);
}

bool KFile::CopyOwnership(const char* other) {
  if (failed_ || !open_) return false;
  return kport::CopyOwnership(other, handle_);
}

bool KFileCopy(const char* from, kport::Handle held, const char* to, bool flush, ImageHash* hash,
               int* error) {
  kport::Handle in = held;
  if (in == kport::kNoHandle && !kport::OpenAlways(from, /*read=*/true, &in)) {
    *error = kport::LastError();
    return false;
  }
  KFile out(to);
  static constexpr std::uint32_t kBlock = 1u << 16;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlock]);
  const bool created = block != nullptr && kport::Seek(in, 0) && out.Create();
  bool ok = created;
  while (ok) {
    std::uint32_t n = 0;
    ok = kport::Read(in, block.get(), kBlock, &n);
    if (!ok || n == 0) break;
    if (hash != nullptr) hash->Update(block.get(), n);
    ok = out.WriteFully(block.get(), n);
  }
  ok = ok && (!flush || out.Flush()) && out.Close();
  *error = ok ? 0 : kport::LastError();
  if (!ok && created) out.Remove();  // never a file of the name it did not make
  if (held == kport::kNoHandle) kport::Close(in);
  return ok;
}

bool KFileReplace(const char* from, const char* to, const char* backup,
                  KFileReplaceReport* report, const char* backup_from) {
  KFileReplaceReport ignored;
  if (report == nullptr) report = &ignored;
  *report = KFileReplaceReport{};
  if (kport::Probe(from) != kport::Kind::kRegular) return Failed(report, "replace");
  // Another program that holds the file (a lock where a rename would not
  // see it) keeps it: its writes would land in the replaced file.
  kport::OwnedHandle hold;
  if (!Retrying([&] { return kport::HoldForReplace(to, hold.put()); })) {
    return Failed(report, "replace");
  }
  const char* source = backup_from != nullptr ? backup_from : to;
  if (backup != nullptr && kport::Probe(source) == kport::Kind::kRegular) {
    const std::unique_ptr<char[]> second = WithSuffix(from, ".bak.tmp");
    if (second) {
      KeepBackupByLink(source, source == to ? hold.get() : kport::kNoHandle, backup, second.get(),
                       report);
    } else {
      BackupLost(report, 0);
    }
  }
  if (!RenameRetrying(from, to)) return Failed(report, "replace");
  SyncOrReport(to, report);
  return true;
}

KFileTemp::KFileTemp(const char* target) : KFile(""), lock_(kport::kNoHandle) {
  target_ = CopyOf(target);
}

KFileTemp::~KFileTemp() {
  Close();
  if (begun_ && !keep_) Remove();
  if (lock_ != kport::kNoHandle) kport::DropLock(lock_path_.get(), lock_);
}

bool KFileTakeStem(const char* target, std::unique_ptr<char[]>* stem,
                   std::unique_ptr<char[]>* lock_path, kport::Handle* lock) {
  const std::size_t n = std::strlen(target);
  std::unique_ptr<char[]> base(new (std::nothrow) char[n + 18]);   // ".<16>" and a NUL
  std::unique_ptr<char[]> path(new (std::nothrow) char[n + 23]);   // ".<16>.lock" and a NUL
  if (!base || !path) return false;
  char* const lock_name = path.get();
  *lock_path = std::move(path);  // (set also when no lock can be had)
  // Where making the lock file and locking it are two steps (POSIX),
  // another writer's sweep can take a new lock file in between for a dead
  // one's and delete it: the lock then guards nothing or cannot be had,
  // and a fresh name is taken.
  *lock = kport::kNoHandle;
  for (int attempt = 0; *lock == kport::kNoHandle; ++attempt) {
    char digits[17];
    RandomDigits(digits);
    std::snprintf(base.get(), n + 18, "%s.%s", target, digits);
    std::snprintf(lock_name, n + 23, "%s.lock", base.get());
    if (kport::CreateLock(lock_name, lock)) {
      if (kport::Probe(lock_name) == kport::Kind::kRegular) break;
      kport::Close(*lock);
    } else if (!kport::IsHeld(kport::LastError())) {  // (the sweep holds it)
      attempt = 3;
    }
    *lock = kport::kNoHandle;
    if (attempt == 3) return false;
  }
  *stem = std::move(base);
  return true;
}

bool KFileTemp::Begin() {
  if (failed() || begun_ || lock_ != kport::kNoHandle || !target_) return false;
  SweepDeadTemporaries(target_.get());
  // The lock before the temporary: a temporary never exists unlocked
  // while its writer lives.
  std::unique_ptr<char[]> stem;
  if (!KFileTakeStem(target_.get(), &stem, &lock_path_, &lock_)) return false;
  const std::size_t n = std::strlen(stem.get());
  std::unique_ptr<char[]> tmp(new (std::nothrow) char[n + 5]);
  if (!tmp) return false;
  std::snprintf(tmp.get(), n + 5, "%s.tmp", stem.get());
  if (!SetPath(tmp.get()) || !Create()) return false;
  begun_ = true;
  return true;
}

bool KFileTemporaryBeside(const char* path, std::string* name) {
  std::vector<std::string> names;
  if (!kport::ListSiblings(path, &names)) {
    *name = "its directory cannot be read";
    return !kport::IsMissing(kport::LastError());
  }
  const std::size_t skip = std::strlen(path) + 1;
  for (const std::string& sibling : names) {
    const std::string_view rest = std::string_view(sibling).substr(skip);
    const bool last = rest.size() > 5 && rest.substr(rest.size() - 5) == ".last";
    if (rest == "tmp" || (rest.size() > 4 && rest.substr(rest.size() - 4) == ".tmp") || last) {
      // The file name alone: the log line names the directory already.
      const std::size_t slash = sibling.find_last_of("/\\");
      *name = sibling.substr(slash == std::string::npos ? 0 : slash + 1);
      return true;
    }
  }
  return false;
}
