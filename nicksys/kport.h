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
// moment (a sharing violation or a lock): worth trying again. Never a
// denial (a read-only file, a right that is missing), which lasts.
bool IsBusy(int error);
// True when `error` means that another program holds the file open or
// locked (never a permission that is missing).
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

// The separator this platform's own paths are written with, and so every
// message shows: '\\' on Windows, '/' on POSIX (both are read as one).
char Separator();

// The length of the directory part of `path` up to and including its last
// separator (0 when it names a file in the current directory), with the
// separators every call here accepts.
std::size_t DirectoryLength(const char* path);

// ------------------------------------------------------------ file stamps
// What a file is and when it last changed, looked at by name, so that a
// module can tell at its next save or at unload whether the file there is
// still the one it last loaded or saved.

// Who the file at `path` is, its size and its two change times. `id.file`
// and `file_high` together are the file's number on its volume (the upper
// half 0 where the platform's number has 64 bits). The times count
// nanoseconds since 1970 in the file system's own steps (2 s on FAT):
// `modified` moves with every write of the contents, `changed` with those
// and with a rename, a link or a change of mode or attributes. False when
// `path` is missing (IsMissing) or cannot be looked at; a symbolic link is
// looked at itself, not followed.
struct FileStamp {
  FileId id;
  std::uint64_t file_high = 0;  // the upper half of a 128-bit file number
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};
bool Stamp(const char* path, FileStamp* stamp);

// The clock that file times are set from, in FileStamp's units.
std::int64_t FileClock();

// How long after a file's write time was set a later write may still leave
// that same time, on the file system that holds `path`: its times' step and
// the tick of the clock they are set from, in FileStamp's units.
// kUnknownTimeStep where that cannot be told for sure (FAT's 2 s steps, a
// share whose client answers from what it was told earlier, a write time
// that Windows may set only when the writer closes the file).
constexpr std::int64_t kUnknownTimeStep = 3000000000LL;
std::int64_t FileTimeStep(const char* path);

// --------------------------------------- the programs' inputs and outputs
// The tools and the host read other programs' files and standard input,
// and write to standard output, through these too: one seam for every
// file, with its limits and its fault injection.

// What `path` names once symbolic links are followed, as Probe tells it
// (kMissing also for a link to nothing), and, when it is there, who it is
// in `*id` (may be null). Opens nothing that could block
// (a FIFO), and asks no access: a file another program holds is looked at
// too.
Kind ProbeTarget(const char* path, FileId* id);

// Opens the existing file `path` to read it, without any lock and sharing
// it every way: other programs read, write, rename and delete it as
// before. A symbolic link is followed only with `follow_links`. Anything
// but a regular file is refused, without blocking on it. False on failure
// (a file another program holds exclusively: IsHeld).
bool OpenShared(const char* path, bool follow_links, Handle* handle);

// True when `error` is an open's refusal of what is no regular file (a
// FIFO, a device, a directory): the look of ProbeTarget cannot always tell
// one (Wine shows a FIFO as a file until it is opened to read).
bool IsNotRegular(int error);

// The process's standard input (0), output (1) or error (2), for Read and
// Write: bytes as they come, no line ends translated. Never closed.
Handle StandardStream(int which);

// True when `handle` is a terminal (a console on Windows).
bool IsTerminal(Handle handle);

// Gives the file at `path` the access a new file of the user gets, for a
// file others are to read (a page for a web server): on POSIX 0666 less
// the umask; on Windows the directory's inherited rights, which it has
// already. False when they cannot be set.
bool GiveDefaultAccess(const char* path);
// ------------------------------------------- the module's lock, and its holder
// A running module holds one lock file beside its database for as long as
// it is loaded, and writes into it who holds it; other bots and the tools
// read that.

// Opens `path` for reading and writing, creating it (readable by all, so
// that anyone can read who holds it) when missing, and locks it without
// waiting. The lock is seen by every process that takes it on that file
// system, whatever its pid namespace, container or Wine prefix, and the
// system drops it when the holder's process ends; others may still open
// the file to read it (OpenShared). Anything but a regular file is refused, as
// OpenAlways refuses it. False when another holder has it (IsHeld), or
// when it cannot be opened. Release with Close; the file stays.
bool HoldLock(const char* path, Handle* handle);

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

// True when the two stamps name the same file (volume and number).
inline bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.id.device == b.id.device && a.id.file == b.id.file && a.file_high == b.file_high;
}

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

// Appends to `out` the rest of what `handle` gives (a file, or standard
// input to its end), up to `limit` bytes, into the room `out` has reserved
// (a caller that knows the size reserves one byte more, and nothing is
// moved) and beyond it, growing it by half again each time. False on a
// platform error (LastError), or with `*too_large` when more than `limit`
// bytes come: no more than one block past the limit is read. May throw
// std::bad_alloc.
inline bool ReadAll(Handle handle, std::uint64_t limit, std::string* out, bool* too_large) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  *too_large = false;
  std::uint64_t got = 0;
  for (;;) {
    const std::size_t at = out->size();
    if (out->capacity() == at) out->reserve(at + (at / 2 > kBlock ? at / 2 : kBlock));
    const std::size_t room = out->capacity() - at;
    const auto count = static_cast<std::uint32_t>(room < kBlock ? room : kBlock);
    out->resize(at + count);
    std::uint32_t done = 0;
    const bool ok = Read(handle, out->data() + at, count, &done);
    out->resize(at + (ok ? done : 0));
    if (!ok) return false;
    if (done == 0) return true;
    got += done;
    if (got > limit) {
      *too_large = true;
      return false;
    }
  }
}

}  // namespace kport

#endif  // NICKSYS_KPORT_H_
