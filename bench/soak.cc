// The soak run: a bot's game loop (registrations, identifications, games
// whose statistics are merged in, direct stat changes, merges of players,
// sorts, flood checks, profile edits, integer tables, saves) driven through
// the command runner against a large database, in rounds. After every
// round the heap beside the database's own columns and image must be as
// large as after the first (no growth but the data added), and at the end
// every invariant of the database must hold, also after a save and reload.
//   nicksys_soak [COMMANDS [PLAYERS [ROUNDS]]]   default 1000000 100000 10
// Prints one line per round and ends "N passed, M failed" (the checks).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "floodprot/tfloodprot.h"
#include "floodprot/tidfloodprot.h"
#include "host/command.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kstatfile.h"

// ------------------------------------------------------- heap accounting
// Every allocation of the program passes here, so the bytes live at any
// moment are known exactly (as the allocator counts them).
namespace {
std::size_t g_live_bytes = 0;
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  g_live_bytes += malloc_usable_size(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) g_live_bytes += malloc_usable_size(p);
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live_bytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const char* what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED: %s\n", what);
  }
}

// ------------------------------------------------------------- commands

long g_commands = 0;  // commands run through the runner, setup excepted
char g_answer[kDataBufSize];

// Runs command `id` on the printf-formatted data; answers the result code,
// the result text left in g_answer.
int Call(CommandId id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_answer, sizeof g_answer, format, args);
  va_end(args);
  ++g_commands;
  return RunCommand(id, g_answer);
}

// The game loop's randomness, fixed so that runs compare.
class Loop {
 public:
  explicit Loop(long players) : gen_(12345), next_new_(players) {}

  // A player who exists, most often one of the active few thousand.
  std::string Player() {
    const long n = Db().record_count();
    if (n == 0) return "player0";
    const long i = Chance(80) ? Pick(std::min(n, 5000L)) : Pick(n);
    return std::string(Db().RecordNameAt(static_cast<std::uint32_t>(i)));
  }
  std::string NewPlayer() { return "newcomer" + std::to_string(next_new_++); }
  long Pick(long n) { return std::uniform_int_distribution<long>(0, n - 1)(gen_); }
  bool Chance(int percent) { return Pick(100) < percent; }
  int Time() { return ++clock_; }

  // One step of the loop: one of the bot's actions, a few commands each.
  void Step() {
    const long r = Pick(1000);
    if (r < 40) {
      Register();
    } else if (r < 140) {
      Identify();
    } else if (r < 340) {
      Lookup();
    } else if (r < 370) {
      Game();
    } else if (r < 520) {
      const std::string p = Player();
      Call(CommandId::incstat, "%s scores %ld", p.c_str(), Pick(20) - 5);
    } else if (r < 720) {
      Flood();
    } else if (r < 800) {
      Profile();
    } else if (r < 850) {
      const std::string p = Player();
      Call(CommandId::modidentify, "%s 0", p.c_str());
    } else if (r < 880) {
      Tables();
    } else if (r < 930) {
      Call(CommandId::getrandom, "1 %ld", Pick(100) + 1);
    } else {
      const std::string p = Player();
      Call(CommandId::getstat, "%s %s", p.c_str(), Chance(50) ? "numwin mod" : "k");
    }
  }

  // The rarer, heavier actions: each is linear or n log n in the records.
  void Merge() {
    const std::string into = Player(), from = Player();
    Call(CommandId::concatstat, "%s %s", into.c_str(), from.c_str());
  }
  void Sort() {
    static const char* kSorts[] = {"scores", "numwin mod", "k", "money"};
    Call(CommandId::sort, "%s", kSorts[Pick(4)]);
    Call(CommandId::getsortmodindex, "1 10 numgames");
    Call(CommandId::getnumsortmod, "10 numgames");
  }
  void Search() {
    Call(CommandId::findaddress, "10.%ld.%ld.1", Pick(256), Pick(256));
    Call(CommandId::findemail, "%s@example.org", Player().c_str());
    Call(CommandId::getgmemnum, "Regulars");
  }
  void Remove() {
    const std::string p = Player();
    Call(CommandId::delrec, "%s", p.c_str());
  }

