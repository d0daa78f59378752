// The DLL loaded and freed again and again in one process, as an IRC
// client's script host does when a script reloads it:
//   nicksys_dllcycles DLL CYCLES
// Each cycle: LoadLibrary, LoadDll, a few commands (a player added, counted,
// saved), UnloadDll, FreeLibrary, in a scratch directory of its own. The
// process must reach the last cycle, and every cycle must leave the
// process's thread-local-storage indexes as the first one found them (a
// load that took one for good would use all of them up after about a
// thousand cycles, and the host would die with it). Exits 0 and prints the
// figures when all holds, 1 when not, 2 when it cannot run.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/nicksys.h"

namespace {

// The lowest free TLS index of the process: the one TlsAlloc gives out
// next, handed back at once.
DWORD NextTlsIndex() {
  const DWORD index = TlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  return index;
}

// Runs one command with `text` in its data buffer; its result code, or -1
// when the DLL lacks it.
int Command(HMODULE dll, const char* name, const char* text, std::string* answer) {
  auto fn = reinterpret_cast<CommandFn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  if (fn == nullptr) return -1;
  char data[kDataBufSize] = {};
  char parms[kDataBufSize] = {};
  std::snprintf(data, sizeof data, "%s", text);
  const int rc = fn(nullptr, nullptr, data, parms, 0, 1);
  if (answer != nullptr) *answer = data;
  return rc;
}

// One cycle; false, with the reason in `why`, when a step fails.
bool Cycle(const char* dll_path, int cycle, std::string* why) {
  HMODULE dll = LoadLibraryA(dll_path);
  if (dll == nullptr) {
    *why = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return false;
  }
  bool ok = true;
  auto load = reinterpret_cast<LoadDllFn>(reinterpret_cast<void*>(GetProcAddress(dll, "LoadDll")));
  auto unload =
      reinterpret_cast<UnloadDllFn>(reinterpret_cast<void*>(GetProcAddress(dll, "UnloadDll")));
  if (load == nullptr || unload == nullptr) {
    *why = "LoadDll or UnloadDll is not exported";
    ok = false;
  } else {
    load(nullptr);
    // One player more each cycle, and the count of them says the last
    // cycle's save was loaded.
    const std::string name = "player" + std::to_string(cycle);
    std::string count;
    if (Command(dll, "addrec", name.c_str(), nullptr) < 0 ||
        Command(dll, "getnumrecs", "", &count) != RC_RESULT ||
        Command(dll, "savedata", "", nullptr) < 0) {
      *why = "a command is missing or failed";
      ok = false;
    } else if (count != std::to_string(cycle)) {
      *why = "getnumrecs answered \"" + count + "\", not " + std::to_string(cycle);
      ok = false;
    }
    if (unload(0) != 1) {
      *why = "UnloadDll(0) did not answer 1";
      ok = false;
    }
  }
  if (!FreeLibrary(dll)) {
    *why = "FreeLibrary failed with error " + std::to_string(GetLastError());
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nicksys_dllcycles DLL CYCLES\n");
    return 2;
  }
  const int cycles = std::atoi(argv[2]);
  // The DLL by its full path, before the scratch directory becomes the
  // current one.
  char dll_path[MAX_PATH];
  if (cycles <= 0 || GetFullPathNameA(argv[1], MAX_PATH, dll_path, nullptr) == 0) {
    std::fprintf(stderr, "nicksys_dllcycles: bad arguments\n");
    return 2;
  }
  // (A name left by a run that died is passed over.)
  char temp[MAX_PATH];
  char scratch[MAX_PATH] = "";
  bool made = false;
  for (unsigned n = 0; !made && n < 1000 && GetTempPathA(MAX_PATH, temp) != 0; ++n) {
    if (std::snprintf(scratch, sizeof scratch, "%snicksys-dllcycles-%lu-%u", temp,
                      GetCurrentProcessId(), n) >= static_cast<int>(sizeof scratch)) {
      break;
    }
    made = CreateDirectoryA(scratch, nullptr) != FALSE;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (!made || !SetCurrentDirectoryA(scratch) || !CreateDirectoryA("gorlix", nullptr) ||
      !CreateDirectoryA("gorlix\\stat", nullptr)) {
    std::fprintf(stderr, "nicksys_dllcycles: cannot make a scratch directory\n");
    return 2;
  }

  const DWORD before = NextTlsIndex();
  DWORD after_first = before;
  DWORD after = before;
  int done = 0;
  int status = 0;
  std::string why;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (!Cycle(dll_path, cycle, &why)) {
      std::fprintf(stderr, "nicksys_dllcycles: cycle %d: %s\n", cycle, why.c_str());
      status = 1;
      break;
    }
    done = cycle;
    after = NextTlsIndex();
    if (cycle == 1) after_first = after;
    if (after != after_first) {
      std::fprintf(stderr,
                   "nicksys_dllcycles: cycle %d left the next TLS index at %lu, the first "
                   "cycle at %lu: each load keeps one\n",
                   cycle, after, after_first);
      status = 1;
      break;
    }
  }
  std::printf("%d of %d cycles; next TLS index %lu before, %lu after the first, %lu after "
              "the last\n",
              done, cycles, before, after_first, after);

  DeleteFileA("gorlix\\stat\\nicksys.dat");
  DeleteFileA("gorlix\\stat\\nicksys.dat.bak");
  DeleteFileA("gorlix\\stat\\nicksys.log");
  RemoveDirectoryA("gorlix\\stat");
  RemoveDirectoryA("gorlix");
  SetCurrentDirectoryA(temp);
  RemoveDirectoryA(scratch);
  return status;
}
