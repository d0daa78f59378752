// The cost of one command of each family, through the command runner as the
// exports call it, in a loaded module whose database holds 10,000 or 100,000
// players (names, a title, an address, an e-mail, statistics, a ranking and
// groups). Each iteration runs one command on the next of 4,096 prepared
// lines, most of them naming random players, so that a figure includes the
// memory latency of a large database and not one cached record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "host/command.h"
#include "host/lifecycle.h"
#include "inttable/kinttablecontainer.h"
#include "nicksys/knicksysfile.h"
#include "vocab/statcatalogue.h"

namespace {

constexpr std::size_t kLines = 4096;  // a power of two: the loop masks
constexpr int kGroups = 100;

std::string Player(std::int64_t i) { return "Player" + std::to_string(i); }
std::string Group(std::int64_t i) { return "Group" + std::to_string(i); }

// The loaded module in a scratch directory with a database of `players`,
// kept from one benchmark to the next while the size stays the same.
class Module {
 public:
  static void Need(std::int64_t players) {
    if (current_ && current_->players_ == players) return;
    current_.reset();
    current_.reset(new Module(players));
  }
  static std::int64_t players() { return current_->players_; }

 private:
  explicit Module(std::int64_t players) : players_(players) {
    KNickSysFile& db = Db();
    for (int g = 0; g < kGroups; ++g) {
      db.AddGroup(Group(g).c_str());
      db.SetGroupText(KNickSysFile::kGtitle, Group(g).c_str(), "Clan");
    }
    std::mt19937 rng(7);
    char address[32];
    for (std::int64_t i = 0; i < players; ++i) {
      const std::string name = Player(i);
      db.AddRecord(name.c_str());
      if (i % 3 == 0) db.SetProfileText(KNickSysFile::kTitle, name.c_str(), "Don");
      if (i % 5 == 0) db.SetProfileText(KNickSysFile::kUgroup, name.c_str(), Group(i % kGroups).c_str());
      db.SetProfileText(KNickSysFile::kEmail, name.c_str(), (name + "@example.org").c_str());
      std::snprintf(address, sizeof address, "10.%u.%u.%u", static_cast<unsigned>(rng() % 256),
                    static_cast<unsigned>(rng() % 256), static_cast<unsigned>(rng() % 256));
      db.AddEaddress(name, address);
      const std::int32_t games = static_cast<std::int32_t>(rng() % 400);
      db.SetStat(name.c_str(), kStatScores, static_cast<std::int32_t>(rng() % 5000));
      db.SetStat(name.c_str(), kStatNumGames, games);
      db.SetStat(name.c_str(), kStatNumWin, games / 3);
    }
    db.Sort(kStatScores);
  }

  static std::unique_ptr<Module> current_;
  ScratchModule scratch_;  // loaded before the constructor's body fills it
  std::int64_t players_;
};
std::unique_ptr<Module> Module::current_;

// A line for call k: `k` counts up, `player` is a random player's index.
using LineFn = std::function<std::string(std::int64_t k, std::int64_t player)>;

// Runs `id` on the prepared lines, one command an iteration.
void RunLines(benchmark::State& state, CommandId id, const LineFn& make) {
  Module::Need(state.range(0));
  std::mt19937_64 rng(11);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < kLines; ++k) {
    lines.push_back(make(static_cast<std::int64_t>(k),
                         static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(Module::players()))));
  }
  char buf[kDataBufSize];
  std::size_t k = 0;
  for (auto _ : state) {
    const std::string& line = lines[k++ & (kLines - 1)];
    std::memcpy(buf, line.c_str(), line.size() + 1);
    benchmark::DoNotOptimize(RunCommand(id, buf));
  }
  state.SetItemsProcessed(state.iterations());
}

