#include "host/lifecycle.h"

#include <gtest/gtest.h>

#include <string>

#include "nicksys/kbotlock.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kport.h"
#include "tests/testutil.h"

namespace {

using LifecycleTest = ScratchTest;
constexpr const char* kFile = "gorlix/stat/nicksys.dat";

TEST_F(LifecycleTest, UnloadOneIsDeclinedAndKeepsEverything) {
  LoadModule();
  Db().AddRecord("Bob");
  EXPECT_EQ(UnloadModule(1), 0);
  ASSERT_TRUE(ModuleLoaded());
  EXPECT_EQ(Db().FindRecord("bob"), 0);
  EXPECT_EQ(UnloadModule(0), 1);
  EXPECT_FALSE(ModuleLoaded());
}

TEST_F(LifecycleTest, OtherCodesDestroyAndLoseChangesSinceTheLastSave) {
  for (int code : {0, 2, -7}) {
    LoadModule();
    // From the second code on, the file just loaded already holds the record saved in the round
    // before.
    Db().ClearRecords();
    Db().AddRecord("Saved");
    Db().SaveDatabase();
    // Unloading writes back the image of the last save, so this record exists only in memory and
    // is lost.
    Db().AddRecord("Unsaved");
    EXPECT_EQ(UnloadModule(code), 1) << code;
    LoadModule();
    EXPECT_EQ(Db().FindRecord("Saved"), 0) << code;
    EXPECT_EQ(Db().FindRecord("Unsaved"), KNickSysFile::kNoIndex) << code;
    EXPECT_EQ(Db().record_count(), 1u) << code;
    UnloadModule(0);
  }
}

TEST_F(LifecycleTest, MissingDirectoryLoadsFailedAndCreatesNothing) {
  std::filesystem::remove_all("gorlix");
  LoadModule();
  // Loaded means only that the objects were created, even with no file behind the database.
  ASSERT_TRUE(ModuleLoaded());
  Db().AddRecord("Bob");
  Db().SaveDatabase();
  EXPECT_EQ(Db().record_count(), 0u);
  EXPECT_EQ(Db().FindRecord("Bob"), KNickSysFile::kNoIndex);
  UnloadModule(0);
  EXPECT_FALSE(Exists("gorlix"));
}

TEST_F(LifecycleTest, LoadCreatesTheEmptyDatabaseFile) {
  LoadModule();
  UnloadModule(0);
  EXPECT_EQ(ReadFile(kFile).size(), kImageHeaderSize);
}

// The module holds the lock beside its database from the load to the
// unload, an unload that is declined included, and names this process in
// it; the lock is let go at the unload and the file stays for the next.
TEST_F(LifecycleTest, TheLockBesideTheDatabaseIsHeldFromLoadToUnload) {
  EXPECT_FALSE(KBotLockHolder(kFile).held);
  LoadModule();
  KBotHolder holder = KBotLockHolder(kFile);
  EXPECT_TRUE(holder.held);
  EXPECT_TRUE(holder.IsThisProcess());
  EXPECT_EQ(UnloadModule(1), 0);
  EXPECT_TRUE(KBotLockHolder(kFile).held);
  EXPECT_EQ(UnloadModule(0), 1);
  EXPECT_FALSE(KBotLockHolder(kFile).held);
  EXPECT_EQ(ScratchFiles("gorlix/stat"), "nicksys.dat nicksys.lock");
}

// A second bot on a database in use loads nothing, saves nothing, writes
// nothing back at its unload, and logs which bot has it; once that bot has
// let go, the database loads whole.
TEST_F(LifecycleTest, ADatabaseInUseByAnotherBotIsNotLoadedAndLeftAsItIs) {
  LoadModule();
  Db().AddRecord("First");
  Db().SaveDatabase();
  UnloadModule(0);
  const std::string saved = ReadFile(kFile);
  {
    KBotLock other(kFile);
    ASSERT_EQ(other.Take(), KBotLock::Result::kTaken);
    LoadModule();
    ASSERT_TRUE(ModuleLoaded());
    EXPECT_TRUE(Db().failed());
    EXPECT_EQ(Db().record_count(), 0u);
    Db().AddRecord("Second");
    Db().SaveDatabase();
    UnloadModule(0);
  }
  EXPECT_EQ(ReadFile(kFile), saved);
  kport::ProcessIdentity me;
  kport::ThisProcess(&me);
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log")
                .find("nicksys.dat not loaded: it is in use by another bot, process " +
                      std::to_string(me.id)),
            std::string::npos)
      << ReadFile("gorlix/stat/nicksys.log");
  LoadModule();
  EXPECT_FALSE(Db().failed());
  EXPECT_EQ(Db().FindRecord("First"), 0);
  UnloadModule(0);
}

// A database that does not load, or a lock that cannot be taken, leaves
// the file as it is and the lock free for a tool or the next bot.
TEST_F(LifecycleTest, ADatabaseNotLoadedHoldsNoLock) {
  WriteFile(kFile, "not a database, and long enough for the magic to differ");
  LoadModule();
  EXPECT_TRUE(Db().failed());
  EXPECT_FALSE(KBotLockHolder(kFile).held);
  UnloadModule(0);
  EXPECT_EQ(ReadFile(kFile), "not a database, and long enough for the magic to differ");

  std::filesystem::remove(kFile);
  std::filesystem::remove("gorlix/stat/nicksys.lock");
  std::filesystem::create_directory("gorlix/stat/nicksys.lock");
  LoadModule();
  EXPECT_TRUE(Db().failed());
  UnloadModule(0);
  EXPECT_FALSE(Exists(kFile));
  EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find("nicksys.dat not loaded: its lock "),
            std::string::npos)
      << ReadFile("gorlix/stat/nicksys.log");
}

}  // namespace
