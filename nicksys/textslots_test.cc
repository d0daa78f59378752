// The unick and curnick indexes (TextSlots) and the group member counts
// against texts crafted to share one hash under the unkeyed FNV-1a they
// had, and TextSlots' answers under any order of setting and clearing,
// beside a plain model; then the same through the database.
#include "nicksys/textslots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "tests/craftednames.h"
#include "tests/testutil.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"

namespace {

template <typename Map>
std::size_t LongestBucket(const Map& map) {
  std::size_t longest = 0;
  for (std::size_t b = 0; b < map.bucket_count(); ++b) longest = std::max(longest, map.bucket_size(b));
  return longest;
}

// 4,096 texts with one FNV-1a hash fill one bucket of a chained table that
// hashes with it, so that each addition walks all the others: the
// quadratic cost 100,000 unicks, curnicks or group names had. Under the
// keyed hash they spread as random texts do.
TEST(TextSlots, TextsCraftedToShareTheOldHashSpreadOverTheBuckets) {
  constexpr std::size_t kCount = 4096;
  const std::vector<std::string> crafted = FnvEqualHashTexts(kCount, 17);
  ASSERT_EQ(crafted.size(), kCount);
  struct OldHash {
    std::size_t operator()(std::string_view s) const { return FnvHashNoCase(s); }
  };
  std::unordered_map<std::string, int, OldHash, KeyedTextEqual<TextKeys::kFolded>> old;
  TextColumn column;
  TextSlots slots(column);
  KeyedTextMap<std::uint32_t> members;  // a table of outside text
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(FnvHashNoCase(crafted[i]), FnvHashNoCase(crafted[0])) << crafted[i];
    old.emplace(crafted[i], 0);
    column.PushText(crafted[i].c_str());
    slots.Add(crafted[i], static_cast<std::uint32_t>(i));
    ++members[crafted[i]];
  }
  EXPECT_EQ(old.size(), kCount);  // distinct texts
  EXPECT_EQ(LongestBucket(old), kCount);  // the attack works on the old hash
  // 4,096 texts in at least as many buckets: the fullest holds about 6.
  EXPECT_LE(slots.LongestBucket(), 12u);
  EXPECT_LE(LongestBucket(members), 12u);
  for (std::size_t i = 0; i < kCount; i += 97) {
    EXPECT_EQ(slots.First(crafted[i]), static_cast<std::int64_t>(i));
    EXPECT_EQ(members.at(crafted[i]), 1u);
  }
}

