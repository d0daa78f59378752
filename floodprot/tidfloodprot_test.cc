// TIdFloodProt: the window purge, removal by id and the run rule of
// FindIdFlooder, the last also against the literal quadratic scan.
#include "floodprot/tidfloodprot.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/asciifold.h"

namespace {

// Asks the id list who repeats one text, in short fixed sequences and then in 4000 random steps
// beside a vector scanned the slow way. Record appends and purges at the message's own time, and
// its default window of 60 outlasts the small times used, so the fixed tests of the run rule lose
// no message to the purge. The tests build lists of their own except the one on IdFloodList, which
// empties the shared list before it ends.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One addidfloodprot: record, then purge with the message's time as now.
void Record(TIdFloodProt& list, std::int32_t time, const char* id,
            const char* text, std::int32_t window = 60) {
  list.AddEntry(time, id, text);
  list.PurgeOlder(time, window);
}

TEST(TIdFloodProtTest, EmptyListHasNoFlooder) {
  TIdFloodProt list;
  for (std::int32_t threshold : {kMin, 0, 1, 3, kMax}) {
    EXPECT_EQ(list.FindIdFlooder(threshold), "") << threshold;
  }
}

TEST(TIdFloodProtTest, WindowPurgeIsExact) {
  TIdFloodProt list;
  Record(list, 100, "a", "hi", 10);
  Record(list, 105, "a", "hi", 10);
  Record(list, 111, "b", "hi", 10);    // 100 is 11 old: gone
  EXPECT_EQ(list.Size(), 2u);
  list.PurgeOlder(115, 10);
  EXPECT_EQ(list.Size(), 2u);
  Record(list, 120, "c", "x", -1);     // a negative window empties it
  EXPECT_EQ(list.Size(), 0u);
  // Added without Record, which would purge with the message's own time as now and so never reach
  // a difference of 2^32 - 1.
  list.AddEntry(kMin, "c", "x");
  list.PurgeOlder(kMax, kMax);         // 2^32 - 1 old: goes
  EXPECT_EQ(list.Size(), 0u);
  list.AddEntry(kMax, "c", "x");
  list.PurgeOlder(kMin, kMin);         // -(2^32 - 1) old: stays
  EXPECT_EQ(list.Size(), 1u);
}

TEST(TIdFloodProtTest, SameTextThreeTimes) {
  TIdFloodProt list;
  for (std::int32_t t : {1, 2, 3}) Record(list, t, "id1", "spam");
  EXPECT_EQ(list.FindIdFlooder(3), "id1");
  EXPECT_EQ(list.FindIdFlooder(4), "");
}

TEST(TIdFloodProtTest, OnlyTheNewestRunCounts) {
  TIdFloodProt list;
  for (std::int32_t t : {1, 2, 3}) Record(list, t, "id1", "spam");
  Record(list, 4, "id1", "other");
  EXPECT_EQ(list.FindIdFlooder(3), "");
  // The run restarts at 1 with the new text, so the three earlier repeats count for nothing, even
  // at 2.
  EXPECT_EQ(list.FindIdFlooder(2), "");
  EXPECT_EQ(list.FindIdFlooder(1), "id1");
}

TEST(TIdFloodProtTest, TextsAreExactIdsFold) {
  TIdFloodProt list;
  Record(list, 1, "Id1", "spam");
  Record(list, 2, "ID1", "SPAM");      // same id, a different text
  EXPECT_EQ(list.FindIdFlooder(2), "");
  Record(list, 3, "id1", "SPAM");
  // The run of two SPAM texts starts at the second message, yet the answer is taken from the
  // first, whose own text is not in the run.
  EXPECT_EQ(list.FindIdFlooder(2), "Id1");   // spelled as the oldest
}

TEST(TIdFloodProtTest, OtherIdsDoNotBreakARun) {
  TIdFloodProt list;
  Record(list, 1, "a", "x y z");
  Record(list, 2, "b", "other");
  Record(list, 3, "a", "x y z");
  Record(list, 4, "b", "more");
  Record(list, 5, "a", "x y z");
  EXPECT_EQ(list.FindIdFlooder(3), "a");
  Record(list, 6, "a", "x y  z");      // inner spaces are part of the text
  EXPECT_EQ(list.FindIdFlooder(2), "");
}

TEST(TIdFloodProtTest, OldestQualifyingIdWins) {
  TIdFloodProt list;
  Record(list, 1, "a", "one");
  Record(list, 2, "b", "two");
  Record(list, 3, "b", "two");
  Record(list, 4, "a", "one");
  EXPECT_EQ(list.FindIdFlooder(2), "a");
  Record(list, 5, "a", "new");
  // The last text of a now stands alone, a run of 1, while b still has its two; the answer moves
  // although no message left the list.
  EXPECT_EQ(list.FindIdFlooder(2), "b");
}

TEST(TIdFloodProtTest, LowThresholdAnswersTheOldestMessage) {
  TIdFloodProt list;
  Record(list, 1, "a", "x");
  Record(list, 2, "b", "y");
  for (std::int32_t threshold : {1, 0, -7, kMin}) {
    EXPECT_EQ(list.FindIdFlooder(threshold), "a") << threshold;
  }
}

TEST(TIdFloodProtTest, RemoveIdFoldsAscii) {
  TIdFloodProt list;
  Record(list, 1, "Abc", "x");
  Record(list, 2, "zzz", "x");
  Record(list, 3, "ABC", "x");
  list.RemoveId("abc");
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.FindIdFlooder(1), "zzz");
}

