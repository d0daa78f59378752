// The platform calls behind KFile: the only place where the file API of the
// operating system is reached. kport_posix.cc and kport_win32.cc implement
// it, function for function in the same order; nothing else includes an OS
// header for files. The calls are single steps (an open, a rename, a link):
// KFileReplace composes the replace from them, so that a test build can put
// a third implementation in their place that fails any one of them.
#ifndef NICKSYS_KPORT_H_
#define NICKSYS_KPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kport {

// An open file: a HANDLE on Windows, a file descriptor on POSIX, kept wide
// enough for either so that no OS header leaks out of the port files.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

// What a path names, looked at without following a symbolic link.
enum class Kind {
  kMissing,  // nothing (the directory exists)
  kRegular,  // a regular file
  kOther,    // a directory, FIFO, device, socket or symbolic link
  kUnknown,  // cannot be told (no permission, no such directory, ...)
};
Kind Probe(const char* path);

// Opens `path` read-only (`read`) or write-only, creating an empty file
// readable by its owner alone when none exists (the directory must exist).
// Anything but a regular file is refused, without blocking on it and
// without following a symbolic link. While the handle is open no other
// opener, this process included, may open the file. False on failure.
bool OpenAlways(const char* path, bool read, Handle* handle);

// Creates `path` write-only and readable by its owner alone, failing when
// any file of that name exists. Exclusive while open, as OpenAlways.
bool CreateNew(const char* path, Handle* handle);

// Releases the handle; failures are ignored.
void Close(Handle handle);

// Reads up to `count` bytes at the current position into `dst`; `*done` gets
// the bytes read (0 at the end of the file). False on a platform error.
bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done);

// Writes `count` bytes at the current position; `*done` gets the bytes
// written. False on a platform error.
bool Write(Handle handle, const void* src, std::uint32_t count,
           std::uint32_t* done);

// The whole file size. False on error.
bool Size(Handle handle, std::uint64_t* size);

// Moves the position to `pos` bytes from the start. False on error.
bool Seek(Handle handle, std::uint32_t pos);

// Forces the file's data to stable storage. False on error.
bool Flush(Handle handle);

// Deletes the file at `path`. False when the platform refuses.
bool Delete(const char* path);

// Gives the open file the permission bits of the file at `path` and, where
// the process may set them, its owner and group. True when `path` is gone
// or the platform keeps these another way; false when they cannot be read
// or the bits cannot be set.
bool CopyOwnership(const char* path, Handle handle);

// Renames `from` to `to` in one atomic step, replacing a file there.
bool Rename(const char* from, const char* to);

// Gives the existing file `from` the second name `to` (a hard link). False
// where the file system has none, or `to` exists.
bool Link(const char* from, const char* to);

// Makes the renames and links done in the directory of `path` survive a
// power cut. False when the directory cannot be flushed (the rename before
// it stands, but may not survive one) or the path is too long.
bool SyncDirectory(const char* path);

// The error of the last call that failed on this thread.
int LastError();
// True when `error` may mean that another program holds the file for a
// moment (a sharing violation or a lock, or access denied while a scanner
// has it open): worth trying again.
bool IsBusy(int error);
// True when `error` means that another program holds the file open or
// locked (narrower than IsBusy: never a permission that is missing).
bool IsHeld(int error);
// True when `error` means that no file of the name is there.
bool IsMissing(int error);
// The platform's text for `error` in `out` (NUL-terminated, cut to fit).
void ErrorText(int error, char* out, std::size_t size);

// Waits `ms` milliseconds.
void Sleep(unsigned ms);

// Hands a line of the operator's log to the debugger's output where the
// platform has one (Windows); elsewhere does nothing.
void DebugOutput(const char* line);

// The end of a line in the platform's text files: "\r\n" on Windows, where
// operators read the log with plain editors, and "\n" elsewhere.
const char* LineEnd();

// ------------------------------------ writers' temporaries and their locks
// For temporaries that no other process can take or remove while they are
// written: a random part for their names, a lock file that their writer
// holds while they exist (which the system releases when a process dies,
// in whatever container or Wine prefix it ran), the names beside a file
// (to find the leftovers of writers that died), and the hold on a file
// while it is replaced.

// Fills `out` with `size` bytes of the system's random source. False when
// it cannot be read.
bool RandomBytes(void* out, std::size_t size);

// Creates the lock file `path`, failing when any file of that name exists,
// and holds it until DropLock: no other process can take it meanwhile.
bool CreateLock(const char* path, Handle* handle);

// Takes the existing lock file `path` when no process holds it (its holder
// has died). False when it is missing (IsMissing), held, or cannot be
// opened.
bool TakeLock(const char* path, Handle* handle);

