// Loading the library at run time (by default the one beside the program)
// and finding its exports by name, as the IRC client's scripting host does.
#ifndef NICKSYS_CLI_DYNLIB_H_
#define NICKSYS_CLI_DYNLIB_H_

#include <filesystem>
#include <string>
#include <system_error>

#include "include/nicksys.h"  // the exports' types

struct DynLib;  // opaque

// nullptr and a message on failure. On Windows the path is opened in its
// wide form, so that a folder named in any script opens.
DynLib* DynLibOpen(const std::filesystem::path& path, std::string* error);
// nullptr when the library exports no such name.
void* DynLibSymbol(DynLib* lib, const char* name);
void DynLibClose(DynLib* lib);

// The library's file name on this platform: libnicksys.so, nicksys.dll.
extern const char* const kDynLibName;

// The library beside the program at `program`, for when no path is given:
// the program's canonical path (its absolute one when that cannot be
// found), in that folder the file kDynLibName.
inline std::filesystem::path DynLibDefaultPath(const std::filesystem::path& program) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::canonical(program, ec);
  if (ec) self = std::filesystem::absolute(program, ec);
  return self.parent_path() / kDynLibName;
}
inline std::string DynLibDefaultPath(const std::string& program) {
  return DynLibDefaultPath(std::filesystem::path(program)).string();
}

#endif  // NICKSYS_CLI_DYNLIB_H_
