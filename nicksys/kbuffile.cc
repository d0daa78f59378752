// KBufFile: the whole-file image, in chunks, and its atomic write-back.
#include "nicksys/kbuffile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

KBufFile::KBufFile(const char* path, std::uint32_t growth_step, std::uint32_t chunk_bytes)
    : KFile(path),
      capacity_(0),
      growth_step_(growth_step),
      chunk_bytes_(chunk_bytes),
      loaded_(0),
      position_(0),
      length_(0) {}

KBufFile::~KBufFile() {
  if (loaded_) Release();
}

std::uint32_t KBufFile::chunk_length(std::size_t i) const {
  const std::uint64_t start = static_cast<std::uint64_t>(i) * chunk_bytes_;
  if (start >= length_) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_bytes_, length_ - start));
}

bool KBufFile::Reallocate(std::size_t i, std::uint32_t capacity, std::uint32_t keep) {
  std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[capacity]);
  if (!fresh) {
    out_of_memory_ = 1;
    SetFailed();
    return false;
  }
  if (i == chunks_.size()) {
    try {
      chunks_.push_back(Chunk{nullptr, 0});
    } catch (const std::bad_alloc&) {
      out_of_memory_ = 1;
      SetFailed();
      return false;
    }
  }
  Chunk& c = chunks_[i];
  if (keep > 0) std::memcpy(fresh.get(), c.data.get(), keep);
  capacity_ = capacity_ - c.capacity + capacity;
  c.data = std::move(fresh);
  c.capacity = capacity;
  return true;
}

void KBufFile::FreeAll() {
  chunks_.clear();
  capacity_ = 0;
  length_ = 0;
}

bool KBufFile::OpenForLoad(std::uint32_t* size) {
  load_failure_ = nullptr;
  load_stamped_ = 0;
  if (failed()) return false;
  if (loaded_) Release();
  Close();
  if (!OpenWaiting(kModeRead)) {
    load_error_ = kport::LastError();
    load_failure_ = kport::IsHeld(load_error_) ? kHeldByAnother : "it cannot be opened";
    return false;
  }
  const std::uint64_t whole_size = Size();
  // A size that cannot be read, or one whose spare room would not fit in
  // 32 bits (a file of 4 GiB or more among them), is no size to allocate.
  if (whole_size == kNoSize || whole_size >= 0xFFFFFFFFu - growth_step_) {
    load_failure_ = whole_size == kNoSize ? "its size cannot be read"
                                          : "it is 4 GiB or more, more than the format can hold";
    load_error_ = kport::LastError();
    Close();
    return false;
  }
  *size = static_cast<std::uint32_t>(whole_size);
  // Who the file is, while it is open (no other program can put another in
  // its place on Windows meanwhile): the record of a load that works.
  load_stamped_ = kport::Stamp(path(), &load_stamp_) ? 1 : 0;
  return true;
}

void KBufFile::SetLoadFailure(const char* failure, int error) {
  load_failure_ = failure;
  load_error_ = error;
}

bool KBufFile::AllocateImage(std::uint32_t size) {
  FreeAll();
  // Whole chunks, then the rest with the spare room of one growth step.
  const std::uint32_t whole = size / chunk_bytes_;
  const std::uint32_t rest = size % chunk_bytes_;
  bool ok = true;
  for (std::uint32_t i = 0; ok && i < whole; ++i) ok = Reallocate(i, chunk_bytes_, 0);
  ok = ok && Reallocate(whole, rest + growth_step_, 0);
  if (!ok) {
    FreeAll();
    return false;
  }
  length_ = size;
  position_ = 0;
  loaded_ = 1;
  return true;
}

bool KBufFile::Load() {
  std::uint32_t size = 0;
  if (!OpenForLoad(&size)) return false;
  bool ok = AllocateImage(size);
  // A short read would leave part of the image undefined: read it all.
  for (std::size_t i = 0; ok && i < chunks_.size(); ++i) {
    const std::uint32_t n = chunk_length(i);
    ok = n == 0 || ReadFully(chunks_[i].data.get(), n);
  }
  Close();
  if (!ok) {
    SetLoadFailure(failed() ? "out of memory" : "it cannot be read", kport::LastError());
    Discard();
    return false;
  }
  return true;
}

bool KBufFile::ReadBytes(void* dst, std::uint32_t count) {
  if (failed() || !loaded_) return false;
  // An empty image has no last byte to stand on: nothing is copied.
  if (count == 0 || length_ == 0) return true;
  auto* out = static_cast<std::uint8_t*>(dst);
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = ByteAt(position_++);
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
  const auto* from = static_cast<const std::uint8_t*>(src);
  position_ = length_;
  while (count > 0) {
    const std::size_t i = length_ / chunk_bytes_;
    if (i == chunks_.size()) {
      if (!Grow()) return false;
      continue;
    }
    const std::uint32_t used = length_ % chunk_bytes_;
    const std::uint32_t room = std::min(chunks_[i].capacity, chunk_bytes_) - used;
    if (room == 0) {
      if (!Grow()) return false;
      continue;
    }
    const std::uint32_t n = std::min(room, count);
    std::memcpy(chunks_[i].data.get() + used, from, n);
    from += n;
    count -= n;
    length_ += n;
    position_ += n;
  }
  return true;
}

