// Tests of the privilege, setting and lockset names.
#include "vocab/privnames.h"

#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// The tables row by row; nullptr where a slot has no name.
struct SlotRow {
  // EverySlotAsTabled expects this number from the forward lookups and hands it to the reverse
  // ones, so a row checks both directions.
  unsigned slot;
  const char* priv;
  const char* setting;
  const char* lockset;
};

// The privilege table is the longest of the three, so `priv` is set in each row, and the test
// relies on that by using it without a null check. Setting names stop after slot 16 and lockset
// names after slot 19.
constexpr SlotRow kSlots[] = {
    {0, "kick", "hidden", "hidden"},
    {1, "halt", "addprot", "addprot"},
    {2, "endreg", "aop", "aop"},
    {3, "k", "regnotice", "regnotice"},
    {4, "ban", "gamenotices", "gamenotices"},
    {5, "ignore", "globalmes", "globalmes"},
    {6, "pause", "entrynotice", "entrynotice"},
    {7, "op", "nsident", "nsident"},
    {8, "restart", "areg", "areg"},
    {9, "say", "nonclone", "email"},
    {10, "reguser", "blocked", "address"},
    {11, "protect", "aswitch", "aswitch"},
    {12, "newsadmin", "aaddswitch", "aaddswitch"},
    {13, "guestadmin", "mesvsnotice", "mesvsnotice"},
    {14, "botadmin", "akillme", "akillme"},
    {15, "logadmin", "showidentmes", "showidentmes"},
    {16, "pointadmin", "showemail", "showemail"},
    {17, "goloadmin", nullptr, "info"},
    {18, "statadmin", nullptr, "pass"},
    {19, "nicksysadmin", nullptr, "anick"},
    {20, "globalmes", nullptr, nullptr},
    {21, "register", nullptr, nullptr},
    {22, "notes", nullptr, nullptr},
    {23, "setblocked", nullptr, nullptr},
    {24, "nonclones", nullptr, nullptr},
    {25, "addresses", nullptr, nullptr},
    {26, "lockset", nullptr, nullptr},
    {27, "userhost", nullptr, nullptr},
    {28, "operschan", nullptr, nullptr},
    {29, "ignorehidden", nullptr, nullptr},
};

// Works on its own copy and shifts only a-z, so digits, underscores and other bytes stay as they
// are, whatever the locale.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A std::string must not be built from nullptr. Mapping it to "(null)" lets two absent names
// compare equal, while an absent name still differs from a real one and prints readably.
std::string Str(const char* s) { return s == nullptr ? "(null)" : s; }

TEST(PrivNamesTest, EverySlotAsTabled) {
  for (const SlotRow& row : kSlots) {
    SCOPED_TRACE("slot " + std::to_string(row.slot));
    EXPECT_EQ(PrivSlot(row.priv), row.slot);
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // stays valid during the lookup.
    EXPECT_EQ(PrivSlot(Upper(row.priv).c_str()), row.slot);
    EXPECT_TRUE(IsCorrectPriv(row.priv));
    EXPECT_TRUE(IsCorrectPriv(Upper(row.priv).c_str()));
    EXPECT_EQ(Str(PrivName(row.slot)), row.priv);
    // Without this guard a row such as slot 17 would pass nullptr to Upper, and the lookup of
    // nullptr would give 0 instead of 17.
    if (row.setting != nullptr) {
      EXPECT_EQ(SettingSlot(row.setting), row.slot);
      EXPECT_EQ(SettingSlot(Upper(row.setting).c_str()), row.slot);
    }
    if (row.lockset != nullptr) {
      EXPECT_EQ(LocksetSlot(row.lockset), row.slot);
      EXPECT_EQ(LocksetSlot(Upper(row.lockset).c_str()), row.slot);
    }
    // These two stand outside the guards so that unnamed slots are checked as well. At slot 17
    // SettingName must give nullptr, "(null)" on both sides, while LocksetName must give "info".
    EXPECT_EQ(Str(SettingName(row.slot)), Str(row.setting));
    EXPECT_EQ(Str(LocksetName(row.slot)), Str(row.lockset));
  }
  // Ties the rows to the table size: a privilege name added without a row here fails, since the
  // loop alone would not notice it.
  EXPECT_EQ(std::size(kSlots), kPrivNameCount);
}

