// Every state a power cut can leave during a savedata, an unload's
// write-back and an import onto a live file (tests/crashstates.h): the
// file is always the old generation or the new one, and the backup one of
// the two before it. The ordinary run takes a database of a few chunks;
// NICKSYS_CRASH_FULL=1 takes one of many more (docs/coverage.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "nicksys/knicksysfile.h"
#include "tests/crashstates.h"
#include "tests/kport_fault.h"
#include "tests/testutil.h"
#include "tools/tools.h"

namespace {

namespace fs = std::filesystem;

class PowerCutTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    full_ = std::getenv("NICKSYS_CRASH_FULL") != nullptr;
    // Small chunks make a save many writes, each of which a power cut may
    // lose, cut or keep.
    // (A record takes about 600 bytes: the ordinary run's save is three
    // writes, the full one's nine.)
    chunk_ = full_ ? 1200 : 2048;
    players_ = full_ ? 16 : 8;
  }

  // The files of `dir`, named as the calls name them.
  static DirState Snapshot(const std::string& dir) {
    DirState state;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = dir == "." ? entry.path().filename().string()
                                          : dir + "/" + entry.path().filename().string();
      state[name] = ReadFile(name);
    }
    return state;
  }
  static std::string At(const DirState& s, const std::string& name) {
    auto it = s.find(name);
    return it == s.end() ? "<missing>" : it->second;
  }
  // Adds players p0 .. p(n-1) with statistics of their own, so that no two
  // parts of the image read alike (a lost write of zeros would look whole).
  void AddPlayers(KNickSysFile& db, const std::string& prefix) const {
    for (int i = 0; i < players_; ++i) {
      const std::string name = prefix + std::to_string(i);
      db.AddRecord(name.c_str());
      for (std::uint32_t s = 0; s < kNumStats; ++s) {
        db.SetStat(name.c_str(), s, static_cast<std::int32_t>(1000 * i + s + 1));
      }
    }
  }
  // A database of the players, saved; a record "second" added and saved
  // again, so that the file (`*dat`) and its backup (`*bak`) are two
  // generations of their own. The database stays loaded.
  std::unique_ptr<KNickSysFile> SavedTwice(std::string* dat, std::string* bak) const {
    auto db = std::make_unique<KNickSysFile>(kDbPath, chunk_);
    AddPlayers(*db, "player");
    db->SaveDatabase();
    db->AddRecord("second");
    db->SaveDatabase();
    *dat = ReadFile(kDbPath);
    *bak = ReadFile(kBakPath);
    return db;
  }
  // The calls `step` makes, recorded (those of any step before are not),
  // and the directory `dir` as it found it in `*before`.
  static std::vector<kfault::Event> Recorded(const std::string& dir, DirState* before,
                                             const std::function<void()>& step) {
    *before = Snapshot(dir);
    kfault::ClearCalls();
    kfault::Record(true);
    step();
    std::vector<kfault::Event> calls = kfault::Calls();
    kfault::Record(false);
    return calls;
  }
  void Report(const char* what, const CrashCount& n) {
    std::printf("power cuts during %s: %llu crash states checked (%llu cuts)%s\n", what,
                static_cast<unsigned long long>(n.states),
                static_cast<unsigned long long>(n.cuts), n.complete ? "" : ", not all");
    EXPECT_TRUE(n.complete);
    EXPECT_GT(n.states, 1u);
  }
  bool full_ = false;
  std::uint32_t chunk_ = 0;
  int players_ = 0;
};

TEST_F(PowerCutTest, SavedataLeavesTheOldOrTheNewFileAndABackupBeforeIt) {
  std::string old_bak, old_dat;
  DirState before;
  auto db = SavedTwice(&old_dat, &old_bak);
  db->AddRecord("newcomer");
  const std::vector<kfault::Event> calls = Recorded(kStatDir, &before, [&] { db->SaveDatabase(); });
  const std::string new_dat = ReadFile(kDbPath);
  db.reset();
  ASSERT_EQ(RecordsOf(old_dat), players_ + 1);
  ASSERT_EQ(RecordsOf(new_dat), players_ + 2);
  const CrashCount n = EnumerateCrashStates(before, calls, [&](const DirState& s) {
    const std::string dat = At(s, kDbPath);
    const std::string bak = At(s, kBakPath);
    // With the new file in place the backup is the file it replaced.
    const bool ok = (dat == old_dat && (bak == old_bak || bak == old_dat)) ||
                    (dat == new_dat && bak == old_dat);
    EXPECT_TRUE(ok) << "file " << (dat == old_dat ? "old" : dat == new_dat ? "new" : "bad")
                    << ", backup "
                    << (bak == old_bak ? "older" : bak == old_dat ? "old" : "bad");
    return ok;
  });
  Report("savedata", n);
}

