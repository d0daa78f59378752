// export and import: a database round-trips byte for byte through JSON,
// the JSON and CSV carry every field in its named form, and what cannot be
// carried exactly is refused with nothing written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "tools/tools.h"
#include "tests/tooltest.h"

namespace {

using json = nlohmann::json;

// Runs RunExport and RunImport on small databases in scratch files and checks the JSON, the CSV,
// the messages and the status codes. The usual path writes a database image, exports it, imports
// the JSON into a second file and compares the two images byte for byte; other tests parse the
// JSON or search the CSV for exact fragments. Both helpers append to the shared err_ stream
// without clearing it, so a test that needs the messages of one call alone empties it first. Tests
// that need another encoding fill in ExportOptions themselves, since the helper leaves that field
// at its default.
class ExportTest : public ToolTest {
 protected:
  // force stays unset here, so a test that exports to the same name again removes the earlier
  // output first.
  int Export(const std::string& db, const std::string& out, const std::string& format = "json",
             const std::string& table = "records", bool damaged = false) {
    ExportOptions o;
    o.path = db;
    o.out = out;
    o.format = format;
    o.table = table;
    o.damaged = damaged;
    return RunExport(o, err_);
  }
  int Import(const std::string& json_path, const std::string& out, bool force = false) {
    ImportOptions o;
    o.json = json_path;
    o.out = out;
    o.force = force;
    return RunImport(o, err_);
  }
};

TEST_F(ExportTest, JsonRoundTripsByteForByte) {
  const std::string image = EncodeDatabase(RichToolDatabase());
  WriteFile("a.dat", image);
  ASSERT_EQ(Export("a.dat", "a.json"), kExitOk) << err_.str();
  ASSERT_EQ(Import("a.json", "b.dat"), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile("b.dat"), image);
  // A second export from the imported file shows that the JSON form is stable too, not just the
  // image.
  ASSERT_EQ(Export("b.dat", "b.json"), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile("b.json"), ReadFile("a.json"));
  // Four runs without a message: an export or import that loses nothing prints nothing.
  EXPECT_EQ(err_.str(), "");
  // Empty databases, groups alone, and a sort type kept without records.
  TestDatabase groups_only;
  groups_only.groups = {TestGroup{"Solo", "", "", "", {}, {}}};
  // A sort type with no records to rank still has to survive the trip.
  groups_only.sort_type = 7;
  // The first case is a file of zero bytes, the second a full image whose tables are empty.
  for (const std::string& small : {std::string(), EncodeDatabase({}), EncodeDatabase(groups_only)}) {
    WriteFile("s.dat", small);
    std::remove("s.json");
    std::remove("t.dat");
    ASSERT_EQ(Export("s.dat", "s.json"), kExitOk) << err_.str();
    ASSERT_EQ(Import("s.json", "t.dat"), kExitOk) << err_.str();
    // Import writes a complete image, so the file of zero bytes comes back as an encoded empty
    // database and not as zero bytes.
    EXPECT_EQ(ReadFile("t.dat"), small.empty() ? EncodeDatabase({}) : small);
  }
}

// A signaling NaN among the ranking values keeps its bits both ways: a
// float that went through the 32-bit x86 FPU would come back quiet. The
// bits are set in the file itself, since the fixture passes floats around.
TEST_F(ExportTest, ASignalingNaNInTheRankingComesBackWithItsBits) {
  std::string image = EncodeDatabase(RichToolDatabase());
  // The float is stored low byte first. The length 4 is needed because the bytes include a zero,
  // where a plain C string would end.
  const std::string quiet("\x01\x00\xC0\x7F", 4);  // 0x7FC00001, the fixture's NaN
  const std::size_t at = image.find(quiet);
  ASSERT_NE(at, std::string::npos);
  // In 0xFFA00000 the exponent bits are all set, the top fraction bit is clear and the next one is
  // set, which makes it a signaling NaN.
  image.replace(at, 4, std::string("\x00\x00\xA0\xFF", 4));  // 0xFFA00000
  WriteFile("a.dat", image);
  ASSERT_EQ(Export("a.dat", "a.json"), kExitOk) << err_.str();
  // JSON has no number for a NaN, so it travels as a hex text. Finding it at place 1 also confirms
  // that the bytes replaced above were the ranking value.
  EXPECT_EQ(json::parse(ReadFile("a.json"))["ranking"][0]["value"], "0xffa00000");
  ASSERT_EQ(Import("a.json", "b.dat"), kExitOk) << err_.str();
  EXPECT_EQ(ReadFile("b.dat"), image);
}

TEST_F(ExportTest, JsonNamesEveryFieldAndKeepsEveryForm) {
  WriteDb("a.dat", RichToolDatabase());
  ASSERT_EQ(Export("a.dat", "a.json"), kExitOk) << err_.str();
  const json doc = json::parse(ReadFile("a.json"));
  EXPECT_EQ(doc["format"], "nicksys-database");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["sort_type"], 121);
  ASSERT_EQ(doc["records"].size(), 3u);
  const json& boris = doc["records"][1];
  EXPECT_EQ(boris["name"], "Борис");
  EXPECT_EQ(boris["title"], "Мафиози");
  // The parser undoes the escapes, so quotes, line breaks and the control byte must come back as
  // they were.
  EXPECT_EQ(boris["info"], "\"quoted\", comma\r\nnew line\t\x01");
  // Every slot is written, whatever its value: 120 statistics, and 20 set slots below.
  EXPECT_EQ(boris["stats"].size(), 120u);
  // The two ends of the 32-bit range show that statistics are signed and not clipped.
  EXPECT_EQ(boris["stats"]["scores"], INT32_MIN);
  EXPECT_EQ(boris["stats"]["money"], INT32_MAX);
  EXPECT_EQ(boris["stats"]["numgames"], 2001 - 60);
  // 255 rather than -1: privileges are unsigned bytes.
  EXPECT_EQ(boris["priv"]["ignorehidden"], 255);
  EXPECT_EQ(boris["set"].size(), 20u);
  EXPECT_TRUE(boris["set"].contains("showemail"));
  EXPECT_TRUE(boris["set"].contains("19"));  // slots without a name go by number
  EXPECT_TRUE(boris["lockset"].contains("anick"));
  EXPECT_TRUE(boris["lockset"].contains("29"));
  EXPECT_EQ(boris["regtime"], 21);
  EXPECT_EQ(boris["unidenttime"], -23);
  const json want_eaddr = json::parse(
      R"(["10.0.255.255", {"text": "10.0.0.1"}, "", "€№ host", "0.0.0.0"])");
  EXPECT_EQ(doc["records"][2]["eaddress"], want_eaddr);
  EXPECT_EQ(doc["records"][0]["eaddress"], json::parse(R"(["10.1.3.255", "host.Ann"])"));
  ASSERT_EQ(doc["groups"].size(), 2u);
  EXPECT_EQ(doc["groups"][0]["title"], "Админ");
  EXPECT_EQ(doc["groups"][0]["info"], "ёЁ");
  EXPECT_EQ(doc["groups"][0]["gset"]["9"], 1);
  EXPECT_EQ(doc["groups"][1]["gpriv"]["kick"], 255);
  ASSERT_EQ(doc["ranking"].size(), 3u);
  EXPECT_EQ(doc["ranking"][0]["name"], "-=Zed=-");
  EXPECT_EQ(doc["ranking"][0]["value"], "0x7fc00001");  // a NaN, by its bits
  // 1.4e-45 is the smallest positive float. Narrowing the parsed double must give the same float,
  // so the export has to print enough digits and must not round it to 0.
  EXPECT_EQ(static_cast<float>(doc["ranking"][1]["value"].get<double>()), 1.4e-45f);
  // -0.0 == 0.0 is true, so only signbit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(doc["ranking"][2]["value"].get<double>()));
}

