// The workload driver: a bot's life at N players, run through the library's
// exports exactly as the IRC client's scripting host calls them, each phase
// timed beside the limit it is held to (raw disk and memory work, a bare
// hash lookup, std::stable_sort) and, where SQLite is built in, beside the
// same workload on SQLite. Prints one table per N.
//
//   nicksys_workload [--lib PATH] [--players N,N,...] [--heavy] [--games G]
//                    [--reps R] [--no-sqlite] [--dir DIR] [--keep] [--seed S]
//   nicksys_workload [--lib PATH] --existing DIR
//   nicksys_workload [--lib PATH] --ceiling --players N [--texts B]
//
// Sections: options; the library; the workload's data; the table; the
// phases on the library; the phases on SQLite; purge; crafted names; one N;
// an existing database; the ceiling.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/workload_os.h"
#include "cli/dynlib.h"
#include "tests/craftednames.h"
#include "util/asciifold.h"
#include "vocab/statcatalogue.h"

#if defined(NICKSYS_WORKLOAD_SQLITE)
#include <sqlite3.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseFile = "gorlix/stat/nicksys.dat";
constexpr int kPlayersPerGame = 10;
constexpr int kRandomStatsPerPlayer = 20;
constexpr int kTopList = 10;
constexpr std::size_t kPlaceCalls = 10000;
constexpr std::size_t kReadCalls = 100000;
// SQLite answers a place by counting the players above, which costs the
// place itself: its per-call figure comes from this many calls.
constexpr std::size_t kSqlitePlaceCalls = 1000;
constexpr std::size_t kSqliteReadCalls = 20000;
// The purge deletes this share of the players, in blocks with this many
// index and place queries after each block of deletes.
constexpr std::uint32_t kPurgeShare = 10;  // one player in ten
constexpr std::uint32_t kPurgeBlock = 100;
constexpr std::uint32_t kPurgeQueries = 20;
// What a database may hold in memory, loading and once loaded, per byte of
// its file; and what a save may add to the memory the database holds.
constexpr double kMemoryPerFileByte = 1.3;
constexpr double kSaveExtraBytes = 16e6;
// The texts of a player in the ceiling run (--texts): the unick's share
// comes first, then info and notes take what is left, each at most this long
// (a command's rest of line).
constexpr std::uint32_t kLongestText = 499;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "nicksys_workload: %s\n", why.c_str());
  std::exit(2);
}

// ------------------------------------------------------------------ options

struct Options {
  std::string lib;
  std::vector<std::uint32_t> players{10000, 100000};
  bool heavy = false;
  int games = 2000;
  int reps = 3;
  bool sqlite = true;
  bool keep = false;
  std::string dir;
  std::uint64_t seed = 20240917;
  std::string load_child;  // set: measure one load of this directory and exit
  std::string save_child;  // set: measure one save after a load of it and exit
  std::string existing;    // set: the load, sort and save check on this directory
  bool ceiling = false;    // set: build, save and load back one large database
  std::uint32_t texts = 300;  // the ceiling run's bytes of text per player
};

void Usage() {
  std::puts(
      "usage: nicksys_workload [--lib PATH] [--players N,N,...] [--heavy] [--games G]\n"
      "                        [--reps R] [--no-sqlite] [--dir DIR] [--keep] [--seed S]\n"
      "Runs the workload at each N (default 10000,100000; --heavy adds 1000000)\n"
      "and prints, per N, each phase beside its limit and SQLite with the ratio.\n"
      "  --lib PATH    the library (default: the one beside this program)\n"
      "  --games G     games in the games phase (default 2000)\n"
      "  --reps R      repetitions of the short phases, the best one counts (default 3)\n"
      "  --no-sqlite   leave SQLite out even when it is built in\n"
      "  --dir DIR     where the scratch directories go (default: the temporary directory)\n"
      "  --keep        keep the scratch directories\n"
      "  --seed S      the seed of the players, games and lookups (default 20240917)\n"
      "  --existing DIR  instead: load the database DIR holds (one a run kept with\n"
      "                --keep), sort it, add players, save, and load it again\n"
      "  --ceiling     instead: build one database of the first N players, each with\n"
      "                a unick, an info and a notes text, save it and load it back in\n"
      "                a new process; exits 0 when both work\n"
      "  --texts B     the ceiling's bytes of text per player (default 300)");
}

std::vector<std::uint32_t> ParseList(const std::string& text) {
  std::vector<std::uint32_t> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const unsigned long v = std::strtoul(item.c_str(), nullptr, 10);
    if (v == 0 || v > 10000000) Die("bad player count: " + item);
    out.push_back(static_cast<std::uint32_t>(v));
  }
  return out;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool players_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die(a + " needs a value");
      return argv[++i];
    };
    if (a == "--lib") {
      o.lib = value();
    } else if (a == "--players") {
      o.players = ParseList(value());
      players_given = true;
    } else if (a == "--heavy") {
      o.heavy = true;
    } else if (a == "--games") {
      o.games = std::atoi(value().c_str());
    } else if (a == "--reps") {
      o.reps = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--no-sqlite") {
      o.sqlite = false;
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--seed") {
      o.seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--existing") {
      o.existing = value();
    } else if (a == "--ceiling") {
      o.ceiling = true;
    } else if (a == "--texts") {
      const unsigned long v = std::strtoul(value().c_str(), nullptr, 10);
      if (v < 12 || v > 12 + 2 * kLongestText) {
        Die("--texts takes 12 to " + std::to_string(12 + 2 * kLongestText) + " bytes");
      }
      o.texts = static_cast<std::uint32_t>(v);
    } else if (a == "--load-child") {
      o.load_child = value();
    } else if (a == "--save-child") {
      o.save_child = value();
    } else if (a == "--help" || a == "-h") {
      Usage();
      std::exit(0);
    } else {
      Usage();
      Die("unknown option " + a);
    }
  }
  if (o.heavy && !players_given) o.players.push_back(1000000);
  if (o.lib.empty()) {
    o.lib = DynLibDefaultPath(SelfPath().empty() ? argv[0] : SelfPath());
  } else {
    // The children run in the scratch directories: they need the path whole.
    o.lib = fs::absolute(o.lib).string();
  }
  return o;
}

// ------------------------------------------------------------------ library