#define COMMAND_BENCH(label, id, body)                                              \
  void BM_##label(benchmark::State& state) {                                        \
    RunLines(state, CommandId::id, [](std::int64_t k, std::int64_t p) -> std::string { \
      (void)k;                                                                      \
      (void)p;                                                                      \
      body;                                                                         \
    });                                                                             \
  }                                                                                 \
  BENCHMARK(BM_##label)->ArgName("players")->Arg(10000)->Arg(100000)

const char* RandomStat(std::int64_t k) { return StatName(static_cast<unsigned>(k * 37 % kNumStats)); }

// ---- records
COMMAND_BENCH(getuindex, getuindex, return Player(p));
COMMAND_BENCH(getuindex_absent, getuindex, return "Nobody" + std::to_string(k));
COMMAND_BENCH(addrec_existing, addrec, return Player(p));
COMMAND_BENCH(getuserbyunick_scan, getuserbyunick, return "nobody");
COMMAND_BENCH(getnicksysuser_scan, getnicksysuser, return "nobody");

// ---- statistics
COMMAND_BENCH(getstat, getstat, return Player(p) + " " + RandomStat(k));
COMMAND_BENCH(getstat_mod, getstat, return Player(p) + " numwin mod");
COMMAND_BENCH(getstat_k, getstat, return Player(p) + " k");
COMMAND_BENCH(incstat, incstat, return Player(p) + " " + RandomStat(k) + " 3");
COMMAND_BENCH(modstat, modstat, return Player(p) + " money 100");
// The whole-database stat changes: one column of every record.
COMMAND_BENCH(incallstats, incallstats, return std::string("money 0.01"));
COMMAND_BENCH(clearstat, clearstat, return std::string());

// ---- sorting and ranking
COMMAND_BENCH(place, place, return Player(p));
COMMAND_BENCH(getsortstat_by_name, getsortstat, return Player(p));
COMMAND_BENCH(getsortstat_at, getsortstat, return std::to_string(p));
COMMAND_BENCH(getsortname, getsortname, return std::to_string(p));
COMMAND_BENCH(getname, getname, return std::to_string(p));
// The qualified scans walk the ranking: a count of all, and a place near
// the bottom.
COMMAND_BENCH(getnumsortmod, getnumsortmod, return std::string("50 scores"));
COMMAND_BENCH(getsortmodindex_deep, getsortmodindex,
              return std::to_string(Module::players() / 2) + " 50 scores");

// ---- game stat buffer: ten players in the buffer
COMMAND_BENCH(incstatt, incstatt,
              return Player(k % 10) + " " + RandomStat(k) + " " + std::to_string(1 + k % 10));

// One whole game: about 215 incstatt of ten random players (20 random stats
// each, numgames, numwin for half), then concatt and cleart; an iteration is
// a game, each of 4,096 prepared games with other players (more stat
// columns than the caches hold, as over a bot's day).
void BM_game(benchmark::State& state) {
  Module::Need(state.range(0));
  std::mt19937_64 rng(5);
  std::vector<std::vector<std::string>> games(4096);
  for (auto& lines : games) {
    for (int p = 0; p < 10; ++p) {
      const std::string name =
          Player(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(Module::players())));
      for (int s = 0; s < 20; ++s) {
        lines.push_back(name + " " + StatName(static_cast<unsigned>(rng() % kNumStats)) + " " +
                        std::to_string(1 + rng() % 10));
      }
      lines.push_back(name + " numgames 1");
      if (p < 5) lines.push_back(name + " numwin 1");
    }
  }
  char buf[kDataBufSize];
  std::size_t g = 0;
  for (auto _ : state) {
    for (const std::string& line : games[g++ % games.size()]) {
      std::memcpy(buf, line.c_str(), line.size() + 1);
      RunCommand(CommandId::incstatt, buf);
    }
    buf[0] = '\0';
    RunCommand(CommandId::concatt, buf);
    RunCommand(CommandId::cleart, buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_game)->ArgName("players")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// ---- groups
COMMAND_BENCH(getgindex, getgindex, return Group(p % kGroups));
COMMAND_BENCH(getgpriv, getgpriv, return Group(p % kGroups) + " ban");
COMMAND_BENCH(modgpriv, modgpriv, return Group(p % kGroups) + " ban 1");
// A group's members are counted, or renamed with it, by a walk over every
// record; the rename goes there and back.
COMMAND_BENCH(getgmemnum, getgmemnum, return Group(p % kGroups));
COMMAND_BENCH(changegroupname, changegroupname,
              return k % 2 == 0 ? "Renamed " + Group(0) : Group(0) + " Renamed");

// ---- profile fields
COMMAND_BENCH(gettitle, gettitle, return Player(p));
COMMAND_BENCH(modtitle, modtitle, return Player(p) + " Sheriff");
COMMAND_BENCH(getemail, getemail, return Player(p));
COMMAND_BENCH(modemail, modemail, return Player(p) + " someone@example.net");
COMMAND_BENCH(getpriv, getpriv, return Player(p) + " ban");
COMMAND_BENCH(modset, modset, return Player(p) + " hidden 1");

// ---- identification and times
COMMAND_BENCH(getidentify, getidentify, return Player(p));
COMMAND_BENCH(unidentifyall, unidentifyall, return std::string());
COMMAND_BENCH(modidenttime, modidenttime, return Player(p) + " 1700000000");

// ---- address lists
COMMAND_BENCH(addeaddress_listed, addeaddress, return Player(p) + " host.example.net");
COMMAND_BENCH(getnumeaddress, getnumeaddress, return Player(p));
COMMAND_BENCH(geteaddress, geteaddress, return Player(p) + " 0");

// ---- stat catalogue and privilege names
COMMAND_BENCH(iscorrectstat, iscorrectstat, return std::string(RandomStat(k)));
COMMAND_BENCH(getstatcomment, getstatcomment, return std::string(RandomStat(k)));
COMMAND_BENCH(iscorrectpriv, iscorrectpriv, return "ban");

// ---- integer tables, flood protection, random numbers (no database)
void BM_tget(benchmark::State& state) {
  Module::Need(state.range(0));
  char buf[kDataBufSize];
  for (const char* line : {"scores", "scores name", "scores value"}) {
    std::strcpy(buf, line);
    RunCommand(line == std::string("scores") ? CommandId::tcreat : CommandId::taddcol, buf);
  }
  for (int r = 0; r < 100; ++r) {
    std::strcpy(buf, "scores");
    RunCommand(CommandId::tadd, buf);
  }
  int r = 0;
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "scores value %d", 1 + r++ % 100);
    benchmark::DoNotOptimize(RunCommand(CommandId::tget, buf));
  }
}
BENCHMARK(BM_tget)->ArgName("players")->Arg(10000);