// Random settings and clearings of a few texts (in both letter cases) over
// many slots, with compactions between: the common text grows from a short
// list into a tree of some 500 slots and shrinks to some 50 again, a rare
// one empties and comes back; now and then every slot of one text takes
// another. The column changes after the index, as the database changes it. After every step each text's first slot and count
// are the model's, and now and then the whole index equals one built anew
// from the model.
TEST(TextSlots, AnswersAsAModelUnderMixedOrders) {
  constexpr std::uint32_t kSlots = 900;
  const std::vector<std::string> texts = {"alpha", "ALPHA", "Beta", "gamma", "\xC0\xE0"};
  std::mt19937 gen(5);
  std::vector<std::string> text_of(kSlots);  // "" = none
  TextColumn column;
  for (std::uint32_t s = 0; s < kSlots; ++s) column.PushText("");
  TextSlots index(column);
  auto model_count = [&](const std::string& text) {
    std::size_t n = 0;
    for (const std::string& t : text_of) n += !t.empty() && EqualsNoCase(t, text);
    return n;
  };
  auto model_first = [&](const std::string& text) -> std::int64_t {
    for (std::uint32_t s = 0; s < kSlots; ++s) {
      if (!text_of[s].empty() && EqualsNoCase(text_of[s], text)) return s;
    }
    return TextSlots::kNone;
  };
  for (int step = 0; step < 20000; ++step) {
    const auto s = static_cast<std::uint32_t>(gen() % kSlots);
    const auto op = static_cast<unsigned>(gen() % 100);
    // Phases that favour setting, then clearing, drive one text's count
    // far up and back down.
    const bool setting = (step / 2500) % 2 == 0 ? op < 75 : op < 5;
    if (op == 98) {
      // Every slot of one text takes another, as a group's rename: the
      // index first, the column after.
      const std::string& from = texts[gen() % texts.size()];
      const std::string& to = texts[gen() % texts.size()];
      index.Rekey(from, to);
      if (!EqualsNoCase(from, to)) {
        for (std::uint32_t t = 0; t < kSlots; ++t) {
          if (text_of[t].empty() || !EqualsNoCase(text_of[t], from)) continue;
          text_of[t] = to;
          column.SetText(t, to.c_str());
        }
      }
    } else if (op == 99) {
      // A compaction: slots with no text go, the others close up in order.
      std::vector<std::uint32_t> new_slot(kSlots);
      std::uint32_t next = 0;
      for (std::uint32_t t = 0; t < kSlots; ++t) {
        if (!text_of[t].empty() || gen() % 4 != 0) {
          new_slot[t] = next;
          text_of[next++] = text_of[t];
        }
      }
      index.Renumber(new_slot);
      // The slots above come back empty, as new records.
      std::fill(text_of.begin() + next, text_of.end(), std::string());
      column.Clear();
      for (const std::string& t : text_of) column.PushText(t.c_str());
    } else if (setting) {
      // Mostly the first text, so that it grows large.
      const std::string& text = texts[gen() % 3 == 0 ? gen() % texts.size() : gen() % 2];
      index.Move(text_of[s], text, s);
      text_of[s] = text;
      column.SetText(s, text.c_str());
    } else {
      index.Remove(text_of[s], s);
      text_of[s].clear();
      column.SetText(s, "");
    }
    std::size_t total = 0;
    for (const std::string& text : texts) {
      ASSERT_EQ(index.First(text), model_first(text)) << "step " << step << " text " << text;
      ASSERT_EQ(index.Count(text), model_count(text)) << "step " << step << " text " << text;
    }
    for (const std::string& t : text_of) total += !t.empty();
    ASSERT_EQ(index.Total(), total) << "step " << step;
    if (step % 500 == 0) {
      // Built one slot at a time, and as a load builds it.
      TextSlots fresh(column), loaded(column);
      for (std::uint32_t t = 0; t < kSlots; ++t) fresh.Add(text_of[t], t);
      loaded.AddColumn(kSlots);
      ASSERT_TRUE(fresh.SameAs(index)) << "step " << step;
      ASSERT_TRUE(loaded.SameAs(index)) << "step " << step;
    }
  }
  EXPECT_EQ(index.First(""), TextSlots::kNone);
}

// A slot added twice is held once; a move to the same text under folding
// changes nothing; a removal of a slot that is not there does nothing.
TEST(TextSlots, AddingTwiceAndMovingInPlaceKeepOneSlot) {
  for (const std::uint32_t many : {3u, 300u}) {
    TextColumn column;
    for (std::uint32_t s = 0; s < many + 6; ++s) column.PushText("nick");
    TextSlots index(column);
    for (std::uint32_t s = 0; s < many; ++s) index.Add("nick", s);
    index.Add("nick", 1);
    index.Move("nick", "NICK", 1);
    index.Remove("nick", many + 5);
    index.Remove("other", 1);
    index.Remove("nick", 0);
    EXPECT_EQ(index.First("Nick"), 1) << many;
    index.Remove("nick", 1);
    EXPECT_EQ(index.First("nick"), many > 2 ? 2 : TextSlots::kNone) << many;
  }
}

