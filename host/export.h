// How an entry point of the library is exported and called: NICKSYS_EXPORT
// makes a function visible to the host, NICKSYS_CALL gives it the host's
// calling convention. Every exported function is declared
//   extern "C" NICKSYS_EXPORT int NICKSYS_CALL name(...);
#ifndef NICKSYS_HOST_EXPORT_H_
#define NICKSYS_HOST_EXPORT_H_

#if defined(_WIN32)
// The callee removes the arguments (stdcall). The compiler decorates such a
// name as name@N (N the bytes of arguments); the DLL is linked with
// --kill-at so the export table holds the plain name the host asks for.
#define NICKSYS_EXPORT __declspec(dllexport)
#define NICKSYS_CALL __stdcall
#else
// The shared library is built with -fvisibility=hidden: only functions
// marked here are exported, under their C names.
#define NICKSYS_EXPORT __attribute__((visibility("default")))
#define NICKSYS_CALL
#endif

#endif  // NICKSYS_HOST_EXPORT_H_
