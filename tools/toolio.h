// Files and the terminal for the operator tools: paths in either slash form,
// whole-file reads, output to standard output or to a file that is replaced
// atomically with a backup of the old one, and progress on a terminal.
#ifndef NICKSYS_TOOLS_TOOLIO_H_
#define NICKSYS_TOOLS_TOOLIO_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class KFile;

// `path` as this platform's file calls take it: on POSIX "\" is read as
// "/", as the library's file layer does; Windows takes both already.
std::string NativePath(const std::string& path);

// The whole content of the file at `path` ("-": standard input). False with
// a one-line `*error` naming the file, also when it is larger than `limit`.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   std::uint64_t limit = UINT64_MAX);

// Platform parts (toolio_posix.cc, toolio_win32.cc).
bool StderrIsTerminal();
void SetBinaryStdout();  // no newline translation on standard output
void SetBinaryStdin();   // nor on standard input

// Where a tool writes its data: standard output ("-" or no path), or a file
// that appears whole or not at all. A file is written to "<path>.tmp",
// flushed to disk, and renamed over `path`; an existing `path` is replaced
// only with `force`, and is then kept as "<path>.bak".
class Output {
 public:
  Output();
  ~Output();  // an uncommitted temporary is removed
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Checks that `path` may be written, before any work is done; the
  // temporary is created with the first bytes that go out. False with
  // `*error`.
  bool Open(const std::string& path, bool force, std::string* error);
  void Write(std::string_view bytes);
  // Everything written reaches its place: flushed, backed up, renamed.
  // False with `*error`; the target is then as it was.
  bool Commit(std::string* error);
  bool to_stdout() const { return path_.empty(); }

 private:
  bool Drain();

  std::string path_;  // native target path; empty = standard output
  std::string shown_path_;  // the path as the user gave it, for messages
  std::unique_ptr<KFile> tmp_;
  std::string buffer_;
  bool target_exists_ = false;
  bool ok_ = true;
  bool committed_ = false;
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
