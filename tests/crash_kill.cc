// Crash safety of the database file under a real kill: a child process keeps
// adding a record and saving a database of a few thousand players while the
// parent kills it with SIGKILL at random moments. After every kill the file
// must load whole, as the last save the child finished or the one it was
// writing, and the backup must load whole as the generation before it.
//   nicksys_crashtest [KILLS] [RECORDS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "nicksys/knicksysfile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPath = "gorlix/stat/nicksys.dat";
constexpr const char* kBackup = "gorlix/stat/nicksys.dat.bak";

// The child: from the database on disk, add one record and save, for ever,
// reporting each finished save's record count on `out`.
[[noreturn]] void SaveForever(int out) {
  KNickSysFile db(kPath);
  for (unsigned gen = 0;; ++gen) {
    db.AddRecord(("gen" + std::to_string(db.record_count()) + "x" + std::to_string(gen)).c_str());
    db.SaveDatabase();
    const std::uint32_t count = db.record_count();
    if (write(out, &count, sizeof count) != sizeof count) _exit(1);
  }
}

// Record count of a file that must load, or -1 when it is failed. A copy
// is loaded, in a directory of its own: a database may write itself back
// when it goes, so loading the files themselves would change what is
// checked.
long CountOf(const char* path) {
  constexpr const char* kCopy = "inspect/nicksys.dat";
  std::error_code ec;
  fs::create_directories("inspect", ec);
  if (!fs::copy_file(path, kCopy, fs::copy_options::overwrite_existing, ec)) return -1;
  long count;
  {
    KNickSysFile db(kCopy);
    count = db.failed() ? -1 : static_cast<long>(db.record_count());
  }
  fs::remove_all("inspect", ec);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 60;
  const int records = argc > 2 ? std::atoi(argv[2]) : 4000;

  const fs::path dir = fs::temp_directory_path() / ("nicksys-crash-" + std::to_string(getpid()));
  fs::create_directories(dir / "gorlix/stat");
  fs::current_path(dir);
  {
    KNickSysFile db(kPath);
    for (int i = 0; i < records; ++i) db.AddRecord(("player" + std::to_string(i)).c_str());
    db.SaveDatabase();
  }

  std::mt19937 gen(static_cast<unsigned>(getpid()));
  int failures = 0;
  int survived = 0;
  int between_renames = 0;  // kills that left the backup's move to the next save
  for (int k = 0; k < kills; ++k) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      close(fds[0]);
      SaveForever(fds[1]);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(gen() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The last save the child reported finished.
    std::uint32_t last = 0, count = 0;
    while (read(fds[0], &count, sizeof count) == sizeof count) last = count;
    close(fds[0]);

    const long now = CountOf(kPath);
    const long before = CountOf(kBackup);
    const bool file_ok = now >= 0 && (last == 0 || now == last || now == last + 1);
    // The backup is the generation before the file, or, when the kill fell
    // between a save's two renames (the backup moved on to the file, the
    // new file not yet in its place), the file itself. The first save's
    // backup is the empty database.
    const bool between = before == now;
    const bool backup_ok = before == now - 1 || (before == 0 && now == records) || between;
    between_renames += between;
    if (!file_ok || !backup_ok) {
      std::fprintf(stderr, "kill %d: last finished save had %u records; file %ld, backup %ld\n",
                   k, last, now, before);
      ++failures;
    } else {
      ++survived;
    }
  }
  fs::current_path(dir.parent_path());
  fs::remove_all(dir);
  std::printf("%d kills survived (%d of them between a save's two renames), %d failed\n",
              survived, between_renames, failures);
  std::printf("%d passed, %d failed\n", survived, failures);
  return failures == 0 ? 0 : 1;
}
