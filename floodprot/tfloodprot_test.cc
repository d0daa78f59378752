// TFloodProt: the window purge, removal by nick and the count rule of
// FindFlooder, the last also against the literal quadratic scan.
#include "floodprot/tfloodprot.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the nick list through short fixed sequences, then through 4000 random steps beside a plain
// vector that applies the same rules the slow way. Record appends and purges in one go; tests that
// need time and now to differ call the two methods themselves. The tests build lists of their own,
// except the one on NickFloodList, whose list outlives it and is therefore left empty.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One addfloodprot: record, then purge with the event's time as now.
void Record(TFloodProt& list, std::int32_t time, const char* nick,
            std::int32_t window) {
  // The append comes first, so the new event is itself put to the purge: its age is 0, which any
  // window of 0 or more keeps and a negative one removes.
  list.AddEntry(time, nick);
  list.PurgeOlder(time, window);
}

TEST(TFloodProtTest, EmptyListHasNoFlooder) {
  TFloodProt list;
  for (std::int32_t threshold : {kMin, -1, 0, 1, 2, kMax}) {
    EXPECT_EQ(list.FindFlooder(threshold), "") << threshold;
  }
}

TEST(TFloodProtTest, WindowKeepsEventsExactlyWindowOld) {
  TFloodProt list;
  Record(list, 100, "bob", 10);
  Record(list, 105, "bob", 10);
  Record(list, 111, "bob", 10);        // 100 is 11 old: gone
  EXPECT_EQ(list.Size(), 2u);
  list.PurgeOlder(115, 10);            // 105 is exactly 10 old: stays
  EXPECT_EQ(list.Size(), 2u);
  list.PurgeOlder(115, 9);             // now it goes, 111 stays
  EXPECT_EQ(list.Size(), 1u);
}

TEST(TFloodProtTest, PurgeCoversEveryNick) {
  TFloodProt list;
  Record(list, 1, "ann", 5);
  Record(list, 2, "bob", 5);
  Record(list, 20, "cid", 5);
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.FindFlooder(1), "cid");
}

TEST(TFloodProtTest, NegativeWindowRemovesTheNewEvent) {
  TFloodProt list;
  Record(list, 50, "bob", -1);
  EXPECT_EQ(list.Size(), 0u);
}

TEST(TFloodProtTest, DifferencesAreExactAtTheExtremes) {
  // The row {1, kMin, kMin} has now - time = -2^31 - 1, which is not above the window, so the
  // event stays; wrapped to 32 bits it would read 2^31 - 1 and the event would go.
  struct Row { std::int32_t time, now, window; bool stays; } rows[] = {
      // now - time is 2^32 - 1: a 32-bit difference would read -1.
      {kMin, kMax, kMax, false},
      // now - time is -(2^32 - 1): a 32-bit difference would read 1.
      {kMax, kMin, kMin, true},
      {kMin, kMax, kMin, false},
      {kMax, kMax, 0, true},
      {0, kMin, kMin, true},           // -2^31 > -2^31 is false
      {1, kMin, kMin, true},
      {-1, kMin, kMin, false},         // -2^31 + 1 > -2^31
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.time << " " << r.now << " "
                                    << r.window);
    TFloodProt list;
    list.AddEntry(r.time, "x");
    list.PurgeOlder(r.now, r.window);
    EXPECT_EQ(list.Size(), r.stays ? 1u : 0u);
  }
}

TEST(TFloodProtTest, ThresholdCountsTheNicksEvents) {
  TFloodProt list;
  for (std::int32_t t : {10, 11, 12}) Record(list, t, "bob", 60);
  EXPECT_EQ(list.FindFlooder(3), "bob");
  EXPECT_EQ(list.FindFlooder(4), "");
}

TEST(TFloodProtTest, OldestQualifyingNickWins) {
  TFloodProt list;
  Record(list, 1, "ann", 60);
  Record(list, 2, "bob", 60);
  Record(list, 3, "bob", 60);
  Record(list, 4, "cid", 60);
  Record(list, 5, "cid", 60);
  Record(list, 6, "ann", 60);
  // Both bob and cid reach two events before ann does, but the answer goes by each nick's oldest
  // event, and ann's is at 1.
  EXPECT_EQ(list.FindFlooder(2), "ann");
  list.RemoveNick("ann");
  EXPECT_EQ(list.FindFlooder(2), "bob");
  Record(list, 7, "cid", 60);
  EXPECT_EQ(list.FindFlooder(3), "cid");
}