// The module's list keeps what one command adds for the next.
TEST(TIdFloodProtTest, TheModuleListKeepsItsMessagesFromCallToCall) {
  IdFloodList().AddEntry(1, "id", "text");
  EXPECT_EQ(IdFloodList().Size(), 1u);
  IdFloodList().Clear();
  EXPECT_EQ(IdFloodList().Size(), 0u);
}

// The run rule exactly as the scripts' authors know it, quadratic.
struct ModelMessage { std::int32_t time; std::string id, text; };

// For each message, oldest first, walks its id's messages to the end; run counts the repeats after
// the first of a row, so it is one less than the row's length. Texts x, x, y, y of one id give 0,
// 1, 0, 1 and meet a threshold of 2, which asks for 1.
std::string ModelFindIdFlooder(const std::vector<ModelMessage>& messages,
                               std::int32_t threshold) {
  for (std::size_t e = 0; e < messages.size(); ++e) {
    std::int32_t run = 0;
    // Null until the first message of the id, which is messages[e] itself; an empty text could not
    // serve as the mark, because messages may carry one.
    const std::string* run_text = nullptr;
    for (std::size_t f = e; f < messages.size(); ++f) {
      if (!EqualsNoCase(messages[f].id, messages[e].id)) continue;
      if (run_text && messages[f].text == *run_text) {
        ++run;
      } else {
        run = 0;
        run_text = &messages[f].text;
      }
    }
    // In 64 bits, because kMin - 1 does not fit in 32.
    if (run >= std::int64_t{threshold} - 1) return messages[e].id;
  }
  return "";
}

TEST(TIdFloodProtTest, AgreesWithTheQuadraticScan) {
  const char* ids[] = {"a", "A", "b", "B", "c"};
  // Texts that differ by case, by a trailing space or by being empty must stay apart, while the
  // five spellings of ids above fold to three.
  const char* texts[] = {"x", "X", "x ", "", "y z"};
  std::mt19937 gen(11);
  TIdFloodProt list;
  std::vector<ModelMessage> model;
  std::int32_t clock = 0;
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(gen() % 25);
    if (op == 0) {
      const char* id = ids[gen() % 5];
      list.RemoveId(id);
      std::erase_if(model, [&](const ModelMessage& m) {
        return EqualsNoCase(m.id, id);
      });
    } else {
      clock += static_cast<std::int32_t>(gen() % 7) - 2;
      const char* id = ids[gen() % 5];
      // Mostly one text, so that runs grow long.
      const char* text = texts[gen() % 4 == 0 ? gen() % 5 : 0];
      const std::int32_t window = static_cast<std::int32_t>(gen() % 40);
      list.AddEntry(clock, id, text);
      model.push_back({clock, id, text});
      list.PurgeOlder(clock, window);
      std::erase_if(model, [&](const ModelMessage& m) {
        return std::int64_t{clock} - m.time > window;
      });
    }
    ASSERT_EQ(list.Size(), model.size()) << "step " << step;
    for (std::int32_t threshold = -1; threshold <= 12; ++threshold) {
      ASSERT_EQ(list.FindIdFlooder(threshold),
                ModelFindIdFlooder(model, threshold))
          << "step " << step << " threshold " << threshold;
    }
    // Far below the loop's range: the lowest threshold must still answer the oldest message's id,
    // or the empty text for an empty list.
    ASSERT_EQ(list.FindIdFlooder(kMin), ModelFindIdFlooder(model, kMin));
  }
}

}  // namespace