// The loaded library and the exports the workload calls, each found by name.
class Library {
 public:
  explicit Library(const std::string& path) {
    std::string error;
    lib_ = DynLibOpen(path, &error);
    if (lib_ == nullptr) Die(error);
    load_ = reinterpret_cast<LoadDllFn>(Symbol("LoadDll"));
    unload_ = reinterpret_cast<UnloadDllFn>(Symbol("UnloadDll"));
    addrec = Command("addrec");
    modtitle = Command("modtitle");
    addeaddress = Command("addeaddress");
    modemail = Command("modemail");
    incstatt = Command("incstatt");
    concatt = Command("concatt");
    cleart = Command("cleart");
    sort = Command("sort");
    getsortname = Command("getsortname");
    getsortstat = Command("getsortstat");
    place = Command("place");
    getstat = Command("getstat");
    getuindex = Command("getuindex");
    incstat = Command("incstat");
    savedata = Command("savedata");
    getnumrecs = Command("getnumrecs");
    delrec = Command("delrec");
    modunick = Command("modunick");
    getuserbyunick = Command("getuserbyunick");
    modidentify = Command("modidentify");
    modcurnick = Command("modcurnick");
    getnicksysuser = Command("getnicksysuser");
    addgroup = Command("addgroup");
    modugroup = Command("modugroup");
    getgmemnum = Command("getgmemnum");
    modinfo = Command("modinfo");
    modnotes = Command("modnotes");
  }
  ~Library() { DynLibClose(lib_); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void LoadDll() { load_(nullptr); }
  int UnloadDll(int reason) { return unload_(reason); }

  // Calls `fn` with `text` in the data buffer; the result stays in result().
  int Call(CommandFn fn, std::string_view text) {
    std::memcpy(buf_, text.data(), text.size());
    buf_[text.size()] = '\0';
    return fn(nullptr, nullptr, buf_, nullptr, 0, 0);
  }
  const char* result() const { return buf_; }

  CommandFn addrec, modtitle, addeaddress, modemail, incstatt, concatt, cleart, sort,
      getsortname, getsortstat, place, getstat, getuindex, incstat, savedata, getnumrecs,
      delrec, modunick, getuserbyunick, modidentify, modcurnick, getnicksysuser, addgroup,
      modugroup, getgmemnum, modinfo, modnotes;

 private:
  void* Symbol(const char* name) {
    void* p = DynLibSymbol(lib_, name);
    if (p == nullptr) Die(std::string("the library exports no ") + name);
    return p;
  }
  CommandFn Command(const char* name) { return reinterpret_cast<CommandFn>(Symbol(name)); }

  DynLib* lib_;
  LoadDllFn load_;
  UnloadDllFn unload_;
  char buf_[kDataBufSize];
};

// The reference for a command: a call through a function pointer, with the
// export's signature, that does one hash-map lookup of the name in the data
// buffer among the same N names.
std::unordered_map<std::string_view, std::uint32_t>* g_bare_names = nullptr;

extern "C" int NICKSYS_CALL BareLookup(void*, void*, char* data, char*, int, int) {
  const auto it = g_bare_names->find(std::string_view(data));
  return it == g_bare_names->end() ? -1 : static_cast<int>(it->second);
}

// ----------------------------------------------------------- workload data

// Everything both stores are given, generated once per N from the seed.
struct Workload {
  struct Inc {
    std::uint32_t player;
    std::uint8_t stat;
    std::int8_t amount;
  };
  std::vector<std::string> names;      // unique under ASCII folding
  std::vector<std::uint32_t> game_start;  // first Inc of each game, plus the end
  std::vector<Inc> incs;
  std::vector<std::int64_t> scores;    // every player's scores after the games
};

// An IRC nick: a letter, then letters, digits and a few of IRC's signs.
std::string RandomNick(std::mt19937_64& rng) {
  static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char kRest[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-[]^|";
  const int length = 5 + static_cast<int>(rng() % 8);
  std::string nick(1, kFirst[rng() % (sizeof kFirst - 1)]);
  for (int k = 1; k < length; ++k) nick += kRest[rng() % (sizeof kRest - 1)];
  return nick;
}

Workload MakeWorkload(std::uint32_t n, int games, std::uint64_t seed) {
  Workload w;
  std::mt19937_64 rng(seed ^ n);
  std::unordered_set<std::string> folded;
  folded.reserve(n);
  w.names.reserve(n);
  while (w.names.size() < n) {
    std::string nick = RandomNick(rng);
    std::string key = nick;
    for (char& c : key) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    if (folded.insert(std::move(key)).second) w.names.push_back(std::move(nick));
  }
  w.scores.assign(n, 0);
  const int per_game = std::min<std::uint32_t>(kPlayersPerGame, n);
  std::vector<std::uint32_t> seated;
  for (int g = 0; g < games; ++g) {
    w.game_start.push_back(static_cast<std::uint32_t>(w.incs.size()));
    seated.clear();
    while (static_cast<int>(seated.size()) < per_game) {
      const auto p = static_cast<std::uint32_t>(rng() % n);
      if (std::find(seated.begin(), seated.end(), p) == seated.end()) seated.push_back(p);
    }
    for (int k = 0; k < per_game; ++k) {
      const std::uint32_t p = seated[k];
      for (int s = 0; s < kRandomStatsPerPlayer; ++s) {
        const auto stat = static_cast<std::uint8_t>(rng() % kNumStats);
        const auto amount = static_cast<std::int8_t>(1 + rng() % 10);
        w.incs.push_back({p, stat, amount});
        if (stat == 0) w.scores[p] += amount;
      }
      w.incs.push_back({p, 1, 1});                  // numgames
      if (k < per_game / 2) w.incs.push_back({p, 2, 1});  // numwin, for half
    }
  }
  w.game_start.push_back(static_cast<std::uint32_t>(w.incs.size()));
  return w;
}

// The profile a registration gives player i: a one-word title, an IPv4
// address and an e-mail address.
struct Registration {
  const char* title;
  char address[16];
  char email[48];
};

Registration RegistrationOf(const Workload& w, std::uint32_t i) {
  static const char* const kTitles[] = {"Citizen", "Don", "Sheriff", "Doctor",
                                        "Maniac",  "Lover", "Rookie", "Veteran"};
  static const char* const kDomains[] = {"example.org", "example.net", "mail.example",
                                         "chat.example"};
  Registration r;
  const std::uint32_t h = i * 2654435761u;
  r.title = kTitles[h >> 29];
  std::snprintf(r.address, sizeof r.address, "%u.%u.%u.%u", 10 + (h >> 27), (h >> 16) & 255,
                (h >> 8) & 255, 1 + h % 254);
  std::snprintf(r.email, sizeof r.email, "%.30s@%s", w.names[i].c_str(), kDomains[i % 4]);
  return r;
}

// Command lines: "name", "name stat", "name stat amount".
std::string Line(const std::string& name, const char* stat = nullptr, int amount = 0) {
  std::string line = name;
  if (stat != nullptr) {
    line += ' ';
    line += stat;
  }
  if (amount != 0) {
    line += ' ';
    line += std::to_string(amount);
  }
  return line;
}

// ----------------------------------------------------------------- the table

enum class Unit { kSeconds, kBytes };

struct Row {
  std::string phase;
  double ours;
  std::string against;
  double theirs;  // < 0: nothing to compare with
  double target;  // the most ours / theirs may be; 0: no target
  Unit unit = Unit::kSeconds;
  bool none = false;  // the target is ours == 0 (theirs shows the scale)
};

std::string FormatValue(double v, Unit unit) {
  char text[32];
  if (unit == Unit::kBytes) {
    std::snprintf(text, sizeof text, "%.1f MB", v / 1e6);
  } else if (v >= 1.0) {
    std::snprintf(text, sizeof text, "%.2f s", v);
  } else if (v >= 1e-3) {
    std::snprintf(text, sizeof text, "%.1f ms", v * 1e3);
  } else if (v >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", v * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", v * 1e9);
  }
  return text;
}

struct Tally {
  int met = 0;
  std::vector<std::string> missed;
};

// The targets are set for a large bot: at smaller sizes, where every table
// sits in the caches, the table shows them in parentheses and judges nothing.
constexpr std::uint32_t kTargetsFrom = 100000;

void PrintTable(std::uint32_t n, std::uint64_t file_bytes, const std::vector<Row>& rows,
                Tally* tally) {
  std::printf("\n%u players, file %.1f MB, %u cores\n", n, static_cast<double>(file_bytes) / 1e6,
              ProcessorCount());
  std::printf("| %-24s | %10s | %-46s | %10s | %7s | %7s | %-6s |\n", "phase", "ours",
              "against", "its time", "ratio", "target", "");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(26, '-').c_str(),
              std::string(12, '-').c_str(), std::string(48, '-').c_str(),
              std::string(12, '-').c_str(), std::string(9, '-').c_str(),
              std::string(9, '-').c_str(), std::string(8, '-').c_str());
  for (const Row& r : rows) {
    std::string theirs, ratio, target, verdict;
    if (r.theirs > 0) {
      theirs = FormatValue(r.theirs, r.unit);
      char text[32];
      const double q = r.ours / r.theirs;
      std::snprintf(text, sizeof text, q < 0.1 ? "%.4f" : "%.2f", q);
      ratio = text;
      const bool judged = r.target > 0 || r.none;
      if (r.none) {
        std::snprintf(text, sizeof text, n < kTargetsFrom ? "(none)" : "none");
      } else {
        std::snprintf(text, sizeof text, n < kTargetsFrom ? "(<= %g)" : "<= %g", r.target);
      }
      if (judged) target = text;
      if (judged && n >= kTargetsFrom) {
        if (r.none ? r.ours == 0 : q <= r.target) {
          verdict = "met";
          ++tally->met;
        } else {
          verdict = "MISSED";
          tally->missed.push_back(std::to_string(n) + " " + r.phase + " (" +
                                  (r.none ? FormatValue(r.ours, r.unit) + ", not " + text
                                          : ratio + " > " + text) +
                                  ")");
        }
      }
    }
    std::printf("| %-24s | %10s | %-46s | %10s | %7s | %7s | %-6s |\n", r.phase.c_str(),
                FormatValue(r.ours, r.unit).c_str(), r.against.c_str(), theirs.c_str(),
                ratio.c_str(), target.c_str(), verdict.c_str());
  }
  std::fflush(stdout);
}

// ----------------------------------------------------- phases on the library

// Seconds per call of `fn` over `lines`, each copied into the data buffer
// first, as the host does.
double PerCall(Library& lib, CommandFn fn, const std::vector<std::string>& lines) {
  const Clock::time_point start = Clock::now();
  for (const std::string& line : lines) lib.Call(fn, line);
  return SecondsSince(start) / static_cast<double>(lines.size());
}

// The bare call over the same lines' names.
double BarePerCall(const std::vector<std::string>& names) {
  static volatile CommandFn bare = &BareLookup;  // a call the compiler cannot see through
  char buf[kDataBufSize];
  int sink = 0;
  const Clock::time_point start = Clock::now();
  for (const std::string& name : names) {
    std::memcpy(buf, name.c_str(), name.size() + 1);
    sink += bare(nullptr, nullptr, buf, nullptr, 0, 0);
  }
  const double t = SecondsSince(start) / static_cast<double>(names.size());
  if (sink == 42) std::fputc(' ', stderr);
  return t;
}

struct Checks {
  int failed = 0;
  void Expect(bool ok, const std::string& what) {
    if (!ok) {
      ++failed;
      std::fprintf(stderr, "nicksys_workload: check failed: %s\n", what.c_str());
    }
  }
};

// The places a stable ranking by `scores`, highest first, gives each player.
std::vector<std::uint32_t> ExpectedOrder(const Workload& w) {
  std::vector<std::uint32_t> order(w.names.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return w.scores[a] > w.scores[b]; });
  return order;
}

// The random players of one repetition of a per-call phase.
std::vector<std::uint32_t> RandomPlayers(std::uint32_t n, std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint32_t> out(count);
  for (auto& p : out) p = static_cast<std::uint32_t>(rng() % n);
  return out;
}

// How far resident memory rises above where it stood when this began,
// while it lives: by the platform's peak where that can be started over
// (Linux), else by sampling every millisecond (Windows, Wine).
class PeakGrowth {
 public:
  PeakGrowth() : base_(ResidentBytes()), exact_(ResetPeakResident()), peak_(base_) {
    if (!exact_) sampler_ = StartThread(&PeakGrowth::Sample, this);
  }
  ~PeakGrowth() { Stop(); }
  PeakGrowth(const PeakGrowth&) = delete;
  PeakGrowth& operator=(const PeakGrowth&) = delete;

  // The growth of the peak over the start, in bytes; the watch ends.
  std::uint64_t Stop() {
    if (sampler_ != nullptr) {
      stop_ = true;
      JoinThread(sampler_);
      sampler_ = nullptr;
    }
    peak_ = std::max(peak_, exact_ ? PeakResidentBytes() : ResidentBytes());
    return peak_ > base_ ? peak_ - base_ : 0;
  }

