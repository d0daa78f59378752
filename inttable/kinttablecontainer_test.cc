// KIntTableContainer: table names, re-creation, and operations on missing
// tables.
#include "inttable/kinttablecontainer.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks KIntTableContainer's answers through its public calls: counts, places by name, cell texts
// and row searches. Each test builds its own container, so no state passes between tests. Short
// fixed sequences come first; a seeded random run then compares the container with a plain vector,
// and the last test fills and re-creates tables for a leak checker to judge.
TEST(KIntTableContainerTest, StartsWithoutTables) {
  KIntTableContainer c;
  EXPECT_EQ(c.TableCount(), 0);
  EXPECT_EQ(c.FindTable("t"), kNoTable);
  EXPECT_EQ(c.RowCount("t"), kNoTable);
}

TEST(KIntTableContainerTest, MissingTableDoesNothing) {
  KIntTableContainer c;
  c.AddColumn("t", "a");
  c.AddRow("t");
  c.SetCell("t", "a", 0, "x");
  c.DeleteRow("t", 0);
  c.RemoveTable("t");
  // A container that created a table on first use of its name would show a count above 0 here.
  EXPECT_EQ(c.TableCount(), 0);
  EXPECT_EQ(c.GetCell("t", "a", 0), "");
  EXPECT_EQ(c.FindRow("t", "a", "x"), kNoRow);
  EXPECT_EQ(c.RowCount("t"), kNoTable);
}

TEST(KIntTableContainerTest, NewTableHasNoRows) {
  KIntTableContainer c;
  c.CreateTable("t");
  EXPECT_EQ(c.RowCount("t"), 0);
  EXPECT_EQ(c.FindTable("t"), 0);
}

TEST(KIntTableContainerTest, NamesAreCaseSensitive) {
  KIntTableContainer c;
  c.CreateTable("Players");
  c.AddRow("players");
  c.AddColumn("PLAYERS", "a");
  EXPECT_EQ(c.RowCount("Players"), 0);
  EXPECT_EQ(c.RowCount("players"), kNoTable);
  c.AddColumn("Players", "Col");
  c.AddRow("Players");
  c.SetCell("Players", "col", 0, "x");
  // The write to "col" found no such column, so "Col" still reads "0", the text of an unset cell;
  // an unknown column reads as empty text.
  EXPECT_EQ(c.GetCell("Players", "Col", 0), "0");
  EXPECT_EQ(c.GetCell("Players", "col", 0), "");
}

TEST(KIntTableContainerTest, CreateAgainEmptiesTheTable) {
  KIntTableContainer c;
  c.CreateTable("t");
  c.AddColumn("t", "a");
  c.AddRow("t");
  c.SetCell("t", "a", 0, "9");
  c.CreateTable("t");
  EXPECT_EQ(c.TableCount(), 1);
  EXPECT_EQ(c.RowCount("t"), 0);
  // With row 0 present again, the empty answer below can only come from the missing column, not
  // from a missing row.
  c.AddRow("t");
  EXPECT_EQ(c.GetCell("t", "a", 0), "");   // the column went too
}

TEST(KIntTableContainerTest, RemoveKeepsTheOthersInOrder) {
  KIntTableContainer c;
  for (const char* name : {"a", "b", "c"}) c.CreateTable(name);
  // This row marks "c", so the count of 1 below shows that its name still leads to its own table
  // after the move from place 2 to 1.
  c.AddRow("c");
  c.RemoveTable("b");
  EXPECT_EQ(c.TableCount(), 2);
  EXPECT_EQ(c.FindTable("a"), 0);
  EXPECT_EQ(c.FindTable("b"), kNoTable);
  EXPECT_EQ(c.FindTable("c"), 1);
  EXPECT_EQ(c.RowCount("c"), 1);
  c.CreateTable("a");                      // re-created: moves to the end
  EXPECT_EQ(c.FindTable("c"), 0);
  EXPECT_EQ(c.FindTable("a"), 1);
  c.RemoveTable("a");
  c.RemoveTable("c");
  EXPECT_EQ(c.TableCount(), 0);
}

TEST(KIntTableContainerTest, OperationsReachTheNamedTable) {
  KIntTableContainer c;
  c.CreateTable("t");
  c.CreateTable("u");
  c.AddColumn("t", "n");
  c.AddColumn("u", "n");
  for (int i = 0; i < 3; ++i) c.AddRow("t");
  c.SetCell("t", "n", 1, "Bob");
  EXPECT_EQ(c.RowCount("t"), 3);
  EXPECT_EQ(c.RowCount("u"), 0);
  EXPECT_EQ(c.GetCell("t", "n", 1), "Bob");
  // Unlike table and column names, cell text is searched without regard to case.
  EXPECT_EQ(c.FindRow("t", "n", "BOB"), 1);
  EXPECT_EQ(c.FindRow("u", "n", "BOB"), kNoRow);
  c.DeleteRow("t", 0);
  EXPECT_EQ(c.FindRow("t", "n", "bob"), 0);
  EXPECT_EQ(c.RowCount("t"), 2);
}

// The index of names against a plain list in creation order, through
// random creations, re-creations and removals: every place it answers is
// the list's, also for names that differ only in case or by an embedded
// zero byte.
TEST(KIntTableContainerTest, FindTableAgreesWithTheCreationOrder) {
  KIntTableContainer c;
  std::vector<std::string> order;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("t" + std::to_string(i));
  names.push_back("T1");
  // The explicit length 3 keeps the zero byte. "t1" is in the list too, so a comparison that
  // stopped at the zero would confuse the two.
  names.push_back(std::string("t1\0", 3));
  names.push_back("");
  std::mt19937 rng(7);
  for (int step = 0; step < 2000; ++step) {
    const std::string& name = names[rng() % names.size()];
    const auto at = std::find(order.begin(), order.end(), name);
    if (rng() % 3 == 0) {
      c.RemoveTable(name);
      if (at != order.end()) order.erase(at);
    } else {
      c.CreateTable(name);
      if (at != order.end()) order.erase(at);
      order.push_back(name);
    }
    ASSERT_EQ(c.TableCount(), static_cast<int>(order.size())) << "step " << step;
    for (const std::string& probe : names) {
      const auto it = std::find(order.begin(), order.end(), probe);
      const int want = it == order.end() ? kNoTable : static_cast<int>(it - order.begin());
      ASSERT_EQ(c.FindTable(probe), want) << "step " << step << ", table \"" << probe << '"';
    }
    // FindTable above tests the index of names; this tests the tables' own order, which could be
    // wrong separately.
    for (int t = 0; t < c.TableCount(); ++t) ASSERT_EQ(c.TableName(t), order[t]);
  }
}

TEST(KIntTableContainerTest, ManyTablesAreReleased) {
  // Run under LeakSanitizer: every table, column and cell is freed.
  KIntTableContainer c;
  // Fifty creations over ten names: the last 40 each replace a filled table, and the container's
  // destructor frees the ten that remain.
  for (int i = 0; i < 50; ++i) {
    const std::string name = "t" + std::to_string(i % 10);
    c.CreateTable(name);
    c.AddColumn(name, "a");
    c.AddColumn(name, "b");
    c.AddRow(name);
    c.SetCell(name, "a", 0, std::string(300, 'x'));
  }
  EXPECT_EQ(c.TableCount(), 10);
}

}  // namespace
