// names: every listed word leads back to its index or slot through the
// library's own lookups, the unnamed slots are listed as such, and the
// comments come out in UTF-8.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/tools.h"
#include "vocab/privnames.h"
#include "vocab/statcatalogue.h"

namespace {

// One listing line split at its tabs. Slot tables have only two columns, so `comment` stays empty
// for them.
struct Row {
  unsigned index;
  std::string name;
  std::string comment;
};

// The rows of one table's listing, its header line checked and dropped.
std::vector<Row> Rows(const std::string& table) {
  std::ostringstream out;
  std::ostringstream err;
  // EXPECT, since gtest's ASSERT macros need a function returning void; after a failure the
  // caller's own check of the row count stops the test.
  EXPECT_EQ(RunNames(table, out, err), kExitOk);
  EXPECT_EQ(err.str(), "");
  std::istringstream in(out.str());
  std::string line;
  std::getline(in, line);
  // Searching backwards from position 0 can match only there, so this is a prefix test.
  EXPECT_EQ(line.rfind("# " + table + ":", 0), 0u) << line;
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    Row r;
    const std::size_t tab = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab + 1);
    r.index = static_cast<unsigned>(std::stoul(line.substr(0, tab)));
    // "0\tkick" has no second tab, so the name runs to the end of the line; "81\trejrating\t" has
    // one, and its comment is the empty rest.
    r.name = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
    if (tab2 != std::string::npos) r.comment = line.substr(tab2 + 1);
    rows.push_back(r);
  }
  return rows;
}

TEST(NamesTest, StatsListTheCatalogueWithUtf8Comments) {
  const std::vector<Row> rows = Rows("stats");
  ASSERT_EQ(rows.size(), kStatNameCount);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The rating's row comes after the loop over the catalogue and carries its own index, not its
    // position.
    EXPECT_EQ(rows[i].index, i < kNumStats ? i : kRatingStatIndex);
    EXPECT_EQ(StatIndex(rows[i].name.c_str()), rows[i].index);
    // An unknown word also looks up to index 0, so the index alone would not prove row 0's name.
    EXPECT_TRUE(IsCorrectStat(rows[i].name.c_str()));
  }
  EXPECT_EQ(rows[0].comment, "игровые очки");
  EXPECT_EQ(rows[46].comment, "будучи Каттани, неудачно залез в логово маньяка");
  EXPECT_EQ(rows[81].name, "rejrating");
  EXPECT_EQ(rows[81].comment, "");
  EXPECT_EQ(rows[119].name, "money");
  EXPECT_EQ(rows[120].name, "k");
  EXPECT_EQ(rows[120].comment, "рейтинг");
}

TEST(NamesTest, SlotTablesLeadBackToTheirSlots) {
  const struct {
    std::string table;
    std::size_t slots;
    // Named slots come first: for set, slots 0 to 16 have names and 17 to 19 do not.
    std::size_t named;
    unsigned (*lookup)(const char*);
  } cases[] = {
      {"priv", 30, 30, PrivSlot},
      {"set", 20, 17, SettingSlot},
      {"lockset", 30, 20, LocksetSlot},
      {"gset", 10, 0, GroupSettingSlot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const std::vector<Row> rows = Rows(c.table);
    ASSERT_EQ(rows.size(), c.slots);
    for (std::size_t s = 0; s < rows.size(); ++s) {
      EXPECT_EQ(rows[s].index, s);
      if (s < c.named) {
        EXPECT_EQ(c.lookup(rows[s].name.c_str()), s) << rows[s].name;
      } else {
        EXPECT_EQ(rows[s].name, "(no name)") << s;
      }
    }
  }
  // Slot 0 is also the answer for an unknown word, so its name is spelled out here.
  EXPECT_EQ(Rows("priv")[0].name, "kick");
  EXPECT_EQ(Rows("lockset")[9].name, "email");
}

TEST(NamesTest, AllTablesInOrderAndAnUnknownTableRefused) {
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunNames("", out, err), kExitOk);
  std::string headers;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    // Rows start with a digit, so only headers match; "# priv:" has its colon at 6, which leaves
    // the 4 characters "priv".
    if (line.rfind("# ", 0) == 0) headers += line.substr(2, line.find(':') - 2) + " ";
  }
  EXPECT_EQ(headers, "stats priv set lockset gset ");
  std::ostringstream none;
  EXPECT_EQ(RunNames("gpriv", none, err), kExitBadInput);
  EXPECT_EQ(none.str(), "");
  // `err` is shared with the first run, so equality also shows that run wrote nothing to it.
  EXPECT_EQ(err.str(), "nicksys names: unknown table \"gpriv\" (stats, priv, set, lockset or gset)\n");
}

}  // namespace
