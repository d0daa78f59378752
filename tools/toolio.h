// Files and the terminal for the operator tools: paths in either slash form,
// inputs and whole-file reads, output to standard output or to a file that
// is replaced atomically with a backup of the old one, and progress on a
// terminal.
#ifndef NICKSYS_TOOLS_TOOLIO_H_
#define NICKSYS_TOOLS_TOOLIO_H_

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "nicksys/kport.h"

class KFile;
class KFileTemp;
struct KFileReplaceReport;

// `path` as this platform's file calls take it, by the library's own rule
// (kport::NativePath): on POSIX "\" is read as "/"; Windows takes both.
std::string NativePath(const std::string& path);

// Opens the input file at `path` for reading through the port (shared with
// every other program, no lock), `*size` getting its size. False with a
// one-line `*error` naming the file as given: "no such file"; "is not a
// regular file" (a directory, a FIFO, a device: never opened, so never
// waited on); "is held by another program" (Windows: the bot has it open);
// "cannot be read: <the system's reason>".
bool OpenInput(const std::string& path, kport::OwnedHandle* in, std::uint64_t* size,
               std::string* error);

// The bytes of an open input (a file, or standard input) as a stream, read
// through the port a block at a time.
class InputStreamBuf : public std::streambuf {
 public:
  explicit InputStreamBuf(kport::Handle handle) : handle_(handle) {}
  // True once a read has failed (not at the end of the input).
  bool failed() const { return failed_; }

 protected:
  int_type underflow() override;

 private:
  kport::Handle handle_;
  bool failed_ = false;
  char block_[1 << 16];
};

// The whole content of the file at `path` ("-": standard input). False with
// a one-line `*error` as OpenInput's, also when it is larger than `limit`
// (a file by its size, before any of it is read; standard input once more
// than `limit` bytes have come). May throw std::bad_alloc.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   std::uint64_t limit = UINT64_MAX);

// True when `a` and `b` both name one existing file, by whatever path,
// symbolic or hard link: the same device and file number (on Windows the
// same volume and file id). False for "-" and for a path that is missing.
bool SameFile(const std::string& a, const std::string& b);

// The system's text for the platform's error `error` (kport::ErrorText).
std::string SystemText(int error);

// Replaces `path` by the file `from`, written and flushed (KFileReplace,
// with no backup), the file at `path`, when there is one, kept first under
// a name of its own (KeepAside with `suffix`, its suffix in `*kept`).
// False when it could not be kept (`*error` says why; nothing was done) or
// when the replace failed (`*error` empty, `report` says why): the kept
// name is then removed again while `path` is still there, and when even
// that fails `*error` names the file left and why.
bool ReplaceKeepingAside(const std::string& from, const std::string& path,
                         const std::string& suffix, std::string* kept, std::string* error,
                         KFileReplaceReport* report);

// Writes all of `bytes` to `file` (a KFile), in pieces that the port's
// 32-bit counts take. False on the first failure (kport::LastError()).
bool WriteAllOf(KFile* file, std::string_view bytes);

// "20270102T093012Z": the UTC time in a form every file system takes.
std::string UtcStamp();

// Keeps the existing file at `path` under the name `path` + `suffix`, or,
// where a file has that name, with "-2", "-3", ... after it: an existing
// file is never overwritten. A hard link where the file system has them,
// else a flushed copy created exclusively (of any size). True with the
// suffix used in `*kept`; false with `*error` (the name and the system's
// reason: a name too long, a folder that may not be written), leaving no
// file behind.
bool KeepAside(const std::string& path, const std::string& suffix, std::string* kept,
               std::string* error);

// Flushes what was written to standard output (std::cout and the C
// library's stdout); false when any of it was lost (a closed or full
// output), with "standard output: cannot be written: <reason>" in *error.
bool FlushStdout(std::string* error);

// Where a tool writes its data: standard output ("-" or no path), or a file
// that appears whole or not at all. A file is written to a temporary of its
// own beside it (a name no other writer uses, created exclusively), flushed
// to disk, and renamed over `path`; an existing `path` is replaced only with
// `force`, and is then kept as "<path>.bak". Errors name `path` as the user
// gave it, never the temporary, with the system's reason.
class Output {
 public:
  // Who may read what is written: a private file (an export, a database:
  // they hold passwords) is readable by its owner alone, as the library's
  // files are, or keeps the access of the file it replaces; a published one
  // (a page for a web server) gets the access of any new file of the user
  // (kept from the file it replaces for its owner and group only).
  enum class Access { kPrivate, kPublished };

  // With `keep_aside` (".before-import-", say) a replaced file is kept as
  // "<path><keep_aside><UTC time>", never over another file (KeepAside),
  // instead of as "<path>.bak", which may be another program's backup.
  explicit Output(Access access = Access::kPrivate, const char* keep_aside = nullptr);
  ~Output();  // an uncommitted temporary is removed, with its lock
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Checks that `path` may be written, before any work is done; the
  // temporary is created with the first bytes that go out. A `path` that
  // names the file `input` (the tool's input, when it has a file) is
  // refused, also with `force`. False with `*error`.
  bool Open(const std::string& path, bool force, std::string* error,
            const std::string& input = std::string());
  void Write(std::string_view bytes);
  // Everything written reaches its place: flushed, backed up, renamed.
  // False with `*error`; the target is then as it was.
  bool Commit(std::string* error);
  bool to_stdout() const { return path_.empty(); }
  // After a Commit that replaced a file: the name it is kept under, as the
  // user would spell it beside `path`.
  const std::string& kept() const { return kept_; }

 private:
  bool Drain();
  // Records the platform's last error as the reason of the first failure.
  void FailWithLastError();

  // The name a replaced file is kept under, as the Open message gives it.
  std::string KeptName() const;

  Access access_;
  const char* keep_aside_;  // null: "<path>.bak"
  std::string kept_;        // the replaced file's name once committed
  std::string path_;  // native target path; empty = standard output
  std::string shown_path_;  // the path as the user gave it, for messages
  std::unique_ptr<KFileTemp> tmp_;  // the temporary, once the first bytes go out
  std::string buffer_;
  bool target_exists_ = false;
  bool ok_ = true;
  int error_ = 0;  // the platform's error of the first failure
};

// "\rWHAT: N%" on standard error while it is a terminal, nothing otherwise.
class Progress {
 public:
  Progress(const char* what, std::uint64_t total);
  ~Progress();  // ends the line
  void Update(std::uint64_t done);

 private:
  const char* what_;
  std::uint64_t total_;
  int shown_ = -1;  // last percentage printed
  bool active_;
};

#endif  // NICKSYS_TOOLS_TOOLIO_H_
