// Benchmarks of the player database: lookups by name, adding records,
// ranking, places, and the merge of a game into a large database. Each
// database lives in a directory of its own under the system's temporary
// directory, removed afterwards.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/benchutil.h"
#include "host/command.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"
#include "nicksys/kstatfile.h"
#include "tests/craftednames.h"
#include "util/asciifold.h"
#include "util/keyedhash.h"

namespace {

std::string Name(std::int64_t i) { return "player" + std::to_string(i); }

// Gives records 0 .. n-1 scores with many ties, games and wins.
void Fill(KNickSysFile& db, std::int64_t n) {
  std::mt19937 gen(42);
  std::uniform_int_distribution<std::int32_t> scores(-50, 5000), games(0, 400);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string name = Name(i);
    const std::int32_t g = games(gen);
    db.SetStat(name.c_str(), kStatScores, scores(gen));
    db.SetStat(name.c_str(), kStatNumGames, g);
    db.SetStat(name.c_str(), kStatNumWin, g / 3);
  }
}

// Sort of every record by a stored stat (0), a per-game ratio (120) and
// the rating (241).
void BM_Sort(benchmark::State& state) {
  ScratchDb scratch;
  Fill(scratch.db(), state.range(0));
  const auto stat = static_cast<std::uint32_t>(state.range(1));
  for (auto _ : state) {
    scratch.db().Sort(stat);
    benchmark::DoNotOptimize(scratch.db().RankValueAt(0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["MB"] = static_cast<double>(scratch.db().ColumnMemoryBytes()) / 1e6;
}
BENCHMARK(BM_Sort)
    ->ArgNames({"records", "stat"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 120, 241}})
    ->Unit(benchmark::kMillisecond);

// The `sort` command on 100,000 records, through the command runner.
void BM_SortCommand(benchmark::State& state) {
  ScratchModule module;
  Fill(Db(), state.range(0));
  for (auto _ : state) ScratchModule::Run(CommandId::sort, "scores");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortCommand)->ArgName("records")->Arg(100000)->Unit(benchmark::kMillisecond);

// 10,000 places by name in a ranking of `records`, one pass over the
// names per iteration.
void BM_Place(benchmark::State& state) {
  ScratchDb scratch;
  Fill(scratch.db(), state.range(0));
  scratch.db().Sort(kStatScores);
  std::vector<std::string> names;
  const std::int64_t step = state.range(0) / 10000;
  for (std::int64_t i = 0; i < 10000; ++i) names.push_back(Name(i * step));
  for (auto _ : state) {
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(scratch.db().FindRankPosition(name));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Place)->ArgName("records")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The `place` command for 10,000 names in a ranking of 100,000 records.
void BM_PlaceCommand(benchmark::State& state) {
  ScratchModule module;
  Fill(Db(), state.range(0));
  ScratchModule::Run(CommandId::sort, "scores");
  std::vector<std::string> names;
  const std::int64_t step = state.range(0) / 10000;
  for (std::int64_t i = 0; i < 10000; ++i) names.push_back(Name(i * step));
  for (auto _ : state) {
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(ScratchModule::Run(CommandId::place, name));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlaceCommand)->ArgName("records")->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FindRecordHit(benchmark::State& state) {
  ScratchDb scratch;
  Fill(scratch.db(), state.range(0));
  const std::string name = Name(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(scratch.db().FindRecord(name));
}
BENCHMARK(BM_FindRecordHit)->ArgName("records")->Arg(1000)->Arg(100000);

void BM_FindRecordMiss(benchmark::State& state) {
  ScratchDb scratch;
  Fill(scratch.db(), state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(scratch.db().FindRecord("nobody-at-all"));
}
BENCHMARK(BM_FindRecordMiss)->ArgName("records")->Arg(1000)->Arg(100000);

// Times adding `names` to an empty database, one AddRecord each; making
// and removing the database is not timed.
void AddToEmptyDatabase(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scratch = std::make_unique<ScratchDb>();
    state.ResumeTiming();
    for (const std::string& name : names) scratch->db().AddRecord(name.c_str());
    state.PauseTiming();
    scratch.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

// Adding `records` records to an empty database, one AddRecord each.
void BM_AddRecord(benchmark::State& state) {
  std::vector<std::string> names;
  for (std::int64_t i = 0; i < state.range(0); ++i) names.push_back(Name(i));
  AddToEmptyDatabase(state, names);
}
BENCHMARK(BM_AddRecord)->ArgName("records")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The end of a game of 20 players, half of them new, merged into a
// database of `records`: 2,400 IncStat calls.
void BM_MergeGame(benchmark::State& state) {
  ScratchDb scratch;
  Fill(scratch.db(), state.range(0));
  KStatFile game;
  for (int p = 0; p < 20; ++p) {
    const std::string name = p % 2 ? Name(p * 7) : "newcomer" + std::to_string(p);
    game.IncGameStat(name, kStatScores, p);
    game.IncGameStat(name, kStatNumGames, 1);
  }
  for (auto _ : state) game.MergeInto(scratch.db());
  state.SetItemsProcessed(state.iterations() * 20 * kNumStats);
}
BENCHMARK(BM_MergeGame)->ArgName("records")->Arg(100000)->Unit(benchmark::kMicrosecond);

// The name index's hash of names of `length` bytes: 0 the unkeyed FNV-1a it
// had (FnvHashNoCase), 1 the keyed SipHash-1-3 it has (KeyedHashNoCase).
void BM_HashName(benchmark::State& state) {
  std::vector<std::string> names;
  std::mt19937 gen(7);
  for (int i = 0; i < 1024; ++i) {
    std::string n(static_cast<std::size_t>(state.range(1)), 'a');
    for (char& c : n) c = static_cast<char>("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789"[gen() % 46]);
    names.push_back(n);
  }
  const bool keyed = state.range(0) == 1;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& n = names[i++ & 1023];
    benchmark::DoNotOptimize(keyed ? KeyedHashNoCase(n) : std::uint64_t{FnvHashNoCase(n)});
  }
}
BENCHMARK(BM_HashName)->ArgNames({"keyed", "bytes"})->ArgsProduct({{0, 1}, {6, 11, 32}});

// Lookups and additions of names made to share the low 18 bits of the old
// FNV-1a hash (a table of 2^18 slots: 100,000 names), beside random names
// of the same length: with the keyed hash the two cost the same.
void BM_FindRecordCrafted(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(1));
  const std::vector<std::string> names =
      state.range(0) == 1 ? FnvCollidingNames(n, 18, 3) : RandomElevenByteNames(n, 3);
  ScratchDb scratch;
  for (const std::string& name : names) scratch.db().AddRecord(name.c_str());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scratch.db().FindRecord(names[(i++ * 7919) % n]));
  }
}
BENCHMARK(BM_FindRecordCrafted)->ArgNames({"crafted", "records"})->ArgsProduct({{0, 1}, {100000}});

void BM_AddRecordCrafted(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(1));
  const std::vector<std::string> names =
      state.range(0) == 1 ? FnvCollidingNames(n, 18, 3) : RandomElevenByteNames(n, 3);
  AddToEmptyDatabase(state, names);
}
BENCHMARK(BM_AddRecordCrafted)
    ->ArgNames({"crafted", "records"})
    ->ArgsProduct({{0, 1}, {100000}})
    ->Unit(benchmark::kMillisecond);

// K records that share one text, each given it and then cleared in a
// random order: by identifying and unidentifying records that have it as
// their curnick (text 0), or as their unick (1); beside them (2) the same
// K settings and clearings of unicks that are all different, the cost of
// the lookups and the column alone. The counters give the seconds of the K
// settings and of the K clearings. Each costs O(log K) a call, so four
// times the records take a little over four times as long, and a shared
// text about what distinct ones cost.
void BM_ManyUnderOneText(benchmark::State& state) {
  const auto text = state.range(0);
  const auto k = static_cast<std::size_t>(state.range(1));
  ScratchDb scratch;
  KNickSysFile& db = scratch.db();
  std::vector<std::string> names, unicks;
  for (std::size_t i = 0; i < k; ++i) {
    names.push_back(Name(static_cast<std::int64_t>(i)));
    unicks.push_back(text == 2 ? "u" + std::to_string(i) : "shared");
    db.AddRecord(names.back().c_str());
    if (text == 0) db.SetProfileText(KNickSysFile::kCurnick, names.back().c_str(), "shared");
  }
  std::mt19937 gen(9);
  std::vector<std::size_t> set_order(k), clear_order(k);
  for (std::size_t i = 0; i < k; ++i) set_order[i] = clear_order[i] = i;
  std::shuffle(set_order.begin(), set_order.end(), gen);
  std::shuffle(clear_order.begin(), clear_order.end(), gen);
  double set_seconds = 0, clear_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i : set_order) {
      if (text == 0) {
        db.SetIdentify(names[i].c_str(), true);
      } else {
        db.SetProfileText(KNickSysFile::kUnick, names[i].c_str(), unicks[i].c_str());
      }
    }
    const auto mid = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(db.FindUserByUnick(unicks[0]));
    for (std::size_t i : clear_order) {
      if (text == 0) {
        db.SetIdentify(names[i].c_str(), false);
      } else {
        db.SetProfileText(KNickSysFile::kUnick, names[i].c_str(), "");
      }
    }
    const auto end = std::chrono::steady_clock::now();
    set_seconds += std::chrono::duration<double>(mid - start).count();
    clear_seconds += std::chrono::duration<double>(end - mid).count();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["set_s"] = set_seconds / runs;
  state.counters["clear_s"] = clear_seconds / runs;
}
BENCHMARK(BM_ManyUnderOneText)
    ->ArgNames({"text", "records"})
    ->ArgsProduct({{0, 1, 2}, {80000, 320000}})
    ->Unit(benchmark::kMillisecond);

// 2,000 groups of five members each among `records` players: every group
// renamed (changegroupname), then every group deleted (delgroup). Each
// costs its members, not the database: the time stays flat from 20,000 to
// 200,000 players.
void BM_RenameAndDeleteGroups(benchmark::State& state) {
  constexpr int kGroups = 2000, kMembers = 5;
  const auto n = state.range(0);
  ScratchDb scratch;
  KNickSysFile& db = scratch.db();
  for (std::int64_t i = 0; i < n; ++i) db.AddRecord(Name(i).c_str());
  std::vector<std::string> old_names, new_names;
  for (int g = 0; g < kGroups; ++g) {
    old_names.push_back("clan" + std::to_string(g));
    new_names.push_back("guild" + std::to_string(g));
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int g = 0; g < kGroups; ++g) {
      db.AddGroup(old_names[g].c_str());
      for (int m = 0; m < kMembers; ++m) {
        const std::string member = Name((static_cast<std::int64_t>(g) * 7919 + m * 104729) % n);
        db.SetProfileText(KNickSysFile::kUgroup, member.c_str(), old_names[g].c_str());
      }
    }
    state.ResumeTiming();
    for (int g = 0; g < kGroups; ++g) db.RenameGroup(new_names[g].c_str(), old_names[g].c_str());
    for (int g = 0; g < kGroups; ++g) db.DeleteGroup(new_names[g].c_str());
  }
}
BENCHMARK(BM_RenameAndDeleteGroups)
    ->ArgName("records")
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// A load of `records` players, each with a unick of its own and a place
// in one of 1,000 groups: the columns and every index built from the file.
// The unick and group indexes are most of what a load holds beside the
// file's own bytes; "heap B/record" is the heap the loaded database holds
// per record (glibc only), "columns B/record" what the database counts for
// its columns and indexes.
void BM_LoadUnicksAndGroups(benchmark::State& state) {
  const auto n = state.range(0);
  const std::filesystem::path dir = NewScratchDir();
  const std::string path = (dir / "nicksys.dat").string();
  {
    KNickSysFile db(path.c_str());
    constexpr int kGroups = 1000;
    std::vector<std::string> groups;
    for (int g = 0; g < kGroups; ++g) {
      groups.push_back("clan" + std::to_string(g));
      db.AddGroup(groups.back().c_str());
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const std::string name = Name(i);
      const std::string unick = "U" + std::to_string(i * 7919 % 1000003) + "-x";
      db.AddRecord(name.c_str());
      db.SetProfileText(KNickSysFile::kUnick, name.c_str(), unick.c_str());
      db.SetProfileText(KNickSysFile::kUgroup, name.c_str(), groups[i % kGroups].c_str());
    }
    db.SaveDatabase();
  }
  double heap = 0, counted = 0;
  for (auto _ : state) {
#if defined(__GLIBC__)
    const auto before = mallinfo2().uordblks;
#endif
    auto db = std::make_unique<KNickSysFile>(path.c_str());
    state.PauseTiming();
    if (db->failed()) state.SkipWithError("the database did not load");
#if defined(__GLIBC__)
    heap = static_cast<double>(mallinfo2().uordblks - before);
#endif
    counted = static_cast<double>(db->ColumnMemoryBytes());
    db.reset();
    state.ResumeTiming();
  }
  state.counters["heap B/record"] = heap / static_cast<double>(n);
  state.counters["columns B/record"] = counted / static_cast<double>(n);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_LoadUnicksAndGroups)
    ->ArgName("records")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace


