// import: every kind of bad input is one line naming the record and field
// (or the byte of malformed JSON), the status is 1, and nothing is written;
// an existing file is replaced only with --force and then kept as .bak.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include <cstdio>

#include "nicksys/kbotlock.h"
#include "nicksys/knicksysfile.h"
#include "tools/tools.h"
#include "tests/tooltest.h"

namespace {

class ImportTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    WriteDb("a.dat", RichToolDatabase());
    ExportOptions o;
    o.path = "a.dat";
    o.out = "a.json";
    ASSERT_EQ(RunExport(o, err_), kExitOk);
    good_ = ReadFile("a.json");
  }
  int Import(const std::string& text, bool force = false) {
    WriteFile("in.json", text);
    ImportOptions o;
    o.json = "in.json";
    o.out = "out.dat";
    o.force = force;
    err_.str("");
    return RunImport(o, err_);
  }
  // The names of the files kept by imports with --force.
  std::vector<std::string> Kept() {
    static const std::regex kept("out\\.dat\\.before-import-\\d{8}T\\d{6}Z(-\\d+)?");
    std::vector<std::string> names;
    std::istringstream files(ScratchFiles());
    for (std::string name; files >> name;) {
      if (std::regex_match(name, kept)) names.push_back(name);
    }
    return names;
  }
  // The good export with the first `from` replaced by `to`.
  std::string Edit(const std::string& from, const std::string& to) const {
    std::string text = good_;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  std::string good_;
};

TEST_F(ImportTest, EachProblemIsOneLineAndNothingIsWritten) {
  const std::string ann = "nicksys import: in.json: record 0 \"Ann\": ";
  const std::string long_text(500, 'x');
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {good_.substr(0, 300), "malformed JSON at byte 300: parse error at line 7, column 202: syntax error"},
      {"{\"format\": \"nicksys-database\", \"version\": 1,,}", "malformed JSON at byte 44: parse error at line 1, column 45"},
      {"[1, 2]", "not a database export: the document is no JSON object"},
      // No JSON at all: a CSV export (after its byte order mark), any text, nothing.
      {"\xEF\xBB\xBFname,title\r\n\"Ann\",\"\"\r\n",
       "not a database export: it is no JSON (import reads the JSON that nicksys export writes, "
       "not its CSV)"},
      {"Ann;Bob\n", "not a database export: it is no JSON"},
      {"", "not a database export: it is no JSON"},
      {Edit("nicksys-database", "other"), "not a database export: \"format\" is not"},
      {Edit("\"version\": 1", "\"version\": 2"), "document: version: this program reads version 1"},
      {Edit("\"numgames\":", "\"numgamez\":"), ann + "stats.numgamez: unknown statistic"},
      {Edit("\"numgames\":941", "\"numgames\":941.5"), ann + "stats.numgames: must be an integer"},
      {Edit("\"scores\":940", "\"scores\":2147483648"),
       ann + "stats.scores: 2147483648 is outside -2147483648 to 2147483647"},
      {Edit("\"hidden\":", "\"hiden\":"), ann + "set.hiden: unknown slot name"},
      {Edit("\"kick\":7", "\"kick\":256"), ann + "priv.kick: 256 is outside 0 to 255"},
      {Edit("\"kick\":7", "\"kick\":7,\"0\":1"), ann + "priv.0: names a slot given already"},
      {Edit("\"title\":\"title-Ann\"", "\"title\":\"\xE4\xB8\xAD\""),
       ann + "title: the character U+4E2D at byte 0 has no Windows-1251 byte"},
      {Edit("\"info\":\"info text-Ann\"", "\"info\":\"" + long_text + "\""),
       ann + "info: is 500 bytes long in Windows-1251; commands pass at most 499"},
      {Edit("\"notes\":\"notes-Ann\"", "\"notes\":\"a\\u0000b\""),
       ann + "notes: holds U+0000, which ends a text in the file"},
      {Edit("\"title\":\"title-Ann\"", "\"title\":{\"hex\":\"414\"}"),
       ann + "title: hex: must be a string of hex digits, two a byte"},
      {Edit("\"title\":\"title-Ann\"", "\"title\":{\"hex\":\"4G\"}"),
       ann + "title: hex: must be a string of hex digits, two a byte"},
      {Edit("\"title\":\"title-Ann\"", "\"title\":{\"hex\":\"4100\"}"),
       ann + "title: hex: holds the byte 00, which ends a text in the file"},
      {Edit("\"title\":\"title-Ann\"", "\"title\":{\"hex\":\"41\",\"text\":\"A\"}"),
       ann + "title: an object text holds exactly one member, \"hex\""},
      {Edit("\"eaddress\":[", "\"eaddress\":[{\"hex\":\"010203\"},"),
       ann + "eaddress[0]: hex: an entry that begins with 01 is an IPv4 entry of 6 bytes"},
      {Edit("\"eaddress\":[", "\"eaddress\":[{\"hex\":\"6100\"},"),
       ann + "eaddress[0]: hex: holds the byte 00"},
      {Edit("\"regtime\":11", "\"regtime\":\"11\""), ann + "regtime: must be an integer"},
      {Edit("\"regtime\":11", "\"regtime\":11,\"colour\":1"), ann + "colour: unknown field"},
      {Edit("\"regtime\":11", "\"regtime\":11,\"regtime\":12"), ann + "regtime: given twice"},
      {Edit("\"eaddress\":[", "\"eaddress\":[\"10.0.0.256\","),
       ann + "eaddress[0]: is not an IPv4 address a.b.c.d"},
      {Edit("\"eaddress\":[", "\"eaddress\":[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\","),
       ann + "eaddress: 11 entries; a list holds at most 10"},
      {Edit("\"eaddress\":[", "\"eaddress\":[\"\\u0001x\","),
       ann + "eaddress[0]: begins with U+0001, which marks an IPv4 entry"},
      {Edit("\"eaddress\":[", "\"eaddress\":[{\"txt\":\"a\"},"),
       ann + "eaddress[0]: an object entry holds exactly one member, \"text\""},
      {Edit("{\"name\":\"Ann\"", "{\"name\":\"-=zed=-\""),
       "record 2 \"-=Zed=-\": name: the name of record 0 \"-=zed=-\""},
      {Edit("\"name\":\"Guests\"", "\"name\":\"STAFF\""),
       "group 1 \"STAFF\": name: the name of group 0 \"Staff\""},
      {Edit("{\"name\":\"Ann\",\"value\"", "{\"name\":\"ann\",\"value\""),
       "ranking position 1 \"ann\": name: record 0 is \"Ann\"; the ranking holds exact copies"},
      {Edit("{\"name\":\"Ann\",\"value\"", "{\"name\":\"Nobody\",\"value\""),
       "ranking position 1 \"Nobody\": name: no record has this name"},
      {Edit("\"sort_type\": 121", "\"sort_type\": 0"),
       "ranking: 3 positions, but sort_type 0 keeps no ranking"},
      {Edit("\"value\":1e-45", "\"value\":\"big\""),
       "ranking position 1 \"Ann\": value: must be a number, or \"0x\" and the eight hex"},
      {Edit("\"records\": [", "\"colour\": 1, \"records\": ["), "document: colour: unknown member"},
      // Each required member, when it is missing, is named as missing.
      {R"({"version": 1, "records": []})", "document: format: missing"},
      {R"({"format": "nicksys-database", "records": []})", "document: version: missing"},
      {Edit("{\"name\":\"Ann\",", "{"), "record 0: name: missing"},
      {Edit("{\"name\":\"Staff\",", "{"), "group 0: name: missing"},
      {Edit("{\"name\":\"Ann\",\"value\"", "{\"value\""), "ranking position 1: name: missing"},
      {Edit(",\"value\":1e-45", ""), "ranking position 1 \"Ann\": value: missing"},
      {Edit("\"groups\": [", "\"records\": [], \"groups\": ["), "document: records: given twice"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.input), kExitBadInput) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos)
        << "want: " << c.message << "\ngot:  " << err_.str();
    EXPECT_NE(err_.str().find("; nothing written\n"), std::string::npos) << c.message;
    EXPECT_EQ(ScratchFiles(), "a.dat a.json gorlix in.json") << c.message;  // nothing written
  }
}

