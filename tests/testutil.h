// Shared test fixtures: a scratch directory to work in, and a database in it
// with verbs to build, save, reload and damage it. (The loaded module, for
// the command layer's tests, is tests/moduletest.h.)
#ifndef NICKSYS_TESTS_TESTUTIL_H_
#define NICKSYS_TESTS_TESTUTIL_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"

// Makes a fresh directory holding gorlix/stat, enters it, and removes it
// afterwards. Also disarms any injected file fault (tests/kport_fault.h).
class ScratchTest : public ::testing::Test {
 protected:
  // The database's folder, file and backup there.
  static constexpr const char* kStatDir = "gorlix/stat";
  static constexpr const char* kDbPath = "gorlix/stat/nicksys.dat";
  static constexpr const char* kBakPath = "gorlix/stat/nicksys.dat.bak";

  void SetUp() override;
  void TearDown() override;

  // Makes gorlix/stat an empty folder again, as each case of a table of
  // them starts.
  static void EmptyStatDir();
  // Whole content of a file, or "" when it is missing.
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& bytes);
  static bool Exists(const std::string& path);
  // The names in directory `dir`, sorted, separated by spaces: shows that
  // no temporary or other file was left behind. The random digits of a
  // writer's own names read "*" ("nicksys.dat.*.last").
  static std::string ScratchFiles(const std::string& dir = ".");
  // `text` with each "/" the platform's separator, as messages show paths.
  static std::string Shown(std::string text);
  // The names in directory `dir` that end in `suffix` (a kind of file the
  // library names, such as ".last" or ".other"), sorted.
  static std::vector<std::string> NamesEnding(const std::string& dir,
                                              const std::string& suffix);
  // How many records `bytes` hold, loaded as a database in a directory of
  // their own (removed afterwards); -1 when they do not load.
  static int RecordsOf(const std::string& bytes);

  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
};

// A database on gorlix/stat/nicksys.dat of the scratch directory.
class DbTest : public ScratchTest {
 protected:
  static constexpr const char* kPath = kDbPath;

  void SetUp() override;
  void TearDown() override;

  // Opens the database file anew (destroying the current object first,
  // with its unload's write-back).
  void Reopen();
  // Adds records p0 .. p(n-1).
  void Build(int n);
  // savedata, then a fresh object loaded from the file.
  void SaveAndReload();
  // Closes the database (its unload's write-back), then flips every bit of
  // the byte at `offset` of the file. Reopen() loads the damaged file.
  void CorruptByte(std::size_t offset);
  std::string FileBytes() const { return ReadFile(kPath); }

  std::unique_ptr<KNickSysFile> db_;
};

#endif  // NICKSYS_TESTS_TESTUTIL_H_
