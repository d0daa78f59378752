// The platform calls behind KFile: the only place where the file API of the
// operating system is reached. kport_posix.cc and kport_win32.cc implement
// it, function for function in the same order; nothing else includes an OS
// header for files.
#ifndef NICKSYS_KPORT_H_
#define NICKSYS_KPORT_H_

#include <cstdint>

namespace kport {

// An open file: a HANDLE on Windows, a file descriptor on POSIX, kept wide
// enough for either so that no OS header leaks out of the port files.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

// Opens `path` read-only (`read`) or write-only, creating an empty file when
// none exists (the directory must exist). While the handle is open no other
// opener, this process included, may open the file. False on failure.
bool OpenAlways(const char* path, bool read, Handle* handle);

// Releases the handle; failures are ignored.
void Close(Handle handle);

// Reads up to `count` bytes at the current position into `dst`; `*done` gets
// the bytes read (0 at the end of the file). False on a platform error.
bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done);

// Writes `count` bytes at the current position; `*done` gets the bytes
// written. False on a platform error.
bool Write(Handle handle, const void* src, std::uint32_t count,
           std::uint32_t* done);

// The low 32 bits of the file size, or 0xFFFFFFFF on error.
std::uint32_t Size(Handle handle);

// Moves the position to `pos` bytes from the start. False on error.
bool Seek(Handle handle, std::uint32_t pos);

// Forces the file's data to stable storage. False on error.
bool Flush(Handle handle);

// Deletes the file at `path`. False when the platform refuses.
bool Delete(const char* path);

// Replaces the file `to` by the file `from` in one atomic step (`from`
// takes its name), durably: after success the new name survives a power
// cut. With a `backup` name, the old `to`, when there is one, is kept under
// that name (replacing an older backup) before `from` takes its place;
// without, it disappears. At no moment is `to` missing or partial. False on
// failure, with `to` and `from` as they were.
bool Replace(const char* from, const char* to, const char* backup);

}  // namespace kport

#endif  // NICKSYS_KPORT_H_
