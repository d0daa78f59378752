// The DLL's entry point. All setup and teardown happens in LoadDll and
// UnloadDll, which the host calls itself, so attach and detach do nothing.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/,
                               LPVOID /*reserved*/) {
  return TRUE;
}
