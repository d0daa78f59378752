// KFile over the platform calls of kport, and the replace composed of them.
#include "nicksys/kfile.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A step that fails because another program holds the file for a moment
// (a virus scanner, an indexer) is tried this many times more, waiting
// kBusyDelayMs, then twice that, and so on (about 1.4 s in all).
constexpr int kBusyRetries = 10;
constexpr unsigned kBusyDelayMs = 25;

bool RenameRetrying(const char* from, const char* to) {
  for (int attempt = 0;; ++attempt) {
    if (kport::Rename(from, to)) return true;
    if (attempt == kBusyRetries || !kport::IsBusy(kport::LastError())) return false;
    kport::Sleep(kBusyDelayMs * static_cast<unsigned>(attempt + 1));
  }
}

kport::Swap SwapRetrying(const char* from, const char* to, const char* backup) {
  for (int attempt = 0;; ++attempt) {
    const kport::Swap outcome = kport::SwapInBackup(from, to, backup);
    if (outcome != kport::Swap::kUnchanged || attempt == kBusyRetries ||
        !kport::IsBusy(kport::LastError())) {
      return outcome;
    }
    kport::Sleep(kBusyDelayMs * static_cast<unsigned>(attempt + 1));
  }
}

// Records the failed step and the platform's error; answers false.
bool Failed(KFileReplaceReport* report, const char* step) {
  report->failed_step = step;
  report->error = kport::LastError();
  return false;
}

void BackupLost(KFileReplaceReport* report) {
  report->backup_lost = true;
  report->backup_error = kport::LastError();
}

// Writes a copy of `from` to the new file `to`, flushed; where no hard
// link can be made this keeps the backup. A failed copy is deleted.
bool CopyWhole(const char* from, const char* to) {
  KFile in(from);
  KFile out(to);
  if (!in.Open(KFile::kModeRead) || !out.Create()) return false;
  static constexpr std::uint32_t kBlock = 1u << 16;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlock]);
  const std::uint64_t size = in.Size();
  bool ok = block != nullptr && size != KFile::kNoSize;
  for (std::uint64_t left = size; ok && left > 0;) {
    const std::uint32_t n = left < kBlock ? static_cast<std::uint32_t>(left) : kBlock;
    ok = in.ReadFully(block.get(), n) && out.WriteFully(block.get(), n);
    left -= n;
  }
  ok = ok && out.Flush() && out.Close();
  if (!ok) out.Remove();
  return ok;
}

// The backup by hard links and renames (POSIX): the file gets a second
// name, which becomes the backup, durably, before the new file takes the
// old one's place. Each state a power cut can leave has the file as the
// old or the new generation, and the backup as the file or the one before.
void KeepBackupByLink(const char* to, const char* backup, KFileReplaceReport* report) {
  const std::unique_ptr<char[]> second = KFileTempPath(backup);
  if (!second) {
    report->backup_lost = true;
    return;
  }
  kport::Delete(second.get());  // a leftover of an earlier process of this id
  if (!kport::Link(to, second.get()) && !CopyWhole(to, second.get())) {
    BackupLost(report);
    return;
  }
  if (!RenameRetrying(second.get(), backup)) {
    BackupLost(report);  // a directory of the backup's name, say
    kport::Delete(second.get());
    return;
  }
  kport::SyncDirectory(backup);
}

}  // namespace

KFile::KFile(const char* path)
    : handle_(kport::kNoHandle), failed_(1), open_(0), read_mode_(1) {
  const std::size_t n = std::strlen(path) + 1;
  path_.reset(new (std::nothrow) char[n]);
  if (!path_) return;
  std::memcpy(path_.get(), path, n);
  failed_ = 0;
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

bool KFile::Create() {
  if (failed_ || open_) return false;
  read_mode_ = 0;
  if (!kport::CreateNew(path_.get(), &handle_) &&
      !(kport::Probe(path_.get()) == kport::Kind::kRegular && kport::Delete(path_.get()) &&
        kport::CreateNew(path_.get(), &handle_))) {
    return false;
  }
  open_ = 1;
  return true;
}

bool KFile::Close() {
  if (failed_) return false;
  if (!open_) return true;
  kport::Close(handle_);
  handle_ = kport::kNoHandle;
  open_ = 0;
  return true;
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
  if (!EnsureOpen(kModeWrite)) return false;
  const auto* p = static_cast<const unsigned char*>(src);
  while (count > 0) {
    std::uint32_t done = 0;
    if (!kport::Write(handle_, p, count, &done) || done == 0) return false;
    p += done;
    count -= done;
  }
  return true;
}

bool KFile::Flush() {
  if (failed_ || !open_) return false;
  return kport::Flush(handle_);
}

bool KFile::CopyOwnership(const char* other) {
  if (failed_ || !open_) return false;
  return kport::CopyOwnership(other, handle_);
}

bool KFileReplace(const char* from, const char* to, const char* backup,
                  KFileReplaceReport* report) {
  KFileReplaceReport ignored;
  if (report == nullptr) report = &ignored;
  *report = KFileReplaceReport{};
  if (kport::Probe(from) != kport::Kind::kRegular) return Failed(report, "replace");
  const kport::Kind old_kind = kport::Probe(to);
  if (backup != nullptr && old_kind == kport::Kind::kRegular && kport::HasSwapInBackup()) {
    // One call keeps the old file under the backup name and gives `from`
    // its place.
    switch (SwapRetrying(from, to, backup)) {
      case kport::Swap::kDone:
        return true;
      case kport::Swap::kOldAtBackup:
        // Cut off half way: the old file is the backup and `to` is
        // missing. Finish the move; failing that, put the old file back
        // (the backup is then lost), and failing even that, keep `from`.
        if (RenameRetrying(from, to)) return true;
        Failed(report, "replace");
        if (RenameRetrying(backup, to)) {
          BackupLost(report);
        } else {
          report->keep_from = true;
        }
        return false;
      case kport::Swap::kUnchanged:
        // No backup can be made (a directory of its name, say): the
        // replace goes on without one.
        BackupLost(report);
        break;
    }
  } else if (backup != nullptr && old_kind == kport::Kind::kRegular) {
    KeepBackupByLink(to, backup, report);
  }
  if (!RenameRetrying(from, to)) return Failed(report, "replace");
  kport::SyncDirectory(to);
  return true;
}

std::unique_ptr<char[]> KFileTempPath(const char* path) {
  const std::size_t n = std::strlen(path);
  constexpr std::size_t kSuffix = 16;  // "." + up to 10 digits + ".tmp" + NUL
  std::unique_ptr<char[]> name(new (std::nothrow) char[n + kSuffix]);
  if (!name) return name;
  std::memcpy(name.get(), path, n);
  std::snprintf(name.get() + n, kSuffix, ".%lu.tmp", static_cast<unsigned long>(kport::ProcessId()));
  return name;
}
