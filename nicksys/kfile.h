// KFile: one file on disk, named by a path kept for the object's life. It
// opens lazily in one of two modes, reads and writes raw bytes, tells the
// size, seeks and deletes. Every operation answers a success flag only.
#ifndef NICKSYS_NICKSYS_KFILE_H_
#define NICKSYS_NICKSYS_KFILE_H_

#include <cstdint>
#include <memory>

#include "nicksys/kport.h"

// The platform steps that tests can make fail on purpose.
enum class KFileStep { kOpen, kRead, kWrite, kFlush, kReplace, kBackup, kCount };

// Makes the `nth` next call (1 = the very next) of `step` fail as the
// platform would, across all KFile objects; 0 disarms it. For tests.
void KFileFailStep(KFileStep step, int nth);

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

  // Opens in `mode` (kModeRead or kModeWrite), creating a missing file
  // empty. Read mode starts at 0; write mode at the end, so writes append.
  // Fails when failed or already open, or when another opener holds it.
  bool Open(int mode);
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
  // File size (low 32 bits; 0xFFFFFFFF on a platform error), 0 when failed.
  // Opens for reading first if needed.
  std::uint32_t Size();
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

// Replaces the file at `to` by the file at `from` atomically and durably;
// with a `backup` name the replaced file is kept under it.
bool KFileReplace(const char* from, const char* to, const char* backup);

#endif  // NICKSYS_NICKSYS_KFILE_H_
