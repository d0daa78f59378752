// KFile: one file on disk, named by a path kept for the object's life. It
// opens lazily in one of two modes, reads and writes raw bytes, tells the
// size, seeks and deletes. Every operation answers a success flag only.
#ifndef NICKSYS_NICKSYS_KFILE_H_
#define NICKSYS_NICKSYS_KFILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "nicksys/kport.h"

class ImageHash;

class KFile {
 public:
  static constexpr int kModeRead = 1;
  static constexpr int kModeWrite = 0;

  // Copies the path; when the copy cannot be allocated the object is failed.
  explicit KFile(const char* path);
  KFile(const KFile&) = delete;
  KFile& operator=(const KFile&) = delete;
  // Closes the file if open.
  ~KFile();

  static constexpr std::uint64_t kNoSize = ~std::uint64_t{0};

  // Opens in `mode` (kModeRead or kModeWrite), creating a missing file
  // empty (readable by its owner alone). Read mode starts at 0; write mode
  // at the end, so writes append. Fails when failed or already open, when
  // another opener holds it, or when the path is no regular file.
  bool Open(int mode);
  // As Open, but a file that another program holds for a moment (a backup
  // tool, a scanner) is tried again, waiting a little longer each time
  // (about 1.4 s in all). kport::IsHeld(kport::LastError()) tells a file
  // still held after that.
  bool OpenWaiting(int mode);
  // Creates the file for writing, exclusively: fails when any file of the
  // name exists, so that nothing is ever written into a file another
  // writer made.
  bool Create();
  // Succeeds also when nothing was open. A failed object fails, but lets
  // go of an open file all the same.
  bool Close();
  // Reads up to `count` bytes at the position, opening for reading first if
  // needed. A short read succeeds; none at all (end of file) fails; count 0
  // succeeds. Fails on a file open for writing.
  bool Read(void* dst, std::uint32_t count);
  // Writes `count` bytes, or with count 0 the NUL-terminated text at `src`
  // without its NUL, opening for writing first if needed. Succeeds when at
  // least one byte went out, or for the empty text. Fails on a file open
  // for reading.
  bool Write(const void* src, std::uint32_t count);
  // File size; kNoSize on a platform error, 0 when failed. Opens for
  // reading first if needed.
  std::uint64_t Size();
  // Moves to an absolute position. Opens for reading first if needed.
  bool Seek(std::uint32_t pos);
  // Closes if open, then deletes the file.
  bool Remove();

  // Reads or writes exactly `count` bytes, looping over short transfers;
  // fails when the file ends or the platform fails first.
  bool ReadFully(void* dst, std::uint32_t count);
  bool WriteFully(const void* src, std::uint32_t count);
  // Forces the written data of the open file to stable storage.
  bool Flush();
  // Gives the open file the permission bits and, where the process may,
  // the owner and group of the file at `other` (kport::CopyOwnership).
  bool CopyOwnership(const char* other);

  bool failed() const { return failed_ != 0; }
  const char* path() const { return path_.get(); }

 protected:
  void SetFailed() { failed_ = 1; }
  // Names another file. REQUIRES: not open. False (the path unchanged)
  // when the copy cannot be allocated.
  bool SetPath(const char* path);

 private:
  bool EnsureOpen(int mode);

  kport::Handle handle_;          // meaningful only while open_
  std::unique_ptr<char[]> path_;  // owned copy of the constructor's path
  std::uint8_t failed_;           // 1 = unusable, never cleared
  std::uint8_t open_;             // 1 = handle_ is open
  std::uint8_t read_mode_;        // mode of the last open
};

// What KFileReplace did, for the caller to report.
struct KFileReplaceReport {
  const char* failed_step = nullptr;  // the step that failed, or null
  int error = 0;                      // the platform's error of that step
  bool backup_lost = false;           // a backup was asked for, not kept
  int backup_error = 0;               // the platform's error for that
  bool not_durable = false;           // replaced, but a directory flush failed
  int durable_error = 0;              // the platform's error for that
};

