// eaddress lists: adding with eviction and the network merges, removing,
// reading, the searches by address and e-mail, and the lists' bytes in the
// saved file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

using Entries = std::vector<std::string>;

// Lists are read back through the public getters, so the tests compare what a caller sees. A
// dotted text entry and an IPv4 entry look alike here.
class EaddressTest : public DbTest {
 protected:
  // Every entry of the record's list as geteaddress shows it.
  Entries List(const char* name) {
    Entries out;
    char dotted[kDottedSize];
    // An absent record counts as kNoIndex, which is -1, so the loop does not run and the answer is
    // empty, the same as for a record with no entries.
    const std::int32_t n = db_->GetEaddressCount(name);
    for (std::int32_t k = 0; k < n; ++k) {
      // The view may point into dotted, which the next call overwrites, so each entry is copied
      // into a string of its own.
      out.emplace_back(db_->GetEaddress(name, k, dotted));
    }
    return out;
  }
  void Add(const char* name, const Entries& addresses) {
    for (const std::string& a : addresses) db_->AddEaddress(name, a.c_str());
  }
  void Load(const TestDatabase& db) {
    db_.reset();
    WriteFile(kPath, EncodeDatabase(db));
    Reopen();
    ASSERT_EQ(db_->record_count(), db.records.size());
  }
};