TEST_F(ExportTest, CsvTablesOpenInASpreadsheet) {
  WriteDb("a.dat", RichToolDatabase());
  ASSERT_EQ(Export("a.dat", "r.csv", "csv"), kExitOk) << err_.str();
  const std::string csv = ReadFile("r.csv");
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  // The header starts after the three bytes of the byte order mark and ends at the first CRLF.
  const std::string header = csv.substr(3, csv.find("\r\n") - 3);
  EXPECT_EQ(header.substr(0, 80),
            "name,title,titletv,ugroup,address,pass,info,notes,email,unick,eaddress.0,eaddres");
  EXPECT_NE(header.find(",eaddress.9,regtime,identtime,unidenttime,scores,numgames,"),
            std::string::npos);
  EXPECT_NE(header.find(",money,set.hidden,"), std::string::npos);
  EXPECT_NE(header.find(",set.19,lockset.hidden,"), std::string::npos);
  EXPECT_NE(header.find(",priv.ignorehidden,place,rank_value"), std::string::npos);
  std::size_t commas = 0;
  for (char c : header) commas += (c == ',');
  // Name, 9 texts, 10 eaddress columns, 3 times, 120 statistics, 20 set, 30 lockset and 30 priv
  // slots, place and value: 225 columns, so 224 commas. Counting commas works because no column
  // name contains one.
  EXPECT_EQ(commas + 1, 1 + 9 + 10 + 3 + 120 + 20 + 30 + 30 + 2);
  // Quotes doubled, line breaks inside quotes, a formula made text.
  EXPECT_NE(csv.find("\r\n\"Борис\",\"Мафиози\","), std::string::npos);
  // Controls other than tab and line breaks show as U+FFFD.
  EXPECT_NE(csv.find(",\"\"\"quoted\"\", comma\r\nnew line\t\xEF\xBF\xBD\","), std::string::npos);
  // The name begins with a minus sign, which a spreadsheet would read as a formula, hence the
  // apostrophe inside the quotes.
  EXPECT_NE(csv.find("\r\n\"'-=Zed=-\",\"\","), std::string::npos);
  // Five entries fill five of the ten columns. The other five are empty, and the sixth comma
  // belongs to the next column, regtime. Unlike the JSON, the table shows the address and the text
  // that looks like one in the same form.
  EXPECT_NE(csv.find(",\"10.0.255.255\",\"10.0.0.1\",\"\",\"€№ host\",\"0.0.0.0\",,,,,,"),
            std::string::npos);
  EXPECT_NE(csv.find(",-2147483648,"), std::string::npos);
  EXPECT_NE(csv.find(",3,-0.0\r\n"), std::string::npos);  // Boris: third, -0.0
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");

  // A terminal's command characters, C1 among them, never reach the table.
  TestDatabase controls;
  controls.records = {TestRecord{}};
  // The literal is split because a \x escape swallows every hex digit that follows it: without the
  // gap, the 3 of "31m" would join \x9B, and the b would join \x1B.
  controls.records[0].name = "a\xC2\x9B" "31m\x1B" "b\xC2\x85\x7F";
  WriteDb("c.dat", controls);
  ExportOptions o;
  o.path = "c.dat";
  o.out = "c.csv";
  o.format = "csv";
  // Read as UTF-8, each C2 pair is a single C1 character. In Windows-1251 the same two bytes would
  // be two separate characters.
  o.encoding = "utf-8";
  ASSERT_EQ(RunExport(o, err_), kExitOk) << err_.str();
  // Four controls give four U+FFFD, one for each character and not one for each byte.
  EXPECT_NE(ReadFile("c.csv").find("\r\n\"a\xEF\xBF\xBD" "31m\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\","),
            std::string::npos)
      << ReadFile("c.csv");

  // Every lead a spreadsheet takes for a formula is made text.
  TestDatabase formulas;
  const std::string leads[] = {"=", "+", "-", "@", "\t", "\r"};
  for (const std::string& lead : leads) {
    // The current size gives each record its own name, p0 to p5; duplicate names would keep the
    // file from loading.
    formulas.records.push_back(DistinctRecord("p" + std::to_string(formulas.records.size()), 1));
    formulas.records.back().texts[0] = lead + "SUM(A1)";
  }
  WriteDb("f.dat", formulas);
  ASSERT_EQ(Export("f.dat", "f.csv", "csv"), kExitOk) << err_.str();
  const std::string fcsv = ReadFile("f.csv");
  for (const std::string& lead : leads) {
    // Tab and carriage return must stay in the cell after the apostrophe. The lead is printed as a
    // number because those two would not be visible in a failure message.
    EXPECT_NE(fcsv.find(",\"'" + lead + "SUM(A1)\","), std::string::npos) << int{lead[0]};
  }

  ASSERT_EQ(Export("a.dat", "g.csv", "csv", "groups"), kExitOk) << err_.str();
  const std::string groups = ReadFile("g.csv");
  EXPECT_EQ(groups.rfind("\xEF\xBB\xBFname,title,titletv,info,gset.0,gset.1,", 0), 0u);
  // Nine zeros and then a 1: the only slot set among the first ten is gset.9.
  EXPECT_NE(groups.find("\r\n\"Staff\",\"Админ\",\"tv\",\"ёЁ\",0,0,0,0,0,0,0,0,0,1,"),
            std::string::npos);
}

