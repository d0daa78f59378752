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

// A stamp a later write could share: one not clearly before `clock`.
bool Racy(const kport::FileStamp& stamp, std::int64_t clock) {
  return stamp.modified > clock - KLastFile::kRacyNanoseconds ||
         stamp.changed > clock - KLastFile::kRacyNanoseconds;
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

KLastFile::KLastFile(const char* path) : path_(path) {}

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
  for (Held& held : earlier_) {
    if (!Remove(&held)) earlier_[kept++] = std::move(held);
  }
  earlier_.resize(kept);
}

bool KLastFile::Record(const kport::FileStamp& of_bytes, std::uint64_t size,
                       std::uint64_t hash) {
  // The previous K goes once the new one stands (it is the previous
  // generation's second name, whatever happens to the new one).
  Held previous{std::move(k_), std::move(k_lock_), k_hold_};
  k_.clear();
  k_lock_.clear();
  k_hold_ = kport::kNoHandle;
  copy_ = false;
  recorded_ = true;
  size_ = size;
  hash_ = hash;
  stamp_ = of_bytes;

  bool made = false;
  int error = 0;  // (of a copy, which reports it so)
  std::unique_ptr<char[]> stem;
  kport::Handle lock = kport::kNoHandle;
  if (KFileTakeStem(path_.c_str(), &stem, &lock)) {
    std::string k = std::string(stem.get()) + ".last";
    std::string lock_path = std::string(stem.get()) + ".lock";
    kport::FileStamp of_k;
    if (kport::Link(path_.c_str(), k.c_str())) {
      // The link is of whatever file the path names now: it is K only when
      // that is the file of the bytes.
      made = kport::Stamp(k.c_str(), &of_k) && kport::SameFile(of_k, of_bytes);
      if (!made) kport::Delete(k.c_str());
    } else {
      // No link here (FAT, some shares, another owner's file under
      // protected hard links): a private copy, confirmed by its hash.
      ImageHash copied;
      made = KFileCopy(path_.c_str(), kport::kNoHandle, k.c_str(), /*flush=*/false, &copied,
                       &error) &&
             copied.Digest() == hash && copied.length() == size;
      if (!made && kport::Probe(k.c_str()) == kport::Kind::kRegular) kport::Delete(k.c_str());
      copy_ = made;
    }
    if (made) {
      k_ = std::move(k);
      k_lock_ = std::move(lock_path);
      k_hold_ = lock;
    } else {
      kport::DropLock(lock_path.c_str(), lock);
    }
  }

  if (!previous.path.empty() && !Remove(&previous)) earlier_.push_back(std::move(previous));
  RemoveEarlier();

  // The stamp after the last step (a link moves the change time), of the
  // file at the path when it is the file of the bytes.
  kport::FileStamp now;
  if (kport::Stamp(path_.c_str(), &now) && kport::SameFile(now, of_bytes)) stamp_ = now;
  racy_ = Racy(stamp_, kport::FileClock());
  return made;
}

KLastFile::State KLastFile::Compare() {
  if (!recorded_) return State::kNone;
  kport::FileStamp now;
  if (!kport::Stamp(path_.c_str(), &now)) {
    return kport::IsMissing(kport::LastError()) ? State::kMissing : State::kUnknown;
  }
  if (!kport::SameFile(now, stamp_)) return State::kReplaced;
  if (SameStamp(now, stamp_) && !racy_) return State::kSame;
  // A changed mode, an added link, a touch, a coarse clock: the bytes tell.
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  if (!HashFile(path_.c_str(), &hash, &size)) return State::kUnknown;
  if (hash != hash_ || size != size_) return State::kWrittenInPlace;
  kport::FileStamp after;
  if (kport::Stamp(path_.c_str(), &after) && SameStamp(after, now)) {
    stamp_ = now;
    racy_ = Racy(stamp_, kport::FileClock());
  }
  return State::kSame;
}

bool KLastFile::has_image(State state) const {
  if (k_.empty()) return false;
  return copy_ || state != State::kWrittenInPlace;
}

bool KLastFile::KeepAside(const char* kind, std::string* kept) {
  std::unique_ptr<char[]> stem;
  kport::Handle lock = kport::kNoHandle;
  if (!KFileTakeStem(path_.c_str(), &stem, &lock)) return false;
  const std::string name = std::string(stem.get()) + "." + kind;
  const std::string lock_path = std::string(stem.get()) + ".lock";
  bool ok = kport::Link(path_.c_str(), name.c_str());
  if (!ok) {
    int error = 0;
    ok = KFileCopy(path_.c_str(), kport::kNoHandle, name.c_str(), /*flush=*/true, nullptr, &error);
  }
  if (ok) kport::SyncDirectory(name.c_str());
  kport::DropLock(lock_path.c_str(), lock);
  if (ok) *kept = name;
  return ok;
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
  if (!kport::Rename(k_.c_str(), path_.c_str())) {
    *step = "replace";
    return false;
  }
  kport::SyncDirectory(path_.c_str());
  k_.clear();
  kport::DropLock(k_lock_.c_str(), k_hold_);
  k_lock_.clear();
  k_hold_ = kport::kNoHandle;
  copy_ = false;
  kport::FileStamp now;
  if (kport::Stamp(path_.c_str(), &now)) {
    stamp_ = now;
    racy_ = Racy(stamp_, kport::FileClock());
  }
  return true;
}

void KLastFile::Forget() {
  Held current{std::move(k_), std::move(k_lock_), k_hold_};
  k_.clear();
  k_lock_.clear();
  k_hold_ = kport::kNoHandle;
  if (!current.path.empty() && !Remove(&current)) earlier_.push_back(std::move(current));
  RemoveEarlier();
  // What still cannot be deleted is left with its lock released, as a
  // dead module's K: a later save's sweep removes it when it is the
  // database's own file, and otherwise it stays.
  for (Held& held : earlier_) {
    if (held.lock != kport::kNoHandle) kport::Close(held.lock);
  }
  earlier_.clear();
  recorded_ = false;
  copy_ = false;
}
