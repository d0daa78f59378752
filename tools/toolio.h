// Files and the terminal for the operator tools: paths in either slash form,
// inputs and whole-file reads, output to standard output or to a file that
// is replaced atomically with a backup of the old one, and progress on a
// terminal.
#ifndef NICKSYS_TOOLS_TOOLIO_H_
#define NICKSYS_TOOLS_TOOLIO_H_

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

class KFileTemp;

// `path` as this platform's file calls take it, by the library's own rule
// (kport::NativePath): on POSIX "\" is read as "/"; Windows takes both.
std::string NativePath(const std::string& path);

// Opens the input file at `path` for reading, `*size` getting its size.
// False with a one-line `*error` naming the file as given: "no such file";
// "is not a regular file" (a directory, a FIFO, a device: never opened, so
// never waited on); "is held by another program" (Windows: the bot has
// it open); "cannot be read: <the system's reason>".
bool OpenInput(const std::string& path, std::ifstream* in, std::uint64_t* size,
               std::string* error);

// The whole content of the file at `path` ("-": standard input). False with
// a one-line `*error` as OpenInput's, also when it is larger than `limit`.
// May throw std::bad_alloc.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   std::uint64_t limit = UINT64_MAX);

// True when `a` and `b` both name one existing file, by whatever path,
// symbolic or hard link: the same device and file number (on Windows the
// same volume and file id). False for "-" and for a path that is missing.
bool SameFile(const std::string& a, const std::string& b);

// The system's text for the platform's error `error` (kport::ErrorText).
std::string SystemText(int error);

// Flushes what was written to standard output (std::cout and the C
// library's stdout); false when any of it was lost (a closed or full
// output), with "standard output: cannot be written: <reason>" in *error.
bool FlushStdout(std::string* error);

// Platform parts (toolio_posix.cc, toolio_win32.cc).
bool StderrIsTerminal();
void SetBinaryStdout();  // no newline translation on standard output
void SetBinaryStdin();   // nor on standard input
// The platform's error for opening the file at `native` to read it (0 when
// it opens), for kport::ErrorText and kport::IsBusy.
int OpenForReadingError(const std::string& native);
// The identity of the file at `native` (following links) into `*device` and
// `*file`; false when it cannot be had.
bool FileIdentity(const std::string& native, std::uint64_t* device, std::uint64_t* file);
// Gives the file at `native` the access a new file of the user gets: on
// POSIX 0666 less the umask (0644 by default); on Windows the directory's
// inherited rights, which it has already. 0, or the platform's error.
int GiveUsersDefaultAccess(const std::string& native);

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

  explicit Output(Access access = Access::kPrivate);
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

 private:
  bool Drain();
  // Records the platform's last error as the reason of the first failure.
  void FailWithLastError();

  Access access_;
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
