// The exported functions: LoadDll, UnloadDll and one thin stub per row of
// commands.inc that hands the data buffer and its row to the runner.
#include "host/command.h"
#include "host/lifecycle.h"
#include "include/nicksys.h"

extern "C" {

NICKSYS_EXPORT void NICKSYS_CALL LoadDll(void* /*loadinfo*/) {
  LoadModule();
}

NICKSYS_EXPORT int NICKSYS_CALL UnloadDll(int reason) {
  return UnloadModule(reason);
}

// Each with the signature of CommandFn.
#define CMD(name, words, handler)                                        \
  NICKSYS_EXPORT int NICKSYS_CALL name(void*, void*, char* data, char*,  \
                                       int, int) {                       \
    return RunCommand(CommandId::name, data);                            \
  }
#include "host/commands.inc"
#undef CMD

}  // extern "C"