// Releases a lock of CreateLock or TakeLock and deletes its file.
void DropLock(const char* path, Handle handle);

// Appends to `out` the paths of the entries beside `path` (in its
// directory, spelt as `path` spells it) whose names begin with the file
// name of `path` and a dot. False when the directory cannot be read.
bool ListSiblings(const char* path, std::vector<std::string>* out);

// Keeps other programs' writes off the existing file `path` while it is
// replaced, where a rename would replace a file that another program holds
// open or locked (POSIX): it is opened without being created and locked
// as OpenAlways locks. Where the rename itself is refused then (Windows),
// nothing is held and `*handle` is kNoHandle. False when another program
// holds it (IsHeld); true, holding nothing, when it cannot be opened (it
// is missing, a symbolic link, not readable), which leaves the rename to
// decide. Release with Close.
bool HoldForReplace(const char* path, Handle* handle);

// ------------------------------------------- shared appends, paths, identity
// The operator's log is appended to by every process that runs a bot in the
// directory at once; the tools compare files and hand paths to the
// standard library.

// Opens `path` to append, creating it empty (readable by its owner alone)
// when missing: each Write lands whole at the end of the file, whoever else
// appends, and no lock keeps other appenders out. Anything but a regular
// file is refused, without blocking on it (a FIFO) and without following a
// symbolic link. False on failure.
bool OpenAppend(const char* path, Handle* handle);

// Who an open file is: the same for every name and every handle of it.
struct FileId {
  std::uint64_t device = 0;  // the device or volume
  std::uint64_t file = 0;    // the file's number on it
  std::uint32_t links = 0;   // how many names the file has
};
bool Identify(Handle handle, FileId* id);

// Takes a lock on the open file that only other TryLock callers see (reads
// and appends go on), without waiting; false when another handle holds it.
// The lock goes with the handle's Close.
bool TryLock(Handle handle);

// `path` as this platform's own file calls take it, into `out`: "\" read
// as "/" on POSIX, as every call here reads it; unchanged on Windows. False
// when it does not fit.
bool NativePath(const char* path, char* out, std::size_t size);

// The length of the directory part of `path` up to and including its last
// separator (0 when it names a file in the current directory), with the
// separators every call here accepts.
std::size_t DirectoryLength(const char* path);

// ------------------------------------------- the module's lock, and its holder
// A running module holds one lock file beside its database for as long as
// it is loaded, and writes into it who holds it; other bots and the tools
// read that.

// Opens `path` for reading and writing, creating it (readable by all, so
// that anyone can read who holds it) when missing, and locks it without
// waiting. The lock is seen by every process that takes it on that file
// system, whatever its pid namespace, container or Wine prefix, and the
// system drops it when the holder's process ends; others may still open
// the file to read it. Anything but a regular file is refused, as
// OpenAlways refuses it. False when another holder has it (IsHeld), or
// when it cannot be opened. Release with Close; the file stays.
bool HoldLock(const char* path, Handle* handle);

// Reads up to `size` bytes from the start of the existing regular file
// `path` without creating, locking or waiting for it, while another process
// may hold it (HoldLock); `*done` gets the bytes read. False when it cannot
// be opened or read.
bool ReadShared(const char* path, void* out, std::uint32_t size, std::uint32_t* done);

// This process as the processes sharing a folder tell one another apart:
// its id, when it started by the system's own count (equal ids that
// started at different times are different processes: two pid namespaces,
// two Wine prefixes), and its program's file name where the platform
// gives it cheaply ("" otherwise).
struct ProcessIdentity {
  std::uint64_t id = 0;
  std::uint64_t start = 0;
  char program[64] = "";
};
void ThisProcess(ProcessIdentity* identity);

// ------------------------------------ helpers built on the calls above

// Owns one handle and closes it when it goes. put() closes any held one
// first and gives the slot for an opening call to fill.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Close(); }

  Handle get() const { return handle_; }
  Handle* put() {
    Close();
    return &handle_;
  }
  void Close() {
    if (handle_ != kNoHandle) kport::Close(handle_);
    handle_ = kNoHandle;
  }

 private:
  Handle handle_ = kNoHandle;
};

// Writes all `count` bytes, as many Write calls as the platform needs.
// False on a platform error or a write that takes nothing.
inline bool WriteAll(Handle handle, const void* src, std::uint32_t count) {
  const auto* p = static_cast<const unsigned char*>(src);
  while (count > 0) {
    std::uint32_t done = 0;
    if (!Write(handle, p, count, &done) || done == 0) return false;
    p += done;
    count -= done;
  }
  return true;
}

}  // namespace kport

#endif  // NICKSYS_KPORT_H_
