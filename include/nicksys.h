// The library's binary interface, as a script host calls it: LoadDll once,
// then any command by its export name with the six-argument signature below,
// and UnloadDll at the end. Every export is a plain C name with the host's
// calling convention, and none lets an exception out.
#ifndef NICKSYS_INCLUDE_NICKSYS_H_
#define NICKSYS_INCLUDE_NICKSYS_H_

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

// What a command answers: RC_HALT when a required word of its data buffer
// is missing (the buffer is left as it came), RC_CONTINUE when it ran and
// has nothing to say, RC_RESULT when it wrote its answer into the buffer.
enum ResultCode : int { RC_HALT = 0, RC_CONTINUE = 1, RC_RESULT = 3 };

// The host's data buffer is taken to hold this many bytes, whatever they
// are: no command reads or writes past them, also when no NUL ends the text
// inside them. A result is cut to kDataBufSize - 1 bytes and its NUL.
constexpr int kDataBufSize = 900;

// Every command: two window handles, the data buffer (the only argument a
// command reads or writes), a second text buffer and two flags.
using CommandFn = int(NICKSYS_CALL*)(void* mwnd, void* awnd, char* data, char* parms,
                                     int show, int nopause);

// LoadDll creates the module's objects and loads the database file;
// UnloadDll(1) is declined (answers 0, changes nothing), any other reason
// destroys them and answers 1.
using LoadDllFn = void(NICKSYS_CALL*)(void* loadinfo);
using UnloadDllFn = int(NICKSYS_CALL*)(int reason);

extern "C" {
NICKSYS_EXPORT void NICKSYS_CALL LoadDll(void* loadinfo);
NICKSYS_EXPORT int NICKSYS_CALL UnloadDll(int reason);
}

#endif  // NICKSYS_INCLUDE_NICKSYS_H_