// Replaces the file at `to` by the file at `from` atomically and durably:
// at every moment, a power cut included, `to` is the old file or the new
// one. With a `backup` name the replaced file is kept under it (replacing
// an older backup), where the file system allows: a backup that cannot be
// kept (no hard links and no room for a copy, a directory of that name)
// never stops the replace, and is reported. While it runs `to` is held
// against other programs' writes (kport::HoldForReplace); a step that
// fails because another program holds a file for a moment is tried again
// a few times, and a file held after that is not replaced (the report's
// error then answers kport::IsHeld). The backup's second name, before it
// becomes the backup, is `from` with ".bak.tmp" for its ".tmp". False when
// `to` was not replaced; it is then whole, and `from` too. A replace whose
// directory could not be flushed answers true and says not_durable.
// `backup_from`, when given, names the file to keep as the backup in place
// of the one at `to` (the previous generation, where another program has
// put a file of its own at `to`).
bool KFileReplace(const char* from, const char* to, const char* backup,
                  KFileReplaceReport* report = nullptr, const char* backup_from = nullptr);

// A temporary for writing a file that then replaces `target`
// (KFileReplace): "<target>.<16 random hex digits>.tmp", created
// exclusively, and marked as its writer's by the lock file
// "<target>.<the same digits>.lock", which the object holds while the
// temporary exists. So no other process, whatever its id, container or
// Wine prefix, writes, moves or removes it; and one whose writer died
// (a kill, a power cut) is told from a live one by its lock being free.
//
// Invariant: while begun_, lock_ is held and the temporary is this
// object's, under path().
class KFileTemp : public KFile {
 public:
  // Nothing is created before Begin; path() is empty until then.
  explicit KFileTemp(const char* target);
  // Closes; deletes the temporary unless Keep() was called; releases the
  // lock and deletes its file.
  ~KFileTemp();

  // Removes what writers that died left of `target`'s temporaries (only
  // when `target` is there: with it missing, they may be the only copy),
  // then takes a fresh name and its lock and creates the temporary, open
  // for writing. False when failed or begun, or when the lock or the file
  // cannot be created (the platform's error in kport::LastError()).
  bool Begin();
  // Leaves the temporary's name alone at the end: it has been moved into
  // place.
  void Keep() { keep_ = true; }

 private:
  std::unique_ptr<char[]> target_;     // the file the temporary is for
  std::unique_ptr<char[]> lock_path_;  // "<target>.<digits>.lock" once begun
  kport::Handle lock_;                 // held while begun_
  bool begun_ = false;
  bool keep_ = false;
};

// Writes a copy of the file `from` to the new file `to` (created
// exclusively), flushed when `flush`, and adds its bytes to `*hash` when
// given: for a backup where no hard link can be made, or a private copy.
// `held` is `from` open for reading already, or kNoHandle. A failed copy
// is deleted; `*error` gets the failing step's error.
bool KFileCopy(const char* from, kport::Handle held, const char* to, bool flush, ImageHash* hash,
               int* error);

// Takes a fresh stem "<target>.<16 random hex digits>" for files of a
// writer's own beside `target`, and holds its lock file "<stem>.lock"
// (`*lock_path`; kport::CreateLock) in `*lock`: while it is held, the files
// of that stem are the holder's, and once the holder dies anyone may tell
// (KFileTemp). Allocates nothing that can throw. False when no lock file
// can be made (kport::LastError()) or without memory for the names.
bool KFileTakeStem(const char* target, std::unique_ptr<char[]>* stem,
                   std::unique_ptr<char[]>* lock_path, kport::Handle* lock);

// Drops a lock of KFileTakeStem when it goes, unless released first.
class KFileStemLock {
 public:
  KFileStemLock() = default;
  KFileStemLock(const KFileStemLock&) = delete;
  KFileStemLock& operator=(const KFileStemLock&) = delete;
  ~KFileStemLock() {
    if (lock != kport::kNoHandle) kport::DropLock(lock_path.get(), lock);
  }
  bool Take(const char* target) { return KFileTakeStem(target, &stem, &lock_path, &lock); }
  // After a Take that failed: whether it was for want of memory.
  bool out_of_memory() const { return !lock_path; }
  // Hands the held lock over; the caller drops it.
  kport::Handle Release() {
    const kport::Handle h = lock;
    lock = kport::kNoHandle;
    return h;
  }

  std::unique_ptr<char[]> stem;
  std::unique_ptr<char[]> lock_path;
  kport::Handle lock = kport::kNoHandle;
};

// True when a temporary of a save of `path` lies beside it (any
// "<path>.tmp" or "<path>.<...>.tmp", of this version or an earlier one),
// or a module's second name of its last file ("<path>.<...>.last"),
// its file name then in `*name`, or when the directory cannot be read:
// with `path` missing, such a file may be the only copy of the data.
// May throw std::bad_alloc.
bool KFileTemporaryBeside(const char* path, std::string* name);

#endif  // NICKSYS_NICKSYS_KFILE_H_
