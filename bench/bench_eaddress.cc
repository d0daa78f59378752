// Searches by address and by e-mail over large databases: a miss walks every
// record's list (or e-mail) once, which is the cost these benchmarks show.
// Each record holds a full list of ten entries: seven IPv4 addresses of
// different networks and three host names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/benchutil.h"
#include "nicksys/knicksysfile.h"

namespace {

// Adds records player0 .. player(n-1), each with a full list.
void FillLists(KNickSysFile& db, int n) {
  char text[64];
  for (int i = 0; i < n; ++i) {
    const std::string name = "player" + std::to_string(i);
    db.AddRecord(name.c_str());
    for (int k = 0; k < 7; ++k) {
      std::snprintf(text, sizeof text, "%d.%d.%d.%d", k + 1, (i >> 16) & 255, (i >> 8) & 255,
                    i & 255);
      db.AddEaddress(name, text);
    }
    for (int k = 0; k < 3; ++k) {
      std::snprintf(text, sizeof text, "host%d-%d.example.net", k, i);
      db.AddEaddress(name, text);
    }
  }
}

// A dotted address no list holds: the first octet matches one entry of
// every record, so each record's entries are all looked at.
void BM_FindAddressIpv4Miss(benchmark::State& state) {
  ScratchDb bench;
  FillLists(bench.db(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.db().FindByAddress("", "1.250.250.250"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAddressIpv4Miss)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A wildcard search that only the last record's list satisfies.
void BM_FindAddressIpv4LastRecord(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ScratchDb bench;
  FillLists(bench.db(), n);
  const int last = n - 1;
  const std::string wanted = "7." + std::to_string((last >> 16) & 255) + "." +
                             std::to_string((last >> 8) & 255) + "." +
                             std::to_string(last & 255);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.db().FindByAddress("", wanted));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAddressIpv4LastRecord)->Arg(100000)->Unit(benchmark::kMillisecond);

// A host name no list holds.
void BM_FindAddressTextMiss(benchmark::State& state) {
  ScratchDb bench;
  FillLists(bench.db(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.db().FindByAddress("", "host0-x.example.net"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAddressTextMiss)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An e-mail no record has.
void BM_FindEmailMiss(benchmark::State& state) {
  ScratchDb bench;
  FillLists(bench.db(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.db().FindByEmail("", "nobody@example.net"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindEmailMiss)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Adding to a full list of a database of 100,000 records: the oldest entry
// gives way, so every call changes the list.
void BM_AddEaddressToFullList(benchmark::State& state) {
  ScratchDb bench;
  FillLists(bench.db(), static_cast<int>(state.range(0)));
  char text[32];
  unsigned k = 0;
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%u.%u.%u.1", 20 + k % 200, (k / 200) % 250, k % 7);
    bench.db().AddEaddress("player500", text);
    ++k;
  }
}
BENCHMARK(BM_AddEaddressToFullList)->Arg(100000);

}  // namespace


