// KBufFile: the whole-file image and its atomic write-back.
#include "nicksys/kbuffile.h"

#include <cstring>
#include <new>
#include <string>

KBufFile::KBufFile(const char* path, std::uint32_t growth_step)
    : KFile(path),
      capacity_(0),
      growth_step_(growth_step),
      loaded_(0),
      position_(0),
      length_(0) {}

KBufFile::~KBufFile() {
  if (loaded_) Release();
}

bool KBufFile::Reallocate(std::uint32_t capacity) {
  std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[capacity]);
  if (!fresh) {
    SetFailed();
    return false;
  }
  if (length_ > 0) std::memcpy(fresh.get(), buffer_.get(), length_);
  buffer_ = std::move(fresh);
  capacity_ = capacity;
  return true;
}

bool KBufFile::Load() {
  if (failed()) return false;
  if (loaded_) Release();
  Close();
  if (!Open(kModeRead)) return false;
  const std::uint32_t size = Size();
  // The platform's error value, or a size whose spare room would not fit in
  // 32 bits, is no size to allocate.
  if (size == 0xFFFFFFFFu || size > 0xFFFFFFFFu - growth_step_) {
    Close();
    return false;
  }
  length_ = 0;
  buffer_.reset();
  if (!Reallocate(size + growth_step_)) {
    Close();
    return false;
  }
  // A short read would leave part of the image undefined: read it all.
  if (size > 0 && !ReadFully(buffer_.get(), size)) {
    Close();
    buffer_.reset();
    capacity_ = 0;
    return false;
  }
  length_ = size;
  Close();
  position_ = 0;
  loaded_ = 1;
  return true;
}

bool KBufFile::ReadBytes(void* dst, std::uint32_t count) {
  if (failed() || !loaded_) return false;
  // An empty image has no last byte to stand on: nothing is copied.
  if (count == 0 || length_ == 0) return true;
  auto* out = static_cast<std::uint8_t*>(dst);
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = buffer_[position_++];
    if (position_ >= length_) {
      position_ = length_ - 1;
      break;
    }
  }
  return true;
}

bool KBufFile::AppendBytes(const void* src, std::uint32_t count) {
  if (failed() || !loaded_) return false;
  if (count > 0xFFFFFFFFu - length_) {
    SetFailed();  // the image would pass 4 GiB: no capacity can hold it
    return false;
  }
  while (length_ + count > capacity_) {
    if (!Grow()) return false;
  }
  position_ = length_;
  if (count > 0) std::memcpy(buffer_.get() + position_, src, count);
  position_ += count;
  length_ += count;
  return true;
}

bool KBufFile::Grow() {
  if (failed() || !loaded_) return false;
  if (capacity_ > 0xFFFFFFFFu - growth_step_ || growth_step_ == 0) {
    SetFailed();
    return false;
  }
  return Reallocate(capacity_ + growth_step_);
}

void KBufFile::Reset() {
  if (failed() || !loaded_) return;
  position_ = 0;
  length_ = 0;
  buffer_.reset();
  Reallocate(growth_step_);
}

bool KBufFile::ReserveForAppend(std::uint32_t total) {
  if (failed() || !loaded_) return false;
  if (total <= capacity_) return true;
  const std::uint64_t step = growth_step_;
  if (step == 0) {
    SetFailed();
    return false;
  }
  const std::uint64_t need = (static_cast<std::uint64_t>(total) + step - 1) / step * step;
  if (need > 0xFFFFFFFFu) {
    SetFailed();
    return false;
  }
  return Reallocate(static_cast<std::uint32_t>(need));
}

bool KBufFile::WriteBack(bool keep_backup) {
  if (failed()) return false;
  Close();
  if (length_ == 0) {
    Remove();
    return true;
  }
  // The temporary's and the backup's names, built without exceptions.
  const std::size_t n = std::strlen(path());
  std::unique_ptr<char[]> tmp_path(new (std::nothrow) char[n + 5]);
  std::unique_ptr<char[]> bak_path(new (std::nothrow) char[n + 5]);
  if (!tmp_path || !bak_path) return false;
  std::memcpy(tmp_path.get(), path(), n);
  std::memcpy(tmp_path.get() + n, ".tmp", 5);
  std::memcpy(bak_path.get(), path(), n);
  std::memcpy(bak_path.get() + n, ".bak", 5);

  KFile tmp(tmp_path.get());
  tmp.Remove();  // a leftover of an interrupted save; may well be absent
  const bool written = tmp.Open(kModeWrite) &&
                       tmp.WriteFully(buffer_.get(), length_) && tmp.Flush() &&
                       tmp.Close();
  if (!written ||
      !KFileReplace(tmp.path(), path(), keep_backup ? bak_path.get() : nullptr)) {
    tmp.Remove();
    return false;
  }
  return true;
}

void KBufFile::Release() {
  if (failed() || !loaded_) return;
  if (!WriteBack()) return;
  loaded_ = 0;
  buffer_.reset();
  capacity_ = 0;
  length_ = 0;
  position_ = 0;
}