TEST_F(EaddressTest, NetworksMergeAtTheirThresholdsNarrowestFirst) {
  struct Row {
    const char* what;
    Entries added;
    Entries want;
  } rows[] = {
      {"three below the threshold", {"10.0.0.1", "10.0.0.2", "10.0.0.3"},
       {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
      {"level 3, then covered",
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.9"}, {"10.0.0.255"}},
      {"level 2",
       {"10.1.1.1", "10.1.2.1", "10.1.3.1", "10.1.4.1", "10.1.5.1", "10.1.6.1", "10.1.7.7"},
       {"10.1.255.255"}},
      {"level 1",
       {"10.1.1.1", "10.2.1.1", "10.3.1.1", "10.4.1.1", "10.5.1.1", "10.6.1.1", "10.7.1.1",
        "10.8.1.1", "10.9.9.9"},
       {"10.255.255.255"}},
      {"levels 3 and 2 at once; texts and other networks stay in order",
       {"host", "10.1.1.1", "10.1.1.2", "11.0.0.1", "10.1.1.3", "10.1.2.1", "10.1.3.1",
        "10.1.1.4"},
       {"host", "11.0.0.1", "10.1.255.255"}},
      {"all three levels at once",
       {"10.1.1.1", "10.1.1.2", "10.1.1.3", "10.1.2.1", "10.1.3.1", "10.2.1.1", "10.3.1.1",
        "10.1.1.9"},
       {"10.255.255.255"}},
      {"a merge in a full list keeps every text",
       {"a", "b", "c", "d", "e", "f", "g", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"},
       {"a", "b", "c", "d", "e", "f", "g", "10.0.0.255"}},
      {"an address already present", {"10.0.0.1", "10.0.0.1", "010.0.0.001"}, {"10.0.0.1"}},
      {"a 255 followed by a value is no wildcard", {"10.255.3.4", "10.7.3.4"},
       {"10.255.3.4", "10.7.3.4"}},
      {"a wildcard added later does not absorb what is listed",
       {"10.1.1.1", "10.255.255.255", "10.2.2.2"}, {"10.1.1.1", "10.255.255.255"}},
      {"octets keep their low eight bits; short forms fill with 0",
       {"266.1.2.259", "10.1", "7", "10.."}, {"10.1.2.3", "10.1.0.0", "7.0.0.0", "10.0.0.0"}},
  };
  for (const Row& row : rows) {
    // Each row needs a fresh record, since entries left from the row before would count towards
    // the thresholds.
    db_->ClearRecords();
    db_->AddRecord("Bob");
    Add("Bob", row.added);
    EXPECT_EQ(List("Bob"), row.want) << row.what;
  }
}

// An eleventh entry, an address or a text, into a list of either kind.
TEST_F(EaddressTest, AFullListDropsItsOldestEntry) {
  for (const int text_from : {0, 1}) {  // odd entries texts, or every entry a text
    for (const int eleventh : {0, 1}) {  // the eleventh an address, or a text
      SCOPED_TRACE("texts from " + std::to_string(text_from) + ", eleventh " +
                   (eleventh ? "a text" : "an address"));
      db_->ClearRecords();
      db_->AddRecord("Bob");
      Entries want;
      for (int k = 0; k < 11; ++k) {
        const bool text = k == 10 ? eleventh == 1 : text_from == 0 ? k % 2 == 1 : true;
        const std::string a = text ? "h" + std::to_string(k) : std::to_string(k + 20) + ".0.0.1";
        db_->AddEaddress("Bob", a.c_str());
        want.push_back(a);
      }
      want.erase(want.begin());
      EXPECT_EQ(List("Bob"), want);
      db_->AddEaddress("bob", want[0].c_str());  // present: no eviction
      EXPECT_EQ(List("Bob"), want);
    }
  }
}

TEST_F(EaddressTest, TextEntriesCompareByteForByte) {
  db_->AddRecord("Bob");
  // The byte 1 inside the last text is accepted, because only a text's first byte is tested
  // against the marker.
  Add("Bob", {"host.net", "host.net", "HOST.net", "a\x01z"});
  EXPECT_EQ(List("Bob"), (Entries{"host.net", "HOST.net", "a\x01z"}));
}

TEST_F(EaddressTest, ATextBeginningWithByteOneIsRefused) {
  // In the list's bytes it would read as an IPv4 entry and garble the rest.
  db_->AddRecord("Bob");
  // The literal is split because the letters a to f are hex digits and would be read as part of
  // the escape.
  Add("Bob", {"1.2.3.4", "\x01" "abcdefgh", "\x01", "tail"});
  EXPECT_EQ(List("Bob"), (Entries{"1.2.3.4", "tail"}));
  EXPECT_EQ(db_->FindByAddress("", "\x01" "abcdefgh"), "");
  SaveAndReload();
  EXPECT_FALSE(db_->failed());
  EXPECT_EQ(List("Bob"), (Entries{"1.2.3.4", "tail"}));
}

TEST_F(EaddressTest, DeleteAndGetTakeOnlyPositionsInsideTheList) {
  db_->AddRecord("Bob");
  Add("Bob", {"a", "b", "c"});
  char dotted[kDottedSize];
  // 3 is the first position past the end. The smallest int is written as a subtraction because
  // 2147483648 does not fit an int.
  for (std::int32_t bad : {3, 4, -1, -2147483647 - 1, 2147483647}) {
    db_->DeleteEaddress("Bob", bad);
    EXPECT_EQ(db_->GetEaddress("Bob", bad, dotted), "") << bad;
  }
  EXPECT_EQ(List("Bob"), (Entries{"a", "b", "c"}));
  db_->DeleteEaddress("BOB", 0);
  EXPECT_EQ(List("Bob"), (Entries{"b", "c"}));
  // Removal moves the later entries down, so position 1 is now c.
  db_->DeleteEaddress("Bob", 1);
  EXPECT_EQ(List("Bob"), (Entries{"b"}));
}

TEST_F(EaddressTest, AbsentRecordsAreNeverCreated) {
  db_->AddRecord("Bob");
  db_->AddEaddress("Ann", "10.0.0.1");
  db_->DeleteEaddress("Ann", 0);
  char dotted[kDottedSize];
  EXPECT_EQ(db_->GetEaddress("Ann", 0, dotted), "");
  // kNoIndex tells an absent record from one with an empty list, which counts 0.
  EXPECT_EQ(db_->GetEaddressCount("Ann"), KNickSysFile::kNoIndex);
  EXPECT_EQ(db_->GetEaddressCount("Bob"), 0);
  EXPECT_EQ(db_->record_count(), 1u);
}

TEST_F(EaddressTest, ListsReachTheFileByteForByte) {
  // Lists the library would not write itself (a dotted text entry, an IPv4
  // entry whose last byte is not 0, an empty text) load and save unchanged,
  // and a changed list is saved as the independent encoder writes it.
  TestDatabase db;
  db.records = {DistinctRecord("Ann", 1), DistinctRecord("Ben", 2), DistinctRecord("Cid", 3)};
  std::string odd = Ipv4Entry(10, 2, 3, 4);
  odd[5] = 9;
  db.records[0].eaddr = {"10.0.0.7", odd, "", Ipv4Entry(0, 0, 0, 0)};
  db.records[2].eaddr.clear();
  Load(db);
  db_->SaveDatabase();
  EXPECT_EQ(FileBytes(), EncodeDatabase(db));

  // The same edits are made here and to the image below, so the second comparison covers an
  // append, a first entry in an empty list and a removal from the middle.
  db_->AddEaddress("Ben", "10.2.4.9");
  db_->AddEaddress("Cid", "host");
  db_->DeleteEaddress("Ann", 2);
  db.records[1].eaddr.push_back(Ipv4Entry(10, 2, 4, 9));
  db.records[2].eaddr = {"host"};
  db.records[0].eaddr.erase(db.records[0].eaddr.begin() + 2);
  db_->SaveDatabase();
  EXPECT_EQ(FileBytes(), EncodeDatabase(db));
  Reopen();
  EXPECT_EQ(List("Ann"), (Entries{"10.0.0.7", "10.2.3.4", "0.0.0.0"}));
  EXPECT_EQ(db_->FindByAddress("", "10.0.0.7"), "");  // a text entry, not IPv4
  EXPECT_EQ(db_->FindByAddress("", "10.2.3.4"), "Ann");
}

TEST_F(EaddressTest, FindByAddressWalksMatchesFromTheStart) {
  db_->AddRecord("Ann");
  db_->AddRecord("Ben");
  db_->AddRecord("Cid");
  db_->AddRecord("Dan");
  Add("Ann", {"host", "10.0.0.255"});
  Add("Ben", {"10.0.0.7.host", "HOST"});
  Add("Cid", {"10.0.3.4"});
  Add("Dan", {"10.0.0.7", "host"});
  struct Row {
    const char* start;
    const char* address;
    const char* want;
  } rows[] = {
      {"", "10.0.0.7", "Ann"},       {"ann", "10.0.0.7", "Dan"},   {"Dan", "10.0.0.7", ""},
      {"", "10.0.255.255", "Ann"},   {"Ann", "10.0.255.255", "Cid"},
      {"Cid", "10.0.255.255", "Dan"}, {"", "10.1.0.7", ""},         {"", "host", "Ann"},
      {"Ann", "host", "Dan"},        {"", "HOST", "Ben"},          {"", "10.0.0.7.host", "Ben"},
      {"Nobody", "host", ""},        {"Nobody", "10.0.0.7", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(db_->FindByAddress(row.start, row.address), row.want)
        << row.start << " / " << row.address;
  }
  // A walk whose last answer was deleted meanwhile ends instead of starting
  // over from the first record.
  db_->DeleteRecord("Ann");
  EXPECT_EQ(db_->FindByAddress("Ann", "10.0.0.7"), "");
  // Ann's slot is no longer live, so the walk passes over it and reaches Dan.
  EXPECT_EQ(db_->FindByAddress("", "10.0.0.7"), "Dan");
}

TEST_F(EaddressTest, FindByEmailFoldsAsciiLettersOnly) {
  TestDatabase db;
  // The bytes C0 and E0 differ by 32, as ASCII capital and small letters do, so folding by that
  // bit alone would make them equal.
  const char* emails[] = {"a@x.org", "\xC0@x.org", "A@X.ORG", "other"};
  for (int i = 0; i < 4; ++i) {
    db.records.push_back(DistinctRecord("p" + std::to_string(i), i));
    db.records.back().texts[7] = emails[i];
  }
  Load(db);
  EXPECT_EQ(db_->FindByEmail("", "A@x.Org"), "p0");
  EXPECT_EQ(db_->FindByEmail("p0", "A@x.Org"), "p2");
  EXPECT_EQ(db_->FindByEmail("p2", "A@x.Org"), "");
  EXPECT_EQ(db_->FindByEmail("", "\xC0@X.org"), "p1");
  EXPECT_EQ(db_->FindByEmail("", "\xE0@x.org"), "");
  // The start names no record, so the walk ends although p3 has this e-mail.
  EXPECT_EQ(db_->FindByEmail("nobody", "other"), "");
}

TEST_F(EaddressTest, AFailedDatabaseAnswersNothing) {
  db_->AddRecord("Bob");
  db_->AddEaddress("Bob", "10.0.0.1");
  db_->SaveDatabase();
  CorruptByte(0);
  Reopen();
  ASSERT_TRUE(db_->failed());
  db_->AddEaddress("Bob", "host");
  db_->DeleteEaddress("Bob", 0);
  char dotted[kDottedSize];
  EXPECT_EQ(db_->GetEaddressCount("Bob"), KNickSysFile::kNoIndex);
  EXPECT_EQ(db_->GetEaddress("Bob", 0, dotted), "");
  EXPECT_EQ(db_->FindByAddress("", "10.0.0.1"), "");
  EXPECT_EQ(db_->FindByEmail("", ""), "");
}

}  // namespace