// A message repeats hostile text only by its start and length, and shows
// control characters (C1 ones too) escaped: every line stays short.
TEST_F(ImportTest, MessagesShowTheStartOfALongTextAndItsLength) {
  const std::string huge(2500, 'n');  // longer than a command passes, as long as JSON allows
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      // The name is too long: the label shows its first 100 characters.
      {Edit("{\"name\":\"Ann\"", "{\"name\":\"" + huge + "\""),
       "record 0 \"" + std::string(100, 'n') + "\"... (2500 bytes): name: is 2500 bytes long"},
      // A key of any length, unknown.
      {Edit("\"numgames\":", "\"" + huge + "\":"),
       "stats." + std::string(100, 'n') + "... (2500 bytes): unknown statistic"},
      {Edit("\"records\": [", "\"" + huge + "\": 1, \"records\": ["),
       "document: " + std::string(100, 'n') + "... (2500 bytes): unknown member"},
      // A string the parser stops in: its message quotes what it read (the
      // quote, the name and "<U+0001>").
      {Edit("{\"name\":\"Ann\"", "{\"name\":\"" + huge + "\x01\""),
       "last read: '\"" + std::string(99, 'n') + "... (2509 bytes)'"},
      // ... also where the parser goes on after the token it quotes.
      {Edit("{\"name\":\"Ann\"", "{\"\x7F\x01\":1,\"name\":\"Ann\""),
       "last read: '\"\\x7F<U+0001>'; expected string literal"},
      // ... also when the token holds the words that may follow it.
      {Edit("{\"name\":\"Ann\"", "{\"name\":\"A'; expected \x7F\x97\""),
       "last read: '\"A'; expected \\x7F\\x97'"},
      // C1 control characters (U+0085, U+009B) as \xNN, as C0 ones.
      {Edit("{\"name\":\"Ann\"", "{\"name\":\"A\xC2\x85\xC2\x9B\\u0007\""),
       "record 0 \"A\\x85\\x9B\\x07\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.input), kExitBadInput) << c.message;
    const std::string err = err_.str();
    EXPECT_NE(err.find(c.message), std::string::npos)
        << "want: " << c.message << "\ngot:  " << err.substr(0, 2000);
    EXPECT_LT(err.size(), 4000u) << c.message;
  }
}

// A string longer than any name or text can be written, or an element of
// more values than any record holds, is refused where it is seen: the
// reader never gathers it (a gigabyte's name once took four).
TEST_F(ImportTest, WhatNoExportHoldsIsRefusedAsSoonAsSeen) {
  const std::string huge(3000000, 'n');
  std::string many = "1";
  for (int k = 0; k < 5000; ++k) many += ",1";
  const std::string head = R"({"format": "nicksys-database", "version": 1, )";
  const struct {
    std::string input;
    std::string quote;  // the string the message names by its byte; "" for none
    std::string message;
  } cases[] = {
      {head + R"("records": [{"name": ")" + huge + "\"}]}", "\"nnn", "record 0: the string at byte "},
      {Edit("\"numgames\":", "\"" + huge + "\":"), "\"nnn", "record 0: the string at byte "},
      {head + R"("records": [{"name": "a"}, {"name": "b", "title": {"text": ")" + huge + "\"}}]}",
       "\"nnn", "record 1: the string at byte "},
      {head + "\"" + huge + "\": 1}", "\"nnn", "document: the string at byte "},
      // The input is read in blocks of 64 KiB: a string that one begins
      // and another goes on with is counted whole.
      {head + std::string(65000, ' ') + R"("records": [{"name": ")" + huge + "\"}]}", "\"nnn",
       "record 0: the string at byte "},
      {head + R"("records": [{"name": "a", "eaddress": [)" + many + "]}]}", "",
       "record 0: more than 4096 values, which no record holds"},
      {head + R"("colour": [)" + many + "]}", "", "document: more than 4096 values, which no member holds"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.input), kExitBadInput) << c.message;
    std::string want = c.message;
    if (!c.quote.empty()) {
      want += std::to_string(c.input.find(c.quote)) + " is longer than 2994 bytes";
    }
    EXPECT_NE(err_.str().find(want), std::string::npos)
        << "want: " << want << "\ngot:  " << err_.str().substr(0, 1000);
    EXPECT_NE(err_.str().find(": 1 problem; nothing written\n"), std::string::npos) << err_.str();
    EXPECT_EQ(ScratchFiles(), "a.dat a.json gorlix in.json") << c.message;
  }
  // The hex form carries a text of any length; the member after it is
  // held to the limit again.
  const std::string hex(200000, 'A');  // across blocks of the input
  ASSERT_EQ(Import(head + R"("records": [{"name": "a", "info": {"hex": ")" + hex + "\"}}]}"),
            kExitOk)
      << err_.str();
  TestDatabase want;
  want.records = {TestRecord{}};
  want.records[0].name = "a";
  want.records[0].texts[5] = std::string(100000, '\xAA');
  EXPECT_EQ(ReadFile("out.dat"), EncodeDatabase(want));
  std::remove("out.dat");
  EXPECT_EQ(Import(head + R"("records": [{"name": "a", "info": {"hex": "41"}, "notes": ")" +
                   std::string(3000, 'b') + "\"}]}"),
            kExitBadInput);
  EXPECT_NE(err_.str().find("is longer than 2994 bytes"), std::string::npos) << err_.str();
}