TEST_F(ExportTest, TextsWithoutAPlainFormGoOutInHexAndComeBackExactly) {
  // What Windows-1251 or UTF-8 cannot carry, and what the dotted form cannot:
  // each case's export holds the lossless form, and imports back exactly.
  auto with = [](auto change) {
    // Each case begins with a fresh copy of the rich database, so no change leaks into the next
    // one.
    TestDatabase db = RichToolDatabase();
    change(db);
    return db;
  };
  const struct {
    const char* what;
    TestDatabase db;
    const char* encoding;
    // The exact JSON text expected, key included, so a round trip that works through some other
    // form would still fail.
    const char* fragment;
  } cases[] = {
      {"0x98 in a text", with([](TestDatabase& d) { d.records[1].texts[6] = "ab\x98"; }),
       "cp1251", "\"notes\":{\"hex\":\"616298\"}"},
      {"UTF-8 И in a name, read as Windows-1251", with([](TestDatabase& d) {
         d.records[0].name = "\xD0\x98";
         // The ranking's copy of the name changes with the record, so that it still names a record
         // of the file.
         d.ranking[1].first = "\xD0\x98";
       }),
       "cp1251", "{\"name\":{\"hex\":\"D098\"},\"title\""},
      {"UTF-8 И in a name, read as UTF-8", with([](TestDatabase& d) {
         // The same two bytes as in the row above; only the encoding differs, and here they form a
         // letter and go out as plain text.
         d.records[0].name = "\xD0\x98";
         d.ranking[1].first = "\xD0\x98";
       }),
       "utf-8", "{\"name\":\"И\",\"title\""},
      {"Windows-1251 read as UTF-8", RichToolDatabase(), "utf-8",
       "\"title\":{\"hex\":\"CCE0F4E8EEE7E8\"}"},
      {"a cut UTF-8 sequence", with([](TestDatabase& d) { d.groups[0].info = "x\xD0"; }),
       "utf-8", "\"info\":{\"hex\":\"78D0\"}"},
      {"an IPv4 entry whose sixth byte is not 0",
       with([](TestDatabase& d) { d.records[2].eaddr[0][5] = 4; }), "cp1251",
       "\"eaddress\":[{\"hex\":\"010A00FFFF04\"},"},
      {"0x98 in an eaddress text",
       with([](TestDatabase& d) { d.records[2].eaddr[1] = "h\x98"; }), "cp1251",
       "{\"hex\":\"6898\"}"},
      {"C1 controls and DEL, escaped as C0 ones are, the first and last C0 too",
       with([](TestDatabase& d) { d.records[0].texts[0] = "a\xC2\x9B" "b\x7F\x1B\x01\x1F"; }),
       "utf-8", "\"title\":\"a\\u009bb\\u007f\\u001b\\u0001\\u001f\""},
      {"a text longer than a command passes",
       with([](TestDatabase& d) { d.groups[1].title = std::string(500, 'A'); }), "cp1251",
       "\"title\":{\"hex\":\"4141"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    err_.str("");
    // The outputs of the last case go first, so a run that wrote nothing could not pass on an old
    // file.
    std::remove("a.json");
    std::remove("b.dat");
    WriteDb("a.dat", c.db);
    ExportOptions o;
    o.path = "a.dat";
    o.out = "a.json";
    o.encoding = c.encoding;
    ASSERT_EQ(RunExport(o, err_), kExitOk) << err_.str();
    EXPECT_NE(ReadFile("a.json").find(c.fragment), std::string::npos) << ReadFile("a.json");
    err_.str("");  // (export's warning of texts that are not UTF-8 is tested below)
    ImportOptions i;
    i.json = "a.json";
    i.out = "b.dat";
    // Import has to use the encoding of the export: hex forms hold raw bytes, but plain texts are
    // converted back through it.
    i.encoding = c.encoding;
    ASSERT_EQ(RunImport(i, err_), kExitOk) << err_.str();
    EXPECT_EQ(ReadFile("b.dat"), ReadFile("a.dat"));
    EXPECT_EQ(err_.str(), "");
  }
}

// A Windows-1251 database exported as UTF-8 loses every Cyrillic text to
// its hex form: said once, with the count, in JSON and in CSV alike.
TEST_F(ExportTest, ExportAsUtf8OfAWindows1251DatabaseWarnsOnce) {
  // The control case: a database that really is UTF-8, with letters outside ASCII, must give no
  // warning.
  TestDatabase utf8;
  utf8.records = {TestRecord{}, TestRecord{}};
  utf8.records[0].name = "\xD0\x98";  // И in UTF-8
  utf8.records[1].name = "Ann";
  utf8.records[1].texts[0] = "\xD0\x92\xD0\xB5\xD0\xB4";  // Вед
  WriteDb("1251.dat", RichToolDatabase());
  WriteDb("utf8.dat", utf8);
  const struct {
    const char* db;
    const char* encoding;
    const char* format;
    bool warns;
  } cases[] = {
      {"1251.dat", "utf-8", "json", true},
      {"1251.dat", "utf-8", "csv", true},
      {"1251.dat", "cp1251", "json", false},
      {"utf8.dat", "utf-8", "json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.db) + " " + c.encoding + " " + c.format);
    err_.str("");
    ExportOptions o;
    o.path = c.db;
    o.format = c.format;
    o.encoding = c.encoding;
    o.out = std::string("x.") + c.format;
    // Several cases write to the same x.json, and the recount below reuses count.json.
    o.force = true;
    ASSERT_EQ(RunExport(o, err_), kExitOk) << err_.str();
    if (!c.warns) {
      EXPECT_EQ(err_.str(), "");
      continue;
    }
    // One line, counting the texts the JSON export writes in hex.
    o.format = "json";
    // The recount uses JSON even for the CSV case, because only JSON marks such texts with a form
    // that can be counted.
    o.out = "count.json";
    // A separate stream keeps the warning of this second run out of err_, which must hold exactly
    // one.
    std::ostringstream again;
    ASSERT_EQ(RunExport(o, again), kExitOk);
    const std::string exported = ReadFile("count.json");
    std::size_t hex = 0;
    // Each hit is counted and the search resumes one byte further on, until find returns npos.
    for (std::size_t at = 0; (at = exported.find("{\"hex\":", at)) != std::string::npos; ++at) {
      ++hex;
    }
    // More than one is needed for the plural wording below, and to tell a single warning from one
    // per text.
    ASSERT_GT(hex, 1u);
    EXPECT_EQ(err_.str(), "nicksys export: warning: " + std::to_string(hex) +
                              " texts are not UTF-8: is the database Windows-1251? (then leave "
                              "out --encoding utf-8)\n");
  }
}

TEST_F(ExportTest, AFileThatDoesNotLoadIsRefusedWithNothingWritten) {
  TestDatabase duplicate = RichToolDatabase();
  // Names are compared without regard to letter case, so this collides with record 2, -=Zed=-.
  duplicate.records[0].name = "-=ZED=-";
  duplicate.ranking[1].first = "-=ZED=-";
  WriteDb("a.dat", duplicate);
  EXPECT_EQ(Export("a.dat", "a.json"), kExitBadInput);
  EXPECT_NE(err_.str().find("record 2 \"-=Zed=-\" has the name of record 0 \"-=ZED=-\""),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("(export --damaged writes it anyway"), std::string::npos);
  // The complete directory listing is compared, so a leftover temporary file would fail this too,
  // not just a finished a.json.
  EXPECT_EQ(ScratchFiles(), "a.dat gorlix");  // nothing written
  // A whole file that does not load can still go out, to be mended.
  err_.str("");
  // The damaged option applies because the file is whole: its tables can all be read and only its
  // content breaks a rule.
  EXPECT_EQ(Export("a.dat", "a.json", "json", "records", true), kExitOk);
  EXPECT_NE(err_.str().find("exported although it does not load"), std::string::npos);
  // Import makes its own check for duplicate names, so the damaged export cannot become a database
  // until it is mended.
  EXPECT_EQ(Import("a.json", "b.dat"), kExitBadInput);
  EXPECT_NE(err_.str().find("record 2 \"-=Zed=-\": name: the name of record 0"),
            std::string::npos) << err_.str();
  EXPECT_FALSE(Exists("b.dat"));
}

TEST_F(ExportTest, AGroupsTableNeedsCsv) {
  WriteDb("a.dat", RichToolDatabase());
  // The options are checked before the database is opened, so this refusal does not depend on
  // a.dat.
  EXPECT_EQ(Export("a.dat", "a.json", "json", "groups"), kExitBadInput);
  EXPECT_EQ(err_.str(), "nicksys export: --table groups needs --format csv (the JSON export "
                        "holds the records and the groups)\n");
  EXPECT_FALSE(Exists("a.json"));
  EXPECT_EQ(Export("a.dat", "g.csv", "csv", "groups"), kExitOk) << err_.str();
}

TEST_F(ExportTest, ExportsOfADamagedFileNameTheDamage) {
  const std::string image = EncodeDatabase(RichToolDatabase());
  WriteFile("cut.dat", image.substr(0, 100));
  // Even with damaged set, a cut file is refused: that option needs a whole file, and here the
  // later tables are missing.
  EXPECT_EQ(Export("cut.dat", "a.json", "json", "records", true), kExitBadInput);
  EXPECT_NE(err_.str().find("cut off in section 4 (statistics) at byte 100: statistic scores "
                            "of record 2 of 3 is missing (the file ends at byte 100)"),
            std::string::npos)
      << err_.str();
  EXPECT_FALSE(Exists("a.json"));
  // A file that cannot be opened gives kExitIo, while one that opens but has a fault gives
  // kExitBadInput.
  EXPECT_EQ(Export("missing.dat", "a.json"), kExitIo);
  EXPECT_NE(err_.str().find("missing.dat: no such file"), std::string::npos);
}

TEST_F(ExportTest, ADamagedListGoesOutWithEveryEntry) {
  // Twelve entries, above the ten a list holds: the JSON carries all of
  // them (for import to name), the CSV table its ten columns of them.
  TestDatabase db = RichToolDatabase();
  db.records[0].eaddr.assign(11, "x");
  // The twelfth entry is of the other kind, so its absence from the CSV can be checked by a text
  // that occurs nowhere else.
  db.records[0].eaddr.push_back(Ipv4Entry(1, 2, 3, 4));
  WriteDb("a.dat", db);
  // A list of twelve keeps the file from loading, so both exports here need the damaged option.
  ASSERT_EQ(Export("a.dat", "a.json", "json", "records", true), kExitOk) << err_.str();
  const json eaddr = json::parse(ReadFile("a.json"))["records"][0]["eaddress"];
  ASSERT_EQ(eaddr.size(), 12u);
  EXPECT_EQ(eaddr[10], "x");
  EXPECT_EQ(eaddr[11], "1.2.3.4");
  ASSERT_EQ(Export("a.dat", "r.csv", "csv", "records", true), kExitOk) << err_.str();
  std::string ten;
  for (int k = 0; k < 10; ++k) ten += ",\"x\"";
  const std::string csv = ReadFile("r.csv");
  EXPECT_NE(csv.find(ten + ","), std::string::npos);
  // After the tenth cell comes the comma of regtime, a bare number. A comma followed by a quote
  // would mean an eleventh entry had slipped into the row.
  EXPECT_EQ(csv.find(ten + ",\""), std::string::npos);
  EXPECT_EQ(csv.find("1.2.3.4"), std::string::npos);
}

}  // namespace

namespace {

// Many players (NICKSYS_ROUNDTRIP_PLAYERS, 10000 unless set; the "large"
// test runs 100000), every field of each distinct, ranked: export, import
// and compare every byte.
TEST_F(ExportTest, ManyPlayersRoundTripExactly) {
  const char* wanted = std::getenv("NICKSYS_ROUNDTRIP_PLAYERS");
  const int players = wanted != nullptr ? std::atoi(wanted) : 10000;
  TestDatabase db;
  db.records.reserve(static_cast<std::size_t>(players));
  db.sort_type = 242;
  for (int i = 0; i < players; ++i) {
    db.records.push_back(DistinctRecord("p" + std::to_string(i), i));
    // The leading bytes are above 0x7F, so every title goes through the text conversion in both
    // directions.
    db.records.back().texts[0] = "\xD2\xE8\xF2\xF3\xEB " + std::to_string(i);
  }
  // The ranking runs against the record order, so a mix-up of place and record index would show.
  for (int i = players - 1; i >= 0; --i) {
    // Most sevenths have no short decimal form, so the values test whether the printed digits
    // bring back the same float.
    db.ranking.push_back({"p" + std::to_string(i), static_cast<float>(i) / 7.0f});
  }
  db.groups = {TestGroup{"Staff", "t", "", "", {}, {}}};
  const std::string image = EncodeDatabase(db);
  // Drops the source database before the file work; only its encoded image is needed from here on.
  db = TestDatabase();
  WriteFile("big.dat", image);
  ASSERT_EQ(Export("big.dat", "big.json"), kExitOk) << err_.str();
  ASSERT_EQ(Import("big.json", "copy.dat"), kExitOk) << err_.str();
  // A plain comparison in EXPECT_TRUE, since EXPECT_EQ would print both images in full on a
  // mismatch.
  EXPECT_TRUE(ReadFile("copy.dat") == image) << players << " players";
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