bool KBufFile::Grow() {
  if (failed() || !loaded_) return false;
  if (capacity_ > 0xFFFFFFFFu - growth_step_ || growth_step_ == 0) {
    SetFailed();
    return false;
  }
  // The last chunk grows until it holds a whole chunk; then a new one starts.
  const std::size_t last = chunks_.size() - 1;
  if (chunks_[last].capacity < chunk_bytes_) {
    return Reallocate(last, chunks_[last].capacity + growth_step_, chunk_length(last));
  }
  return Reallocate(chunks_.size(), growth_step_, 0);
}

void KBufFile::Reset() {
  if (failed() || !loaded_) return;
  position_ = 0;
  FreeAll();
  Reallocate(0, growth_step_, 0);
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
  while (capacity_ < need) {
    const std::size_t last = chunks_.size() - 1;
    const std::uint64_t missing = need - capacity_;
    if (chunks_[last].capacity < chunk_bytes_) {
      const std::uint64_t grown = std::min<std::uint64_t>(
          chunks_[last].capacity + missing, std::max(chunk_bytes_, chunks_[last].capacity));
      if (!Reallocate(last, static_cast<std::uint32_t>(grown), chunk_length(last))) return false;
    } else if (!Reallocate(chunks_.size(),
                           static_cast<std::uint32_t>(std::min<std::uint64_t>(missing, chunk_bytes_)),
                           0)) {
      return false;
    }
  }
  return true;
}

bool KBufFile::ResetForWrite(std::uint32_t total, std::uint32_t spare) {
  if (failed() || !loaded_) return false;
  const std::uint64_t step = growth_step_;
  const std::size_t count = total == 0 ? 1 : (total - 1) / chunk_bytes_ + 1;
  const std::uint32_t last_need = total - static_cast<std::uint32_t>(count - 1) * chunk_bytes_;
  // Chunks beyond the new image go before anything is allocated.
  if (chunks_.size() > count) {
    for (std::size_t i = count; i < chunks_.size(); ++i) capacity_ -= chunks_[i].capacity;
    chunks_.resize(count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    const std::uint64_t need = last ? last_need : chunk_bytes_;
    std::uint64_t want = need;
    if (last) {
      want = need + spare;
      if (step > 0) want = (want + step - 1) / step * step;
      want = std::max<std::uint64_t>(need, std::min<std::uint64_t>(want, chunk_bytes_));
    }
    if (i < chunks_.size()) {
      const std::uint64_t have = chunks_[i].capacity;
      if (have >= need && have <= std::max(want, need + need / 16 + step)) continue;
      // The old chunk's contents are not wanted: it goes before the new one
      // comes, so that at no moment both are held.
      capacity_ -= chunks_[i].capacity;
      chunks_[i].data.reset();
      chunks_[i].capacity = 0;
    }
    if (!Reallocate(i, static_cast<std::uint32_t>(want), 0)) return false;
  }
  length_ = total;
  position_ = total;
  return true;
}

bool KBufFile::WriteBack(bool keep_backup, KFileReplaceReport* report) {
  KFileReplaceReport ignored;
  if (report == nullptr) report = &ignored;
  *report = KFileReplaceReport{};
  if (failed()) return false;
  Close();
  if (length_ == 0) {
    Remove();
    return true;
  }
  // The backup's name, built without exceptions. The temporary is this
  // writer's alone (KFileTemp): no other saver of the file, whatever its
  // process id, writes, moves or removes it.
  const std::size_t n = std::strlen(path());
  std::unique_ptr<char[]> bak_path(new (std::nothrow) char[n + 5]);
  if (!bak_path) {
    report->failed_step = "allocate";
    return false;
  }
  std::memcpy(bak_path.get(), path(), n);
  std::memcpy(bak_path.get() + n, ".bak", 5);

  KFileTemp tmp(path());
  const char* step = "create";
  bool written = tmp.Begin();
  // The new file gets the mode, owner and group of the one it replaces.
  if (written) {
    step = "set permissions";
    written = tmp.CopyOwnership(path());
  }
  if (written) step = "write";
  for (std::size_t i = 0; written && i < chunks_.size(); ++i) {
    const std::uint32_t valid = chunk_length(i);
    if (valid > 0) written = tmp.WriteFully(chunks_[i].data.get(), valid);
  }
  if (written) {
    step = "flush";
    written = tmp.Flush();
  }
  if (!written) {
    report->failed_step = step;
    report->error = kport::LastError();
    return false;
  }
  tmp.Close();  // (closing an open file cannot fail)
  const bool replaced =
      KFileReplace(tmp.path(), path(), keep_backup ? bak_path.get() : nullptr, report);
  if (replaced) tmp.Keep();
  return replaced;
}

bool KBufFile::Release(KFileReplaceReport* report) {
  if (failed() || !loaded_) return true;
  if (!WriteBack(/*keep_backup=*/false, report)) return false;
  Discard();
  return true;
}

void KBufFile::Discard() {
  loaded_ = 0;
  FreeAll();
  position_ = 0;
}
