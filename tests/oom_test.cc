// Out of memory at every allocation: each test repeats a piece of work with
// the k-th allocation failing, for k = 1, 2, ... until the work no longer
// reaches a k-th allocation. The library must never crash or leak (the
// sanitizer build checks leaks), and must end either correct or failed, and
// a database that failed never writes its file.
#include <gtest/gtest.h>

#include <optional>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/failalloc.h"
#include "tests/testutil.h"

namespace {

class OomTest : public DbTest {
 protected:
  void TearDown() override {
    StopFailingAllocations();
    DbTest::TearDown();
  }
};

TestDatabase Realistic() {
  TestDatabase db;
  for (int i = 0; i < 40; ++i) db.records.push_back(DistinctRecord("player" + std::to_string(i), i));
  db.groups = {TestGroup{"Admins", "a", "b", "c", {}, {}}, TestGroup{"Users", "", "", "", {}, {}}};
  db.sort_type = 242;
  for (int i = 39; i >= 0; --i) db.ranking.push_back({"player" + std::to_string(i), static_cast<float>(i)});
  return db;
}

TEST_F(OomTest, LoadingEndsLoadedOrFailedAndAFailedLoadNeverWrites) {
  const std::string image = EncodeDatabase(Realistic());
  db_.reset();
  int failures = 0;
  for (long k = 1;; ++k) {
    WriteFile(kPath, image);
    std::optional<KNickSysFile> db;  // its own storage is not the library's
    FailAllocationAfter(k);
    db.emplace(kPath, 1000);
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    if (!hit) {
      ASSERT_FALSE(db->failed());
      db->SaveDatabase();
      EXPECT_EQ(FileBytes(), image);
      break;
    }
    ++failures;
    EXPECT_TRUE(db->failed()) << "k=" << k;
    EXPECT_EQ(db->record_count(), 0u) << "k=" << k;
    db.reset();
    ASSERT_EQ(FileBytes(), image) << "k=" << k;
  }
  EXPECT_GT(failures, 10);
}

TEST_F(OomTest, SavingEndsWithTheOldOrTheNewFileAndFailedNeverWritesAgain) {
  const std::string image = EncodeDatabase(Realistic());
  auto start = [&] {
    db_.reset();
    WriteFile(kPath, image);
    Reopen();
    db_->AddRecord("extra");
  };
  start();
  db_->SaveDatabase();
  const std::string saved = FileBytes();
  for (long k = 1;; ++k) {
    start();
    FailAllocationAfter(k);
    db_->SaveDatabase();
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    if (!hit) break;
    const std::string now = FileBytes();
    EXPECT_TRUE(now == image || now == saved) << "k=" << k;
    if (db_->failed()) {
      EXPECT_EQ(now, image) << "k=" << k;
      db_.reset();  // no write-back from a failed database
      EXPECT_EQ(FileBytes(), image) << "k=" << k;
    }
  }
}

}  // namespace
