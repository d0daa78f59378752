// info and check: the counts of a good file, the precise reason a file
// would not load, and every violation of a file at once.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nicksys/kbotlock.h"
#include "nicksys/kfile.h"
#include "nicksys/klog.h"
#include "nicksys/kport.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kport.h"

#include "tools/dbhold.h"
#include "tools/tools.h"
#include "tests/tooltest.h"
#include "vocab/statcatalogue.h"

namespace {

// Runs RunInfo and RunCheck in-process on files that each test writes first, then compares the
// exit code and the text left in out_ and err_. Both helpers empty the two streams before a run,
// so an assertion sees only the latest call and must come before the next one.
class InspectTest : public ToolTest {
 protected:
  int Info(const std::string& path) {
    out_.str("");
    err_.str("");
    return RunInfo(path, out_, err_);
  }
  // Passes no encoding, so RunCheck uses its default; the conversion test below shows by its
  // messages that this is Windows-1251.
  int Check(const std::string& path) {
    out_.str("");
    err_.str("");
    return RunCheck(path, out_, err_);
  }
};

// Compares the whole output, so an added, missing or reordered row fails here. Row pads each key
// to 12 columns, which is why "file" is followed by eight spaces and "sort type" by three.
TEST_F(InspectTest, InfoOfAGoodFile) {
  WriteDb("a.dat", RichToolDatabase());
  ASSERT_EQ(Info("a.dat"), kExitOk) << err_.str();
  // The size comes from the written file rather than a constant, so a change to the rich database
  // does not break this row.
  const std::string size = std::to_string(ReadFile("a.dat").size());
  EXPECT_EQ(out_.str(),
            "file        a.dat\n"
            "size        " + size + " bytes\n"
            "records     3\n"
            "groups      2\n"
            "sort type   121 (scores per game)\n"
            "ranking     3 positions\n"
            "loads       yes\n");
  EXPECT_EQ(err_.str(), "");
  WriteFile("e.dat", "");
  EXPECT_EQ(Info("e.dat"), kExitOk);
  EXPECT_NE(out_.str().find("loads       yes: an empty file"), std::string::npos);
  // A missing file with no backup beside it ends before the first row is printed: the error goes
  // to err with kExitIo, and no restore step follows the message.
  EXPECT_EQ(Info("nothing.dat"), kExitIo);
  EXPECT_EQ(err_.str(), "nicksys info: nothing.dat: no such file\n");
}

// Every sort type that `sort NAME` and `sort NAME mod` give (the
// command sorts by StatIndex(NAME), plus the "mod" offset) is named by
// info as the statistic it ranks by; the rest are named as no sort's.
TEST_F(InspectTest, InfoNamesEverySortTypeASortGives) {
  std::vector<std::string> names;
  for (unsigned s = 0; s < kNumStats; ++s) names.push_back(StatName(s));
  names.push_back("k");
  names.push_back("nosuchstat");  // sorts by scores, as an unknown name does
  // All names share this one file. Each round loads what the round before saved, sorts it anew and
  // saves it again, so the label checked is always that of the latest sort.
  constexpr const char* kDb = "gorlix/stat/nicksys.dat";
  std::filesystem::create_directories("gorlix/stat");
  WriteDb(kDb, RichToolDatabase());
  for (const std::string& name : names) {
    for (const bool mod : {false, true}) {
      // Declared outside the block so that the value outlives the library object. The block must
      // end before Info runs: a database still held would make RunInfo print "loads no" and return
      // kExitBadInput.
      std::int32_t sort_type;
      {
        KNickSysFile library(kDb);
        library.Sort(StatIndex(name.c_str()) + (mod ? kRatioBase : 0));
        library.SaveDatabase();
        sort_type = library.sort_type();
      }
      // The expected label follows the fallback of the sort: a name that is no statistic is shown
      // as "scores". The mod form adds " per game", as in "scores per game", except for "k", whose
      // two labels carry "(rating)".
      const std::string shown = IsCorrectStat(name.c_str()) ? name : "scores";
      const std::string label =
          shown == "k" ? (mod ? "k mod (rating)" : "k (rating)") : shown + (mod ? " per game" : "");
      ASSERT_EQ(Info(kDb), kExitOk) << err_.str();
      EXPECT_NE(out_.str().find("sort type   " + std::to_string(sort_type) + " (" + label + ")\n"),
                std::string::npos)
          << "sort " << name << (mod ? " mod" : "") << ":\n" << out_.str();
    }
  }
  // The stat index in each label is the sort type less one: 241 gives 240, and -1 gives -2.
  // INT32_MIN gives -2147483649, which does not fit in 32 bits, so the subtraction has to be done
  // in a wider type.
  const struct {
    std::int32_t sort_type;
    std::string label;
  } foreign[] = {
      {241, "241 (no sort gives it: stat index 240 ranks by the rating)"},
      {243, "243 (no sort gives it: stat index 242 ranks by the rating)"},
      {-1, "-1 (no sort gives it: stat index -2 has no name)"},
      {INT32_MIN, "-2147483648 (no sort gives it: stat index -2147483649 has no name)"},
  };
  for (const auto& c : foreign) {
    TestDatabase db = RichToolDatabase();
    db.sort_type = c.sort_type;
    WriteDb("a.dat", db);
    // A sort type that no sort gives is still no reason to refuse the file: info names it as such
    // and returns kExitOk.
    EXPECT_EQ(Info("a.dat"), kExitOk) << err_.str();
    EXPECT_NE(out_.str().find("sort type   " + c.label + "\n"), std::string::npos)
        << "want: " << c.label << "\ngot:\n" << out_.str();
  }
}

// A file that another program holds (an editor, a scanner) does not load,
// and info says so rather than "loads yes", with the next step; once it is
// let go, it loads.
TEST_F(InspectTest, InfoOfAFileHeldByAnotherProgram) {
  WriteDb("a.dat", RichToolDatabase());
  {
    // The open handle lives until the end of this block. That is what makes the first Info fail
    // and lets the second one, after the block, succeed on the same unchanged file.
    KFile holder("a.dat");
    ASSERT_TRUE(holder.Open(KFile::kModeRead));
    EXPECT_EQ(Info("a.dat"), kExitBadInput) << out_.str();
    EXPECT_NE(out_.str().find(std::string("loads       no: ") + kHeldWords + " ("),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("next        stop the bot"), std::string::npos) << out_.str();
    // rfind with position 0 matches only at the very start, so this tests a prefix. The text after
    // the opening bracket is left open.
    EXPECT_EQ(err_.str().rfind(std::string("nicksys info: a.dat: ") + kHeldWords + " (", 0),
              0u)
        << err_.str();
  }
  EXPECT_EQ(Info("a.dat"), kExitOk) << out_.str();
  EXPECT_NE(out_.str().find("loads       yes\n"), std::string::npos) << out_.str();
  EXPECT_EQ(ScratchFiles(), "a.dat gorlix");  // the look created nothing
}

// A database that a running bot has loaded (it holds the lock beside it)
// would not load in a second bot: info names the bot, and the next step.
TEST_F(InspectTest, InfoOfADatabaseInUseByABot) {
  constexpr const char* kDb = "gorlix/stat/nicksys.dat";
  WriteDb(kDb, RichToolDatabase());
  // The test process itself plays the bot, so the process number and program name that info should
  // print are its own and are asked for at run time.
  kport::ProcessIdentity me;
  kport::ThisProcess(&me);
  const std::string words = "in use by a bot: process " + std::to_string(me.id) + " (" +
                            me.program + ") holds " + KShownPath("gorlix/stat/nicksys.lock");
  {
    KBotLock bot(kDb);
    // Asserted rather than expected: without the lock in hand, the checks below would be looking
    // at a free database.
    ASSERT_EQ(bot.Take(), KBotLock::Result::kTaken);
    EXPECT_EQ(Info(kDb), kExitBadInput) << out_.str();
    EXPECT_NE(out_.str().find("loads       no: " + words + "\n"), std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("next        stop the bot"), std::string::npos) << out_.str();
    EXPECT_EQ(err_.str(), std::string("nicksys info: ") + kDb + ": " + words + "\n");
  }
  EXPECT_EQ(Info(kDb), kExitOk) << out_.str();
  EXPECT_NE(out_.str().find("loads       yes\n"), std::string::npos) << out_.str();
}

// A refused file gets the next step: the backup beside a nicksys.dat and
// how to restore it, or the check that lists every fault; the library's
// log gives the same one (and that info tells the first fault). Paths in
// the step have the platform's separator.
TEST_F(InspectTest, InfoSaysWhatToDoWithARefusedFile) {
  // 100 bytes hold the whole 44-byte header but end inside the statistics, so the file is
  // recognised as a database and still refused.
  const std::string cut = EncodeDatabase(RichToolDatabase()).substr(0, 100);
  std::filesystem::create_directories("d");
  WriteFile("d/nicksys.dat", cut);
  WriteFile("x.dat", cut);
  // The order of rows matters. The backup written for the third row stays on disk, so the row
  // without a backup for the same path has to come before it, and the missing-database case after
  // the loop relies on it.
  const struct {
    const char* path;
    bool backup;
    std::string next;
  } cases[] = {
      {"x.dat", false, "next        nicksys check x.dat lists every fault\n"},
      {"d/nicksys.dat", false, "next        nicksys check d/nicksys.dat lists every fault\n"},
      {"d/nicksys.dat", true,
       "next        nicksys restore d puts nicksys.dat.bak back in its place and keeps this "
       "file (nicksys diff d/nicksys.dat d/nicksys.dat.bak shows what that changes); "
       "nicksys check d/nicksys.dat lists every fault\n"},
  };
  for (const auto& c : cases) {
    if (c.backup) WriteDb("d/nicksys.dat.bak", RichToolDatabase());
    EXPECT_EQ(Info(c.path), kExitBadInput);
    const std::string next = Shown(c.next);
    EXPECT_NE(out_.str().find(next), std::string::npos) << "want: " << next << "got:\n"
                                                        << out_.str();
    const std::string log = (std::filesystem::path(c.path).parent_path() / "nicksys.log").string();
    // Removes the log of earlier loads, so that the text found below can only come from the load
    // on the next line.
    std::filesystem::remove(log);
    { KNickSysFile refused(c.path); }
    // Drops the 12 columns of the padded key and the final newline, 13 characters in all, leaving
    // the bare step that the log must repeat word for word.
    const std::string step = next.substr(12, next.size() - 13);  // without "next" and "\n"
    EXPECT_NE(ReadFile(log).find("reads: " + step + "; nicksys info " + Shown(c.path) +
                                 " tells the first; the file was left untouched"),
              std::string::npos)
        << c.path << ": " << ReadFile(log);
  }
  // A database that went missing beside its backup.
  std::filesystem::remove("d/nicksys.dat");
  // With the database gone and only nicksys.dat.bak left, the exit code is kExitIo rather than
  // kExitBadInput, and the restore step is joined to the read error on one line.
  EXPECT_EQ(Info("d/nicksys.dat"), kExitIo);
  EXPECT_EQ(err_.str(), "nicksys info: d/nicksys.dat: no such file; nicksys restore d puts "
                        "nicksys.dat.bak back in its place\n");
}

TEST_F(InspectTest, InfoExplainsWhyAFileWouldNotLoad) {
  const TestDatabase rich = RichToolDatabase();
  const std::string image = EncodeDatabase(rich);
  // Eleven address entries are enough for the library to refuse the record, though the file is
  // complete and every section can be read.
  TestDatabase eleven = rich;
  eleven.records[1].eaddr.assign(11, "h");
  std::string foreign = image;
  foreign[5] = 'X';
  // Adds up to byte 1532, where the title section starts. The ranking takes 18 bytes of names and
  // 12 of values, the record names take 18 again, and the statistics 1440, or 480 for each of
  // three records. Changing a name in the rich database moves this offset.
  const std::size_t title = 44 + 18 + 12 + 18 + 1440;  // ranking, names, stats
  // Each reason is matched as a prefix, so the last row can stop before its byte offset. In the
  // title row the file ends at byte 1547, while the text of record 1 starts at 1542: the message
  // gives the start of the broken text as well as the end of the file.
  const struct {
    std::string image;
    std::string reason;
  } cases[] = {
      {"MZ\x90", "not a database: the file has 3 bytes, fewer than the 32 of the magic"},
      {foreign, "not a database: the magic \"Quorvanth Nightgame Bot NickSys\" and its NUL "
                "(bytes 0-31) differ at byte 5"},
      {image.substr(0, 41), "cut off in the header: the file has 41 bytes, the header takes 44"},
      {image.substr(0, title + 15),
       "cut off in section 5 (title) at byte " + std::to_string(title + 10) +
           ": the text of record 1 \"Борис\" (of 3) has no end (the file ends at byte " +
           std::to_string(title + 15) + ")"},
      {image.substr(0, image.size() - 1),
       "cut off in section 26 (gpriv) at byte " + std::to_string(image.size() - 1) +
           ": gpriv slot ignorehidden of group 1 of 2 is missing"},
      {EncodeDatabase(eleven), "record 1 \"Борис\": eaddress count 11 at byte "},
  };
  for (const auto& c : cases) {
    WriteFile("bad.dat", c.image);
    EXPECT_EQ(Info("bad.dat"), kExitBadInput) << c.reason;
    EXPECT_NE(out_.str().find("loads       no: " + c.reason), std::string::npos)
        << "want: " << c.reason << "\ngot:  " << out_.str();
    EXPECT_EQ(err_.str().rfind("nicksys info: bad.dat: " + c.reason, 0), 0u) << err_.str();
  }
}

TEST_F(InspectTest, CheckReportsEveryViolation) {
  WriteDb("a.dat", RichToolDatabase());
  EXPECT_EQ(Check("a.dat"), kExitOk) << out_.str();
  EXPECT_EQ(out_.str(), "0 violations, 0 notes\n");

  // Puts many faults in one file to show that check goes on after the first. A nonzero byte 5 in
  // an IPv4 entry counts only as a note, as does the 600-byte text, which is over the 499 that
  // commands pass.
  TestDatabase bad = RichToolDatabase();
  bad.records[0].eaddr.assign(12, "h");
  bad.records[0].eaddr[3] = Ipv4Entry(1, 2, 3, 4);
  bad.records[0].eaddr[3][5] = 1;
  bad.records[2].name = "ANN";
  bad.groups[1].name = "staff";
  // Each of these names takes four bytes with its NUL, so they lie at bytes 44, 48 and 52. The
  // miscased "ann" does not count as ranking record 0: position 1 does, and position 2 is then the
  // duplicate.
  bad.ranking = {{"ann", 1.0f}, {"Ann", 2.0f}, {"Ann", 3.0f}};
  bad.records[1].texts[6] = std::string(600, 'n');
  WriteDb("b.dat", bad);
  EXPECT_EQ(Check("b.dat"), kExitBadInput);
  const std::string out = out_.str();
  // Six of the seven violations are looked for by their text; the total in the last line covers
  // the remaining one and would also catch an extra report.
  for (const std::string& line : {
           std::string("violation: record 0 \"Ann\": eaddress count 12 at byte "),
           std::string("note: record 0 \"Ann\": eaddress entry 3 at byte "),
           std::string("violation: record 2 \"ANN\" has the name of record 0 \"Ann\""),
           std::string("violation: ranking position 0 at byte 44: \"ann\" names record 0 "
                       "\"Ann\" in other letter case"),
           std::string("violation: ranking position 2 at byte 52: \"Ann\" is ranked already, "
                       "at position 1"),
           std::string("violation: record 1 \"Борис\" is at no ranking position"),
           std::string("violation: group 1 \"staff\" has the name of group 0 \"Staff\""),
           std::string("note: record 1 \"Борис\": notes is 600 bytes long; commands pass at "
                       "most 499"),
           std::string("7 violations, 2 notes\n"),
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << "want: " << line << "\ngot:\n" << out;
  }
  EXPECT_EQ(err_.str(), "nicksys check: b.dat: 7 violations\n");

  TestDatabase one = RichToolDatabase();
  one.groups[1].name = "STAFF";
  one.records[0].eaddr = {Ipv4Entry(1, 2, 3, 4)};
  one.records[0].eaddr[0][5] = 1;
  WriteDb("c.dat", one);
  EXPECT_EQ(Check("c.dat"), kExitBadInput);
  // The leading newline ties the match to the start of the summary line, so a count such as 11
  // could not pass. One of each also tests the singular words.
  EXPECT_NE(out_.str().find("\n1 violation, 1 note\n"), std::string::npos) << out_.str();
  EXPECT_EQ(err_.str(), "nicksys check: c.dat: 1 violation\n");
}

// Names of any length and bytes, as a stray file holds them, are shown by
// their start and length, with control characters escaped.
TEST_F(InspectTest, CheckShowsALongNameByItsStartAndLength) {
  TestDatabase db = RichToolDatabase();
  // The name is 3 + 2000000 = 2000003 bytes long. The next line turns its first escape byte into
  // 'a', so it begins with "Anna".
  db.records[2].name = "Ann" + std::string(2000000, '\x1B');
  db.records[2].name[3] = 'a';
  // The renamed records would no longer match the names in the ranking, which would be violations.
  // Without a ranking and with sort type 0, check has only notes to give and returns kExitOk.
  db.ranking.clear();
  db.sort_type = 0;
  db.records[1].name = std::string(300, 'X') + "\x9B";
  WriteDb("c.dat", db);
  EXPECT_EQ(Check("c.dat"), kExitOk) << out_.str().substr(0, 2000);
  const std::string out = out_.str();
  // The part shown is the first 100 bytes of the name: four letters and 96 control bytes, each
  // written as the four characters \x1B. The length after it is that of the full name.
  const std::string want = "record 2 \"Anna" + [] {
    std::string e;
    for (int i = 0; i < 96; ++i) e += "\\x1B";
    return e;
  }() + "\"... (2000003 bytes)";
  EXPECT_NE(out.find(want), std::string::npos) << out.substr(0, 3000);
  // Printed in full, the escaped name alone would take about eight million characters, so this
  // bound fails if any message shows it uncut.
  EXPECT_LT(out.size(), 3000u);
}

TEST_F(InspectTest, CheckNotesEachTextThatDoesNotConvert) {
  TestDatabase db = RichToolDatabase();
  db.records[0].texts[6] = "ab\x98";                 // notes
  // Only the first entry is text that can fail to convert. The IPv4 entry beside it must add no
  // note, which the total of three below confirms.
  db.records[0].eaddr = {"h\x98", Ipv4Entry(1, 2, 3, 4)};
  db.groups[1].info = "\xD0\x98";                    // UTF-8, but 0x98 in Windows-1251
  WriteDb("a.dat", db);
  EXPECT_EQ(Check("a.dat"), kExitOk) << out_.str();
  for (const std::string& line : {
           std::string("note: record 0 \"Ann\": notes: byte 2 is 0x98, which Windows-1251 "
                       "leaves unassigned: it has no Unicode character; export writes the "
                       "text as its bytes in hex\n"),
           std::string("note: record 0 \"Ann\": eaddress[0]: byte 1 is 0x98"),
           std::string("note: group 1 \"Guests\": info: byte 1 is 0x98"),
           std::string("0 violations, 3 notes\n"),
       }) {
    EXPECT_NE(out_.str().find(line), std::string::npos) << "want: " << line << "\ngot:\n"
                                                        << out_.str();
  }
  // This run calls RunCheck directly to pass an encoding, so the output of the previous run has to
  // be cleared by hand.
  out_.str("");
  EXPECT_EQ(RunCheck("a.dat", out_, err_, "utf-8"), kExitOk);
  EXPECT_NE(out_.str().find("note: group 0 \"Staff\": title: byte 0 (0xC0) begins no "
                            "well-formed UTF-8 character"),
            std::string::npos)
      << out_.str();
  // The same two bytes that failed at byte 1 in Windows-1251 form one valid UTF-8 character, so
  // the note on this field must be gone, while the title of group 0 now gets one.
  EXPECT_EQ(out_.str().find("group 1 \"Guests\": info"), std::string::npos) << out_.str();
}

}  // namespace