 private:
  void Register() {
    const std::string p = NewPlayer();
    Call(CommandId::addrec, "%s", p.c_str());
    Call(CommandId::modpass, "%s pw%ld", p.c_str(), Pick(100000));
    Call(CommandId::modemail, "%s %s@example.org", p.c_str(), p.c_str());
    Call(CommandId::modregtime, "%s %d", p.c_str(), Time());
    Call(CommandId::addeaddress, "%s 10.%ld.%ld.%ld", p.c_str(), Pick(256), Pick(256), Pick(256));
  }
  void Identify() {
    const std::string p = Player();
    Call(CommandId::modidentify, "%s 1", p.c_str());
    Call(CommandId::modcurnick, "%s nick_%s", p.c_str(), p.c_str());
    Call(CommandId::modcuraddress, "%s host%ld.example.net", p.c_str(), Pick(1000));
    Call(CommandId::modidenttime, "%s %d", p.c_str(), Time());
    Call(CommandId::getnicksysuser, "nick_%s", p.c_str());
  }
  void Lookup() {
    const std::string p = Player();
    switch (Pick(6)) {
      case 0: Call(CommandId::getuindex, "%s", p.c_str()); break;
      case 1: Call(CommandId::getstat, "%s scores", p.c_str()); break;
      case 2: Call(CommandId::place, "%s", p.c_str()); break;
      case 3: Call(CommandId::gettitle, "%s", p.c_str()); break;
      case 4: Call(CommandId::getpriv, "%s kick", p.c_str()); break;
      default: Call(CommandId::getsortname, "%ld", Pick(100)); break;
    }
  }
  // A game of eight: their statistics collected, merged into the database.
  void Game() {
    std::string players[8];
    for (std::string& p : players) {
      p = Chance(10) ? NewPlayer() : Player();
      Call(CommandId::addrect, "%s", p.c_str());
    }
    for (const std::string& p : players) {
      Call(CommandId::incstatt, "%s numgames 1", p.c_str());
      Call(CommandId::incstatt, "%s scores %ld", p.c_str(), Pick(30));
      if (Chance(40)) Call(CommandId::incstatt, "%s numwin 1", p.c_str());
    }
    Call(CommandId::concatt, "%s", "");
    Call(CommandId::cleart, "%s", "");
  }
  void Flood() {
    const int now = Time();
    const std::string p = Player();
    Call(CommandId::addfloodprot, "%d %s 30", now, p.c_str());
    Call(CommandId::addidfloodprot, "%d id%ld 30 hello from %s", now, Pick(50), p.c_str());
    if (Chance(20)) Call(CommandId::getflooder, "5");
    if (Chance(20)) Call(CommandId::getidflooder, "3");
  }
  void Profile() {
    const std::string p = Player();
    switch (Pick(5)) {
      case 0: Call(CommandId::modinfo, "%s plays since round %ld", p.c_str(), Pick(1000)); break;
      case 1: Call(CommandId::modtitle, "%s title%ld", p.c_str(), Pick(50)); break;
      case 2: Call(CommandId::modset, "%s hidden %ld", p.c_str(), Pick(2)); break;
      case 3: Call(CommandId::modugroup, "%s %s", p.c_str(), Chance(50) ? "Regulars" : ""); break;
      default:
        Call(CommandId::addeaddress, "%s 10.%ld.%ld.%ld", p.c_str(), Pick(4), Pick(4), Pick(256));
        break;
    }
  }
  void Tables() {
    Call(CommandId::tcreat, "votes");
    Call(CommandId::taddcol, "votes nick");
    for (int i = 1; i <= 5; ++i) {
      Call(CommandId::tadd, "votes");
      Call(CommandId::tmod, "votes nick %d %s", i, Player().c_str());
    }
    Call(CommandId::tfind, "votes nick %s", Player().c_str());
  }

  std::mt19937_64 gen_;
  long next_new_;
  int clock_ = 1700000000;
};

struct Heap {
  std::size_t live;   // every live heap byte
  std::size_t data;   // the database's columns and indexes
};

Heap Measure() {
  const KNickSysFile& db = Db();
  return {g_live_bytes, db.ColumnMemoryBytes()};
}