 private:
  static void Sample(void* self) {
    auto* p = static_cast<PeakGrowth*>(self);
    while (!p->stop_) {
      p->peak_ = std::max(p->peak_, ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  const std::uint64_t base_;
  const bool exact_;
  std::uint64_t peak_;  // the sampler's alone until it is joined
  std::atomic<bool> stop_{false};
  OsThread* sampler_ = nullptr;
};

struct LoadFigures {
  double load = 0;        // LoadDll up to the first answered command
  double read = 0;        // reading the file into new memory
  std::uint64_t rss_before = 0, rss_after = 0;
  std::uint64_t peak = 0;  // the most resident memory rose during the load
  long long records = -1;
  // The resident memory the loaded database holds.
  std::uint64_t held() const { return rss_after > rss_before ? rss_after - rss_before : 0; }
};

// Reading the database file into new memory: the floor of a load.
double ReadIntoNewMemory() {
  const Clock::time_point start = Clock::now();
  ChunkedBytes image;
  if (!ReadWholeFile(kDatabaseFile, &image)) Die("cannot read the database file");
  return SecondsSince(start);
}

// One load in this process, then the unload, then the read it is held to:
// a 32-bit process has no room for a large database beside a copy of its
// file, and the peak must be the load's alone. The database must not be
// loaded.
LoadFigures MeasureLoadHere(Library& lib) {
  LoadFigures f;
  f.rss_before = ResidentBytes();
  {
    PeakGrowth peak;
    const Clock::time_point start = Clock::now();
    lib.LoadDll();
    const int rc = lib.Call(lib.getnumrecs, "");
    f.load = SecondsSince(start);
    f.peak = peak.Stop();
    f.records = rc == 3 ? std::atoll(lib.result()) : -1;
  }
  f.rss_after = ResidentBytes();
  lib.UnloadDll(0);
  f.read = ReadIntoNewMemory();
  return f;
}

// A save after a load and the raw replaces beside it, in seconds.
struct SaveAfterLoad {
  double save = 0, raw = 0, raw_backup = 0;
  long long records = -1;  // getnumrecs after the save
  std::uint64_t extra = 0;  // the most resident memory rose during the save
};

// The raw replace of `target` by as many bytes as `source` holds, written,
// flushed to disk and renamed over it; with `backup`, the replaced file is
// kept as savedata keeps it, by a hard link renamed into place after. The
// source's first 16 MiB stand in for all of it: a copy of the whole would
// not fit beside the database in a 32-bit process.
double RawReplace(const char* source, const std::string& target, bool backup) {
  ChunkedBytes bytes;
  if (!ReadWholeFile(source, &bytes, 1)) Die("cannot read the saved file");
  std::error_code ec;
  // Replacing a file frees the old one, as savedata frees the backup before
  // last: the files replaced here exist first.
  for (const std::string& path : {target, target + ".bak"}) {
    if ((path == target || backup) && !fs::exists(path, ec) &&
        !WriteFlushRename(path + ".tmp", path, bytes)) {
      Die("raw write failed");
    }
  }
  SettleDisk();
  const Clock::time_point start = Clock::now();
  if (backup) fs::create_hard_link(target, target + ".bak.tmp", ec);
  if (!WriteFlushRename(target + ".tmp", target, bytes)) Die("raw write failed");
  if (backup) fs::rename(target + ".bak.tmp", target + ".bak", ec);
  return SecondsSince(start);
}

// The same replace from memory that has never been touched: as many bytes
// copied into new chunks, then written, flushed and renamed. This is what a
// first save would pay that built a whole image in new memory (a page fault
// for every 4 KiB) where a raw write sends bytes that already sit in memory.
// Negative in a 32-bit process, which cannot hold a second image beside
// a large database.
double RawReplaceFromNewMemory(const char* source, const std::string& target) {
  if (sizeof(void*) < 8) return -1;
  ChunkedBytes first;
  if (!ReadWholeFile(source, &first, 1)) Die("cannot read the saved file");
  SettleDisk();
  const Clock::time_point start = Clock::now();
  ChunkedBytes fresh;
  fresh.size = first.size;
  for (std::size_t c = 0; c < fresh.count(); ++c) {
    fresh.chunks.emplace_back(new std::uint8_t[fresh.ChunkSize(c)]);
    std::memcpy(fresh.chunks.back().get(), first.Chunk(0), fresh.ChunkSize(c));
  }
  if (!WriteFlushRename(target + ".tmp", target, fresh)) Die("raw write failed");
  return SecondsSince(start);
}

// Writes a scratch file of the saved file's size, flushes it and deletes
// it: the memory of its cached pages is then free in the system, as it is
// after any large file was replaced. A timed write that follows finds the
// system as every other one does: a virtual machine may hand memory that
// lay free for a few seconds back to its host, and the first large writer
// after that pays for taking it back, whoever it is.
void FreeFilePages(const char* saved) {
  ChunkedBytes bytes;
  if (!ReadWholeFile(saved, &bytes, 1)) Die("cannot read the saved file");
  const std::string scratch = "gorlix/stat/pages.tmp";
  if (!WriteFlushRename(scratch + ".tmp", scratch, bytes)) Die("raw write failed");
  std::error_code ec;
  fs::remove(scratch, ec);
  SettleDisk();
}

// The first save of a session that began by loading the file, after one
// more player registered: LoadDll, addrec, savedata. Beside it, in the same
// process with the database loaded and each after FreeFilePages, the raw
// replaces it is held to (without and with a backup), so that the three
// meet the same memory. The database must not be loaded. Also answers
// getnumrecs after the save (0 when the database is failed: the load did
// not work).
SaveAfterLoad MeasureSaveAfterLoadHere(Library& lib) {
  SaveAfterLoad f;
  lib.LoadDll();
  lib.Call(lib.getnumrecs, "");
  const std::string name = "Returner" + std::string(lib.result());
  lib.Call(lib.addrec, name);
  lib.Call(lib.modtitle, name + " Veteran");
  const std::string target = "gorlix/stat/raw.dat";
  FreeFilePages(kDatabaseFile);
  f.raw = RawReplace(kDatabaseFile, target, false);
  FreeFilePages(kDatabaseFile);
  f.raw_backup = RawReplace(kDatabaseFile, target, true);
  FreeFilePages(kDatabaseFile);
  PeakGrowth peak;
  const Clock::time_point start = Clock::now();
  lib.Call(lib.savedata, "");
  f.save = SecondsSince(start);
  f.extra = peak.Stop();
  lib.Call(lib.getnumrecs, "");
  f.records = std::atoll(lib.result());
  return f;
}

SaveAfterLoad MeasureSaveAfterLoad(Library& lib, const Options& o, const fs::path& dir) {
  std::string out;
  if (RunChild({SelfPath(), "--lib", o.lib, "--save-child", dir.string()}, &out)) {
    SaveAfterLoad f;
    unsigned long long extra = 0;
    if (std::sscanf(out.c_str(), "save %lf %lf %lf %lld %llu", &f.save, &f.raw, &f.raw_backup,
                    &f.records, &extra) != 5) {
      Die("unexpected output of the save child: " + out);
    }
    f.extra = extra;
    return f;
  }
  const SaveAfterLoad f = MeasureSaveAfterLoadHere(lib);
  lib.UnloadDll(0);
  return f;
}

// The load measured in a fresh process of this program, so that the memory
// it reports is the database's alone; in this one where no child can run.
LoadFigures MeasureLoad(Library& lib, const Options& o, const fs::path& dir) {
  std::string out;
  if (RunChild({SelfPath(), "--lib", o.lib, "--load-child", dir.string()}, &out)) {
    LoadFigures f;
    unsigned long long before = 0, after = 0, peak = 0;
    if (std::sscanf(out.c_str(), "load %lf %llu %llu %lld %lf %llu", &f.load, &before, &after,
                    &f.records, &f.read, &peak) != 6) {
      Die("unexpected output of the load child: " + out);
    }
    f.rss_before = before;
    f.rss_after = after;
    f.peak = peak;
    return f;
  }
  std::fprintf(stderr, "nicksys_workload: no new process for the load: measured in this one\n");
  return MeasureLoadHere(lib);
}

// The rows of one load of a file of `file_bytes`: its time beside its
// floor, its peak and the memory the database holds after it.
void AddLoadRows(const LoadFigures& f, std::uint64_t file_bytes, std::vector<Row>* rows) {
  const double file = static_cast<double>(file_bytes);
  const char* against = "file size (resident growth over it)";
  rows->push_back({"load", f.load, "read the file into new memory, once", f.read, 1.5});
  rows->push_back({"peak during a load", static_cast<double>(f.peak), against, file,
                   kMemoryPerFileByte, Unit::kBytes});
  rows->push_back({"memory after load", static_cast<double>(f.held()), against, file,
                   kMemoryPerFileByte, Unit::kBytes});
}

#if defined(NICKSYS_WORKLOAD_SQLITE)
// ------------------------------------------------------- phases on SQLite

// The same workload on SQLite with its default settings (rollback journal,
// full sync on commit): a players table with a case-insensitive unique index
// on the name and an index on scores, addresses in a table of their own.
class SqliteStore {
 public:
  explicit SqliteStore(const std::string& path) {
    std::remove(path.c_str());
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Die("sqlite3_open failed");
    std::string columns;
    for (unsigned s = 0; s < kNumStats; ++s) {
      columns += ", s" + std::to_string(s) + " INTEGER NOT NULL DEFAULT 0";
    }
    Exec("CREATE TABLE players(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
         " title TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT ''" + columns + ")");
    Exec("CREATE UNIQUE INDEX players_name ON players(name COLLATE NOCASE)");
    Exec("CREATE INDEX players_scores ON players(s0 DESC)");
    Exec("CREATE TABLE addresses(player INTEGER NOT NULL, address TEXT NOT NULL)");
    Exec("CREATE INDEX addresses_player ON addresses(player)");
    insert_ = Prepare("INSERT OR IGNORE INTO players(name) VALUES(?1)");
    title_ = Prepare("UPDATE players SET title = ?2 WHERE name = ?1");
    address_ = Prepare(
        "INSERT INTO addresses(player, address) SELECT id, ?2 FROM players WHERE name = ?1");
    email_ = Prepare("UPDATE players SET email = ?2 WHERE name = ?1");
    for (unsigned s = 0; s < kNumStats; ++s) {
      const std::string col = "s" + std::to_string(s);
      inc_[s] = Prepare("UPDATE players SET " + col + " = " + col + " + ?2 WHERE name = ?1");
      get_[s] = Prepare("SELECT " + col + " FROM players WHERE name = ?1");
    }
    top_ = Prepare("SELECT name, s0 FROM players ORDER BY s0 DESC, id LIMIT ?1");
    place_ = Prepare(
        "SELECT 1 + (SELECT COUNT(*) FROM players WHERE s0 > p.s0)"
        " + (SELECT COUNT(*) FROM players WHERE s0 = p.s0 AND id < p.id)"
        " FROM players p WHERE p.name = ?1");
    index_ = Prepare("SELECT id - 1 FROM players WHERE name = ?1");
  }
  ~SqliteStore() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      Die("sqlite: " + std::string(error ? error : "?") + " in " + sql);
    }
  }

  void Register(const Workload& w) {
    Exec("BEGIN");
    for (std::uint32_t i = 0; i < w.names.size(); ++i) {
      const Registration r = RegistrationOf(w, i);
      const std::string& name = w.names[i];
      Step(insert_, name);
      Step(title_, name, r.title);
      Step(address_, name, r.address);
      Step(email_, name, r.email);
    }
    Exec("COMMIT");
  }

  // One transaction a game; answers the time spent in the commits.
  double Games(const Workload& w) {
    double commits = 0;
    for (std::size_t g = 0; g + 1 < w.game_start.size(); ++g) {
      Exec("BEGIN");
      for (std::uint32_t k = w.game_start[g]; k < w.game_start[g + 1]; ++k) {
        const Workload::Inc& inc = w.incs[k];
        sqlite3_stmt* s = inc_[inc.stat];
        sqlite3_bind_int(s, 2, inc.amount);
        Step(s, w.names[inc.player]);
      }
      const Clock::time_point start = Clock::now();
      Exec("COMMIT");
      commits += SecondsSince(start);
    }
    return commits;
  }

  std::vector<std::pair<std::string, long long>> Top(int count) {
    std::vector<std::pair<std::string, long long>> out;
    sqlite3_bind_int(top_, 1, count);
    while (sqlite3_step(top_) == SQLITE_ROW) {
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(top_, 0)),
                       sqlite3_column_int64(top_, 1));
    }
    sqlite3_reset(top_);
    return out;
  }
  long long Place(const std::string& name) { return Query(place_, name); }
  long long Index(const std::string& name) { return Query(index_, name); }
  long long Stat(const std::string& name, unsigned stat) { return Query(get_[stat], name); }
  void IncStat(const std::string& name, unsigned stat, int amount) {
    sqlite3_bind_int(inc_[stat], 2, amount);
    Step(inc_[stat], name);
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      Die("sqlite: " + std::string(sqlite3_errmsg(db_)) + " in " + sql);
    }
    statements_.push_back(s);
    return s;
  }
  void Step(sqlite3_stmt* s, const std::string& name, const char* text = nullptr) {
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (text != nullptr) sqlite3_bind_text(s, 2, text, -1, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) Die("sqlite: " + std::string(sqlite3_errmsg(db_)));
    sqlite3_reset(s);
  }
  long long Query(sqlite3_stmt* s, const std::string& name) {
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    long long v = -1;
    if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return v;
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt *insert_, *title_, *address_, *email_, *top_, *place_, *index_;
  std::array<sqlite3_stmt*, kNumStats> inc_{}, get_{};
};
#endif  // NICKSYS_WORKLOAD_SQLITE