TEST(PrivNamesTest, SlotsBeyondTheTablesHaveNoName) {
  // Each count is the first slot past its table: 30, 17 and 20. The ~0u calls below try the
  // largest unsigned value, which must fail the bounds check too.
  EXPECT_EQ(PrivName(kPrivNameCount), nullptr);
  EXPECT_EQ(SettingName(kSettingNameCount), nullptr);
  EXPECT_EQ(LocksetName(kLocksetNameCount), nullptr);
  EXPECT_EQ(PrivName(~0u), nullptr);
  EXPECT_EQ(SettingName(~0u), nullptr);
  EXPECT_EQ(LocksetName(~0u), nullptr);
}

// A word names a slot in each table that has it, in any letter case, and
// none (slot 0) in a table that lacks it.
TEST(PrivNamesTest, EachTableKnowsOnlyItsOwnNames) {
  // No word here is `kick` or `hidden`, the real owners of slot 0, so an expected 0 can only mean
  // that the table lacks the word.
  const struct {
    const char* word;
    unsigned priv, setting, lockset;
  } kRows[] = {
      {"ReGnotice", 0, 3, 3},    {"IgnoreHidden", 29, 0, 0},
      {"globalmes", 20, 5, 5},   {"email", 0, 0, 9},
      {"nonclone", 0, 9, 0},     {"nonclones", 24, 0, 0},
      {"anick", 0, 0, 19},       {"ShowEmail", 0, 16, 16},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(PrivSlot(row.word), row.priv);
    EXPECT_EQ(SettingSlot(row.word), row.setting);
    EXPECT_EQ(LocksetSlot(row.word), row.lockset);
  }
}

// Slot 0 alone cannot tell `kick` from an unknown word; this function can, so both kinds are
// tried.
TEST(PrivNamesTest, IsCorrectPriv) {
  struct Case {
    const char* word;
    bool correct;
  };
  // The near misses show that the whole word must match: "kic" and "kicks" fail on either side of
  // "kick", and a space is neither trimmed nor ignored.
  const Case kCases[] = {
      {"kick", true},      {"KiCk", true},         {"ignorehidden", true},
      {"k", true},         {"K", true},            {"lockset", true},
      {"hidden", false},   {"scores", false},      {"", false},
      {"kick ", false},    {" kick", false},       {"kicks", false},
      {"kic", false},      {"ignore hidden", false},
      {"\xEA\xE8\xEA", false},  // Cyrillic letters are no ASCII names
      {"k\xE8", false},
  };
  for (const Case& c : kCases) {
    // The quotes make a leading or trailing space, or an empty word, visible in a failure message.
    SCOPED_TRACE(std::string("word \"") + c.word + "\"");
    EXPECT_EQ(IsCorrectPriv(c.word), c.correct);
  }
  // Tested apart from the table because the trace above appends the word to a std::string, which
  // must not be given nullptr.
  EXPECT_FALSE(IsCorrectPriv(nullptr));
}

TEST(PrivNamesTest, UnknownWordsGiveSlotZero) {
  const char* const kWords[] = {"",        "abc",      "kick ",
                                "hiddenx", "\xCA\xC8\xCA", "priv"};
  for (const char* w : kWords) {
    SCOPED_TRACE(std::string("word \"") + w + "\"");
    EXPECT_EQ(PrivSlot(w), 0u);
    EXPECT_EQ(SettingSlot(w), 0u);
    EXPECT_EQ(LocksetSlot(w), 0u);
  }
  EXPECT_EQ(PrivSlot(nullptr), 0u);
  EXPECT_EQ(SettingSlot(nullptr), 0u);
  EXPECT_EQ(LocksetSlot(nullptr), 0u);
}

TEST(PrivNamesTest, GroupSettingIsAlwaysSlotZero) {
  // Several of these words have other slots elsewhere, such as `aop` at 2 and `showemail` at 16,
  // yet must still give 0 here.
  for (const char* w : {"hidden", "abc", "aop", "showemail", "", "ANICK"}) {
    EXPECT_EQ(GroupSettingSlot(w), 0u) << w;
  }
  EXPECT_EQ(GroupSettingSlot(nullptr), 0u);
}

}  // namespace
