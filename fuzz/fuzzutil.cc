#include "fuzz/fuzzutil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const fs::path base =
        fs::exists("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d;
    do {
      d = base / ("nicksys-fuzz-" + std::to_string(std::rand()));
    } while (!fs::create_directory(d, ec));
    fs::create_directories(d / "gorlix" / "stat");
    return fs::absolute(d).string();
  }();
  static const bool cleanup = [] {
    return std::atexit([] {
      std::error_code e;
      fs::remove_all(dir, e);
    }) == 0;
  }();
  (void)cleanup;
  return dir;
}

void CleanScratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(ScratchDir()) / "gorlix" / "stat", ec)) {
    fs::remove(entry.path(), ec);
  }
}

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const char* path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
