// Command lines through the command runner, as the host would send them
// (the input form is described in fuzzutil.h). After every call: the result
// code is 0, 1 or 3, nothing was written past byte 900 of the data buffer,
// and codes 0 and 1 left the buffer byte for byte as it came; after the
// input, and before every reload, the database holds its invariants.
#include "fuzz/fuzzutil.h"
#include "host/lifecycle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunFreshInput(data, size);
  EndInput();
  return 0;
}
