// The platform calls behind KFile on Windows, written out with the A calls:
// paths are byte strings in the host's code page, used as they stand.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// (After windows.h, which they need.)
#include <aclapi.h>
#include <ntsecapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "nicksys/kport.h"

namespace kport {
namespace {

HANDLE ToWin(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Hands `h` out when it is a regular file on disk; otherwise closes it
// (a directory, a device, a pipe, a reparse point opened itself) and fails
// with ERROR_INVALID_FUNCTION. `h` may be INVALID_HANDLE_VALUE.
bool KeepIfRegular(HANDLE h, Handle* handle) {
  *handle = kNoHandle;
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
  return KeepIfRegular(h, handle);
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
  // WRITE_DAC: CopyOwnership gives the file the access rights of the one
  // it is to replace.
  return OpenRegular(path, GENERIC_WRITE | WRITE_DAC, CREATE_NEW, handle);
}

void Close(Handle handle) { CloseHandle(ToWin(handle)); }

bool Read(Handle handle, void* dst, std::uint32_t count, std::uint32_t* done) {
  DWORD got = 0;
  const BOOL ok = ReadFile(ToWin(handle), dst, count, &got, nullptr);
  *done = got;
  // A pipe (standard input) whose writer has gone has come to its end.
  return ok != FALSE || GetLastError() == ERROR_BROKEN_PIPE;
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

namespace {

// True when every entry of `dacl` is one the directory gives (inherited).
bool OnlyInherited(PACL dacl) {
  if (dacl == nullptr) return false;  // no DACL: everyone may do anything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    if ((static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE) == 0) return false;
  }
  return true;
}

}  // namespace

// A rename keeps the new file's own access rights, which the directory
// gave it: the old file's DACL goes onto it, protected from the
// directory's or not, as it was. The owner stays the writer's (taking
// another's needs a privilege a bot does not have). A file system that
// keeps no access rights (FAT, some of Wine's) has none to copy.
bool CopyOwnership(const char* path, Handle handle) {
  DWORD needed = 0;
  GetFileSecurityA(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  DWORD error = GetLastError();
  if (needed == 0) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
  }
  std::unique_ptr<unsigned char[]> sd(new (std::nothrow) unsigned char[needed]);
  if (!sd) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetFileSecurityA(path, DACL_SECURITY_INFORMATION, sd.get(), needed, &needed) ||
      !GetSecurityDescriptorControl(sd.get(), &control, &revision) ||
      !GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted)) {
    return false;
  }
  const bool is_protected = (control & SE_DACL_PROTECTED) != 0;
  // The usual case: the old file had the directory's rights, as the new
  // one has already.
  if (!present || (!is_protected && OnlyInherited(dacl))) return true;
  error = SetSecurityInfo(ToWin(handle), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION |
                              (is_protected ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION),
                          nullptr, nullptr, dacl, nullptr);
  if (error == ERROR_SUCCESS || error == ERROR_NOT_SUPPORTED) return true;
  SetLastError(error);
  return false;
}

bool Rename(const char* from, const char* to) {
  // A rename within one volume: the old `to` goes in the same step, and
  // write-through keeps the call from returning before the rename is on
  // disk. Without MOVEFILE_COPY_ALLOWED a move to another volume fails
  // instead of becoming a copy that a crash could leave half done.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  // A file that another program has open (without sharing its deletion)
  // cannot be replaced, and the system says access denied: asking for the
  // right to delete it tells that apart from a file that may not be
  // replaced at all.
  if (GetLastError() == ERROR_ACCESS_DENIED) {
    HANDLE h = CreateFileA(to, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_ACCESS_DENIED;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    SetLastError(error == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
  }
  return false;
}

bool Link(const char* from, const char* to) {
  return CreateHardLinkA(to, from, nullptr) != FALSE;
}

// MOVEFILE_WRITE_THROUGH has made the directory change durable already.
bool SyncDirectory(const char*) { return true; }

int LastError() { return static_cast<int>(GetLastError()); }

// Access denied is what a read-only file or a missing right answers, and
// stays so: only another program's hold is worth waiting for.
bool IsBusy(int error) { return IsHeld(error); }

bool IsHeld(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsMissing(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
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

void DebugOutput(const char* line) { OutputDebugStringA(line); }

const char* LineEnd() { return "\r\n"; }

// ------------------------------------ writers' temporaries and their locks

bool RandomBytes(void* out, std::size_t size) {
  if (RtlGenRandom(out, static_cast<ULONG>(size))) return true;
  SetLastError(ERROR_GEN_FAILURE);
  return false;
}

namespace {

// The lock is the open handle with no sharing, which the system closes
// when its process dies, and a byte-range lock on it, which Wine also sets
// as a POSIX lock that another Wine prefix (another wineserver) sees,
// where it would not see the sharing. The writer's lock file goes when
// its handle closes (`delete_on_close`); a sweep's open must never ask
// that, since in another prefix it opens a live writer's file too.
// Either kind of handle may delete its file (DELETE access): DropLock
// deletes it while the lock is still held.
bool OpenLock(const char* path, DWORD disposition, bool delete_on_close, Handle* handle) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE,
                         /*dwShareMode=*/0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | (delete_on_close ? FILE_FLAG_DELETE_ON_CLOSE : 0),
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at = {};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return false;
  }
  *handle = reinterpret_cast<Handle>(h);
  return true;
}

}  // namespace

bool CreateLock(const char* path, Handle* handle) {
  return OpenLock(path, CREATE_NEW, /*delete_on_close=*/true, handle);
}

bool TakeLock(const char* path, Handle* handle) {
  return OpenLock(path, OPEN_EXISTING, /*delete_on_close=*/false, handle);
}
void DropLock(const char*, Handle handle) {
  // Deleted through the held handle, then closed, so that the lock never
  // lets go of a file that still has its name: a sweep that took it then
  // would take a live writer's lock for a dead one's. Where the system can,
  // the name goes at once (POSIX semantics, Windows 10 on NTFS); elsewhere
  // the file is marked to go with the close, which nobody can open in
  // between. Never deleted by name after the close: the name may by then
  // be another writer's new lock file.
  HANDLE h = ToWin(handle);
  constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  FILE_DISPOSITION_INFO_EX now = {FILE_DISPOSITION_FLAG_DELETE |
                                  FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (!SetFileInformationByHandle(h, kDispositionInfoEx, &now, sizeof now)) {
    FILE_DISPOSITION_INFO at_close = {TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &at_close, sizeof at_close);
  }
  CloseHandle(h);
}

bool ListSiblings(const char* path, std::vector<std::string>* out) {
  const std::size_t dir_length = DirectoryLength(path);
  const char* name = path + dir_length;
  const std::size_t name_length = std::strlen(name);
  // Names compare without case in ASCII, as the file system compares them.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  char pattern[MAX_PATH];
  if (dir_length + 2 > sizeof pattern) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::memcpy(pattern, path, dir_length);
  std::memcpy(pattern + dir_length, "*", 2);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    bool same = true;
    for (std::size_t i = 0; same && i < name_length; ++i) {
      same = fold(found.cFileName[i]) == fold(name[i]);
    }
    if (!same || found.cFileName[name_length] != '.') continue;
    try {
      out->push_back(std::string(path, dir_length) + found.cFileName);
    } catch (const std::bad_alloc&) {
      ok = false;
      break;
    }
  } while (FindNextFileA(find, &found));
  const DWORD error = ok ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
  FindClose(find);
  SetLastError(error);
  return error == ERROR_NO_MORE_FILES;
}

bool HoldForReplace(const char*, Handle* handle) {
  // The rename over a file that another program has open is refused with a
  // sharing violation: that is the hold.
  *handle = kNoHandle;
  return true;
}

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
  return KeepIfRegular(h, handle);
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

char Separator() { return '\\'; }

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

// ------------------------------------------------------------ file stamps

namespace {

// FILETIME counts 100 ns from 1601; FileStamp counts 1 ns from 1970.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000LL;

std::int64_t Nanoseconds(std::int64_t filetime) { return (filetime - kFileTimeTo1970) * 100; }

std::int64_t Nanoseconds(const FILETIME& t) {
  return Nanoseconds(static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime));
}

}  // namespace

bool Stamp(const char* path, FileStamp* stamp) {
  // Attributes alone, shared with every other opener, so that a file held
  // open by a program can be looked at; a reparse point is opened itself.
  HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != FALSE;
  if (ok) {
    *stamp = FileStamp{};
    stamp->id.device = info.dwVolumeSerialNumber;
    stamp->id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp->id.links = info.nNumberOfLinks;
    stamp->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp->modified = Nanoseconds(info.ftLastWriteTime);
    stamp->changed = stamp->modified;
    // The change time moves with renames, links and attributes too; the
    // 128-bit number is the one that is unique on ReFS. Either may be
    // missing (older systems, some file systems): the 64-bit index and the
    // write time stand then.
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
      stamp->changed = Nanoseconds(basic.ChangeTime.QuadPart);
    }
    FILE_ID_INFO full;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
      std::uint64_t low = 0;
      std::memcpy(&low, full.FileId.Identifier, sizeof low);
      std::memcpy(&stamp->file_high, full.FileId.Identifier + sizeof low, sizeof low);
      stamp->id.file = low;
      stamp->id.device = full.VolumeSerialNumber;
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) SetLastError(error);
  return ok;
}

std::int64_t FileTimeStep(const char*) {
  // NTFS may set a writer's write time late (lazily, or as it closes the
  // file), and a share's client may answer from what it was told earlier:
  // a record is confirmed by its bytes for as long as a FAT step.
  return kUnknownTimeStep;
}

std::int64_t FileClock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Nanoseconds(now);
}