// ------------------------------------------------- what SQLite is told

// SQLite's phases run once the library's are done, so that neither pays for
// what the other left to the machine (dirty pages, cold caches). These are
// the rows they fill in, the lookups they repeat, and the library's
// answers that SQLite's must agree with.
constexpr std::size_t kAgreeing = 50;

struct Later {
  std::size_t register_row = 0, games_row = 0, top_row = 0, place_row = 0;
  std::vector<std::string> top_names;
  std::vector<std::string> place_names;  // the first repetition's
  std::vector<long long> places;         // the library's, of the first kAgreeing
  struct Reads {
    std::vector<std::uint32_t> players, stats;  // the first repetition's
    std::vector<std::string> answers;           // the library's getstat answers
    std::size_t row = 0;
  } reads[3];  // getstat, getuindex, incstat
};

#if defined(NICKSYS_WORKLOAD_SQLITE)
// The same phases on SQLite, filling in the rows the library's left open.
void RunOnSqlite(const Workload& w, const std::string& path, const Later& later,
                 std::vector<Row>* rows, Checks* checks) {
  const std::uint32_t n = static_cast<std::uint32_t>(w.names.size());
  std::fprintf(stderr, "[%u players] SQLite\n", n);
  SqliteStore store(path);
  SettleDisk();
  Clock::time_point start = Clock::now();
  store.Register(w);
  (*rows)[later.register_row].theirs = SecondsSince(start);

  SettleDisk();
  start = Clock::now();
  const double commits = store.Games(w);
  const double games = SecondsSince(start);
  (*rows)[later.games_row].theirs = games;
  (*rows)[later.games_row + 1].theirs = games - commits;

  SettleDisk();
  start = Clock::now();
  const auto list = store.Top(static_cast<int>(later.top_names.size()));
  (*rows)[later.top_row].theirs = SecondsSince(start);
  for (std::size_t p = 0; p < later.top_names.size(); ++p) {
    checks->Expect(p < list.size() && list[p].first == later.top_names[p],
                   "SQLite's top list agrees at " + std::to_string(p));
  }
  const std::size_t count = std::min(kSqlitePlaceCalls, later.place_names.size());
  start = Clock::now();
  for (std::size_t k = 0; k < count; ++k) {
    const long long place = store.Place(later.place_names[k]);
    if (k < later.places.size()) checks->Expect(place == later.places[k], "SQLite's place agrees");
  }
  (*rows)[later.place_row].theirs = SecondsSince(start) / static_cast<double>(count);

  SettleDisk();
  for (int kind = 0; kind < 3; ++kind) {
    const Later::Reads& reads = later.reads[kind];
    const std::size_t calls = std::min(kSqliteReadCalls, reads.players.size());
    if (kind == 2) store.Exec("BEGIN");
    start = Clock::now();
    for (std::size_t k = 0; k < calls; ++k) {
      const std::string& name = w.names[reads.players[k]];
      if (kind == 0) {
        store.Stat(name, reads.stats[k]);
      } else if (kind == 1) {
        store.Index(name);
      } else {
        store.IncStat(name, reads.stats[k], static_cast<int>(1 + reads.stats[k] % 10));
      }
    }
    (*rows)[reads.row].theirs = SecondsSince(start) / static_cast<double>(calls);
    if (kind == 2) store.Exec("COMMIT");
    for (std::size_t k = 0; k < reads.answers.size(); ++k) {
      checks->Expect(std::to_string(store.Stat(w.names[reads.players[k]], reads.stats[k])) +
                         ".000" == reads.answers[k],
                     "SQLite's getstat agrees");
    }
  }
}
#endif  // NICKSYS_WORKLOAD_SQLITE

// ------------------------------------------------------------------ purge

// The players still there, as a Fenwick tree: how many of the first k are.
class Survivors {
 public:
  explicit Survivors(std::uint32_t n) : tree_(n + 1) {
    for (std::uint32_t k = 1; k <= n; ++k) tree_[k] = k & (0u - k);
  }
  void Remove(std::uint32_t i) {
    for (std::uint32_t k = i + 1; k < tree_.size(); k += k & (0u - k)) --tree_[k];
  }
  // Survivors among 0 .. i - 1: the index (or place) of survivor i.
  std::uint32_t Before(std::uint32_t i) const {
    std::uint32_t n = 0;
    for (std::uint32_t k = i; k > 0; k &= k - 1) n += tree_[k];
    return n;
  }

 private:
  std::vector<std::uint32_t> tree_;
};

