// KLastFile: the record of the last loaded or saved file and its second
// name of the module's own.
#include "nicksys/klastfile.h"

#include <cstring>
#include <new>

#include "nicksys/imagehash.h"
#include "nicksys/kfile.h"

namespace {

bool SameStamp(const kport::FileStamp& a, const kport::FileStamp& b) {
  return kport::SameFile(a, b) && a.id.links == b.id.links && a.size == b.size &&
         a.modified == b.modified && a.changed == b.changed;
}

// A stamp a later write could share: one whose write time is not clearly
// before `clock`, by twice the file system's `step` (kport::FileTimeStep)
// and a millisecond. A write time of whole seconds is a file system that
// keeps no finer (ext3, FAT), whatever its step said. The change time is
// not held to this: a link or a rename of the record's own moves it to
// the clock's last tick, and a later write moves the write time too.
bool Racy(const kport::FileStamp& stamp, std::int64_t clock, std::int64_t step) {
  constexpr std::int64_t kSecond = 1000000000;
  if (stamp.modified % kSecond == 0) step = kport::kUnknownTimeStep;
  const std::int64_t window =
      step >= kport::kUnknownTimeStep ? kport::kUnknownTimeStep : 2 * step + kSecond / 1000;
  return stamp.modified > clock - window;
}

}  // namespace

bool HashFile(const char* path, std::uint64_t* hash, std::uint64_t* size) {
  kport::OwnedHandle in;
  if (!kport::OpenAlways(path, /*read=*/true, in.put())) return false;
  static constexpr std::uint32_t kBlock = 1u << 20;
  static constexpr std::uint32_t kSmallBlock = 1u << 14;
  std::uint32_t block_size = kBlock;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlock]);
  if (!block) {
    block_size = kSmallBlock;
    block.reset(new (std::nothrow) unsigned char[kSmallBlock]);
    if (!block) return false;
  }
  ImageHash h;
  for (;;) {
    std::uint32_t n = 0;
    if (!kport::Read(in.get(), block.get(), block_size, &n)) return false;
    if (n == 0) break;
    h.Update(block.get(), n);
  }
  *hash = h.Digest();
  *size = h.length();
  return true;
}

KLastFile::KLastFile(const char* path) {
  const std::size_t n = std::strlen(path) + 1;
  path_.reset(new (std::nothrow) char[n]);
  if (path_) std::memcpy(path_.get(), path, n);
}

KLastFile::~KLastFile() { Forget(); }

bool KLastFile::Remove(Held* held) {
  if (!held->path.empty() && !kport::Delete(held->path.c_str()) &&
      kport::Probe(held->path.c_str()) != kport::Kind::kMissing) {
    return false;
  }
  if (held->lock != kport::kNoHandle) kport::DropLock(held->lock_path.c_str(), held->lock);
  held->lock = kport::kNoHandle;
  return true;
}

void KLastFile::RemoveEarlier() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < earlier_.size(); ++i) {
    if (Remove(&earlier_[i])) continue;
    if (kept != i) std::swap(earlier_[kept], earlier_[i]);
    ++kept;
  }
  earlier_.resize(kept);
}

bool KLastFile::Record(const kport::FileStamp& of_bytes, std::int64_t taken_at,
                       std::uint64_t size, std::uint64_t hash) {
  if (!path_) {
    out_of_memory_ = true;
    return false;
  }
  // Room for the previous K among the earlier ones first: nothing below
  // can then throw once a new K exists, and no lock is ever lost.
  earlier_.reserve(earlier_.size() + 1);
  recorded_ = true;
  size_ = size;
  hash_ = hash;
  stamp_ = of_bytes;
  clock_ = taken_at;

  std::string k;
  std::string k_lock;
  bool made = false;
  bool copy = false;
  KFileStemLock stem;
  const bool took = stem.Take(path_.get());
  out_of_memory_ = !took && stem.out_of_memory();
  if (took) {
    k = std::string(stem.stem.get()) + ".last";
    k_lock = stem.lock_path.get();
    kport::FileStamp of_k;
    if (kport::Link(path_.get(), k.c_str())) {
      // The link is of whatever file the path names now: it is K only when
      // that is the file of the bytes.
      made = kport::Stamp(k.c_str(), &of_k) && kport::SameFile(of_k, of_bytes);
      if (!made) kport::Delete(k.c_str());
    } else {
      // No link here (FAT, some shares, another owner's file under
      // protected hard links): a private copy, confirmed by its hash.
      ImageHash copied;
      int error = 0;
      made = KFileCopy(path_.get(), kport::kNoHandle, k.c_str(), /*flush=*/false, &copied,
                       &error) &&
             copied.Digest() == hash && copied.length() == size;
      if (!made && kport::Probe(k.c_str()) == kport::Kind::kRegular) kport::Delete(k.c_str());
      copy = made;
    }
  }

  // The previous K goes once the new one stands (it is the previous
  // generation's second name, whatever happens to the new one).
  Held previous{std::move(k_), std::move(k_lock_), k_hold_};
  k_.clear();
  k_lock_.clear();
  k_hold_ = kport::kNoHandle;
  copy_ = copy;
  if (made) {
    k_ = std::move(k);
    k_lock_ = std::move(k_lock);
    k_hold_ = stem.Release();
  }
  if (!previous.path.empty() && !Remove(&previous)) earlier_.push_back(std::move(previous));
  RemoveEarlier();

  // The stamp after the last step (a link moves the change time and the
  // link count), of the file at the path when it is the file of the bytes
  // and nothing wrote into it since `of_bytes`: a write during a long load
  // leaves the record at `of_bytes`, which the next look tells apart.
  kport::FileStamp now;
  if (kport::Stamp(path_.get(), &now) && kport::SameFile(now, of_bytes) &&
      now.size == of_bytes.size && now.modified == of_bytes.modified) {
    stamp_ = now;
  }
  return made;
}

