// KFile over the platform calls of kport, with the test hook that makes a
// chosen platform step fail.
#include "nicksys/kfile.h"

#include <cstring>
#include <new>

namespace {

int g_fail_countdown[static_cast<int>(KFileStep::kCount)] = {};

// True when this call of `step` is the one a test asked to fail.
bool Injected(KFileStep step) {
  int& n = g_fail_countdown[static_cast<int>(step)];
  if (n <= 0) return false;
  return --n == 0;
}

}  // namespace

void KFileFailStep(KFileStep step, int nth) {
  g_fail_countdown[static_cast<int>(step)] = nth;
}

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
  if (Injected(KFileStep::kOpen)) return false;
  if (!kport::OpenAlways(path_.get(), read_mode_ != 0, &handle_)) return false;
  open_ = 1;
  if (read_mode_) {
    kport::Seek(handle_, 0);
    return true;
  }
  return kport::Seek(handle_, kport::Size(handle_));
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
  if (Injected(KFileStep::kRead)) return false;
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
  if (Injected(KFileStep::kWrite)) return false;
  if (!kport::Write(handle_, src, count, &done)) return false;
  return done > 0;
}

std::uint32_t KFile::Size() {
  if (failed_) return 0;
  if (!open_ && !Open(kModeRead)) return 0;
  return kport::Size(handle_);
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
    if (Injected(KFileStep::kRead)) return false;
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
    if (Injected(KFileStep::kWrite)) return false;
    if (!kport::Write(handle_, p, count, &done) || done == 0) return false;
    p += done;
    count -= done;
  }
  return true;
}

bool KFile::Flush() {
  if (failed_ || !open_) return false;
  if (Injected(KFileStep::kFlush)) return false;
  return kport::Flush(handle_);
}

bool KFileReplace(const char* from, const char* to, const char* backup) {
  if (backup != nullptr && Injected(KFileStep::kBackup)) return false;
  if (Injected(KFileStep::kReplace)) return false;
  return kport::Replace(from, to, backup);
}