// Two texts whose stored hashes are equal (found by trying, under this
// process's key): a slot moved from one to the other lands under the new
// text only, although for a moment the column still holds the old text at
// the slot of both entries. Moves each way, alone and beside a slot
// already under the new text.
TEST(TextSlots, AMoveBetweenTextsOfOneHashKeepsThemApart) {
  std::unordered_map<std::uint32_t, std::string> seen;
  std::string a, b;
  for (std::uint64_t i = 0; b.empty(); ++i) {
    std::string text = "t" + std::to_string(i);
    const auto [it, added] =
        seen.emplace(static_cast<std::uint32_t>(KeyedHashNoCase(text)), text);
    if (!added) {
      a = it->second;
      b = std::move(text);
    }
  }
  for (const bool forward : {true, false}) {
    const std::string& from = forward ? a : b;
    const std::string& to = forward ? b : a;
    for (const bool to_held : {false, true}) {
      TextColumn column;
      column.PushText(from.c_str());
      column.PushText(to_held ? to.c_str() : "");
      TextSlots index(column);
      // The new text's entry first, so that a lookup meets it first.
      if (to_held) index.Add(to, 1);
      index.Add(from, 0);
      index.Move(from, to, 0);
      column.SetText(0, to.c_str());
      const std::string where = from + " -> " + to + (to_held ? " beside 1" : "");
      EXPECT_EQ(index.First(from), TextSlots::kNone) << where;
      EXPECT_EQ(index.First(to), 0) << where;
      EXPECT_EQ(index.Count(to), to_held ? 2u : 1u) << where;
      TextSlots fresh(column);
      fresh.Add(column.Text(0), 0);
      fresh.Add(column.Text(1), 1);
      EXPECT_TRUE(fresh.SameAs(index)) << where;
      // And back, through a removal of the other slot first.
      index.Remove(to, 1);
      column.SetText(1, "");
      index.Move(to, from, 0);
      column.SetText(0, from.c_str());
      EXPECT_EQ(index.First(from), 0) << where;
      EXPECT_EQ(index.First(to), TextSlots::kNone) << where;
      EXPECT_EQ(index.Total(), 1u) << where;
    }
  }
}

// Rekey moves a whole text's slots under another, into a text that has
// none (the entry moves) or one that has some (the slots merge, here with
// slots below all of the other's, whose column still holds the old text
// until the caller rewrites it); Erase drops them all; SlotsOf answers them
// ascending.
TEST(TextSlots, RekeyAndEraseMoveWholeTexts) {
  TextColumn column;
  for (const char* t : {"g", "h", "g", "h", "g"}) column.PushText(t);
  TextSlots index(column);
  for (std::uint32_t s = 0; s < 5; ++s) index.Add(column.Text(s), s);
  index.Rekey("H", "new");
  for (const std::uint32_t s : {1u, 3u}) column.SetText(s, "new");
  EXPECT_EQ(index.Count("h"), 0u);
  EXPECT_EQ(index.SlotsOf("NEW"), (std::vector<std::uint32_t>{1, 3}));
  index.Rekey("g", "new");
  for (const std::uint32_t s : {0u, 2u, 4u}) column.SetText(s, "new");
  EXPECT_EQ(index.SlotsOf("new"), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(index.Count("g"), 0u);
  EXPECT_EQ(index.Total(), 5u);
  TextSlots fresh(column);
  for (std::uint32_t s = 0; s < 5; ++s) fresh.Add(column.Text(s), s);
  EXPECT_TRUE(fresh.SameAs(index));
  index.Erase("New");
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.Total(), 0u);
  EXPECT_EQ(index.First("new"), TextSlots::kNone);
}

// Room for more texts than memory holds is refused as an allocation
// failure, and the index stays as it was.
TEST(TextSlots, ReservingTooMuchThrowsBadAllocAndKeepsTheIndex) {
  TextColumn column;
  column.PushText("kept");
  TextSlots index(column);
  index.Add("kept", 0);
  for (const std::size_t count : {std::numeric_limits<std::size_t>::max() / 32,
                                  std::numeric_limits<std::size_t>::max() / 2}) {
    EXPECT_THROW(index.Reserve(count), std::bad_alloc) << count;
    EXPECT_EQ(index.First("kept"), 0) << count;
    EXPECT_EQ(index.Total(), 1u) << count;
  }
}

// ------------------------------------------------------------ database

using TextSlotsDbTest = DbTest;

