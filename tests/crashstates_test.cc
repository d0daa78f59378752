// Every state a power cut can leave during a savedata, an unload's
// write-back and an import onto a live file (tests/crashstates.h): the
// file is always the old generation or the new one, and the backup one of
// the two before it. The ordinary run takes a database of a few chunks;
// NICKSYS_CRASH_FULL=1 takes one of many more (docs/coverage.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  static constexpr const char* kDir = "gorlix/stat";
  static constexpr const char* kDb = "gorlix/stat/nicksys.dat";
  static constexpr const char* kBak = "gorlix/stat/nicksys.dat.bak";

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
  static bool Loads(const std::string& bytes, std::uint32_t records) {
    fs::create_directories("inspect");
    WriteFile("inspect/nicksys.dat", bytes);
    bool ok;
    {
      KNickSysFile db("inspect/nicksys.dat", 1000);
      ok = !db.failed() && db.record_count() == records;
    }
    fs::remove_all("inspect");
    return ok;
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
  std::string old_bak, old_dat, new_dat;
  std::vector<kfault::Event> calls;
  DirState before;
  {
    KNickSysFile db(kDb, 64, chunk_);
    AddPlayers(db, "player");
    db.SaveDatabase();
    db.AddRecord("second");
    db.SaveDatabase();
    old_bak = ReadFile(kBak);
    old_dat = ReadFile(kDb);
    db.AddRecord("newcomer");
    before = Snapshot(kDir);
    kfault::Record(true);
    db.SaveDatabase();
    calls = kfault::Calls();
    kfault::Record(false);
    new_dat = ReadFile(kDb);
  }
  ASSERT_TRUE(Loads(old_dat, players_ + 1));
  ASSERT_TRUE(Loads(new_dat, players_ + 2));
  const CrashCount n = EnumerateCrashStates(before, calls, [&](const DirState& s) {
    const std::string dat = At(s, kDb);
    const std::string bak = At(s, kBak);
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

// The unload of an unchanged file writes nothing into it (changes since the
// last save are not saved): the file stays that save, whole, and the backup
// alone.
TEST_F(PowerCutTest, TheUnloadWriteBackLeavesTheFileWholeAndTheBackupAlone) {
  std::string old_bak, old_dat;
  std::vector<kfault::Event> calls;
  DirState before;
  {
    auto db = std::make_unique<KNickSysFile>(kDb, 64, chunk_);
    AddPlayers(*db, "player");
    db->SaveDatabase();
    db->SaveDatabase();
    old_bak = ReadFile(kBak);
    old_dat = ReadFile(kDb);
    db->AddRecord("unsaved");
    before = Snapshot(kDir);
    kfault::Record(true);
    db.reset();
    calls = kfault::Calls();
    kfault::Record(false);
  }
  ASSERT_EQ(ReadFile(kDb), old_dat);
  ASSERT_TRUE(Loads(old_dat, static_cast<std::uint32_t>(players_)));
  const CrashCount n = EnumerateCrashStates(before, calls, [&](const DirState& s) {
    const bool ok = At(s, kDb) == old_dat && At(s, kBak) == old_bak;
    EXPECT_TRUE(ok);
    return ok;
  });
  Report("the unload write-back", n);
}

// The unload puts the last save back over a deleted file or one renamed
// over it: at every moment the last save is the file or still lies under
// the module's second name, another program's file is the file or kept,
// and the backup is left alone.
TEST_F(PowerCutTest, TheUnloadPuttingTheLastSaveBackLosesNeitherFile) {
  for (bool renamed_over : {false, true}) {
    SCOPED_TRACE(renamed_over ? "renamed over" : "deleted");
    fs::remove_all(kDir);
    fs::create_directories(kDir);
    std::string old_bak, old_dat;
    const std::string foreign = "another program's file";
    std::vector<kfault::Event> calls;
    DirState before;
    {
      auto db = std::make_unique<KNickSysFile>(kDb, 64, chunk_);
      AddPlayers(*db, "player");
      db->SaveDatabase();
      db->SaveDatabase();
      old_bak = ReadFile(kBak);
      old_dat = ReadFile(kDb);
      db->AddRecord("unsaved");
      fs::remove(kDb);
      if (renamed_over) WriteFile(kDb, foreign);
      before = Snapshot(kDir);
      kfault::Record(true);
      db.reset();
      calls = kfault::Calls();
      kfault::Record(false);
    }
    ASSERT_EQ(ReadFile(kDb), old_dat);
    const CrashCount n = EnumerateCrashStates(before, calls, [&](const DirState& s) {
      bool last_save = At(s, kDb) == old_dat;
      bool foreign_kept = !renamed_over || At(s, kDb) == foreign;
      for (const auto& [name, bytes] : s) {
        const bool last = name.size() > 5 && name.compare(name.size() - 5, 5, ".last") == 0;
        const bool other = name.size() > 6 && name.compare(name.size() - 6, 6, ".other") == 0;
        last_save = last_save || (last && bytes == old_dat);
        foreign_kept = foreign_kept || (other && bytes == foreign);
      }
      const bool ok = last_save && foreign_kept && At(s, kBak) == old_bak &&
                      (At(s, kDb) == old_dat || At(s, kDb) == (renamed_over ? foreign : "<missing>"));
      EXPECT_TRUE(ok) << "file " << (At(s, kDb) == old_dat ? "the last save" : At(s, kDb));
      return ok;
    });
    Report(renamed_over ? "the unload over a renamed file" : "the unload over a deleted file", n);
  }
}

TEST_F(PowerCutTest, ImportOntoALiveFileLeavesTheOldOrTheNewFileKeptAndTheBotsBackup) {
  // The database to import, as JSON, and a live file to import it onto.
  {
    KNickSysFile db("source.dat", 64, chunk_);
    AddPlayers(db, "imported");
    db.SaveDatabase();
  }
  std::ostringstream err;
  ExportOptions ex;
  ex.path = "source.dat";
  ex.out = "in.json";
  ASSERT_EQ(RunExport(ex, err), kExitOk) << err.str();
  {
    KNickSysFile live("live.dat", 64, chunk_);
    live.AddRecord("live");
    live.SaveDatabase();
  }
  const std::string old_bak = ReadFile("live.dat.bak");
  const std::string old_dat = ReadFile("live.dat");
  fs::remove("source.dat");
  fs::remove("source.dat.bak");
  const DirState before = Snapshot(".");
  ImportOptions im;
  im.json = "in.json";
  im.out = "live.dat";
  im.force = true;
  kfault::Record(true);
  ASSERT_EQ(RunImport(im, err), kExitOk) << err.str();
  const std::vector<kfault::Event> calls = kfault::Calls();
  kfault::Record(false);
  const std::string new_dat = ReadFile("live.dat");
  ASSERT_TRUE(Loads(new_dat, static_cast<std::uint32_t>(players_)));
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