// An export records the encoding its texts were read in; an import takes
// it, and one told another encoding refuses rather than store every text
// in other bytes. An export without the member (an older one) imports in
// the encoding given, cp1251 by default.
TEST_F(ImportTest, AnImportKeepsTheEncodingTheExportRecords) {
  TestDatabase db;
  db.records = {TestRecord{}};
  db.records[0].name = "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81";  // Борис in UTF-8
  WriteDb("u.dat", db);
  ExportOptions e;
  e.path = "u.dat";
  e.out = "u.json";
  e.encoding = "utf-8";
  ASSERT_EQ(RunExport(e, err_), kExitOk) << err_.str();
  const std::string utf8_export = ReadFile("u.json");
  ASSERT_NE(utf8_export.find("\n\"encoding\": \"utf-8\",\n"), std::string::npos) << utf8_export;
  EXPECT_NE(good_.find("\n\"encoding\": \"cp1251\",\n"), std::string::npos) << good_;

  auto import = [&](const std::string& text, const std::string& encoding) {
    WriteFile("in.json", text);
    std::remove("out.dat");
    ImportOptions o;
    o.json = "in.json";
    o.out = "out.dat";
    o.encoding = encoding;
    err_.str("");
    return RunImport(o, err_);
  };
  TestDatabase cp1251_db = db;
  cp1251_db.records[0].name = "\xC1\xEE\xF0\xE8\xF1";
  const std::string member = "\"encoding\": \"utf-8\",\n";
  std::string old_export = utf8_export;
  old_export.erase(old_export.find(member), member.size());
  const struct {
    std::string input;
    const char* encoding;
    std::string want;  // the file's bytes, or "" for a refusal
    const char* message;
  } cases[] = {
      {utf8_export, "", EncodeDatabase(db), ""},
      {utf8_export, "utf-8", EncodeDatabase(db), ""},
      {utf8_export, "cp1251", "",
       "document: encoding: the export's texts were read from the database as utf-8; "
       "--encoding cp1251 would store every one of them in other bytes"},
      {old_export, "utf-8", EncodeDatabase(db), ""},
      {old_export, "", EncodeDatabase(cp1251_db), "an older export, read as cp1251"},
      {good_, "", ReadFile("a.dat"), ""},
      {good_, "utf-8", "", "as cp1251; --encoding utf-8 would store"},
      {Edit("\"encoding\": \"cp1251\"", "\"encoding\": \"koi8-r\""), "", "",
       "document: encoding: must be \"cp1251\" or \"utf-8\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const int status = import(c.input, c.encoding);
    if (c.want.empty()) {
      EXPECT_EQ(status, kExitBadInput);
      EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
      EXPECT_FALSE(Exists("out.dat"));
    } else {
      ASSERT_EQ(status, kExitOk) << err_.str();
      EXPECT_EQ(ReadFile("out.dat"), c.want);
    }
  }
  // The member decides the texts after it: after them it comes too late.
  std::string late = old_export;
  late.insert(late.rfind('}'), ",\"encoding\": \"utf-8\"\n");
  EXPECT_EQ(import(late, ""), kExitBadInput);
  EXPECT_NE(err_.str().find("document: encoding: comes after the records"), std::string::npos)
      << err_.str();
}

// Import writes its file section by section from what the export gave;
// the library's saver writes the same bytes for the database it loads.
TEST_F(ImportTest, TheFileIsTheOneTheLibrarysSaverWrites) {
  ASSERT_EQ(Import(good_), kExitOk) << err_.str();
  const std::string imported = ReadFile("out.dat");
  EXPECT_EQ(imported, ReadFile("a.dat"));
  WriteFile("saved.dat", imported);
  {
    KNickSysFile db("saved.dat");
    ASSERT_FALSE(db.failed());
    db.SaveDatabase();
    ASSERT_FALSE(db.failed());
  }
  EXPECT_EQ(ReadFile("saved.dat"), imported);
  EXPECT_EQ(ReadFile("saved.dat.bak"), imported);  // the save took place: it kept the old file
}

// The two misspelt keys lie in different parts of the same record, so the importer has to go on
// after the first problem to find the second.
TEST_F(ImportTest, AllProblemsAreReportedAtOnce) {
  std::string text = Edit("\"numgames\":", "\"numgamez\":");
  // Edit always starts from good_, so the second change is made directly on the text. The 9 is the
  // length of "hidden": with its quotes and colon; if the key were absent, replace would throw and
  // fail the test.
  text.replace(text.find("\"hidden\":"), 9, "\"hiden\":");
  EXPECT_EQ(Import(text), kExitBadInput);
  EXPECT_NE(err_.str().find("stats.numgamez"), std::string::npos);
  EXPECT_NE(err_.str().find("set.hiden"), std::string::npos);
  EXPECT_NE(err_.str().find(": 2 problems; nothing written"), std::string::npos) << err_.str();
}

TEST_F(ImportTest, ANameThatDidNotConvertClashesWithNoOther) {
  // Two records and two groups whose names have no Windows-1251 form: each
  // name is one problem, not also a duplicate of the other's stand-in.
  std::string text = good_;
  // The 10 added to the name's length covers the nine characters of {"name":" and the closing
  // quote, so "Ann" replaces 13 characters. Only the first match changes.
  auto rename = [&](const std::string& from, const std::string& to) {
    text.replace(text.find("{\"name\":\"" + from + "\""), from.size() + 10,
                 "{\"name\":\"" + to + "\"");
  };
  // Both records get the same character, and both groups below share another. The names are thus
  // equal in the JSON, which would tempt a duplicate check to report them.
  rename("Ann", "\xE4\xB8\xAD");
  rename("-=Zed=-", "\xE4\xB8\xAD");
  rename("Staff", "\xE4\xB8\xAE");
  rename("Guests", "\xE4\xB8\xAE");
  EXPECT_EQ(Import(text), kExitBadInput);
  const std::string err = err_.str();
  // "the name of" is the wording of the clash message, so its absence shows that neither pair was
  // reported as duplicates.
  EXPECT_EQ(err.find("the name of"), std::string::npos) << err;
  EXPECT_NE(err.find("record 0 \"\xE4\xB8\xAD\": name: the character U+4E2D at byte 0 has no "
                     "Windows-1251 byte"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("group 1 \"\xE4\xB8\xAE\": name: the character U+4E2E"), std::string::npos) << err;
  // A plain clash of two good names is still reported.
  EXPECT_EQ(Import(Edit("{\"name\":\"Ann\"", "{\"name\":\"-=zed=-\"")), kExitBadInput);
  // Edit went back to good_, so the renames above play no part here. The names differ only in
  // letter case, which still counts as a clash.
  EXPECT_NE(err_.str().find("the name of record 0"), std::string::npos) << err_.str();
}

TEST_F(ImportTest, TheEncodingDecidesTheBytesOfATextAndHexTakesThemAsTheyAre) {
  const std::string doc =
      R"({"format": "nicksys-database", "version": 1, "records": [{"name": "И", )"
      R"("title": {"hex": "D098"}, "eaddress": [{"hex": "010A000001FF"}, {"hex": "31"}]}]})";
  TestDatabase want;
  want.records = {TestRecord{}};
  want.records[0].texts[0] = "\xD0\x98";
  want.records[0].eaddr = {Ipv4Entry(10, 0, 0, 1), "1"};
  // The sixth byte of the IPv4 entry must survive the import as given, so the expected entry gets
  // the FF from the hex form.
  want.records[0].eaddr[0][5] = '\xFF';
  const struct {
    const char* encoding;
    const char* name;
  } cases[] = {{"cp1251", "\xC8"}, {"utf-8", "\xD0\x98"}};
  for (const auto& c : cases) {
    WriteFile("in.json", doc);
    ImportOptions o;
    o.json = "in.json";
    o.out = "out.dat";
    // The second round finds the out.dat of the first.
    o.force = true;
    o.encoding = c.encoding;
    err_.str("");
    ASSERT_EQ(RunImport(o, err_), kExitOk) << err_.str();
    // The name is the only expected value that depends on the encoding; the rest of want is fixed
    // before the loop.
    want.records[0].name = c.name;
    EXPECT_EQ(ReadFile("out.dat"), EncodeDatabase(want)) << c.encoding;
  }
  // UTF-8 carries every character; Windows-1251 does not.
  WriteFile("in.json", R"({"format": "nicksys-database", "version": 1, "records": [{"name": "中"}]})");
  ImportOptions o;
  o.json = "in.json";
  o.out = "cjk.dat";
  o.encoding = "utf-8";
  EXPECT_EQ(RunImport(o, err_), kExitOk) << err_.str();
  o.encoding = "cp1251";
  // A separate output name, since cjk.dat exists by now and could not show that the refused import
  // wrote nothing.
  o.out = "never.dat";
  EXPECT_EQ(RunImport(o, err_), kExitBadInput);
  EXPECT_FALSE(Exists("never.dat"));
}

TEST_F(ImportTest, MissingFieldsTakeTheDefaultsOfANewRecord) {
  // The key "Scores" has a capital letter where the export writes "scores", so this also shows
  // that the case of a statistic's name does not matter.
  ASSERT_EQ(Import(R"({"format": "nicksys-database", "version": 1,
                       "records": [{"name": "Bob", "stats": {"Scores": 5}}]})"),
            kExitOk)
      << err_.str();
  TestDatabase want;
  want.records = {TestRecord{}};
  want.records[0].name = "Bob";
  want.records[0].stats[0] = 5;
  // Comparing whole files checks each default at once, and also that the absent groups and ranking
  // come out as in an otherwise empty TestDatabase.
  EXPECT_EQ(ReadFile("out.dat"), EncodeDatabase(want));
}

// The file replaced may be a bot's database, whose ".bak" is the bot's
// own backup one save back: that stays, and the replaced file is kept
// under a name of its own, never over another file.
TEST_F(ImportTest, AnExistingFileIsReplacedOnlyWithForceAndKeptUnderItsOwnName) {
  WriteFile("out.dat", "old");
  WriteFile("out.dat.bak", "the bot's backup");
  EXPECT_EQ(Import(good_), kExitIo);
  EXPECT_NE(err_.str().find("out.dat: exists (--force replaces it and keeps it as "
                            "out.dat.before-import-<UTC time>)"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(ReadFile("out.dat"), "old");
  ASSERT_EQ(Import(good_, true), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile("out.dat"), ReadFile("a.dat"));
  EXPECT_EQ(ReadFile("out.dat.bak"), "the bot's backup");
  std::vector<std::string> names = Kept();
  ASSERT_EQ(names.size(), 1u) << ScratchFiles();
  EXPECT_EQ(ReadFile(names[0]), "old");
  EXPECT_EQ(err_.str(), "nicksys import: out.dat replaced; the file it replaced is kept as " +
                            names[0] + "\n");
  EXPECT_EQ(ScratchFiles(), "a.dat a.json gorlix in.json out.dat out.dat.bak " + names[0]);
  // A failed import with --force leaves every file as it was.
  EXPECT_EQ(Import("{", true), kExitBadInput);
  EXPECT_EQ(ReadFile("out.dat"), ReadFile("a.dat"));
  EXPECT_EQ(ReadFile("out.dat.bak"), "the bot's backup");
  // A second import keeps the file beside the first one's, never over it
  // (within the same second as "-2").
  ASSERT_EQ(Import(good_, true), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile(names[0]), "old");
  ASSERT_EQ(Kept().size(), 2u) << ScratchFiles();
}

// A bot that has the database loaded would write its own database back over an
// import at its next save: --force does not write onto it while the bot
// holds the lock beside it, and does once the bot has let go.
TEST_F(ImportTest, ADatabaseInUseByABotIsNotWrittenEvenWithForce) {
  constexpr const char* kDb = "gorlix/stat/nicksys.dat";
  WriteFile(kDb, "the bot's");
  ImportOptions o;
  o.json = "a.json";
  o.out = kDb;
  o.force = true;
  {
    KBotLock bot(kDb);
    ASSERT_EQ(bot.Take(), KBotLock::Result::kTaken);
    EXPECT_EQ(RunImport(o, err_), kExitIo);
    EXPECT_NE(err_.str().find("gorlix/stat/nicksys.dat: in use by a bot: process "),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(ReadFile(kDb), "the bot's");
    EXPECT_EQ(ScratchFiles("gorlix/stat"), "nicksys.dat nicksys.lock");
  }
  err_.str("");
  ASSERT_EQ(RunImport(o, err_), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile(kDb), ReadFile("a.dat"));
}

}  // namespace
