// Loading the library at run time on Windows: LoadLibraryW, GetProcAddress
// and FreeLibrary behind the DynLib calls of cli/dynlib.h.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "cli/dynlib.h"
#include "cli/hostos.h"

const char* const kDynLibName = "nicksys.dll";

struct DynLib {
  HMODULE module;  // from LoadLibraryW, released by DynLibClose
};

namespace {

// The system's text for `code` in UTF-8, without its trailing line break.
std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::filesystem::path as_text(length != 0 ? std::wstring(text, length) : L"");
  LocalFree(text);
  std::string message = Utf8Of(as_text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' ||
          message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message + (message.empty() ? "" : " ") + "(error " +
         std::to_string(code) + ")";
}

}  // namespace

DynLib* DynLibOpen(const std::filesystem::path& path, std::string* error) {
  // Paths from the command line or the build may use '/'; the loader's
  // search rules want '\'.
  const std::wstring native = std::filesystem::path(path).make_preferred().wstring();
  // A missing DLL or dependency must come back as an error, not as a
  // message box that waits for a click.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX,
                     &old_mode);
  HMODULE module = LoadLibraryW(native.c_str());
  const DWORD code = GetLastError();
  SetThreadErrorMode(old_mode, nullptr);
  if (module == nullptr) {
    if (error != nullptr) {
      *error = "cannot load " + Utf8Of(path) + ": " + ErrorText(code);
    }
    return nullptr;
  }
  return new DynLib{module};
}

void* DynLibSymbol(DynLib* lib, const char* name) {
  FARPROC proc = GetProcAddress(lib->module, name);
  return reinterpret_cast<void*>(proc);
}

void DynLibClose(DynLib* lib) {
  if (lib == nullptr) return;
  FreeLibrary(lib->module);
  delete lib;
}
