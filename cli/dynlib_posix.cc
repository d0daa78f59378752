// DynLib over dlopen(3).
#include <dlfcn.h>

#include "cli/dynlib.h"

const char* const kDynLibName = "libnicksys.so";

DynLib* DynLibOpen(const std::filesystem::path& path, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    *error = why ? why : "cannot load " + path.string();
  }
  // The handle itself travels as the opaque pointer, with nothing allocated; null passes through
  // as failure.
  return static_cast<DynLib*>(handle);
}

void* DynLibSymbol(DynLib* lib, const char* name) { return ::dlsym(lib, name); }

void DynLibClose(DynLib* lib) {
  if (lib != nullptr) ::dlclose(lib);
}
