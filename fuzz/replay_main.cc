// Replays the inputs kept in corpus folders through a fuzz target without
// libFuzzer, so that the ordinary test run checks every kept input:
//   <target>_replay DIR_OR_FILE...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzzutil.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::directory_iterator(argv[i])) {
        if (e.is_regular_file()) inputs.push_back(e.path());
      }
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  int passed = 0;
  for (const fs::path& p : inputs) {
    // Read from disk here: the target may keep its own files in memory.
    std::ifstream in(p, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++passed;  // a failed check aborts the process
  }
  std::printf("%d passed, 0 failed\n", passed);
  return inputs.empty() ? 1 : 0;
}