double Mb(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  const long commands = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long players = argc > 2 ? std::atol(argv[2]) : 100000;
  const long rounds = argc > 3 ? std::atol(argv[3]) : 10;
  if (commands <= 0 || players <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: nicksys_soak [COMMANDS [PLAYERS [ROUNDS]]]\n");
    return 2;
  }

  const fs::path dir = fs::temp_directory_path() / ("nicksys-soak-" + std::to_string(getpid()));
  fs::create_directories(dir / "gorlix" / "stat");
  fs::current_path(dir);

  // The database: every player with statistics, a password, an e-mail, an
  // address, and a group for some; saved once, loaded anew.
  const auto setup_start = std::chrono::steady_clock::now();
  LoadModule();
  Call(CommandId::addgroup, "Regulars");
  for (long i = 0; i < players; ++i) {
    Call(CommandId::addrec, "player%ld", i);
    Call(CommandId::modstat, "player%ld numgames %ld", i, i % 400);
    Call(CommandId::modstat, "player%ld scores %ld", i, (i * 7919) % 5000);
    Call(CommandId::modemail, "player%ld player%ld@example.org", i, i);
    Call(CommandId::addeaddress, "player%ld 10.%ld.%ld.1", i, i % 256, i / 256 % 256);
    if (i % 10 == 0) Call(CommandId::modugroup, "player%ld Regulars", i);
  }
  Call(CommandId::sort, "scores");
  Call(CommandId::savedata, "%s", "");
  UnloadModule(0);
  LoadModule();
  Check(ModuleLoaded() && !Db().failed() && Db().record_count() == players, "the database loads");
  const double setup_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count();
  std::printf("setup: %ld players in %.1f s\n", players, setup_s);

  Loop loop(players);
  g_commands = 0;
  const long per_round = commands / rounds;
  // Heavy actions every so many commands: about 50 each in a million.
  const long heavy_every = std::max(1000L, commands / 50);
  long next_heavy = heavy_every;
  Heap first{};
  double first_per_record = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long round = 1; round <= rounds; ++round) {
    const auto round_start = std::chrono::steady_clock::now();
    while (g_commands < round * per_round) {
      loop.Step();
      if (g_commands >= next_heavy) {
        next_heavy += heavy_every;
        loop.Merge();
        loop.Sort();
        loop.Search();
        loop.Remove();
        if (loop.Chance(25)) Call(CommandId::unidentifyall, "%s", "");
      }
    }
    Call(CommandId::savedata, "%s", "");
    const Heap heap = Measure();
    const std::uint32_t records = Db().record_count();
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - round_start).count();
    std::printf("round %ld: %ld commands, %u players, heap %.1f MB (database %.1f MB, other %.2f MB), "
                "%.0f commands/s\n",
                round, g_commands, records, Mb(heap.live), Mb(heap.data),
                Mb(heap.live - heap.data), static_cast<double>(per_round) / secs);
    std::string why;
    Check(Db().CheckInvariants(&why), ("invariants after a round: " + why).c_str());
    const double per_record = static_cast<double>(heap.data) / records;
    if (round == 1) {
      first = heap;
      first_per_record = per_record;
    } else {
      // Nothing but the database may grow: the other objects are bounded
      // (flood windows, one table, an empty game buffer), and a leak of a
      // few bytes a command would pass the allowance within a round.
      Check(heap.live - heap.data <= first.live - first.data + (1u << 20),
            "the heap beside the database grew");
      // The database grows with its players only: its bytes per player may
      // not pass what the first round had by more than the spare room of
      // the columns' growth.
      Check(per_record <= first_per_record * 1.25, "the database's bytes per player grew");
    }
  }
  const double total_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The end: invariants, then a save and a reload that keeps every player.
  std::string why;
  Check(Db().CheckInvariants(&why), ("invariants at the end: " + why).c_str());
  Check(GameStats().count() == 0, "the game buffer is empty");
  const std::uint32_t records = Db().record_count();
  Call(CommandId::savedata, "%s", "");
  UnloadModule(0);
  LoadModule();
  Check(ModuleLoaded() && !Db().failed() && Db().record_count() == records,
        "the last save loads with every player");
  Check(Db().CheckInvariants(&why), ("invariants after the reload: " + why).c_str());
  UnloadModule(0);
  NickFloodList().Clear();
  IdFloodList().Clear();

  std::printf("%ld commands in %.1f s: %.0f commands/s; %u players at the end\n", g_commands,
              total_s, static_cast<double>(g_commands) / total_s, records);
  fs::current_path(dir.parent_path());
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