TEST(TFloodProtTest, NicksFoldAsciiAndKeepTheOldestSpelling) {
  TFloodProt list;
  Record(list, 1, "BoB", 60);
  Record(list, 2, "bob", 60);
  Record(list, 3, "\xC0\xC1", 60);     // Windows-1251: no folding
  Record(list, 4, "\xE0\xE1", 60);
  EXPECT_EQ(list.FindFlooder(2), "BoB");
  list.RemoveNick("BOB");
  // Had the two high-byte nicks been folded into one, they would count 2 and the first would be
  // answered here.
  EXPECT_EQ(list.FindFlooder(2), "");
  EXPECT_EQ(list.Size(), 2u);
}

TEST(TFloodProtTest, LowThresholdAnswersTheOldestEvent) {
  TFloodProt list;
  Record(list, 1, "ann", 60);
  Record(list, 2, "bob", 60);
  for (std::int32_t threshold : {1, 0, -5, kMin}) {
    EXPECT_EQ(list.FindFlooder(threshold), "ann") << threshold;
  }
}

TEST(TFloodProtTest, RemoveNickKeepsTheOthers) {
  TFloodProt list;
  Record(list, 1, "Ann", 60);
  Record(list, 2, "bob", 60);
  Record(list, 3, "ANN", 60);
  list.RemoveNick("aNn");
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.FindFlooder(1), "bob");
  list.RemoveNick("nobody");
  EXPECT_EQ(list.Size(), 1u);
}

// The module's list keeps what one command adds for the next.
TEST(TFloodProtTest, TheModuleListKeepsItsEventsFromCallToCall) {
  NickFloodList().AddEntry(1, "x");
  // A count of 1 needs the shared list to have been empty before; the removal below leaves it so
  // again, which lets the test run repeatedly.
  EXPECT_EQ(NickFloodList().Size(), 1u);
  NickFloodList().RemoveNick("x");
  EXPECT_EQ(NickFloodList().Size(), 0u);
}

// The count rule exactly as the scripts' authors know it, quadratic.
struct ModelEvent { std::int32_t time; std::string nick; };

// Counts, for each event from the oldest, its nick's events from there to the end, itself
// included, and answers the first whose count reaches the threshold. For ann, bob, bob, ann and
// threshold 2 the first event already counts 2, so ann wins.
std::string ModelFindFlooder(const std::vector<ModelEvent>& events,
                             std::int32_t threshold) {
  for (std::size_t e = 0; e < events.size(); ++e) {
    std::int32_t count = 0;
    for (std::size_t f = e; f < events.size(); ++f) {
      if (EqualsNoCase(events[f].nick, events[e].nick)) ++count;
    }
    if (count >= threshold) return events[e].nick;
  }
  return "";
}

TEST(TFloodProtTest, AgreesWithTheQuadraticScan) {
  const char* nicks[] = {"ann", "ANN", "Ann", "bob", "BOB", "cid", "dee"};
  std::mt19937 gen(7);
  TFloodProt list;
  std::vector<ModelEvent> model;
  std::int32_t clock = 0;
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(gen() % 20);
    if (op == 0) {
      const char* nick = nicks[gen() % 7];
      list.RemoveNick(nick);
      std::erase_if(model, [&](const ModelEvent& e) {
        return EqualsNoCase(e.nick, nick);
      });
    } else {
      // Steps from -2 to 4 let a younger event carry a smaller time than one before it; a purge
      // that stopped at the first event it keeps would then leave older times behind.
      clock += static_cast<std::int32_t>(gen() % 7) - 2;  // not monotonic
      const char* nick = nicks[gen() % 7];
      const std::int32_t window = static_cast<std::int32_t>(gen() % 30);
      list.AddEntry(clock, nick);
      model.push_back({clock, nick});
      list.PurgeOlder(clock, window);
      std::erase_if(model, [&](const ModelEvent& e) {
        return std::int64_t{clock} - e.time > window;
      });
    }
    ASSERT_EQ(list.Size(), model.size()) << "step " << step;
    for (std::int32_t threshold = -1; threshold <= 12; ++threshold) {
      // Compares the bytes, so the answer must also have the right spelling: ANN in place of ann
      // fails.
      ASSERT_EQ(list.FindFlooder(threshold), ModelFindFlooder(model, threshold))
          << "step " << step << " threshold " << threshold;
    }
  }
}

}  // namespace
