/*
 * Runs each test inside a randomly named directory, so that the relative paths the helpers take
 * resolve there, then goes back to the old one. The database fixture nests inside that: its object
 * is opened after the directory is entered and destroyed before it is left.
 */
#include "tests/testutil.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "nicksys/kfile.h"
#include "nicksys/kport.h"
#include "tests/kport_fault.h"

namespace fs = std::filesystem;

void ScratchTest::SetUp() {
  std::random_device seed;
  std::mt19937_64 gen(seed());
  old_cwd_ = fs::current_path();
  // create_directory returns false for a directory that already exists, so a name in use draws
  // another number.
  do {
    dir_ = fs::temp_directory_path() / ("nicksys-test-" + std::to_string(gen()));
  } while (!fs::create_directory(dir_));
  fs::current_path(dir_);
  fs::create_directories("gorlix/stat");
}

void ScratchTest::EmptyStatDir() {
  fs::remove_all(kStatDir);
  fs::create_directories(kStatDir);
}

void ScratchTest::TearDown() {
  kfault::Reset();
  // Leaves the directory first, since some platforms refuse to remove the current one; with `ec`,
  // a failed removal does not throw.
  fs::current_path(old_cwd_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string ScratchTest::ScratchFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // The random part of a writer's own names ("<file>.<16 hex digits>.")
    // reads "*", so that a listing can be expected exactly.
    for (std::size_t at = name.find('.'); at != std::string::npos; at = name.find('.', at + 1)) {
      // In "a.0123456789abcdef.b" the dot is at 1 and `end` is 18, the closing dot. The search
      // then resumes past `at`, so that dot may open another match.
      const std::size_t end = at + 17;
      if (end < name.size() && name[end] == '.' &&
          name.find_first_not_of("0123456789abcdef", at + 1) == end) {
        name.replace(at + 1, 16, "*");
      }
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

std::vector<std::string> ScratchTest::NamesEnding(const std::string& dir,
                                                  const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() && name.ends_with(suffix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int ScratchTest::RecordsOf(const std::string& bytes) {
  fs::create_directories("inspect");
  WriteFile("inspect/nicksys.dat", bytes);
  // Declared outside the block so that the database is destroyed before its directory is removed.
  int n;
  {
    KNickSysFile db("inspect/nicksys.dat");
    n = db.failed() ? -1 : static_cast<int>(db.record_count());
  }
  fs::remove_all("inspect");
  return n;
}

std::string ScratchTest::Shown(std::string text) {
  for (char& c : text) c = c == '/' ? kport::Separator() : c;
  return text;
}

std::string ScratchTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void ScratchTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool ScratchTest::Exists(const std::string& path) { return fs::exists(path); }

void DbTest::SetUp() {
  ScratchTest::SetUp();
  Reopen();
}

void DbTest::TearDown() {
  // kPath is relative, so the unload's write-back must happen before the working directory
  // changes.
  db_.reset();
  ScratchTest::TearDown();
}

void DbTest::Reopen() {
  // Without this, make_unique would load the file before the old object had written it back.
  db_.reset();
  db_ = std::make_unique<KNickSysFile>(kPath);
}

void DbTest::Build(int n) {
  for (int i = 0; i < n; ++i) db_->AddRecord(("p" + std::to_string(i)).c_str());
}

void DbTest::SaveAndReload() {
  db_->SaveDatabase();
  Reopen();
}

void DbTest::CorruptByte(std::size_t offset) {
  db_.reset();  // its write-back would undo the damage
  std::string bytes = FileBytes();
  // A failed ASSERT returns from this function only; the calling test goes on with the file
  // undamaged.
  ASSERT_LT(offset, bytes.size());
  bytes[offset] = static_cast<char>(~bytes[offset]);
  WriteFile(kPath, bytes);
}
