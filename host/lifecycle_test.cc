#include "host/lifecycle.h"

#include <gtest/gtest.h>

#include "nicksys/knicksysfile.h"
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
    Db().ClearRecords();
    Db().AddRecord("Saved");
    Db().SaveDatabase();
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

}  // namespace