// purge: a new session loads the file and deletes one player in ten in
// random order; after every block of deletes come getuindex and place of
// random survivors, each checked against what a delete must do (every
// later record and ranking place moves down by one). Then the save that
// follows. `order` is the ranking of the rank phase; the file holds the
// players in their order, then the newcomers of the save phases.
void RunPurge(Library& lib, const Workload& w, const std::vector<std::uint32_t>& order,
              std::vector<Row>* rows, Checks* checks) {
  const auto n = static_cast<std::uint32_t>(w.names.size());
  std::fprintf(stderr, "[%u players] purge\n", n);
  lib.LoadDll();
  lib.Call(lib.getnumrecs, "");
  const auto total = static_cast<std::uint32_t>(std::atoll(lib.result()));
  std::vector<std::uint32_t> rank_of(n);
  for (std::uint32_t k = 0; k < n; ++k) rank_of[order[k]] = k;

  std::vector<std::uint32_t> victims(n);
  for (std::uint32_t i = 0; i < n; ++i) victims[i] = i;
  std::mt19937_64 rng(n * 31 + 7);
  std::shuffle(victims.begin(), victims.end(), rng);
  victims.resize(std::max<std::uint32_t>(1, n / kPurgeShare));
  std::vector<bool> gone(n, false);
  Survivors records(total), places(total);

  std::vector<std::string> deleted_names, queried_names;
  double delete_time = 0, index_time = 0, place_time = 0;
  std::size_t queries = 0;
  std::vector<std::uint32_t> asked;
  std::vector<long long> index_answers, place_answers;
  for (std::size_t first = 0; first < victims.size(); first += kPurgeBlock) {
    const std::size_t end = std::min<std::size_t>(first + kPurgeBlock, victims.size());
    Clock::time_point start = Clock::now();
    for (std::size_t k = first; k < end; ++k) lib.Call(lib.delrec, w.names[victims[k]]);
    delete_time += SecondsSince(start);
    for (std::size_t k = first; k < end; ++k) {
      const std::uint32_t p = victims[k];
      gone[p] = true;
      records.Remove(p);
      places.Remove(rank_of[p]);
      deleted_names.push_back(w.names[p]);
    }
    asked.clear();
    while (asked.size() < kPurgeQueries) {
      const auto p = static_cast<std::uint32_t>(rng() % n);
      if (!gone[p]) asked.push_back(p);
    }
    index_answers.clear();
    place_answers.clear();
    start = Clock::now();
    for (std::uint32_t p : asked) {
      lib.Call(lib.getuindex, w.names[p]);
      index_answers.push_back(std::atoll(lib.result()));
    }
    index_time += SecondsSince(start);
    start = Clock::now();
    for (std::uint32_t p : asked) {
      lib.Call(lib.place, w.names[p]);
      place_answers.push_back(std::atoll(lib.result()));
    }
    place_time += SecondsSince(start);
    for (std::size_t k = 0; k < asked.size(); ++k) {
      const std::uint32_t p = asked[k];
      queried_names.push_back(w.names[p]);
      checks->Expect(index_answers[k] == records.Before(p), "getuindex during the purge");
      checks->Expect(place_answers[k] == places.Before(rank_of[p]) + 1, "place during the purge");
    }
    queries += asked.size();
  }
  lib.Call(lib.getnumrecs, "");
  checks->Expect(std::atoll(lib.result()) == static_cast<long long>(total - victims.size()),
                 "getnumrecs after the purge");
  const double deletes = static_cast<double>(victims.size());
  rows->push_back({"purge delrec (call)", delete_time / deletes, "bare call with a hash lookup",
                   BarePerCall(deleted_names), 3});
  const double bare_queries = BarePerCall(queried_names);
  rows->push_back({"purge getuindex", index_time / static_cast<double>(queries),
                   "bare call with a hash lookup", bare_queries, 3});
  rows->push_back({"purge place", place_time / static_cast<double>(queries),
                   "bare call with a hash lookup", bare_queries, 3});

  // The save after a purge squeezes the deleted records out first.
  SettleDisk();
  const Clock::time_point start = Clock::now();
  lib.Call(lib.savedata, "");
  const double save = SecondsSince(start);
  const double raw = RawReplace(kDatabaseFile, "gorlix/stat/raw.dat", false);
  rows->push_back({"save after the purge", save, "write + fsync + rename of its bytes", raw, 0});
  std::error_code ec;
  fs::remove("gorlix/stat/raw.dat", ec);
  lib.UnloadDll(0);
}

// ------------------------------------------------------- crafted names

// Names made to collide under the name index's old unkeyed hash, the attack
// of hash flooding (tests/craftednames.h: 11-byte nicks whose FNV-1a hashes
// share the bits of a table of N names, so that with that hash every one
// has the same home slot), held against random names of the same length.
// Each set is registered into a new database of its own, looked up, saved
// and loaded in a new process; the crafted set may cost at most twice the
// random one in each. With the old hash it cost a hundred times as much.
struct NameSetFigures {
  double addrec = 0;    // all N addrec calls
  double lookup = 0;    // seconds per getuindex call
  double load = 0;      // LoadDll of the saved file up to getnumrecs
};

// A new directory `dir` with gorlix/stat below it, the current one while
// this lives; then left and removed.
class EnteredDir {
 public:
  explicit EnteredDir(const fs::path& dir) : dir_(dir), back_(fs::current_path()) {
    fs::create_directories(dir / "gorlix" / "stat");
    fs::current_path(dir);
  }
  ~EnteredDir() {
    fs::current_path(back_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  EnteredDir(const EnteredDir&) = delete;
  EnteredDir& operator=(const EnteredDir&) = delete;

 private:
  fs::path dir_, back_;
};

// The best of o.reps loads of the database in `dir`, each in a new
// process, each checked to hold `records` records.
double BestLoad(Library& lib, const Options& o, const fs::path& dir, long long records,
                Checks* checks) {
  double best = 1e300;
  for (int r = 0; r < o.reps; ++r) {
    SettleDisk();
    const LoadFigures load = MeasureLoad(lib, o, dir);
    checks->Expect(load.records == records, "getnumrecs after the load of a crafted set");
    best = std::min(best, load.load);
  }
  return best;
}

NameSetFigures MeasureNameSet(Library& lib, const Options& o, const std::vector<std::string>& names,
                              const fs::path& dir, Checks* checks) {
  NameSetFigures f;
  const auto n = static_cast<std::uint32_t>(names.size());
  const EnteredDir entered(dir);
  lib.LoadDll();
  SettleDisk();
  const Clock::time_point start = Clock::now();
  for (const std::string& name : names) lib.Call(lib.addrec, name);
  f.addrec = SecondsSince(start);
  lib.Call(lib.getnumrecs, "");
  checks->Expect(std::atoll(lib.result()) == n, "getnumrecs after the addrec of a name set");
  f.lookup = 1e300;
  for (int r = 0; r < o.reps; ++r) {
    const auto players = RandomPlayers(n, kReadCalls, o.seed + 5000 + r);
    std::vector<std::string> lines;
    lines.reserve(players.size());
    for (std::uint32_t p : players) lines.push_back(names[p]);
    f.lookup = std::min(f.lookup, PerCall(lib, lib.getuindex, lines));
    for (std::size_t k = 0; k < 100; ++k) {
      lib.Call(lib.getuindex, lines[k]);
      checks->Expect(std::atoll(lib.result()) == players[k], "getuindex in a name set");
    }
  }
  lib.Call(lib.savedata, "");
  lib.UnloadDll(0);
  f.load = BestLoad(lib, o, dir, n, checks);
  return f;
}

// The rows of the crafted names at `n` players. The database must not be
// loaded; the scratch directory `dir` is the current one.
void RunCraftedNames(Library& lib, const Options& o, std::uint32_t n, const fs::path& dir,
                     std::vector<Row>* rows, Checks* checks) {
  // The slot bits of the table that holds n names: the smallest power of
  // two of at least 2n slots (nicksys/nameindex.cc keeps it half full).
  int bits = 4;
  while ((std::uint64_t{1} << bits) < 2ull * n) ++bits;
  bits = std::max(8, std::min(bits, 24));
  std::fprintf(stderr, "[%u players] crafted names: %u names sharing the low %d bits of FNV-1a\n",
               n, n, bits);
  const std::vector<std::string> crafted = FnvCollidingNames(n, bits, o.seed);
  for (std::size_t k = 0; k < 100 && k < crafted.size(); ++k) {
    checks->Expect((FnvHashNoCase(crafted[k]) ^ FnvHashNoCase(crafted[0])) % (1u << bits) == 0,
                   "a crafted name collides under FNV-1a");
  }
  const std::vector<std::string> random = RandomElevenByteNames(n, o.seed + 1);
  const NameSetFigures ours = MeasureNameSet(lib, o, crafted, dir / "crafted", checks);
  const NameSetFigures theirs = MeasureNameSet(lib, o, random, dir / "random", checks);
  const char* against = "random names of the same length";
  rows->push_back({"crafted: addrec", ours.addrec, against, theirs.addrec, 2});
  rows->push_back({"crafted: getuindex", ours.lookup, against, theirs.lookup, 2});
  rows->push_back({"crafted: load", ours.load, against, theirs.load, 2});
}

// Texts that all have one full FNV-1a hash (tests/craftednames.h), the
// attack on a chained table such as the unick, curnick and group member
// indexes had, held against random texts of the same length: N records,
// each given a text of its own as its unick, as its curnick (identified)
// or as its group (one group a record). Each set goes into a new database
// of its own, which (but for curnicks, which are not saved) is saved and
// loaded in a new process; the crafted set may cost at most twice the
// random one.
enum class TextUse { kUnick, kCurnick, kGroup };

struct TextSetFigures {
  double set = 0;   // the N records and their texts, all the calls
  double load = 0;  // LoadDll of the saved file up to getnumrecs
};

// Answers whether the database in the current directory, loaded, finds
// record k by its text, for the first 100.
bool FindsByText(Library& lib, TextUse use, const std::vector<std::string>& names,
                 const std::vector<std::string>& texts) {
  bool ok = true;
  for (std::size_t k = 0; k < 100 && k < names.size(); ++k) {
    if (use == TextUse::kGroup) {
      lib.Call(lib.getgmemnum, texts[k]);
      ok = ok && std::string_view(lib.result()) == "1";
    } else {
      lib.Call(use == TextUse::kUnick ? lib.getuserbyunick : lib.getnicksysuser, texts[k]);
      ok = ok && names[k] == lib.result();
    }
  }
  return ok;
}

TextSetFigures MeasureTextSet(Library& lib, const Options& o, TextUse use,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& texts, const fs::path& dir,
                              Checks* checks) {
  TextSetFigures f;
  const EnteredDir entered(dir);
  lib.LoadDll();
  SettleDisk();
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < names.size(); ++i) {
    lib.Call(lib.addrec, names[i]);
    const std::string line = names[i] + ' ' + texts[i];
    switch (use) {
      case TextUse::kUnick:
        lib.Call(lib.modunick, line);
        break;
      case TextUse::kCurnick:
        lib.Call(lib.modidentify, names[i] + " 1");
        lib.Call(lib.modcurnick, line);
        break;
      case TextUse::kGroup:
        lib.Call(lib.addgroup, texts[i]);
        lib.Call(lib.modugroup, line);
        break;
    }
  }
  f.set = SecondsSince(start);
  checks->Expect(FindsByText(lib, use, names, texts), "a record found by its text in a text set");
  lib.Call(lib.savedata, "");
  lib.UnloadDll(0);
  if (use != TextUse::kCurnick) {
    f.load = BestLoad(lib, o, dir, static_cast<long long>(names.size()), checks);
    lib.LoadDll();
    checks->Expect(FindsByText(lib, use, names, texts),
                   "a record found by its text in a loaded text set");
    lib.UnloadDll(0);
  }
  return f;
}

// The rows of the crafted unicks, curnicks and groups at `n` players. The
// database must not be loaded; the scratch directory `dir` is the current
// one.
void RunCraftedTexts(Library& lib, const Options& o, std::uint32_t n, const fs::path& dir,
                     std::vector<Row>* rows, Checks* checks) {
  const std::vector<std::string> crafted = FnvEqualHashTexts(n, o.seed + 2);
  std::fprintf(stderr, "[%u players] crafted texts: %u of %zu bytes with one FNV-1a hash\n", n,
               n, crafted[0].size());
  for (std::size_t k = 0; k < 100 && k < crafted.size(); ++k) {
    checks->Expect(FnvHashNoCase(crafted[k]) == FnvHashNoCase(crafted[0]),
                   "a crafted text has the hash of the others");
  }
  const std::vector<std::string> random = RandomTextsLike(n, crafted[0].size(), o.seed + 3);
  const std::vector<std::string> names = RandomElevenByteNames(n, o.seed + 4);
  const char* against = "random texts of the same length";
  const struct {
    TextUse use;
    const char* set_phase;
    const char* load_phase;
    const char* dir;
  } uses[] = {{TextUse::kUnick, "crafted unicks: set", "crafted unicks: load", "unicks"},
              {TextUse::kCurnick, "crafted curnicks", nullptr, "curnicks"},
              {TextUse::kGroup, "crafted groups: set", "crafted groups: load", "groups"}};
  for (const auto& u : uses) {
    const TextSetFigures ours =
        MeasureTextSet(lib, o, u.use, names, crafted, dir / ("crafted-" + std::string(u.dir)), checks);
    const TextSetFigures theirs =
        MeasureTextSet(lib, o, u.use, names, random, dir / ("random-" + std::string(u.dir)), checks);
    rows->push_back({u.set_phase, ours.set, against, theirs.set, 2});
    if (u.load_phase != nullptr) rows->push_back({u.load_phase, ours.load, against, theirs.load, 2});
  }
}

// --------------------------------------------------------------- one N

// The bytes written into the database's folder from this object's birth to
// Since(): every file there whose stamp (size, identity, time of last
// write) is none of those the folder held before, counted whole; a link or
// a rename of a file that was there writes nothing. The log is left out.
class WrittenBytes {
 public:
  WrittenBytes() : before_(Stamps()) {}
  std::uint64_t Since() const {
    std::uint64_t bytes = 0;
    for (const FileStamp& now : Stamps()) {
      if (std::find(before_.begin(), before_.end(), now) == before_.end()) bytes += now.size;
    }
    return bytes;
  }