// Many records share one unick and one curnick, set, cleared, identified,
// unidentified and deleted in a random order: getuserbyunick and
// getnicksysuser answer the first record (in record order) that has the
// text, as a walk of the records does, and every invariant holds.
TEST_F(TextSlotsDbTest, FirstRecordByUnickAndCurnickUnderMixedOrders) {
  constexpr int kRecords = 400;
  Build(kRecords);
  std::vector<std::string> names;  // the live records in record order
  for (int i = 0; i < kRecords; ++i) names.push_back("p" + std::to_string(i));
  std::map<std::string, std::string> unick, curnick;  // record -> text
  std::set<std::string> identified;
  auto first_with = [&](const std::map<std::string, std::string>& texts, const char* text,
                        bool need_identified) -> std::string {
    for (const std::string& n : names) {
      const auto it = texts.find(n);
      if (it != texts.end() && EqualsNoCase(it->second, text) &&
          (!need_identified || identified.count(n) != 0)) {
        return n;
      }
    }
    return "";
  };
  std::mt19937 gen(23);
  const char* kTexts[] = {"shared", "SHARED", "other"};
  for (int step = 0; step < 6000 && !names.empty(); ++step) {
    const std::string name = names[gen() % names.size()];
    const char* text = kTexts[gen() % 3];
    switch (gen() % 8) {
      case 0: case 1: case 2:
        db_->SetProfileText(KNickSysFile::kUnick, name.c_str(), text);
        unick[name] = text;
        break;
      case 3:
        db_->SetProfileText(KNickSysFile::kUnick, name.c_str(), "");
        unick.erase(name);
        break;
      case 4:
        db_->SetProfileText(KNickSysFile::kCurnick, name.c_str(), text);
        curnick[name] = text;
        break;
      case 5:
      case 6: {
        const bool on = gen() % 2 == 0;
        db_->SetIdentify(name.c_str(), on);
        if (on) identified.insert(name); else identified.erase(name);
        break;
      }
      default:
        if (gen() % 4 != 0) break;  // deletions rarer, so that records stay
        db_->DeleteRecord(name.c_str());
        names.erase(std::find(names.begin(), names.end(), name));
        unick.erase(name);
        curnick.erase(name);
        identified.erase(name);
        break;
    }
    for (const char* t : {"shared", "other"}) {
      ASSERT_EQ(db_->FindUserByUnick(t), first_with(unick, t, false)) << "step " << step << " " << t;
      ASSERT_EQ(db_->FindUserByCurnick(t), first_with(curnick, t, true)) << "step " << step << " " << t;
    }
    if (step % 1000 == 0) {
      std::string why;
      ASSERT_TRUE(db_->CheckInvariants(&why)) << "step " << step << ": " << why;
    }
  }
  std::string why;
  EXPECT_TRUE(db_->CheckInvariants(&why)) << why;
}

// A group renamed to a text that records still hold from groups since
// cleared: its members join them, whether their slots lie below, between
// or above those records', and every record's group is counted and found.
TEST_F(TextSlotsDbTest, ARenamedGroupJoinsRecordsThatHoldItsNewName) {
  Build(6);
  db_->AddGroup("Guild");
  for (const char* p : {"p2", "p4"}) db_->SetProfileText(KNickSysFile::kUgroup, p, "guild");
  db_->ClearGroups();  // p2 and p4 keep "guild", which names no group now
  db_->AddGroup("Clan");
  for (const char* p : {"p0", "p3", "p5"}) db_->SetProfileText(KNickSysFile::kUgroup, p, "Clan");
  db_->RenameGroup("GUILD", "clan");
  EXPECT_EQ(db_->CountGroupMembers("guild"), 5u);
  EXPECT_EQ(db_->CountGroupMembers("clan"), 0u);
  EXPECT_EQ(db_->CountGroupMembers(""), 1u);  // p1
  std::string why;
  EXPECT_TRUE(db_->CheckInvariants(&why)) << why;
  db_->DeleteGroup("guild");
  EXPECT_EQ(db_->CountGroupMembers(""), 6u);
  EXPECT_TRUE(db_->CheckInvariants(&why)) << why;
}

// Crafted unicks and group names through a save and a load: each still
// finds its record, and each group counts its member.
TEST_F(TextSlotsDbTest, CraftedUnicksAndGroupsSurviveASaveAndLoad) {
  constexpr int kRecords = 1000;
  const std::vector<std::string> crafted = FnvEqualHashTexts(kRecords, 29);
  Build(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    const std::string name = "p" + std::to_string(i);
    db_->SetProfileText(KNickSysFile::kUnick, name.c_str(), crafted[i].c_str());
    db_->AddGroup(crafted[i].c_str());
    db_->SetProfileText(KNickSysFile::kUgroup, name.c_str(), crafted[i].c_str());
  }
  SaveAndReload();
  ASSERT_FALSE(db_->failed());
  for (int i = 0; i < kRecords; i += 37) {
    EXPECT_EQ(db_->FindUserByUnick(crafted[i]), "p" + std::to_string(i));
    EXPECT_EQ(db_->CountGroupMembers(crafted[i]), 1u);
  }
  std::string why;
  EXPECT_TRUE(db_->CheckInvariants(&why)) << why;
}

}  // namespace