// Creating `tables` tables in a new container, one after the other: what a
// script that keeps a table per channel or per player pays.
void BM_tcreat_many(benchmark::State& state) {
  const auto tables = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int t = 0; t < tables; ++t) names.push_back("table" + std::to_string(t));
  for (auto _ : state) {
    KIntTableContainer container;
    for (const std::string& name : names) container.CreateTable(name);
    benchmark::DoNotOptimize(container.TableCount());
  }
  state.SetItemsProcessed(state.iterations() * tables);
}
BENCHMARK(BM_tcreat_many)->ArgName("tables")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One lookup of a table among `tables` (the one created last, at the end
// of the creation order), as every table command starts with one.
void BM_FindTable_many(benchmark::State& state) {
  const auto tables = static_cast<int>(state.range(0));
  KIntTableContainer container;
  for (int t = 0; t < tables; ++t) container.CreateTable("table" + std::to_string(t));
  const std::string last = "table" + std::to_string(tables - 1);
  for (auto _ : state) benchmark::DoNotOptimize(container.FindTable(last));
}
BENCHMARK(BM_FindTable_many)->ArgName("tables")->Arg(10)->Arg(1000)->Arg(10000);

void BM_addfloodprot(benchmark::State& state) {
  Module::Need(state.range(0));
  char buf[kDataBufSize];
  std::int64_t now = 0;
  for (auto _ : state) {
    ++now;
    std::snprintf(buf, sizeof buf, "%lld nick%lld 30", static_cast<long long>(now),
                  static_cast<long long>(now % 50));
    benchmark::DoNotOptimize(RunCommand(CommandId::addfloodprot, buf));
  }
}
BENCHMARK(BM_addfloodprot)->ArgName("players")->Arg(10000);

COMMAND_BENCH(getrandom, getrandom, return "1 100");

// ---- these remove players, so they come last. Each line names players
// no earlier line removed, and the runs are no longer than the lines.
COMMAND_BENCH(delrec, delrec, return Player(k * 3))->Iterations(kLines);
// Merges a player into another, deletes it and ranks everyone by scores.
COMMAND_BENCH(concatstat, concatstat, return Player(k * 3 + 1) + " " + Player(k * 3 + 2))
    ->Iterations(kLines / 4);

}  // namespace