 private:
  static std::vector<FileStamp> Stamps() {
    std::vector<FileStamp> stamps;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("gorlix/stat", ec)) {
      FileStamp stamp;
      if (e.path().filename().string().rfind("nicksys.log", 0) != 0 &&
          StampOf(e.path().string(), &stamp)) {
        stamps.push_back(stamp);
      }
    }
    return stamps;
  }
  const std::vector<FileStamp> before_;
};

// A new scratch directory named after `stem` with gorlix/stat below it,
// made the current one; answers its absolute path.
fs::path EnterScratchDir(const Options& o, const std::string& stem) {
  const fs::path parent = o.dir.empty() ? fs::temp_directory_path() : fs::path(o.dir);
  fs::path dir;
  for (std::mt19937_64 gen(std::random_device{}());;) {
    dir = parent / ("nicksys-" + stem + "-" + std::to_string(gen() % 1000000));
    if (fs::create_directory(dir)) break;
  }
  dir = fs::absolute(dir);
  fs::current_path(dir);
  fs::create_directories("gorlix/stat");
  return dir;
}

int RunAtSize(Library& lib, const Options& o, std::uint32_t n, Tally* tally) {
  Checks checks;
  std::vector<Row> rows;
  const fs::path home = fs::current_path();
  const fs::path dir = EnterScratchDir(o, "workload-" + std::to_string(n));
  std::fprintf(stderr, "[%u players] generating the workload in %s\n", n, dir.string().c_str());
  const Workload w = MakeWorkload(n, o.games, o.seed);
#if defined(NICKSYS_WORKLOAD_SQLITE)
  const bool sqlite = o.sqlite;
#else
  const bool sqlite = false;
  if (o.sqlite) std::fprintf(stderr, "(built without SQLite: its columns stay empty)\n");
#endif
  // What SQLite's phases, run once the library's are done, need to know.
  Later later;

  std::unordered_map<std::string_view, std::uint32_t> bare_names;
  bare_names.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) bare_names.emplace(w.names[i], i);
  g_bare_names = &bare_names;

  lib.LoadDll();

  // register: addrec, modtitle, addeaddress, modemail for each player.
  std::fprintf(stderr, "[%u players] register\n", n);
  {
    char line[kDataBufSize];
    SettleDisk();
    const Clock::time_point start = Clock::now();
    for (std::uint32_t i = 0; i < n; ++i) {
      const Registration r = RegistrationOf(w, i);
      const std::string& name = w.names[i];
      lib.Call(lib.addrec, name);
      std::snprintf(line, sizeof line, "%s %s", name.c_str(), r.title);
      lib.Call(lib.modtitle, line);
      std::snprintf(line, sizeof line, "%s %s", name.c_str(), r.address);
      lib.Call(lib.addeaddress, line);
      std::snprintf(line, sizeof line, "%s %s", name.c_str(), r.email);
      lib.Call(lib.modemail, line);
    }
    const double ours = SecondsSince(start);
    later.register_row = rows.size();
    rows.push_back({"register", ours, "SQLite, in one transaction", -1, 0});
    lib.Call(lib.getnumrecs, "");
    checks.Expect(std::atoll(lib.result()) == n, "getnumrecs after register");
  }

  // games: incstatt for every increment of a game, then concatt and cleart.
  std::fprintf(stderr, "[%u players] games\n", n);
  {
    std::vector<std::string> lines;
    lines.reserve(w.incs.size());
    for (const Workload::Inc& inc : w.incs) {
      lines.push_back(Line(w.names[inc.player], StatName(inc.stat), inc.amount));
    }
    SettleDisk();
    const Clock::time_point start = Clock::now();
    for (std::size_t g = 0; g + 1 < w.game_start.size(); ++g) {
      for (std::uint32_t k = w.game_start[g]; k < w.game_start[g + 1]; ++k) {
        lib.Call(lib.incstatt, lines[k]);
      }
      lib.Call(lib.concatt, "");
      lib.Call(lib.cleart, "");
    }
    const double ours = SecondsSince(start);
    later.games_row = rows.size();
    rows.push_back({"games", ours, "SQLite, a transaction a game", -1, 0.02});
    if (sqlite) {
      rows.push_back({"games", ours, "SQLite's statements alone (commits left out)", -1, 0});
    }
  }

  // rank: sort scores, the top 10, then places of random players.
  std::fprintf(stderr, "[%u players] rank\n", n);
  SettleDisk();
  const std::vector<std::uint32_t> order = ExpectedOrder(w);
  {
    std::vector<std::pair<float, std::uint32_t>> pairs(n);
    for (std::uint32_t i = 0; i < n; ++i) pairs[i] = {static_cast<float>(w.scores[i]), i};
    double ours = 1e300, theirs = 1e300;
    for (int r = 0; r < o.reps; ++r) {
      Clock::time_point start = Clock::now();
      lib.Call(lib.sort, "scores");
      ours = std::min(ours, SecondsSince(start));
      std::vector<std::pair<float, std::uint32_t>> copy = pairs;
      start = Clock::now();
      std::stable_sort(copy.begin(), copy.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      theirs = std::min(theirs, SecondsSince(start));
      if (copy[0].second == n) std::fputc(' ', stderr);
    }
    rows.push_back({"sort", ours, "std::stable_sort of N (float, index) pairs", theirs, 2});

    const int top = std::min<int>(kTopList, static_cast<int>(n));
    const Clock::time_point start = Clock::now();
    std::string top_names[kTopList], top_values[kTopList];
    for (int p = 0; p < top; ++p) {
      lib.Call(lib.getsortname, std::to_string(p));
      top_names[p] = lib.result();
      lib.Call(lib.getsortstat, std::to_string(p));
      top_values[p] = lib.result();
    }
    const double top_time = SecondsSince(start);
    for (int p = 0; p < top; ++p) {
      checks.Expect(top_names[p] == w.names[order[p]], "getsortname " + std::to_string(p));
      checks.Expect(top_values[p] == std::to_string(w.scores[order[p]]) + ".000",
                    "getsortstat " + std::to_string(p));
    }
    later.top_names.assign(top_names, top_names + top);
    later.top_row = rows.size();
    rows.push_back({"top 10", top_time, "SQLite, ORDER BY scores LIMIT 10", -1, 0});

    double best = 1e300, bare = 1e300;
    std::vector<std::string> first_names;
    for (int r = 0; r < o.reps; ++r) {
      const auto players = RandomPlayers(n, kPlaceCalls, o.seed + 100 + r);
      std::vector<std::string> names;
      for (std::uint32_t p : players) names.push_back(w.names[p]);
      best = std::min(best, PerCall(lib, lib.place, names));
      bare = std::min(bare, BarePerCall(names));
      if (r == 0) {
        std::vector<std::uint32_t> place_of(n);
        for (std::uint32_t k = 0; k < n; ++k) place_of[order[k]] = k + 1;
        for (std::size_t k = 0; k < 1000 && k < players.size(); ++k) {
          lib.Call(lib.place, names[k]);
          const long long place = std::atoll(lib.result());
          checks.Expect(place == place_of[players[k]], "place " + names[k]);
          if (sqlite && k < kAgreeing) later.places.push_back(place);
        }
        first_names = names;
      }
    }
    rows.push_back({"place (a call)", best, "bare call with a hash lookup", bare, 3});
    if (sqlite) {
      later.place_names = std::move(first_names);
      later.place_row = rows.size();
      rows.push_back({"place (a call)", best, "SQLite, counting the players above", -1, 0});
    }
  }

  // reads: getstat and getuindex of random players; then incstat.
  std::fprintf(stderr, "[%u players] reads\n", n);
  SettleDisk();
  {
    struct Phase {
      const char* label;
      CommandFn fn;
      int kind;  // 0 getstat, 1 getuindex, 2 incstat
    };
    const Phase phases[] = {{"getstat (a call)", lib.getstat, 0},
                            {"getuindex (a call)", lib.getuindex, 1},
                            {"incstat (a call)", lib.incstat, 2}};
    for (const Phase& ph : phases) {
      double best = 1e300, bare = 1e300;
      std::vector<std::string> first_lines;
      std::vector<std::uint32_t> first_players, first_stats;
      for (int r = 0; r < o.reps; ++r) {
        std::mt19937_64 rng(o.seed + 1000 * (ph.kind + 1) + r);
        std::vector<std::string> lines, names;
        std::vector<std::uint32_t> players, stats;
        for (std::size_t k = 0; k < kReadCalls; ++k) {
          const auto p = static_cast<std::uint32_t>(rng() % n);
          const auto s = static_cast<std::uint32_t>(rng() % kNumStats);
          names.push_back(w.names[p]);
          players.push_back(p);
          stats.push_back(s);
          lines.push_back(ph.kind == 0   ? Line(w.names[p], StatName(s))
                          : ph.kind == 1 ? Line(w.names[p])
                                         : Line(w.names[p], StatName(s), 1 + s % 10));
        }
        best = std::min(best, PerCall(lib, ph.fn, lines));
        bare = std::min(bare, BarePerCall(names));
        if (r == 0) {
          first_lines = std::move(lines);
          first_players = std::move(players);
          first_stats = std::move(stats);
        }
      }
      if (ph.kind == 1) {
        for (std::size_t k = 0; k < 1000; ++k) {
          lib.Call(lib.getuindex, first_lines[k]);
          checks.Expect(std::atoll(lib.result()) == first_players[k], "getuindex");
        }
      }
      rows.push_back({ph.label, best, "bare call with a hash lookup", bare, 3});
      if (sqlite) {
        Later::Reads& reads = later.reads[ph.kind];
        if (ph.kind == 0) {
          for (std::size_t k = 0; k < kAgreeing; ++k) {
            lib.Call(lib.getstat, first_lines[k]);
            reads.answers.push_back(lib.result());
          }
        }
        reads.players = std::move(first_players);
        reads.stats = std::move(first_stats);
        reads.row = rows.size();
        rows.push_back({ph.label, best,
                        ph.kind == 2 ? "SQLite, UPDATE, all in one transaction"
                                     : "SQLite, SELECT by the name index",
                        -1, 0});
      }
    }
  }

  // save: savedata, against writing the same bytes, flushing and renaming.
  // The first save is the one a bot makes after an evening of play: it is
  // measured once, as are its memory and the write-back at unload that
  // follows the last save. The later ones, each after a newcomer has
  // registered as between two saves of a running bot, take the best of the
  // repetitions. The first save of a session that loaded the file follows
  // the load.
  std::fprintf(stderr, "[%u players] save\n", n);
  std::uint64_t file_bytes = 0;
  {
    double first = 0, again = 1e300, raw = 1e300, raw_backup = 1e300, raw_fresh = -1;
    double raw_first = 0;
    std::uint64_t first_extra = 0;
    const std::string target = "gorlix/stat/raw.dat";
    for (int r = 0; r <= o.reps; ++r) {
      if (r > 0) {
        const std::string newcomer = "Newcomer" + std::to_string(r);
        lib.Call(lib.addrec, newcomer);
        lib.Call(lib.modtitle, newcomer + " Rookie");
      }
      SettleDisk();
      PeakGrowth peak;
      const Clock::time_point start = Clock::now();
      lib.Call(lib.savedata, "");
      const double t = SecondsSince(start);
      const std::uint64_t extra = peak.Stop();
      if (r == 0) {
        first = t;
        first_extra = extra;
      } else {
        again = std::min(again, t);
      }
      std::error_code ec;
      file_bytes = fs::file_size(kDatabaseFile, ec);
      const double replace = RawReplace(kDatabaseFile, target, false);
      if (r == 0) raw_first = replace;
      raw = std::min(raw, replace);
      raw_backup = std::min(raw_backup, RawReplace(kDatabaseFile, target, true));
      // The same from new memory, once: what a save that builds its image
      // in new memory would pay at least.
      if (r == 0) raw_fresh = RawReplaceFromNewMemory(kDatabaseFile, target);
    }
    rows.push_back({"save", again, "write + fsync + rename of its bytes", raw, 1.5});
    rows.push_back({"save", again, "the same, keeping a backup by a hard link", raw_backup, 0});
    // The first save happens once, so it is one sample; its floor is the
    // fastest raw replace of the run, since the one right after it meets a
    // disk still busy with the save's bytes (on this virtual machine up to
    // four times the others).
    rows.push_back({"save, the first", first, "write + fsync + rename of its bytes", raw, 1.5});
    rows.push_back({"save, the first", first, "the same, once, right after it", raw_first, 0});
    if (raw_fresh >= 0) {
      rows.push_back({"save, the first", first, "the same from new memory of its size",
                      raw_fresh, 0});
    }
    rows.push_back({"memory of the 1st save", static_cast<double>(first_extra),
                    "the most a save may add (resident growth)", kSaveExtraBytes, 1,
                    Unit::kBytes});
    std::error_code ec;
    fs::remove(target, ec);
    fs::remove(target + ".bak", ec);

    // The write-back at unload: the file holds what the last save wrote.
    const WrittenBytes written;
    const Clock::time_point start = Clock::now();
    lib.UnloadDll(0);
    const double unload = SecondsSince(start);
    rows.push_back({"write-back, unchanged", unload, "write + fsync + rename of its bytes",
                    raw, 0.1});
    rows.push_back({"write-back, unchanged", static_cast<double>(written.Since()),
                    "bytes written (beside the file's size)", static_cast<double>(file_bytes), 0,
                    Unit::kBytes, /*none=*/true});
  }

  // load: LoadDll of that file in a new process up to the first answered
  // command, beside a read of the file into new memory in the same
  // process, once; then the first save of such a process.
  std::fprintf(stderr, "[%u players] load\n", n);
  {
    SettleDisk();
    const LoadFigures f = MeasureLoad(lib, o, dir);
    checks.Expect(f.records == n + o.reps, "getnumrecs after the load");
    AddLoadRows(f, file_bytes, &rows);
    // The first save of a session that loaded the file, beside raw replaces
    // of as many bytes in its process and from the same memory (see
    // FreeFilePages), as the disk's speed drifts.
    SettleDisk();
    const SaveAfterLoad after = MeasureSaveAfterLoad(lib, o, dir);
    checks.Expect(after.records == static_cast<long long>(n) + o.reps + 1,
                  "the load before the save found every player (getnumrecs after it)");
    rows.push_back({"save after a load", after.save, "write + fsync + rename of its bytes, once",
                    after.raw, 1.5});
    rows.push_back({"save after a load", after.save,
                    "the same, keeping a backup by a hard link", after.raw_backup, 0});
    rows.push_back({"memory, save after load", static_cast<double>(after.extra),
                    "the most a save may add (resident growth)", kSaveExtraBytes, 1,
                    Unit::kBytes});
    std::error_code ec;
    fs::remove("gorlix/stat/raw.dat", ec);
    fs::remove("gorlix/stat/raw.dat.bak", ec);
  }

  RunPurge(lib, w, order, &rows, &checks);

  // crafted names: registration, lookups and load of names made to collide
  // under the old hash, against random ones.
  RunCraftedNames(lib, o, n, dir, &rows, &checks);
  // crafted unicks, curnicks and groups: texts made to share one hash
  // under the old hash, against random ones.
  RunCraftedTexts(lib, o, n, dir, &rows, &checks);

#if defined(NICKSYS_WORKLOAD_SQLITE)
  if (sqlite) RunOnSqlite(w, (dir / "players.sqlite").string(), later, &rows, &checks);
#endif
  PrintTable(n, file_bytes, rows, tally);
  g_bare_names = nullptr;
  fs::current_path(home);
  if (!o.keep) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return checks.failed;
}

// The check of a large database that exists already: load, sort, grow by a
// hundred players, save, load again. What the 32-bit DLL must manage in its
// 2 GiB of address space, without first building the database itself.
int RunOnExisting(Library& lib, const Options& o) {
  Checks checks;
  fs::current_path(o.existing);
  std::vector<Row> rows;
  std::error_code ec;
  const std::uint64_t size = fs::file_size(kDatabaseFile, ec);
  if (ec) Die("no database in " + o.existing);
  const std::uint64_t rss0 = ResidentBytes();
  Clock::time_point start = Clock::now();
  lib.LoadDll();
  lib.Call(lib.getnumrecs, "");
  const long long n = std::atoll(lib.result());
  rows.push_back({"load", SecondsSince(start), "", -1, 0});
  const std::uint64_t rss1 = ResidentBytes();
  if (rss1 > rss0) {
    rows.push_back({"memory after load", static_cast<double>(rss1 - rss0), "file size",
                    static_cast<double>(size), kMemoryPerFileByte, Unit::kBytes});
  }
  checks.Expect(n > 0, "the database loads (getnumrecs " + std::to_string(n) + ")");
  start = Clock::now();
  lib.Call(lib.sort, "scores");
  rows.push_back({"sort", SecondsSince(start), "", -1, 0});
  lib.Call(lib.getsortstat, "0");
  const double top = std::atof(lib.result());
  lib.Call(lib.getsortstat, std::to_string(n - 1));
  checks.Expect(top >= std::atof(lib.result()) && top >= 0, "the ranking runs highest first");
  for (int k = 0; k < 100; ++k) {
    const std::string name = "Latecomer" + std::to_string(k);
    lib.Call(lib.addrec, name);
    lib.Call(lib.modtitle, name + " Rookie");
  }
  start = Clock::now();
  lib.Call(lib.savedata, "");
  rows.push_back({"save", SecondsSince(start), "", -1, 0});
  lib.UnloadDll(0);
  const std::uint64_t saved = fs::file_size(kDatabaseFile, ec);
  checks.Expect(saved > size, "the saved file holds the newcomers");
  start = Clock::now();
  lib.LoadDll();
  lib.Call(lib.getnumrecs, "");
  rows.push_back({"load again", SecondsSince(start), "", -1, 0});
  checks.Expect(std::atoll(lib.result()) == n + 100, "it loads again with the newcomers");
  lib.Call(lib.place, "Latecomer99");
  checks.Expect(std::atoll(lib.result()) == n + 100, "the last newcomer ranks last");
  lib.UnloadDll(0);
  Tally tally;
  PrintTable(static_cast<std::uint32_t>(n), saved, rows, &tally);
  std::printf("%s\n", checks.failed == 0 ? "loads, sorts and saves: yes" : "FAILED");
  return checks.failed;
}

// ------------------------------------------------------------ the ceiling

// Player i's texts in the ceiling run: a unick of its own, then an info and
// a notes text of letters and digits that make `bytes` in all.
struct PlayerTexts {
  std::string unick, info, notes;
};

PlayerTexts TextsOf(std::uint32_t i, std::uint32_t bytes) {
  static const char kSigns[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,";
  PlayerTexts t;
  t.unick = "u" + std::to_string(i);
  const std::uint32_t rest =
      bytes > t.unick.size() ? bytes - static_cast<std::uint32_t>(t.unick.size()) : 0;
  std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
  const auto fill = [&x](std::string* text, std::uint32_t length) {
    text->resize(length);
    for (char& c : *text) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = kSigns[x % 64];
    }
  };
  fill(&t.info, std::min(kLongestText, rest / 2));
  fill(&t.notes, std::min(kLongestText, rest - static_cast<std::uint32_t>(t.info.size())));
  return t;
}

// The ceiling: N players, each with a unick, an info and a notes text,
// built through the exports in this process, saved, and loaded back in a
// new process of this program (the same kind of host). Prints the table
// and answers the number of failed checks: 0 when both the save and the
// load worked.
int RunCeiling(Library& lib, const Options& o) {
  const std::uint32_t n = o.players.front();
  Checks checks;
  std::vector<Row> rows;
  const fs::path home = fs::current_path();
  const fs::path dir = EnterScratchDir(o, "ceiling-" + std::to_string(n));
  std::fprintf(stderr, "[%u players, %u bytes of text each] build in %s\n", n, o.texts,
               dir.string().c_str());
  const std::uint64_t rss0 = ResidentBytes();
  lib.LoadDll();
  Clock::time_point start = Clock::now();
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string name = "P" + std::to_string(i);
    const PlayerTexts t = TextsOf(i, o.texts);
    lib.Call(lib.addrec, name);
    lib.Call(lib.modunick, name + ' ' + t.unick);
    lib.Call(lib.modinfo, name + ' ' + t.info);
    lib.Call(lib.modnotes, name + ' ' + t.notes);
  }
  rows.push_back({"build", SecondsSince(start), "", -1, 0});
  lib.Call(lib.getnumrecs, "");
  checks.Expect(std::atoll(lib.result()) == n, "every player registered");
  const std::uint64_t rss1 = ResidentBytes();
  rows.push_back({"memory when built", static_cast<double>(rss1 > rss0 ? rss1 - rss0 : 0), "",
                  -1, 0, Unit::kBytes});

  std::fprintf(stderr, "[%u players] save\n", n);
  SettleDisk();
  PeakGrowth peak;
  start = Clock::now();
  lib.Call(lib.savedata, "");
  const double save = SecondsSince(start);
  const std::uint64_t extra = peak.Stop();
  lib.Call(lib.getnumrecs, "");
  const bool kept = std::atoll(lib.result()) == n;
  std::error_code ec;
  const std::uint64_t file_bytes = fs::file_size(kDatabaseFile, ec);
  const bool saved = kept && !ec && file_bytes > std::uint64_t{n} * o.texts;
  checks.Expect(saved, "the save wrote every player and left the database usable");
  rows.push_back({"save", save, "", -1, 0});
  rows.push_back({"memory of the save", static_cast<double>(extra),
                  "the most a save may add (resident growth)", kSaveExtraBytes, 1,
                  Unit::kBytes});
  lib.UnloadDll(0);

  bool loaded = false;
  if (saved) {
    std::fprintf(stderr, "[%u players] load in a new process\n", n);
    SettleDisk();
    const LoadFigures f = MeasureLoad(lib, o, dir);
    loaded = f.records == n;
    checks.Expect(loaded, "a new process loads the saved file (getnumrecs " +
                              std::to_string(f.records) + ")");
    AddLoadRows(f, file_bytes, &rows);
    // Memory decides whether a database fits its host: here its bounds are
    // checks, where the other runs show them as targets.
    const double bound = kMemoryPerFileByte * static_cast<double>(file_bytes);
    checks.Expect(static_cast<double>(f.peak) <= bound, "the load's peak within 1.3 times the file");
    checks.Expect(static_cast<double>(f.held()) <= bound,
                  "memory after the load within 1.3 times the file");
  }
  checks.Expect(static_cast<double>(extra) <= kSaveExtraBytes, "the save adds at most 16 MB");
  Tally tally;
  PrintTable(n, file_bytes, rows, &tally);
  std::printf("%u players with %u bytes of text each, file %.1f MB, %zu-bit process: saves %s,"
              " loads back %s\n",
              n, o.texts, static_cast<double>(file_bytes) / 1e6, 8 * sizeof(void*),
              saved ? "yes" : "NO", loaded ? "yes" : "NO");
  fs::current_path(home);
  if (!o.keep) fs::remove_all(dir, ec);
  return checks.failed;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  if (!o.load_child.empty()) {
    // One load in this fresh process; the parent reads the line.
    fs::current_path(o.load_child);
    Library lib(o.lib);
    const LoadFigures f = MeasureLoadHere(lib);
    std::printf("load %.9f %llu %llu %lld %.9f %llu\n", f.load,
                static_cast<unsigned long long>(f.rss_before),
                static_cast<unsigned long long>(f.rss_after), f.records, f.read,
                static_cast<unsigned long long>(f.peak));
    // The library is not closed, whose globals a host's process may also
    // leave to the end of the process.
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (!o.save_child.empty()) {
    fs::current_path(o.save_child);
    Library lib(o.lib);
    const SaveAfterLoad f = MeasureSaveAfterLoadHere(lib);
    std::printf("save %.9f %.9f %.9f %lld %llu\n", f.save, f.raw, f.raw_backup, f.records,
                static_cast<unsigned long long>(f.extra));
    // The image is the one just saved: no write-back is needed (see above).
    std::fflush(stdout);
    std::_Exit(0);
  }
  Library lib(o.lib);
  if (!o.existing.empty()) return RunOnExisting(lib, o) == 0 ? 0 : 1;
  if (o.ceiling) return RunCeiling(lib, o) == 0 ? 0 : 1;
  Tally tally;
  int failed = 0;
  for (std::uint32_t n : o.players) failed += RunAtSize(lib, o, n, &tally);
  std::printf("\ntargets met: %d, missed: %zu\n", tally.met, tally.missed.size());
  for (const std::string& m : tally.missed) std::printf("  missed: %s\n", m.c_str());
  if (failed > 0) {
    std::printf("%d checks failed\n", failed);
    return 1;
  }
  return 0;
}
