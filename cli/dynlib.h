// Loading the library at run time and finding its exports by name, as the
// IRC client's scripting host does.
#ifndef NICKSYS_CLI_DYNLIB_H_
#define NICKSYS_CLI_DYNLIB_H_

#include <string>

#include "host/export.h"

struct DynLib;  // opaque

// nullptr and a message on failure.
DynLib* DynLibOpen(const std::string& path, std::string* error);
// nullptr when the library exports no such name.
void* DynLibSymbol(DynLib* lib, const char* name);
void DynLibClose(DynLib* lib);

// The exports' types, with the host's calling convention.
using CommandFn = int(NICKSYS_CALL*)(void*, void*, char*, char*, int, int);
using LoadDllFn = void(NICKSYS_CALL*)(void*);
using UnloadDllFn = int(NICKSYS_CALL*)(int);

#endif  // NICKSYS_CLI_DYNLIB_H_