// --------------------------------------- the programs' inputs and outputs

Kind ProbeTarget(const char* path, FileId* id) {
  // No access asked for and every sharing mode: even a file the bot holds
  // opens for the look; backup semantics opens a directory too.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile=*/nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return IsMissing(static_cast<int>(GetLastError())) ? Kind::kMissing : Kind::kUnknown;
  }
  BY_HANDLE_FILE_INFORMATION info;
  Kind kind = Kind::kUnknown;
  if (GetFileInformationByHandle(h, &info)) {
    kind = GetFileType(h) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
               ? Kind::kRegular
               : Kind::kOther;
    if (id != nullptr) {
      id->device = info.dwVolumeSerialNumber;
      id->file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      id->links = info.nNumberOfLinks;
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(h);
  SetLastError(error);
  return kind;
}

bool OpenShared(const char* path, bool follow_links, Handle* handle) {
  // Shared every way, so that the bot and other programs go on as before
  // (a bot that holds the file shares nothing, and the open then fails
  // with a sharing violation).
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN |
                             (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                         /*hTemplateFile=*/nullptr);
  return KeepIfRegular(h, handle);
}

bool IsNotRegular(int error) { return error == ERROR_INVALID_FUNCTION; }

Handle StandardStream(int which) {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return reinterpret_cast<Handle>(GetStdHandle(kinds[which < 0 || which > 2 ? 0 : which]));
}

bool IsTerminal(Handle handle) {
  DWORD mode = 0;
  return GetFileType(ToWin(handle)) == FILE_TYPE_CHAR && GetConsoleMode(ToWin(handle), &mode) != 0;
}

bool GiveDefaultAccess(const char*) { return true; }

// ------------------------------------------- the module's lock, and its holder

namespace {

// The byte the module's lock covers: past the holder's line at the start,
// which Windows would otherwise keep others from reading, and within the
// range that Wine also sets as a POSIX lock, which other Wine prefixes
// and native processes see.
constexpr DWORD kLockByte = 1u << 20;

}  // namespace

bool HoldLock(const char* path, Handle* handle) {
  // Others may read the holder's line; no other writer may open it.
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (!KeepIfRegular(h, handle)) return false;
  OVERLAPPED at = {};
  at.Offset = kLockByte;
  if (!LockFileEx(ToWin(*handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &at)) {
    const DWORD error = GetLastError();
    CloseHandle(ToWin(*handle));
    *handle = kNoHandle;
    SetLastError(error);
    return false;
  }
  return true;
}

void ThisProcess(ProcessIdentity* identity) {
  *identity = ProcessIdentity{};
  identity->id = GetCurrentProcessId();
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    identity->start = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                      created.dwLowDateTime;
  }
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  const char* name = path + DirectoryLength(path);
  std::snprintf(identity->program, sizeof identity->program, "%s", name);
}

}  // namespace kport
