// The game stat buffer: its players and values, and the merge into the
// player database.
#include "nicksys/kstatfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "tests/testutil.h"

namespace {

constexpr std::uint32_t kScores = 0, kGames = 1, kMoney = 119;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::vector<std::string> Players(const KStatFile& buf) {
  std::vector<std::string> names;
  for (std::uint32_t r = 0; r < buf.count(); ++r) names.emplace_back(buf.GamePlayerNameAt(r));
  return names;
}

TEST(KStatFileTest, PlayersKeepTheirOrderAndAreUniqueFoldingAscii) {
  KStatFile buf;
  EXPECT_EQ(buf.FindGamePlayer("Ann"), KStatFile::kNoIndex);
  buf.AddGamePlayer("Ann");
  buf.AddGamePlayer("ANN");
  buf.IncGameStat("Bob", kScores, 2);      // appended by its first change
  buf.SetGameStat("\xC0x", kMoney, 1);
  buf.DecGameStat("\xE0x", kMoney, 4);     // bytes >= 128 compare exactly
  buf.IncGameStat("Cid", 241, 5);          // `k`: nothing, nobody appended
  buf.IncGameStat("Cid", 120, 5);
  EXPECT_EQ(Players(buf), (std::vector<std::string>{"Ann", "Bob", "\xC0x", "\xE0x"}));
  EXPECT_EQ(buf.FindGamePlayer("bob"), 1);
  for (std::uint32_t s = 0; s < kNumStats; ++s) EXPECT_EQ(buf.GameStatAt(0, s), 0.0);
  EXPECT_EQ(buf.GameStatAt(1, kScores), 2.0);
  EXPECT_EQ(buf.GameStatAt(3, kMoney), -4.0);
  EXPECT_EQ(buf.GameStatAt(4, kScores), -1.0);   // out of range
  EXPECT_EQ(buf.GameStatAt(0, 120), -1.0);
  EXPECT_EQ(buf.GamePlayerNameAt(4), "");
}

// Many players (the lookup table grows several times), deletes, renames and
// clears mixed: every name is found at its place in the order of addition,
// as a scan of that order finds it, and a removed or old name is not.
TEST(KStatFileTest, LookupsFollowTheOrderThroughDeletesRenamesAndClears) {
  KStatFile buf;
  std::vector<std::string> order;  // what the buffer must hold, in order
  auto check = [&](int step) {
    ASSERT_EQ(Players(buf), order) << "step " << step;
    for (std::size_t r = 0; r < order.size(); ++r) {
      std::string upper = order[r];
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(buf.FindGamePlayer(upper), static_cast<std::int32_t>(r)) << "step " << step;
    }
  };
  for (int round = 0; round < 3; ++round) {
    for (int p = 0; p < 70; ++p) {
      order.push_back("p" + std::to_string(p));
      buf.IncGameStat(order.back(), kScores, p);
    }
    check(round * 10 + 1);
    for (int p = 0; p < 70; p += 3) {
      buf.DeleteGamePlayer("P" + std::to_string(p));
      order.erase(std::find(order.begin(), order.end(), "p" + std::to_string(p)));
    }
    check(round * 10 + 2);
    EXPECT_EQ(buf.FindGamePlayer("p3"), KStatFile::kNoIndex);
    buf.RenameGamePlayer("renamed", "p4");
    *std::find(order.begin(), order.end(), "p4") = "renamed";
    check(round * 10 + 3);
    EXPECT_EQ(buf.FindGamePlayer("p4"), KStatFile::kNoIndex);
    EXPECT_EQ(buf.GameStatAt(static_cast<std::uint32_t>(buf.FindGamePlayer("RENAMED")), kScores), 4.0);
    if (round < 2) {
      buf.ClearGame();
      order.clear();
      EXPECT_EQ(buf.FindGamePlayer("p1"), KStatFile::kNoIndex);
    }
  }
}

TEST(KStatFileTest, ValuesWrapAndDeletingKeepsTheOthersInOrder) {
  KStatFile buf;
  buf.SetGameStat("A", kMoney, kMax);
  buf.IncGameStat("A", kMoney, 1);
  buf.SetGameStat("B", kScores, 7);
  buf.DecGameStat("B", kScores, -3);
  buf.SetGameStat("C", kGames, 9);
  EXPECT_EQ(buf.GameStatAt(0, kMoney), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(buf.GameStatAt(1, kScores), 10.0);
  buf.DeleteGamePlayer("nobody");
  buf.DeleteGamePlayer("b");
  EXPECT_EQ(Players(buf), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(buf.GameStatAt(1, kGames), 9.0);
  EXPECT_EQ(buf.GameStatAt(1, kScores), 0.0);
  buf.ClearGame();
  EXPECT_EQ(buf.count(), 0u);
  buf.AddGamePlayer("C");
  EXPECT_EQ(buf.GameStatAt(0, kGames), 0.0);
}

TEST(KStatFileTest, RenameNeedsAFreeNewNameAndAnExistingOldOne) {
  KStatFile buf;
  buf.SetGameStat("Ann", kScores, 1);
  buf.SetGameStat("Bob", kScores, 2);
  buf.RenameGamePlayer("ANN", "Ann");  // same player in other case
  buf.RenameGamePlayer("bob", "Ann");  // taken
  buf.RenameGamePlayer("Zed", "Nobody");
  EXPECT_EQ(Players(buf), (std::vector<std::string>{"Ann", "Bob"}));
  buf.RenameGamePlayer("Zed", "ann");
  EXPECT_EQ(Players(buf), (std::vector<std::string>{"Zed", "Bob"}));
  EXPECT_EQ(buf.GameStatAt(0, kScores), 1.0);
  EXPECT_EQ(buf.FindGamePlayer("Ann"), KStatFile::kNoIndex);
}

using KStatFileMergeTest = DbTest;

TEST_F(KStatFileMergeTest, MergeAddsEveryValueAndCreatesRecordsForZeroPlayers) {
  db_->SetStat("Old", kScores, 5);
  db_->SetStat("Old", kMoney, kMax);
  db_->Sort(kScores);
  KStatFile buf;
  buf.AddGamePlayer("Quiet");  // all zero, still gets a record
  buf.IncGameStat("old", kScores, 3);
  buf.IncGameStat("old", kMoney, 1);
  buf.IncGameStat("New", kGames, 1);
  buf.MergeInto(*db_);
  EXPECT_EQ(db_->record_count(), 3u);
  EXPECT_EQ(db_->FindRecord("Quiet"), 1);
  EXPECT_EQ(db_->StatValue("Old", kScores), 8.0);
  EXPECT_EQ(db_->StatValue("Old", kMoney), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(db_->StatValue("New", kGames), 1.0);
  // No new sort: the new records join the bottom at 0.0, Old keeps 5.
  EXPECT_EQ(db_->RankValueAt(0), 5.0f);
  EXPECT_EQ(db_->FindRankPosition("New"), 2);
  // The buffer stays and a second merge adds it again.
  EXPECT_EQ(buf.count(), 3u);
  buf.MergeInto(*db_);
  EXPECT_EQ(db_->StatValue("Old", kScores), 11.0);
  EXPECT_EQ(db_->StatValue("New", kGames), 2.0);
  buf.ClearGame();
  buf.MergeInto(*db_);
  EXPECT_EQ(db_->StatValue("Old", kScores), 11.0);
}

TEST_F(KStatFileMergeTest, MergeIntoAFailedDatabaseChangesNothing) {
  db_->SaveDatabase();
  CorruptByte(0);
  Reopen();
  KStatFile buf;
  buf.IncGameStat("Ann", kScores, 3);
  buf.MergeInto(*db_);
  EXPECT_EQ(db_->record_count(), 0u);
  EXPECT_EQ(buf.GameStatAt(0, kScores), 3.0);
}

}  // namespace