std::int64_t KLastFile::TimeStep() {
  if (time_step_ == 0) time_step_ = kport::FileTimeStep(path_.get());
  return time_step_;
}

KLastFile::State KLastFile::Compare() {
  if (!recorded_) return State::kNone;
  const std::int64_t clock = kport::FileClock();
  kport::FileStamp now;
  if (!kport::Stamp(path_.get(), &now)) {
    return kport::IsMissing(kport::LastError()) ? State::kMissing : State::kUnknown;
  }
  if (!kport::SameFile(now, stamp_)) return State::kReplaced;
  if (SameStamp(now, stamp_) && !Racy(stamp_, clock_, TimeStep())) return State::kSame;
  // A changed mode, an added link, a touch, a coarse clock: the bytes tell.
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  if (!HashFile(path_.get(), &hash, &size)) return State::kUnknown;
  if (hash != hash_ || size != size_) return State::kWrittenInPlace;
  kport::FileStamp after;
  if (kport::Stamp(path_.get(), &after) && SameStamp(after, now)) {
    stamp_ = now;
    clock_ = clock;
  }
  return State::kSame;
}

bool KLastFile::has_image(State state) const {
  if (k_.empty()) return false;
  return copy_ || state != State::kWrittenInPlace;
}

bool KLastFile::KeepAside(const char* kind, std::string* kept) {
  kept->clear();
  if (!path_) return false;
  // Only a regular file is another program's data; anything else there (a
  // directory) is left to the replace, which refuses it.
  if (kport::Probe(path_.get()) != kport::Kind::kRegular) return true;
  KFileStemLock stem;
  if (!stem.Take(path_.get())) {
    out_of_memory_ = out_of_memory_ || stem.out_of_memory();
    return false;
  }
  const std::string name = std::string(stem.stem.get()) + "." + kind;
  bool ok = kport::Link(path_.get(), name.c_str());
  if (!ok) {
    int error = 0;
    ok = KFileCopy(path_.get(), kport::kNoHandle, name.c_str(), /*flush=*/true, nullptr, &error);
  }
  if (!ok) return false;
  kport::SyncDirectory(name.c_str());
  *kept = name;
  return true;
}

bool KLastFile::PutBack(const char** step) {
  if (k_.empty()) {
    *step = "find the last image";
    return false;
  }
  if (copy_) {
    // The copy was never flushed: it is, before it takes the file's place.
    kport::OwnedHandle h;
    if (!kport::OpenAlways(k_.c_str(), /*read=*/false, h.put()) || !kport::Flush(h.get())) {
      *step = "flush";
      return false;
    }
  }
  if (!kport::Rename(k_.c_str(), path_.get())) {
    *step = "replace";
    return false;
  }
  kport::SyncDirectory(path_.get());
  k_.clear();
  kport::DropLock(k_lock_.c_str(), k_hold_);
  k_lock_.clear();
  k_hold_ = kport::kNoHandle;
  copy_ = false;
  const std::int64_t clock = kport::FileClock();
  kport::FileStamp now;
  if (kport::Stamp(path_.get(), &now)) {
    stamp_ = now;
    clock_ = clock;
  }
  return true;
}

void KLastFile::Forget() {
  Held current{std::move(k_), std::move(k_lock_), k_hold_};
  k_.clear();
  k_lock_.clear();
  k_hold_ = kport::kNoHandle;
  RemoveEarlier();
  // What still cannot be deleted is left with its lock released, as a
  // dead module's K: a later save's sweep removes it when it is the
  // database's own file, and otherwise it stays.
  if (!Remove(&current) && current.lock != kport::kNoHandle) kport::Close(current.lock);
  for (Held& held : earlier_) {
    if (held.lock != kport::kNoHandle) kport::Close(held.lock);
  }
  earlier_.clear();
  recorded_ = false;
  copy_ = false;
}
