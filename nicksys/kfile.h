// KFile: one file on disk, named by a path kept for the object's life. It
// opens lazily in one of two modes, reads and writes raw bytes, tells the
// size, seeks and deletes. Every operation answers a success flag only.
#ifndef NICKSYS_NICKSYS_KFILE_H_
#define NICKSYS_NICKSYS_KFILE_H_

#include <cstdint>
#include <memory>

#include "nicksys/kport.h"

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
  // Creates the file for writing, exclusively: never a file of the name
  // that exists. For temporaries named by KFileTempPath, where a file of
  // the name can only be the leftover of an earlier process that had this
  // one's id: it is deleted and the creation tried once more.
  bool Create();
  // Succeeds also when nothing was open.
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
  bool keep_from = false;             // `to` is missing: `from` is the only copy
};

// Replaces the file at `to` by the file at `from` atomically and durably:
// at every moment, a power cut included, `to` is the old file or the new
// one. With a `backup` name the replaced file is kept under it (replacing
// an older backup), where the file system allows: a backup that cannot be
// kept (no hard links and no room for a copy, a directory of that name)
// never stops the replace, and is reported. A step that fails because
// another program holds a file for a moment is tried again a few times.
// False when `to` was not replaced; it is then whole, and `from` too.
bool KFileReplace(const char* from, const char* to, const char* backup,
                  KFileReplaceReport* report = nullptr);

// A temporary name for writing `path` whole: "<path>.<process id>.tmp",
// which no other running process uses. Null when it cannot be allocated.
std::unique_ptr<char[]> KFileTempPath(const char* path);

#endif  // NICKSYS_NICKSYS_KFILE_H_
