// Shared pieces of the benchmarks: a new directory of their own under the
// system's temporary directory, and a database or the loaded module working
// in one, which remove the directory again when they go.
#ifndef NICKSYS_BENCH_BENCHUTIL_H_
#define NICKSYS_BENCH_BENCHUTIL_H_

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "host/command.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"

// A new empty directory under the system's temporary directory.
inline std::filesystem::path NewScratchDir() {
  static std::mt19937_64 gen(std::random_device{}());
  std::filesystem::path dir;
  do {
    dir = std::filesystem::temp_directory_path() / ("nicksys-bench-" + std::to_string(gen()));
  } while (!std::filesystem::create_directory(dir));
  return dir;
}

// An empty database of its own in a new scratch directory.
class ScratchDb {
 public:
  ScratchDb()
      : dir_(NewScratchDir()),
        db_(std::make_unique<KNickSysFile>((dir_ / "nicksys.dat").string().c_str())) {}
  ~ScratchDb() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDb(const ScratchDb&) = delete;
  ScratchDb& operator=(const ScratchDb&) = delete;

  KNickSysFile& db() { return *db_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<KNickSysFile> db_;
};

// The loaded module with an empty database, working in a new scratch
// directory (its database in gorlix/stat below it), for whole commands.
// Going, it unloads the module and enters the directory it came from.
class ScratchModule {
 public:
  ScratchModule() : dir_(NewScratchDir()), old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_);
    std::filesystem::create_directories("gorlix/stat");
    LoadModule();
  }
  ~ScratchModule() {
    UnloadModule(0);
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchModule(const ScratchModule&) = delete;
  ScratchModule& operator=(const ScratchModule&) = delete;

  // Runs a command on `data`; answers its result code.
  static int Run(CommandId id, const std::string& data) {
    char buf[kDataBufSize];
    std::memcpy(buf, data.c_str(), data.size() + 1);
    return RunCommand(id, buf);
  }

 private:
  std::filesystem::path dir_, old_;
};

#endif  // NICKSYS_BENCH_BENCHUTIL_H_
