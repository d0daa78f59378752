// KLastFile: the file this module last loaded or saved, so that a save and
// the write-back at unload can tell whether the database file there still
// holds those bytes, and put them back without a copy in memory when it
// does not.
//
// The record is the file's stamp (identity, size, change times) taken after
// the last step of the load or save, and a hash of its bytes (imagehash.h)
// taken as they streamed. The bytes themselves stay reachable through a
// second name of the module's own beside the database, K =
// "<path>.<16 hex digits>.last", a hard link to the file, new for every
// record and held as its owner's by the lock file "<...>.lock" of the same
// digits (as a temporary's is: kfile.h). Where the file system refuses the
// link, K is a private copy, written without a flush (it matters only while
// the process lives). A delete of the database or a rename over it leaves
// K's bytes alone; a write in place into the file changes them with it when
// K is a link.
#ifndef NICKSYS_NICKSYS_KLASTFILE_H_
#define NICKSYS_NICKSYS_KLASTFILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nicksys/kport.h"

class KLastFile {
 public:
  // What the file at the database's path is now, against the record.
  enum class State {
    kNone,            // nothing recorded
    kSame,            // the file of the record, with its bytes
    kMissing,         // no file there
    kReplaced,        // another file there (a rename over it, a new file)
    kWrittenInPlace,  // the file of the record, with other bytes
    kUnknown,         // cannot be looked at or read
  };

  // Nothing recorded. Copies `path` (the database file); without memory
  // for the copy nothing is ever recorded.
  explicit KLastFile(const char* path);
  KLastFile(const KLastFile&) = delete;
  KLastFile& operator=(const KLastFile&) = delete;
  // Forget().
  ~KLastFile();

  // After a load or a save's last step: the file now at the path is the one
  // whose stamp `of_bytes` was taken, at `taken_at` (kport::FileClock read
  // just before), before it was read or once it was written (its identity
  // is what counts), and its `size` bytes hash to `hash`. Gives it a new K
  // (the previous one is removed) and stamps it afresh, unless its size or
  // write time moved since `of_bytes` (another program wrote into it
  // meanwhile: then `of_bytes` stays, which the file no longer matches).
  // False when no K could be made (no lock, no link and no room for a
  // copy, or the path names another file by now); the stamp and hash are
  // recorded all the same, so Compare still works, but the image cannot be
  // put back (has_image() is false).
  bool Record(const kport::FileStamp& of_bytes, std::int64_t taken_at, std::uint64_t size,
              std::uint64_t hash);
  // What the file at the path is now. kSame from the stamps alone when
  // they all agree and the record is not racy (its write time was set
  // longer before the record than a later write could share it: the file
  // system's step, kport::FileTimeStep); otherwise, for the same
  // file, by reading it and comparing the hash (a record that a read
  // confirms is stamped afresh). Other programs may change it the moment
  // after.
  State Compare();
  // True when K holds the recorded bytes: it is a copy, or a link to a file
  // that was not written in place (`state`, of Compare).
  bool has_image(State state) const;
  // K's path, or null when there is none.
  const char* image_path() const { return k_.empty() ? nullptr : k_.c_str(); }

  // Gives the file now at the path a name of its own beside it,
  // "<path>.<16 hex digits>.<kind>", by a link (or, where links are
  // refused, a flushed copy), leaving it where it is. The new name in
  // `*kept`; empty when the path holds no regular file (nothing to keep).
  // False when neither worked.
  bool KeepAside(const char* kind, std::string* kept);
  // Puts K's bytes at the path, replacing whatever is there in one step,
  // durably; K is gone afterwards and the record is the file at the path.
  // False (nothing changed) when there is no K or a step fails; the
  // failing step in `*step`.
  bool PutBack(const char** step);
  // Removes K and its lock; nothing recorded afterwards.
  void Forget();

  bool recorded() const { return recorded_; }
  // True when the last Record or KeepAside failed for want of memory.
  bool out_of_memory() const { return out_of_memory_; }
  std::uint64_t hash() const { return hash_; }
  std::uint64_t size() const { return size_; }

 private:
  // A K or an earlier one whose delete was refused (held for a moment on
  // Windows): its lock stays held until it is gone.
  struct Held {
    std::string path;       // "<stem>.last"
    std::string lock_path;  // "<stem>.lock"
    kport::Handle lock = kport::kNoHandle;
  };
  // Deletes the files of `held` and drops its lock; false (all kept) when
  // the file cannot be deleted.
  static bool Remove(Held* held);
  // Retries the deletes of earlier Ks.
  void RemoveEarlier();
  // kport::FileTimeStep of the database's folder, asked once (it takes a
  // look at the volume), when a comparison first needs it.
  std::int64_t TimeStep();

  std::unique_ptr<char[]> path_;  // the database file; null without memory
  bool recorded_ = false;
  kport::FileStamp stamp_;        // of the file after the last step
  std::uint64_t size_ = 0;        // bytes of the recorded file
  std::uint64_t hash_ = 0;        // ImageHash of them
  std::int64_t clock_ = 0;        // FileClock right before stamp_'s write time was seen
  std::int64_t time_step_ = 0;    // kport::FileTimeStep of the folder; 0 = not asked yet
  bool copy_ = false;             // K is a copy, not a link
  bool out_of_memory_ = false;    // see out_of_memory()
  std::string k_;                 // K's path, or empty
  std::string k_lock_;            // its lock file's path
  kport::Handle k_hold_ = kport::kNoHandle;  // its lock
  std::vector<Held> earlier_;     // earlier Ks not yet deleted
};

// Streams the file at `path` through ImageHash: its hash and size into
// `*hash` and `*size`. False when it cannot be opened or read.
bool HashFile(const char* path, std::uint64_t* hash, std::uint64_t* size);

#endif  // NICKSYS_NICKSYS_KLASTFILE_H_
