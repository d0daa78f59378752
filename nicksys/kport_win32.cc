// The platform calls behind KFile on Windows, written out with the A calls:
// paths are byte strings in the host's code page, used as they stand.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "nicksys/kport.h"

namespace kport {
namespace {

HANDLE ToWin(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Opens with `disposition`, refusing anything but a regular file (a
// directory, a device, a reparse point such as a symbolic link).
bool OpenRegular(const char* path, DWORD access, DWORD disposition, Handle* handle) {
  // Share mode 0 keeps every other opener out while we hold it; a reparse
  // point is opened itself rather than followed, and then refused.
  HANDLE h = CreateFileA(path, access, /*dwShareMode=*/0, /*lpSecurityAttributes=*/nullptr,
                         disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN |
                             FILE_FLAG_OPEN_REPARSE_POINT,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *handle = kNoHandle;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    SetLastError(ERROR_INVALID_FUNCTION);
    *handle = kNoHandle;
    return false;
  }
  *handle = reinterpret_cast<Handle>(h);
  return true;
}

}  // namespace

Kind Probe(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Kind::kMissing : Kind::kUnknown;
  }
  const DWORD other = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                      FILE_ATTRIBUTE_DEVICE;
  return (attributes & other) != 0 ? Kind::kOther : Kind::kRegular;
}

bool OpenAlways(const char* path, bool read, Handle* handle) {
  // OPEN_ALWAYS creates a missing file even for reading, which the loader
  // relies on. The created file gets the directory's inherited access
  // rights.
  return OpenRegular(path, read ? GENERIC_READ : GENERIC_WRITE, OPEN_ALWAYS, handle);
}

bool CreateNew(const char* path, Handle* handle) {
  return OpenRegular(path, GENERIC_WRITE, CREATE_NEW, handle);
}

void Close(Handle handle) { CloseHandle(ToWin(handle)); }

bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done) {
  DWORD got = 0;
  const BOOL ok = ReadFile(ToWin(handle), dst, count, &got, nullptr);
  *done = got;
  return ok != FALSE;
}

bool Write(Handle handle, const void* src, std::uint32_t count,
           std::uint32_t* done) {
  DWORD put = 0;
  const BOOL ok = WriteFile(ToWin(handle), src, count, &put, nullptr);
  *done = put;
  return ok != FALSE;
}

bool Size(Handle handle, std::uint64_t* size) {
  LARGE_INTEGER n;
  if (!GetFileSizeEx(ToWin(handle), &n)) return false;
  *size = static_cast<std::uint64_t>(n.QuadPart);
  return true;
}

bool Seek(Handle handle, std::uint32_t pos) {
  // Passing the high half as 0 makes every 32-bit position reachable;
  // without it positions from 2^31 on would count as negative moves. The
  // low half may then legitimately be 0xFFFFFFFF, so only the last error
  // tells a failure apart.
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(ToWin(handle), static_cast<LONG>(pos),
                                   &high, FILE_BEGIN);
  return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

bool Flush(Handle handle) { return FlushFileBuffers(ToWin(handle)) != FALSE; }

bool Delete(const char* path) { return DeleteFileA(path) != FALSE; }

// ReplaceFileA keeps the old file's access rights, owner and attributes;
// a plain rename keeps the new file's own, inherited from the directory.
bool CopyOwnership(const char*, Handle) { return true; }

bool Rename(const char* from, const char* to) {
  // A rename within one volume: the old `to` goes in the same step, and
  // write-through keeps the call from returning before the rename is on
  // disk. Without MOVEFILE_COPY_ALLOWED a move to another volume fails
  // instead of becoming a copy that a crash could leave half done.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Link(const char* from, const char* to) {
  return CreateHardLinkA(to, from, nullptr) != FALSE;
}

// MOVEFILE_WRITE_THROUGH and REPLACEFILE_WRITE_THROUGH have made the
// directory change durable already.
bool SyncDirectory(const char*) { return true; }

bool HasSwapInBackup() { return true; }

Swap SwapInBackup(const char* from, const char* to, const char* backup) {
  if (ReplaceFileA(to, from, backup, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) {
    return Swap::kDone;
  }
  // Cut off after the old file went to the backup name: `to` is missing
  // and `from` still whole under its own name.
  return GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ? Swap::kOldAtBackup
                                                             : Swap::kUnchanged;
}

int LastError() { return static_cast<int>(GetLastError()); }

bool IsBusy(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

void ErrorText(int error, char* out, std::size_t size) {
  if (size == 0) return;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(error), 0, out,
                                 static_cast<DWORD>(size), nullptr);
  if (n == 0) {
    std::snprintf(out, size, "error %d", error);
    return;
  }
  // The system's text ends in a line break; the log adds its own.
  DWORD end = n;
  while (end > 0 && (out[end - 1] == '\r' || out[end - 1] == '\n' || out[end - 1] == ' ')) --end;
  out[end] = '\0';
}

void Sleep(unsigned ms) { ::Sleep(ms); }

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

void DebugOutput(const char* line) { OutputDebugStringA(line); }

// ------------------------------------------- shared appends, paths, identity

bool OpenAppend(const char* path, Handle* handle) {
  // Append-only access makes each WriteFile land whole at the end of the
  // file; read access is there for the size, the identity and the lock.
  // Every sharing mode lets the other appenders in and the log be moved
  // aside while they hold it.
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  *handle = reinterpret_cast<Handle>(h);
  return true;
}

bool Identify(Handle handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(ToWin(handle), &info)) return false;
  id->device = info.dwVolumeSerialNumber;
  id->file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->links = info.nNumberOfLinks;
  return true;
}

bool TryLock(Handle handle) {
  // A byte far beyond any end the file reaches, so that the lock, which
  // Windows enforces on the bytes it covers, keeps no read or append out.
  OVERLAPPED at = {};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  return LockFileEx(ToWin(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    /*dwReserved=*/0, 1, 0, &at) != FALSE;
}

bool NativePath(const char* path, char* out, std::size_t size) {
  const std::size_t n = std::strlen(path);
  if (n >= size) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::memcpy(out, path, n + 1);
  return true;
}

std::size_t DirectoryLength(const char* path) {
  // "C:name" is "name" in the drive's current directory.
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\' || (i == 1 && path[i] == ':')) length = i + 1;
  }
  return length;
}

}  // namespace kport
