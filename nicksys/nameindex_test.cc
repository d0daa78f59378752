// The name index's hash against names crafted to collide under the unkeyed
// FNV-1a it had: the attack of hash flooding no longer crowds a slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "nicksys/nameindex.h"
#include "nicksys/textcolumn.h"
#include "tests/craftednames.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"

namespace {

// Names made to share the low bits of the old unkeyed FNV-1a hash (a whole
// table's slot bits) land all in one slot under it, and spread over the
// slots under the keyed hash as random names do.
TEST(KeyedHash, NamesCraftedAgainstFnvSpreadOverTheSlots) {
  constexpr int kBits = 16;
  constexpr std::size_t kCount = 20000;
  const std::vector<std::string> names = FnvCollidingNames(kCount, kBits, 5);
  ASSERT_EQ(names.size(), kCount);
  std::unordered_map<std::uint32_t, int> fnv_slots, keyed_slots;
  for (const std::string& n : names) {
    ++fnv_slots[FnvHashNoCase(n) & ((1u << kBits) - 1)];
    ++keyed_slots[static_cast<std::uint32_t>(KeyedHashNoCase(n)) & ((1u << kBits) - 1)];
  }
  EXPECT_EQ(fnv_slots.size(), 1u);  // the attack works on the old hash
  // 20,000 names in 65,536 slots: about 17,300 slots taken, the fullest
  // holding 5 or 6. A keyed hash that failed would show a crowded slot.
  int fullest = 0;
  for (const auto& [slot, count] : keyed_slots) fullest = std::max(fullest, count);
  EXPECT_GT(keyed_slots.size(), 16000u);
  EXPECT_LE(fullest, 10);
}

// Names are found with the ASCII letters folded and every other byte,
// those of 128 and above too, as it is.
TEST(NameIndex, FoldsAsciiLettersOnly) {
  TextColumn column;
  NameIndex index;
  for (const char* name : {"Bob", "\xC0x", "\xE0x", "[a]"}) {
    column.PushText(name);
    index.Insert(static_cast<std::uint32_t>(column.size() - 1), column.Text(column.size() - 1));
  }
  const struct {
    const char* name;
    std::int32_t found;
  } rows[] = {{"bob", 0}, {"BOB", 0}, {"\xC0X", 1}, {"\xE0x", 2}, {"[A]", 3},
              {"{a}", NameIndex::kNoIndex}, {"Bo", NameIndex::kNoIndex}, {"", NameIndex::kNoIndex}};
  for (const auto& row : rows) EXPECT_EQ(index.Find(row.name, column), row.found) << row.name;
}

// The index finds every crafted name, in any letter case, and no other.
TEST(NameIndex, FindsNamesCraftedToCollideUnderFnv) {
  const std::vector<std::string> names = FnvCollidingNames(5000, 14, 9);
  TextColumn column;
  NameIndex index;
  for (std::size_t i = 0; i < names.size(); ++i) {
    column.PushText(names[i].c_str());
    index.Insert(static_cast<std::uint32_t>(i), column.Text(i));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string upper = names[i];
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    ASSERT_EQ(index.Find(upper, column), static_cast<std::int32_t>(i)) << names[i];
  }
  EXPECT_EQ(index.Find("not-crafted", column), NameIndex::kNoIndex);
  NameIndex rebuilt;
  EXPECT_TRUE(rebuilt.Rebuild(column));
  EXPECT_EQ(rebuilt.Find(names[4321], column), 4321);
}

}  // namespace
