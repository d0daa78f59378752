// Out of memory at every allocation: each test repeats a piece of work with
// the k-th allocation failing, for k = 1, 2, ... until the work no longer
// reaches a k-th allocation. The library must never crash or leak (the
// sanitizer build checks leaks), and must end either correct or failed, and
// a database that failed never writes its file. The objects beside the
// database (game stat buffer, integer tables, flood lists, random source)
// have no failed state: each of their operations is done whole or not at
// all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "floodprot/tfloodprot.h"
#include "floodprot/tidfloodprot.h"
#include "fuzz/getters.h"
#include "host/command.h"
#include "host/lifecycle.h"
#include "inttable/kinttablecontainer.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kstatfile.h"
#include "random/trandom.h"
#include "tests/dbimage.h"
#include "tests/failalloc.h"
#include "tests/testutil.h"

namespace {

class OomTest : public DbTest {
 protected:
  void TearDown() override {
    StopFailingAllocations();
    DbTest::TearDown();
  }
};

TestDatabase Realistic(int players = 40) {
  TestDatabase db;
  for (int i = 0; i < players; ++i) {
    db.records.push_back(DistinctRecord("player" + std::to_string(i), i));
  }
  db.groups = {TestGroup{"Admins", "a", "b", "c", {}, {}}, TestGroup{"Users", "", "", "", {}, {}}};
  db.sort_type = 242;
  for (int i = players - 1; i >= 0; --i) {
    db.ranking.push_back({"player" + std::to_string(i), static_cast<float>(i)});
  }
  return db;
}

// Also in blocks smaller than the file, so that failures fall between
// reads; a failed load lets go of the file at once (another program may
// open it while the failed database lives on).
TEST_F(OomTest, LoadingEndsLoadedOrFailedAndAFailedLoadNeverWrites) {
  const std::string image = EncodeDatabase(Realistic());
  db_.reset();
  for (std::uint32_t block : {KBufFile::kDefaultChunkBytes, 4096u}) {
    int failures = 0;
    for (long k = 1;; ++k) {
      WriteFile(kPath, image);
      std::optional<KNickSysFile> db;  // its own storage is not the library's
      FailAllocationAfter(k);
      db.emplace(kPath, block);
      const bool hit = AllocationFailed();
      StopFailingAllocations();
      if (!hit) {
        ASSERT_FALSE(db->failed());
        db->SaveDatabase();
        EXPECT_EQ(FileBytes(), image);
        break;
      }
      ++failures;
      EXPECT_TRUE(db->failed()) << "k=" << k;
      EXPECT_EQ(db->record_count(), 0u) << "k=" << k;
      KFile other(kPath);
      EXPECT_TRUE(other.Open(KFile::kModeRead)) << "k=" << k << ", blocks of " << block;
      other.Close();
      db.reset();
      ASSERT_EQ(FileBytes(), image) << "k=" << k;
    }
    EXPECT_GT(failures, 10);
    std::printf("load in blocks of %u: %d allocations failed in turn\n", block, failures);
  }
}

// A load reads the file a block at a time into the columns and keeps no
// copy of it: during the load and after it the library holds at most 1.3
// times the file's bytes.
TEST_F(OomTest, ALoadHoldsAtMostTheFileAndAThirdMore) {
  const std::string image = EncodeDatabase(Realistic(40000));
  db_.reset();
  WriteFile(kPath, image);
  const std::size_t before = LiveAllocatedBytes();
  ResetAllocationPeak();
  std::optional<KNickSysFile> db;
  db.emplace(kPath);
  ASSERT_FALSE(db->failed());
  const double file = static_cast<double>(image.size());
  const double peak = static_cast<double>(PeakAllocatedBytes() - before);
  const double after = static_cast<double>(LiveAllocatedBytes() - before);
  std::printf("file %.0f bytes; the load held at most %.3f times it, and %.3f after\n", file,
              peak / file, after / file);
  EXPECT_LE(peak, 1.3 * file);
  EXPECT_LE(after, 1.3 * file);
}

// A save that runs out of memory fails alone: the file keeps the last save
// or holds the new one, the database stays usable with every change, and
// the next savedata writes them. (It used to fail the database, so that
// nothing more was ever saved.)
TEST_F(OomTest, ASaveOutOfMemoryFailsAloneAndTheNextSaveWritesEveryChange) {
  const std::string image = EncodeDatabase(Realistic());
  auto start = [&] {
    db_.reset();
    WriteFile(kPath, image);
    Reopen();
    db_->AddRecord("extra");
    db_->DeleteRecord("player5");  // a dead slot: the save compacts
  };
  start();
  db_->SaveDatabase();
  const std::string saved = FileBytes();
  long k = 1;
  for (;; ++k) {
    start();
    FailAllocationAfter(k);
    db_->SaveDatabase();
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    if (!hit) break;
    const std::string now = FileBytes();
    EXPECT_TRUE(now == image || now == saved) << "k=" << k;
    ASSERT_FALSE(db_->failed()) << "k=" << k;
    if (now == image) {
      EXPECT_NE(ReadFile("gorlix/stat/nicksys.log").find("not saved"), std::string::npos)
          << "k=" << k;
    }
    db_->SaveDatabase();
    EXPECT_EQ(FileBytes(), saved) << "k=" << k;
    std::filesystem::remove("gorlix/stat/nicksys.log");
  }
  std::printf("save: %ld allocations failed in turn\n", k - 1);
  EXPECT_GT(k, 3);
}

// ------------------------------------------- the units beside the database

// A text too long for a string's inline room, so that copying it allocates.
constexpr const char* kLongText = "a text too long to be kept inside the string itself";

// Each k fails the k-th allocation of `op` on a fresh object made by
// `make`; `check` then sees the object and whether `op` threw.
template <typename Make, typename Op, typename Check>
void ForEveryAllocation(Make make, Op op, Check check) {
  for (long k = 1;; ++k) {
    SCOPED_TRACE("k=" + std::to_string(k));
    auto object = make();
    FailAllocationAfter(k);
    bool threw = false;
    try {
      op(*object);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    check(*object, threw);
    if (!hit) break;
  }
}

// A cell set in two columns of one name used to be set in the first alone
// when the copy for the second could not be had.
TEST(UnitOomTest, TableCellIsSetInEveryColumnOfTheNameOrInNone) {
  ForEveryAllocation(
      [] {
        auto table = std::make_unique<KIntTable>();
        table->AddColumn("nick");
        table->AddColumn("nick");
        table->AddRow();
        return table;
      },
      [](KIntTable& table) { table.SetCell("nick", 0, kLongText); },
      [](const KIntTable& table, bool threw) {
        const std::string want = threw ? kNewCell : kLongText;
        EXPECT_EQ(table.CellAt(0, 0), want);
        EXPECT_EQ(table.CellAt(1, 0), want);
      });
}

// Replacing a table used to drop the old one before the new one's name was
// had, so running out of memory lost the table.
TEST(UnitOomTest, ReplacedTableStaysWhenItsSuccessorCannotBeMade) {
  ForEveryAllocation(
      [] {
        auto tables = std::make_unique<KIntTableContainer>();
        tables->CreateTable("first");
        tables->CreateTable(kLongText);
        tables->AddColumn(kLongText, "nick");
        return tables;
      },
      [](KIntTableContainer& tables) { tables.CreateTable(kLongText); },
      [](const KIntTableContainer& tables, bool threw) {
        ASSERT_EQ(tables.TableCount(), 2);
        EXPECT_EQ(tables.TableName(0), "first");
        EXPECT_EQ(tables.TableName(1), kLongText);
        EXPECT_EQ(tables.TableAt(1).ColumnCount(), threw ? 1 : 0);
      });
}

// ------------------------------------------------- the module's commands

// A player database of a dozen players, two groups and a ranking, as a
// bot's file would hold it: enough for every column and index to be in
// use, small enough to ask every getter after every failure.
const std::string& RealisticImage() {
  static const std::string image = EncodeDatabase(Realistic(12));
  return image;
}

int CommandByName(const std::string& name) {
  for (int id = 0; id < CommandCount(); ++id) {
    if (name == CommandName(id)) return id;
  }
  ADD_FAILURE() << "no command " << name;
  return 0;
}

// Runs one command line ("name data") through the runner; answers the code
// and, after code 3, the result text. An armed allocation failure counts
// only the runner's allocations: the test's own are paused.
std::string RunLine(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string data = space == std::string::npos ? "" : line.substr(space + 1);
  char buf[kDataBufSize] = {};
  std::memcpy(buf, data.data(), std::min<std::size_t>(data.size(), kDataBufSize - 1));
  const auto id = static_cast<CommandId>(CommandByName(line.substr(0, space)));
  ResumeFailingAllocations();
  const int code = RunCommand(id, buf);
  PauseFailingAllocations();
  return code == RC_RESULT ? "3 " + std::string(buf) : std::to_string(code);
}

// The commands whose answers do not come from the database: they must
// answer as without the failure even when the database failed.
bool ReadsNoDatabase(const std::string& line) {
  static const std::set<std::string> kOthers = {
      "addrect", "delrect", "incstatt", "decstatt", "modstatt", "changenamet", "cleart",
      "addfloodprot", "delfromfloodprot", "getflooder", "addidfloodprot",
      "delfromidfloodprot", "getidflooder", "tcreat", "taddcol", "tadd", "tdel", "tmod",
      "tget", "tfind", "tgetnumrecs", "getrandom", "iscorrectstat", "getstatcomment",
      "iscorrectpriv"};
  return kOthers.count(line.substr(0, line.find(' '))) > 0;
}

// What each global object answers, through its public reads. The database
// through every getter; the others have no failed state and are compared
// one by one.
struct ModuleState {
  std::string db, game, tables, flood;
};

std::string GameText() {
  const KStatFile& game = GameStats();
  std::string out;
  for (std::uint32_t r = 0; r < game.count(); ++r) {
    out.append(game.GamePlayerNameAt(r));
    for (std::uint32_t s = 0; s < kNumStats; ++s) {
      out += ' ' + std::to_string(game.GameStatAt(r, s));
    }
    out += '\n';
  }
  return out;
}

std::string TablesText() {
  const KIntTableContainer& tables = IntTables();
  std::string out;
  for (int t = 0; t < tables.TableCount(); ++t) {
    const KIntTable& table = tables.TableAt(t);
    out.append(tables.TableName(t));
    out += " rows " + std::to_string(table.RowCount()) + '\n';
    for (int c = 0; c < table.ColumnCount(); ++c) {
      out.append(" ").append(table.ColumnName(c)).append(":");
      for (int r = 0; r < kMaxRows; ++r) out.append(" ").append(table.CellAt(c, r));
      out += '\n';
    }
  }
  return out;
}

std::string FloodText() {
  std::string out = std::to_string(NickFloodList().Size()) + " " +
                    std::to_string(IdFloodList().Size());
  for (int threshold = 1; threshold <= 4; ++threshold) {
    out.append(" ").append(NickFloodList().FindFlooder(threshold));
    out.append(" ").append(IdFloodList().FindIdFlooder(threshold));
  }
  return out;
}

ModuleState Snapshot(bool ask_db = true) {
  std::string why;
  EXPECT_TRUE(Db().CheckInvariants(&why)) << why;
  const char* db = Db().failed() ? "failed" : "not asked";
  return {ask_db && !Db().failed() ? AskEveryGetter(GetterScope::kAll) : db, GameText(),
          TablesText(), FloodText()};
}

// One command family's script, as a bot would send it in a game night.
struct FamilyScript {
  const char* family;
  std::vector<std::string> lines;
  bool allocates = true;  // false: the script must make no allocation at all
};

std::ostream& operator<<(std::ostream& os, const FamilyScript& script) {
  return os << script.family;
}

const FamilyScript kScripts[] = {
    {"records",
     {"addrec Newcomer", "addrec NEWCOMER", "getuindex newcomer",
      "changename Renamed_newcomer_of_tonight Newcomer", "getnumrecs", "delrec player3",
      "getuindex player4", "getuserbyunick un-player5", "addrec Another", "savedata",
      "clear", "getnumrecs", "addrec After_the_clear_of_everything", "savedata"}},
    {"stats",
     {"incstat player1 scores 10", "incstat Newbie_of_the_evening numgames 1",
      "decstat player2 numwin 3", "modstat player5 money 1000", "incallstats scores 0.1",
      "decallstats money 0.5", "concatstat player1 player7", "getstat player1 scores",
      "getstat player1 scores mod", "getstat player1 k", "savedata", "clearstat",
      "getstat player1 scores", "incstat player2 numgames 2", "savedata"}},
    {"sort",
     {"sort scores", "place player3", "getsortstat 0", "getsortname 1", "sort numwin mod",
      "getsortmodindex 1 2 numgames", "getsortmodindexr 1 2 numgames",
      "getnumsortmod 1 numgames", "addrec Latecomer_who_joins_the_bottom", "delrec player10",
      "getsortstat Latecomer_who_joins_the_bottom", "sort k", "getsorttype", "getname 3",
      "savedata", "sort lovenumboy mod", "savedata"}},
    {"statbuf",
     {"addrect player1", "addrect player2", "addrect Guest_with_a_long_nickname",
      "incstatt player1 numgames 1", "incstatt player2 numgames 1",
      "incstatt Guest_with_a_long_nickname numgames 1", "incstatt player1 numwin 1",
      "modstatt Guest_with_a_long_nickname scores 5", "decstatt player2 scores 2",
      "changenamet Guest_renamed_during_the_game Guest_with_a_long_nickname",
      "delrect player2", "concatt", "cleart", "incstatt Another_newcomer_at_night money 7",
      "addrect player3", "concatt", "savedata"}},
    {"groups",
     {"addgroup Moderators_of_the_channel", "modgtitle Moderators_of_the_channel Moderator",
      "modgtitletv Moderators_of_the_channel tv", "modginfo Moderators_of_the_channel they keep order",
      "modgpriv Moderators_of_the_channel kick 1", "modgset Moderators_of_the_channel x 1",
      "modgpriv A_group_made_by_a_privilege ban -1", "modugroup player1 Moderators_of_the_channel",
      "getgmemnum Moderators_of_the_channel",
      "changegroupname Renamed_moderators_group Moderators_of_the_channel", "getugroup player1",
      "delgroup Users", "getgroup 0", "getgindex Admins", "getginfo Renamed_moderators_group",
      "savedata", "cleargroups", "addgroup Fresh", "savedata"}},
    {"profile",
     {"modtitle player1 Champion_of_the_whole_season", "modtitletv player1 tv",
      "modugroup player2 Admins", "gettitle player2", "modpass player1 a_secret_password",
      "modaddress player1 host.example.org", "modcurnick player1 current_nick_of_p1",
      "modcuraddress player1 1.2.3.4", "modinfo player1 likes long games at night",
      "modnotes player1 warned twice for flooding", "modunick player1 PlayerOneUnique",
      "modemail player1 player.one@example.org", "modpriv player3 kick 1",
      "modset player3 hidden 1", "modlockset player3 email 1",
      "modpriv A_player_made_by_a_privilege ban -1", "getpriv player2 kick",
      "getset player3 hidden", "modpass player1", "savedata"}},
    {"ident",
     {"modregtime player1 1700000000", "modidenttime player1 1700000100",
      "modidentify player1 1", "modcurnick player1 the_current_nick_of_one",
      "modidentify player2 1", "modcuraddress player2 10.1.2.3",
      "getnicksysuser the_current_nick_of_one", "getidentify player1", "savedata",
      "unidentifyall", "modunidenttime player1 1700000200",
      "modunidenttime player2 1700000200", "getunidenttime player1",
      "getcurnick player1", "savedata"}},
    {"eaddress",
     {"addeaddress player1 10.0.0.1", "addeaddress player1 10.0.0.2",
      "addeaddress player1 10.0.0.3", "addeaddress player1 10.0.0.4",
      "addeaddress player1 a.very.long.host.name.example.org", "addeaddress player2 192.168.1.1",
      "deleteeaddress player1 0", "getnumeaddress player1", "geteaddress player1 0",
      "findaddress 10.0.0.9", "findaddress 192.168.1.1 player0", "findemail e@x-player9",
      "addeaddress player3 1.1.1.1", "addeaddress player3 2.2.2.2", "addeaddress player3 3.3.3.3",
      "addeaddress player3 4.4.4.4", "addeaddress player3 5.5.5.5", "addeaddress player3 6.6.6.6",
      "addeaddress player3 7.7.7.7", "addeaddress player3 8.8.8.8", "addeaddress player3 9.9.9.9",
      "addeaddress player3 another.long.host.name.example.org", "savedata"}},
    {"floodprot",
     {"addfloodprot 100 alice_with_a_long_nick 60", "addfloodprot 101 bob 60",
      "addfloodprot 102 alice_with_a_long_nick 60", "getflooder 2",
      "addfloodprot 200 carol_with_a_long_nick 60", "getflooder 1",
      "delfromfloodprot bob", "addidfloodprot 300 id_of_a_long_sender 60 hello everybody here",
      "addidfloodprot 301 id_of_a_long_sender 60 hello everybody here",
      "addidfloodprot 302 id2 60 spam spam spam spam spam", "getidflooder 2",
      "addidfloodprot 400 id3 60 a later message that purges", "delfromidfloodprot id2",
      "getidflooder 1"}},
    {"inttable",
     {"tcreat roles_of_the_game_tonight", "taddcol roles_of_the_game_tonight nick",
      "taddcol roles_of_the_game_tonight role", "taddcol roles_of_the_game_tonight nick",
      "tadd roles_of_the_game_tonight", "tadd roles_of_the_game_tonight",
      "tmod roles_of_the_game_tonight nick 1 alice_with_a_long_nick",
      "tmod roles_of_the_game_tonight role 1 the mafia boss of the town",
      "tmod roles_of_the_game_tonight nick 2 bob", "tget roles_of_the_game_tonight role 1",
      "tfind roles_of_the_game_tonight nick BOB", "tcreat votes_of_the_day_for_lynch",
      "taddcol votes_of_the_day_for_lynch voter", "tadd votes_of_the_day_for_lynch",
      "tmod votes_of_the_day_for_lynch voter 1 someone_with_a_long_nick",
      "tdel roles_of_the_game_tonight 1", "tgetnumrecs roles_of_the_game_tonight",
      "tcreat roles_of_the_game_tonight", "tgetnumrecs roles_of_the_game_tonight",
      "tget votes_of_the_day_for_lynch voter 1"}},
    {"random_and_names",
     {"getrandom 1 6", "getrandom 1 100", "getrandom 5 4", "getrandom -10 10",
      "iscorrectstat numwin", "getstatcomment scores", "iscorrectpriv kick"},
     /*allocates=*/false},
};

// Runs in a scratch directory of its own, on a memory file system where
// there is one: every k saves and flushes the database a few times.
class ModuleTest : public ::testing::Test {
 protected:
  static constexpr const char* kFile = "gorlix/stat/nicksys.dat";
  static constexpr const char* kBackup = "gorlix/stat/nicksys.dat.bak";

  void SetUp() override {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                          : fs::temp_directory_path();
    old_cwd_ = fs::current_path();
    dir_ = base / ("nicksys-oom-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "gorlix" / "stat");
    fs::current_path(dir_);
  }
  void TearDown() override {
    StopFailingAllocations();
    UnloadModule(0);
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const char* path) { return std::filesystem::exists(path); }

  // The realistic database file written anew, without a backup, and the
  // flood lists (which outlive an unload) emptied.
  static void FreshFiles() {
    UnloadModule(0);
    std::ofstream(kFile, std::ios::binary | std::ios::trunc) << RealisticImage();
    std::remove(kBackup);
    NickFloodList().Clear();
    IdFloodList().Clear();
  }
  // A fresh module on the realistic database, the random source seeded.
  static void StartModule() {
    FreshFiles();
    LoadModule();
    ASSERT_TRUE(ModuleLoaded());
    Random().Seed(20240601);
  }

  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
};

class ModuleOomTest : public ModuleTest, public ::testing::WithParamInterface<FamilyScript> {};

// LoadDll with the k-th allocation failing: the module is not loaded (and
// every command does nothing), or its database is failed, or it is whole.
// The file is never written, and the next load is whole.
TEST_F(ModuleTest, LoadDllEndsUnloadedFailedOrWholeAndNeverWrites) {
  StartModule();
  const std::string want = AskEveryGetter(GetterScope::kAll);
  long k = 1;
  for (;; ++k) {
    SCOPED_TRACE("k=" + std::to_string(k));
    FreshFiles();
    FailAllocationAfter(k);
    LoadModule();
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    if (!ModuleLoaded()) {
      EXPECT_EQ(RunLine("addrec Somebody"), "1");
    } else if (Db().failed()) {
      EXPECT_EQ(RunLine("getnumrecs"), "3 0");
      RunLine("savedata");
    } else {
      EXPECT_EQ(AskEveryGetter(GetterScope::kAll), want);
    }
    UnloadModule(0);
    EXPECT_EQ(ReadFile(kFile), RealisticImage());
    EXPECT_FALSE(Exists(kBackup));
    LoadModule();
    ASSERT_TRUE(ModuleLoaded());
    EXPECT_EQ(AskEveryGetter(GetterScope::kAll), want);
    if (!hit || HasFailure()) break;
  }
  std::printf("LoadDll: %ld allocations failed in turn\n", k - 1);
  EXPECT_GT(k, 10);
}

// The same for a first start, without a database file: afterwards there is
// none, or an empty one, or the empty database's header, and the next load
// starts an empty database.
TEST_F(ModuleTest, LoadDllOfANewDatabaseEndsUnloadedFailedOrWhole) {
  long k = 1;
  for (;; ++k) {
    SCOPED_TRACE("k=" + std::to_string(k));
    UnloadModule(0);
    std::remove(kFile);
    FailAllocationAfter(k);
    LoadModule();
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    const std::size_t size = ReadFile(kFile).size();
    EXPECT_TRUE(size == 0 || size == kImageHeaderSize) << size;
    UnloadModule(0);
    LoadModule();
    ASSERT_TRUE(ModuleLoaded());
    EXPECT_FALSE(Db().failed());
    EXPECT_EQ(RunLine("getnumrecs"), "3 0");
    EXPECT_EQ(ReadFile(kFile).size(), kImageHeaderSize);
    if (!hit || HasFailure()) break;
  }
  EXPECT_GT(k, 1);
  std::printf("LoadDll of a new database: %ld allocations failed in turn\n", k - 1);
}

// UnloadDll with the k-th allocation failing: the module is gone, the file
// is the last save, and the next load is whole.
TEST_F(ModuleTest, UnloadDllLeavesTheLastSaveWhatever) {
  long k = 1;
  for (;; ++k) {
    SCOPED_TRACE("k=" + std::to_string(k));
    StartModule();
    RunLine("addrec Saved_before_the_unload");
    RunLine("savedata");
    const std::string saved = ReadFile(kFile);
    RunLine("addrec Not_saved");
    FailAllocationAfter(k);
    UnloadModule(0);
    const bool hit = AllocationFailed();
    StopFailingAllocations();
    EXPECT_FALSE(ModuleLoaded());
    EXPECT_EQ(ReadFile(kFile), saved);
    LoadModule();
    EXPECT_EQ(RunLine("getuindex Saved_before_the_unload"), "3 12");
    EXPECT_EQ(RunLine("getuindex Not_saved"), "3 -1");
    if (!hit || HasFailure()) break;
  }
  EXPECT_GT(k, 1);
  std::printf("UnloadDll: %ld allocations failed in turn\n", k - 1);
}

// The script runs once without failures, keeping each line's answer and the
// state after it; then once for every k with the k-th allocation failing.
// At the line that met the failure: the database is failed or as without
// the failure, and each other object is as before the line or as after it
// (then the line runs again, as a script would retry). Every other line
// answers as without the failure (with a failed database, those that read
// no database). At the end the objects are as without the failure, and a
// failed database never wrote its file again.
TEST_P(ModuleOomTest, EveryAllocationOfAFamilyScriptFailsCleanly) {
  const std::vector<std::string>& lines = GetParam().lines;
  StartModule();
  std::vector<std::string> want_answer;
  std::vector<ModuleState> want_state = {Snapshot()};
  for (const std::string& line : lines) {
    want_answer.push_back(RunLine(line));
    want_state.push_back(Snapshot());
  }
  RunLine("savedata");
  const std::string want_file = ReadFile(kFile);

  long k = 1;
  for (;; ++k) {
    SCOPED_TRACE("k=" + std::to_string(k));
    StartModule();
    int failed_at = -1;
    bool db_line = false;
    std::string file_at_failure;
    FailAllocationAfter(k);
    PauseFailingAllocations();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string answer = RunLine(lines[i]);
      if (failed_at < 0 && AllocationFailed()) {
        StopFailingAllocations();
        failed_at = static_cast<int>(i);
        SCOPED_TRACE("failed in: " + lines[i]);
        file_at_failure = ReadFile(kFile);
        const ModuleState& before = want_state[i];
        const ModuleState& after = want_state[i + 1];
        // The database is asked only after its own commands: the others
        // leave it alone, which the saved file shows at the end.
        db_line = !ReadsNoDatabase(lines[i]);
        const ModuleState now = Snapshot(db_line);
        if (db_line && !Db().failed()) {
          EXPECT_EQ(now.db, after.db);
        }
        if (db_line && Db().failed()) {
          // No command can show it any more: the log does.
          const std::string command = lines[i].substr(0, lines[i].find(' '));
          EXPECT_NE(ReadFile("gorlix/stat/nicksys.log")
                        .find("failed: during " + command + " (out of memory)"),
                    std::string::npos);
        }
        bool undone = false;
        for (auto part : {&ModuleState::game, &ModuleState::tables, &ModuleState::flood}) {
          EXPECT_TRUE(now.*part == before.*part || now.*part == after.*part)
              << "half done: " << now.*part;
          undone = undone || (now.*part != after.*part);
        }
        if (undone) {
          // Nothing of it was done: the retry must do it all.
          EXPECT_EQ(RunLine(lines[i]), want_answer[i]);
          const ModuleState retried = Snapshot();
          EXPECT_EQ(retried.game, after.game);
          EXPECT_EQ(retried.tables, after.tables);
          EXPECT_EQ(retried.flood, after.flood);
        }
        continue;
      }
      if (!Db().failed() || ReadsNoDatabase(lines[i])) {
        EXPECT_EQ(answer, want_answer[i]) << lines[i];
      }
    }
    StopFailingAllocations();
    if (failed_at < 0) break;  // the script makes fewer than k allocations

    const ModuleState& want = want_state.back();
    const ModuleState now = Snapshot(db_line);
    EXPECT_EQ(now.game, want.game);
    EXPECT_EQ(now.tables, want.tables);
    EXPECT_EQ(now.flood, want.flood);
    if (Db().failed()) {
      RunLine("savedata");
      UnloadModule(0);
      EXPECT_EQ(ReadFile(kFile), file_at_failure) << "a failed database wrote its file";
    } else {
      if (db_line) {
        EXPECT_EQ(now.db, want.db);
      }
      RunLine("savedata");
      EXPECT_EQ(ReadFile(kFile), want_file);
      UnloadModule(0);
      EXPECT_EQ(ReadFile(kFile), want_file);
    }
    if (HasFailure()) break;  // one k's report is enough
  }
  EXPECT_EQ(k > 1, GetParam().allocates) << "allocations made: " << k - 1;
  std::printf("%s: %ld allocations failed in turn\n", GetParam().family, k - 1);
}

INSTANTIATE_TEST_SUITE_P(Families, ModuleOomTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<FamilyScript>& param) {
                           return std::string(param.param.family);
                         });

}  // namespace