// The unload, after a record no save holds was added, of a file that is
// still the last save, or that another program deleted or renamed a file
// of its own over. Unchanged, nothing is written into it (what was not
// saved is not saved): the file stays that save, whole. Deleted or renamed
// over, the last save is put back: at every moment it is the file or still
// lies under the module's second name, and another program's file is the
// file or kept. The backup is left alone.
TEST_F(PowerCutTest, TheUnloadLosesNeitherTheLastSaveNorAnotherProgramsFile) {
  const std::string foreign = "another program's file";
  const struct {
    const char* what;  // what another program did before the unload
    bool deleted;      // the file deleted
    bool renamed_over; // and a file of its own put in its place
  } kCases[] = {
      {"the unload write-back", false, false},
      {"the unload over a deleted file", true, false},
      {"the unload over a renamed file", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EmptyStatDir();
    std::string old_bak, old_dat;
    DirState before;
    auto db = SavedTwice(&old_dat, &old_bak);
    db->AddRecord("unsaved");
    if (c.deleted) fs::remove(kDbPath);
    if (c.renamed_over) WriteFile(kDbPath, foreign);
    const std::vector<kfault::Event> calls = Recorded(kStatDir, &before, [&] { db.reset(); });
    ASSERT_EQ(ReadFile(kDbPath), old_dat);
    ASSERT_EQ(RecordsOf(old_dat), players_ + 1);
    // What the file may be while the unload runs, besides the last save.
    const std::string other = c.renamed_over ? foreign : c.deleted ? "<missing>" : old_dat;
    const CrashCount n = EnumerateCrashStates(before, calls, [&](const DirState& s) {
      bool last_save = At(s, kDbPath) == old_dat;
      bool foreign_kept = !c.renamed_over || At(s, kDbPath) == foreign;
      for (const auto& [name, bytes] : s) {
        last_save = last_save || (name.ends_with(".last") && bytes == old_dat);
        foreign_kept = foreign_kept || (name.ends_with(".other") && bytes == foreign);
      }
      const bool ok = last_save && foreign_kept && At(s, kBakPath) == old_bak &&
                      (At(s, kDbPath) == old_dat || At(s, kDbPath) == other);
      EXPECT_TRUE(ok) << "file " << (At(s, kDbPath) == old_dat ? "the last save" : At(s, kDbPath));
      return ok;
    });
    Report(c.what, n);
  }
}

TEST_F(PowerCutTest, ImportOntoALiveFileLeavesTheOldOrTheNewFileKeptAndTheBotsBackup) {
  // The database to import, as JSON, and a live file to import it onto.
  {
    KNickSysFile db("source.dat", chunk_);
    AddPlayers(db, "imported");
    db.SaveDatabase();
  }
  std::ostringstream err;
  ExportOptions ex;
  ex.path = "source.dat";
  ex.out = "in.json";
  ASSERT_EQ(RunExport(ex, err), kExitOk) << err.str();
  {
    KNickSysFile live("live.dat", chunk_);
    live.AddRecord("live");
    live.SaveDatabase();
  }
  const std::string old_bak = ReadFile("live.dat.bak");
  const std::string old_dat = ReadFile("live.dat");
  fs::remove("source.dat");
  fs::remove("source.dat.bak");
  ImportOptions im;
  im.json = "in.json";
  im.out = "live.dat";
  im.force = true;
  int status = -1;
  DirState before;
  const std::vector<kfault::Event> calls =
      Recorded(".", &before, [&] { status = RunImport(im, err); });
  ASSERT_EQ(status, kExitOk) << err.str();
  const std::string new_dat = ReadFile("live.dat");
  ASSERT_EQ(RecordsOf(new_dat), players_);
  // The bot's backup is never touched; the replaced file, once replaced,
  // is there under the name import keeps it by.
  const CrashCount n = EnumerateCrashStates(before, calls, [&](const DirState& s) {
    const std::string dat = At(s, "live.dat");
    bool kept = false;
    for (const auto& [name, bytes] : s) {
      kept = kept || (name.rfind("live.dat.before-import-", 0) == 0 && bytes == old_dat);
    }
    const bool ok = At(s, "live.dat.bak") == old_bak &&
                    (dat == old_dat || (dat == new_dat && kept));
    EXPECT_TRUE(ok);
    return ok;
  });
  Report("import --force", n);
}

// The enumeration itself finds the fault it is there for: a rename of a
// file that was never flushed.
TEST_F(PowerCutTest, TheEnumerationFindsARenameOfAnUnflushedFile) {
  using kfault::Call;
  std::vector<kfault::Event> calls(3);
  calls[0].call = Call::kCreate;
  calls[0].path = "f.tmp";
  calls[1].call = Call::kWrite;
  calls[1].path = "f.tmp";
  calls[1].bytes = "new";
  calls[2].call = Call::kRename;
  calls[2].path = "f.tmp";
  calls[2].path2 = "f";
  for (auto& c : calls) c.ok = true;
  bool found = false;
  EnumerateCrashStates({{"f", "old"}}, calls, [&](const DirState& s) {
    const std::string f = At(s, "f");
    found = found || (f != "old" && f != "new");
    return true;
  });
  EXPECT_TRUE(found);
}

}  // namespace
