// The platform calls behind KFile on Windows, written out with the A calls:
// paths are byte strings in the host's code page, used as they stand.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "nicksys/kport.h"

namespace kport {
namespace {

HANDLE ToWin(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool OpenAlways(const char* path, bool read, Handle* handle) {
  // OPEN_ALWAYS creates a missing file even for reading, which the loader
  // relies on; share mode 0 keeps every other opener out while we hold it.
  HANDLE h = CreateFileA(path, read ? GENERIC_READ : GENERIC_WRITE,
                         /*dwShareMode=*/0, /*lpSecurityAttributes=*/nullptr,
                         OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *handle = kNoHandle;
    return false;
  }
  *handle = reinterpret_cast<Handle>(h);
  return true;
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

std::uint32_t Size(Handle handle) {
  // INVALID_FILE_SIZE is 0xFFFFFFFF, the error value callers expect.
  return GetFileSize(ToWin(handle), nullptr);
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

bool Replace(const char* from, const char* to, const char* backup) {
  if (backup != nullptr && GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES) {
    // One call keeps the old file under the backup name and gives `from`
    // its place; the file is never missing in between.
    return ReplaceFileA(to, from, backup, REPLACEFILE_WRITE_THROUGH,
                        nullptr, nullptr) != FALSE;
  }
  // A rename within one volume: the old `to` goes in the same step, and
  // write-through keeps the call from returning before the rename is on
  // disk. Without MOVEFILE_COPY_ALLOWED a move to another volume fails
  // instead of becoming a copy that a crash could leave half done.
  return MoveFileExA(from, to,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         FALSE;
}

}  // namespace kport
