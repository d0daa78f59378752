// Long random sequences of record operations (many deletes, renames, sorts,
// saves and reloads) run against the database and against a plain model of
// its dense columns that answers every query by a linear scan. Every answer
// is compared, and every saved file with the model's encoding.
//
// The ordinary run takes a few seconds; NICKSYS_DIFF_STEPS=N runs N steps
// per seed instead, NICKSYS_DIFF_SEEDS=N that many seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "nicksys/knicksysfile.h"
#include "nicksys/statvalue.h"
#include "tests/dbimage.h"
#include "tests/testutil.h"
#include "util/asciifold.h"

namespace {

// Each step draws one random operation, applies it to the database and to the model, and then puts
// the same queries to both. The model holds records and ranking as plain vectors, so a record's
// index is its position and a delete moves the later ones down. A copy of the model taken at each
// save stands for the file and replaces the model when the database is reopened without saving.
// The draws share one seeded generator, so a seed repeats its run, and an added or removed draw
// changes the steps after it.
constexpr int kTitle = 0, kUgroup = 2, kEmail = 7, kUnick = 8;  // TestRecord::texts

// The model: the file's content plus what a file does not keep.
struct Model {
  // While db.sort_type is not 0, db.ranking has one entry per record, under the record's own
  // spelling; with sort_type 0 it is empty.
  TestDatabase db;
  // Both vectors run parallel to db.records, so Add, Delete and a clear must change all three
  // together.
  std::vector<std::string> curnick;  // per record
  std::vector<bool> identified;      // per record

  // Add and Rename refuse a name that matches under folding, so at most one record can match here.
  int Find(std::string_view name) const {
    for (std::size_t i = 0; i < db.records.size(); ++i) {
      if (EqualsNoCase(db.records[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }
  // Positions count from 0. The answer is -1 both when no ranking is kept and when the name is not
  // in it.
  int RankPos(std::string_view name) const {
    if (db.sort_type == 0) return -1;
    for (std::size_t p = 0; p < db.ranking.size(); ++p) {
      if (EqualsNoCase(db.ranking[p].first, name)) return static_cast<int>(p);
    }
    return -1;
  }
  // Add appends, so a new record's index is the last one. Callers index db.records with the
  // result, after the vector has grown.
  int FindOrAdd(const std::string& name) {
    const int i = Find(name);
    if (i != -1) return i;
    Add(name);
    return static_cast<int>(db.records.size()) - 1;
  }
  void Add(const std::string& name) {
    if (Find(name) != -1) return;
    TestRecord r;
    r.name = name;
    db.records.push_back(r);
    curnick.emplace_back();
    identified.push_back(false);
    // A newcomer goes to the end with value 0 and nothing is sorted again, so it can stand below
    // records with negative values until the next sort.
    if (db.sort_type != 0) db.ranking.emplace_back(name, 0.0f);
  }
  // Erasing closes the gap: with index 2 of five records gone, the old index 3 answers as 2.
  // Indexes found before a delete must not be used after it.
  void Delete(const std::string& name) {
    const int i = Find(name);
    if (i == -1) return;
    const int p = RankPos(name);
    if (p != -1) db.ranking.erase(db.ranking.begin() + p);
    db.records.erase(db.records.begin() + i);
    curnick.erase(curnick.begin() + i);
    identified.erase(identified.begin() + i);
  }
  // The new name comes first. A new name that differs from the old one in letter case alone is
  // refused too, because Find meets the record itself. The record keeps its index, its ranking
  // position and its ranked value.
  void Rename(const std::string& new_name, const std::string& old_name) {
    if (Find(new_name) != -1) return;
    const int i = Find(old_name);
    if (i == -1) return;
    const int p = RankPos(old_name);
    if (p != -1) db.ranking[p].first = new_name;
    db.records[i].name = new_name;
  }
  void Sort(std::uint32_t stat) {
    // With no records the old sort type stays as it was.
    if (db.records.empty()) return;
    std::vector<std::pair<std::string, float>> ranking;
    for (const TestRecord& r : db.records) {
      ranking.emplace_back(r.name, SortValueOf(stat, [&r](std::size_t s) { return r.stats[s]; }));
    }
    // The order is descending, and the sort must be stable: records with equal values stay in
    // record order, which the saved ranking is compared on byte for byte.
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    db.ranking = ranking;
    // Stored one higher than the stat so that 0 can mean no ranking: sorting by stat 0 gives sort
    // type 1.
    db.sort_type = static_cast<std::int32_t>(stat + 1);
  }
  // Computed from the present stats, whereas a ranking entry keeps the value of the last sort, so
  // the two can differ after an increment.
  double StatValue(std::string_view name, std::uint32_t stat) const {
    const int i = Find(name);
    if (i == -1) return -1.0;
    const TestRecord& r = db.records[i];
    return StatValueOf(stat, [&r](std::size_t s) { return r.stats[s]; });
  }
  // StatValue of the record ranked at `pos`, as the qualified scans read it.
  double QualifierAt(std::size_t pos, std::uint32_t games_stat) const {
    // Without a ranking each position answers -1, which is below the limits of 0 to 3 that
    // CompareScans passes, so nothing qualifies.
    if (db.sort_type == 0) return -1.0;
    return StatValue(db.ranking[pos].first, games_stat);
  }
  // Gives the place, counted from 1 at the top in both directions, of the n-th qualified record.
  // With five records and positions 0, 2 and 3 qualified, n = 1 gives place 1 forward and place 4
  // in reverse.
  std::uint32_t QualifiedPlace(std::int32_t n, std::int32_t min_games, std::uint32_t games_stat,
                               bool reverse) const {
    const std::size_t count = db.records.size();
    std::int64_t qualified = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t pos = reverse ? count - 1 - k : k;
      if (QualifierAt(pos, games_stat) >= min_games) ++qualified;
      // This test follows every position, qualified or not, which decides n = 0: if the first
      // position scanned does not qualify, its place is the answer (1 forward, the record count in
      // reverse); if it does, the count has passed 0 and the result is 0.
      if (qualified == n) return static_cast<std::uint32_t>(pos + 1);
    }
    return 0;
  }
  std::uint32_t QualifiedCount(std::int32_t min_games, std::uint32_t games_stat) const {
    std::uint32_t qualified = 0;
    for (std::size_t pos = 0; pos < db.records.size(); ++pos) {
      if (QualifierAt(pos, games_stat) >= min_games) ++qualified;
    }
    return qualified;
  }
  // The first record from the one after `start` (0 for "") that `match`
  // accepts; "" when none does or `start` names no record.
  template <typename Match>
  std::string FirstFrom(std::string_view start, Match match) const {
    std::size_t from = 0;
    if (!start.empty()) {
      const int i = Find(start);
      if (i == -1) return "";
      // The start record itself is skipped, and the scan does not wrap round to the records before
      // it.
      from = static_cast<std::size_t>(i) + 1;
    }
    for (std::size_t i = from; i < db.records.size(); ++i) {
      if (match(i)) return db.records[i].name;
    }
    return "";
  }
  int FindGroup(std::string_view name) const {
    for (std::size_t g = 0; g < db.groups.size(); ++g) {
      if (EqualsNoCase(db.groups[g].name, name)) return static_cast<int>(g);
    }
    return -1;
  }
  // Every member of group `old_name` (its ugroup, folded) gets `ugroup`.
  void Regroup(std::string_view old_name, const std::string& ugroup) {
    for (TestRecord& r : db.records) {
      if (EqualsNoCase(r.texts[kUgroup], old_name)) r.texts[kUgroup] = ugroup;
    }
  }
  // What a load of the saved file holds.
  void Reloaded() {
    // Only the values are reset; the lengths must stay at one entry per record.
    std::fill(curnick.begin(), curnick.end(), std::string());
    std::fill(identified.begin(), identified.end(), false);
  }
};

// An unset or empty variable gives the fallback. Text that is not a number becomes 0 through atoi,
// and 0 seeds would run no steps.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// A failed ASSERT returns only from the helper it stands in, so callers test HasFatalFailure after
// each helper; otherwise the run would go on with the two sides already apart.
class DifferentialTest : public DbTest {
 protected:
  // Every answer the database gives about `name`.
  void CompareName(const Model& m, const std::string& name) {
    SCOPED_TRACE("name " + name);
    ASSERT_EQ(db_->FindRecord(name), m.Find(name));
    ASSERT_EQ(db_->FindRankPosition(name), m.RankPos(name));
    const int p = m.RankPos(name);
    ASSERT_EQ(db_->RankValueByName(name), p == -1 ? -1.0f : m.db.ranking[p].second);
    for (std::uint32_t stat : {0u, 1u, 121u, 240u}) {
      ASSERT_EQ(db_->StatValue(name, stat), m.StatValue(name, stat)) << "stat " << stat;
    }
    // An unknown name answers 0, the same as a known record that is not identified.
    ASSERT_EQ(db_->GetIdentify(name), m.Find(name) == -1 ? 0 : m.identified[m.Find(name)] ? 1 : 0);
  }
  // Every answer the database gives about index and position `k`.
  void ComparePosition(const Model& m, std::uint32_t k) {
    SCOPED_TRACE("position " + std::to_string(k));
    const std::size_t n = m.db.records.size();
    ASSERT_EQ(db_->RecordNameAt(k), k < n ? m.db.records[k].name : "");
    // The ranking is as long as the record list, so k < n bounds both vectors. Callers pass k at
    // or past the end on purpose, expecting empty names and -1.
    const bool ranked = m.db.sort_type != 0 && k < n;
    ASSERT_EQ(db_->RankNameAt(k), ranked ? m.db.ranking[k].first : "");
    ASSERT_EQ(db_->RankValueAt(k), ranked ? m.db.ranking[k].second : -1.0f);
  }
  void CompareScans(const Model& m, std::mt19937& rng, const std::vector<std::string>& texts) {
    const std::string& text = texts[rng() % texts.size()];
    const std::size_t n = m.db.records.size();
    // Testing n == 0 first keeps the modulo from dividing by zero.
    const std::string start = rng() % 2 == 0 || n == 0 ? "" : m.db.records[rng() % n].name;
    SCOPED_TRACE("text '" + text + "' from '" + start + "'");
    ASSERT_EQ(db_->FindUserByUnick(text),
              m.FirstFrom("", [&](std::size_t i) {
                return EqualsNoCase(m.db.records[i].texts[kUnick], text);
              }));
    // A record that is not identified must not be found by its curnick, even when the text
    // matches.
    ASSERT_EQ(db_->FindUserByCurnick(text), m.FirstFrom("", [&](std::size_t i) {
      return m.identified[i] && EqualsNoCase(m.curnick[i], text);
    }));
    ASSERT_EQ(db_->FindByEmail(start, text), m.FirstFrom(start, [&](std::size_t i) {
      return EqualsNoCase(m.db.records[i].texts[kEmail], text);
    }));
    // Drawn from the same 40 addresses that Run hands out, so that lookups can hit. Addresses are
    // compared exactly, without folding.
    const std::string address = "h" + std::to_string(rng() % 40) + ".example";
    ASSERT_EQ(db_->FindByAddress(start, address), m.FirstFrom(start, [&](std::size_t i) {
      const auto& list = m.db.records[i].eaddr;
      return std::find(list.begin(), list.end(), address) != list.end();
    }));
    // The empty name counts the records that have no group.
    for (const char* group : {"g0", "", "G1", "g2"}) {
      std::uint32_t members = 0;
      for (const TestRecord& r : m.db.records) members += EqualsNoCase(r.texts[kUgroup], group);
      ASSERT_EQ(db_->CountGroupMembers(group), members) << "group " << group;
    }
    // Ranges from 0 to n + 1, so it includes both the n = 0 case and a place that cannot exist.
    const auto q = static_cast<std::int32_t>(rng() % (n + 2));
    const auto min_games = static_cast<std::int32_t>(rng() % 4);
    const std::uint32_t games = rng() % 2 == 0 ? 1u : 99u;
    for (bool reverse : {false, true}) {
      ASSERT_EQ(db_->QualifiedPlace(q, min_games, games, reverse),
                m.QualifiedPlace(q, min_games, games, reverse))
          << "n " << q << " min " << min_games << " games " << games << " reverse " << reverse;
    }
    ASSERT_EQ(db_->QualifiedCount(min_games, games), m.QualifiedCount(min_games, games));
  }
  void CompareAll(const Model& m, const std::vector<std::string>& pool) {
    ASSERT_EQ(db_->record_count(), m.db.records.size());
    ASSERT_EQ(db_->sort_type(), m.db.sort_type);
    for (const std::string& name : pool) {
      CompareName(m, name);
      if (HasFatalFailure()) return;
    }
    for (std::uint32_t k = 0; k <= m.db.records.size(); ++k) {
      ComparePosition(m, k);
      if (HasFatalFailure()) return;
    }
    std::string why;
    ASSERT_TRUE(db_->CheckInvariants(&why)) << why;
  }

  void Run(std::uint32_t seed, int steps) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Seeds differ in how often they save, so that some pile up many
    // deleted records between two saves and others few.
    const std::uint32_t save_weight = 1 + seed % 4 * 6;
    constexpr int kPool = 300;
    std::vector<std::string> pool;
    for (int k = 0; k < kPool; ++k) pool.push_back("pl" + std::to_string(k));
    // Raises about a quarter of the letters, so that lookups must fold case. A record keeps the
    // spelling it was added with, and the saved bytes show it.
    auto spelled = [&](const std::string& name) {
      std::string s = name;
      for (char& c : s) {
        if (rng() % 4 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      return s;
    };
    const std::vector<std::string> texts = {"", "a@x", "A@X", "b@x", "uu", "UU", "zz"};

    db_->AddGroup("g0");
    db_->AddGroup("g1");
    Model m;
    for (const char* g : {"g0", "g1"}) {
      TestGroup group;
      group.name = g;
      m.db.groups.push_back(group);
    }
    db_->SaveDatabase();
    ASSERT_EQ(FileBytes(), EncodeDatabase(m.db));
    // Must be copied after the save, since a later Reopen brings back exactly this state.
    Model saved = m;  // what the file holds
    int address_counter = 0;

    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const std::size_t n = m.db.records.size();
      const std::string name = spelled(pool[rng() % kPool]);
      // Mostly names that exist, so that changes and deletes find a record.
      const std::string existing = n > 0 && rng() % 4 != 0 ? spelled(m.db.records[rng() % n].name) : name;
      // The width of each range below is that operation's weight, and values from 200 up save.
      // Seed 1 has a save weight of 7, so 7 values in 207 save; seed 4 has 1 in 201.
      const auto op = static_cast<std::uint32_t>(rng() % (200 + save_weight));
      if (op < 50) {
        db_->AddRecord(name.c_str());
        m.Add(name);
      } else if (op < 80) {
        const std::uint32_t stat = std::vector<std::uint32_t>{0, 1, 5, 99, 119}[rng() % 5];
        // From -5 to 20, so stats can go below zero.
        const auto amount = static_cast<std::int32_t>(rng() % 26) - 5;
        db_->IncStat(name.c_str(), stat, amount);
        // Incrementing a stat of an unknown name creates the record, hence FindOrAdd.
        TestRecord& r = m.db.records[m.FindOrAdd(name)];
        // Added as unsigned so that an overflow wraps round, where signed addition would be
        // undefined.
        r.stats[stat] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.stats[stat]) +
                                                  static_cast<std::uint32_t>(amount));
      } else if (op < 120) {
        db_->DeleteRecord(existing.c_str());
        m.Delete(existing);
      } else if (op < 123) {
        // A purge: many deletes in a row.
        for (int k = 0; k < 25 && !m.db.records.empty(); ++k) {
          // A copy, because Delete erases the string a reference would point to.
          const std::string gone = m.db.records[rng() % m.db.records.size()].name;
          db_->DeleteRecord(gone.c_str());
          m.Delete(gone);
        }
      } else if (op < 133) {
        db_->RenameRecord(name.c_str(), existing.c_str());
        m.Rename(name, existing);
      } else if (op < 136) {
        const std::string into = n > 0 ? m.db.records[rng() % n].name : name;
        db_->MergeStats(into.c_str(), existing.c_str());
        const int to = m.Find(into), gone = m.Find(existing);
        // Merging a record into itself, or with either name unknown, changes nothing.
        if (to != -1 && gone != -1 && to != gone) {
          for (std::size_t s = 0; s < 120; ++s) {
            std::int32_t& v = m.db.records[to].stats[s];
            v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) +
                                          static_cast<std::uint32_t>(m.db.records[gone].stats[s]));
          }
          // The merged record must go before the sort, or the new ranking would still list it. The
          // sort by stat 0 happens even if no ranking was kept before. The index in `to` may be
          // off after this delete.
          m.Delete(existing);
          m.Sort(0);
        }
      } else if (op < 146) {
        const std::uint32_t stat = std::vector<std::uint32_t>{0, 1, 5, 120, 125, 219, 240}[rng() % 7];
        db_->Sort(stat);
        m.Sort(stat);
      } else if (op < 160) {
        const int field = std::vector<int>{kTitle, kEmail, kUnick}[rng() % 3];
        const KNickSysFile::TextField lib_field =
            field == kTitle ? KNickSysFile::kTitle
                            : field == kEmail ? KNickSysFile::kEmail : KNickSysFile::kUnick;
        const std::string& text = texts[rng() % texts.size()];
        db_->SetProfileText(lib_field, existing.c_str(), text.c_str());
        if (const int i = m.Find(existing); i != -1) m.db.records[i].texts[field] = text;
      } else if (op < 165) {
        const char* group = std::vector<const char*>{"g0", "G1", "", "g2"}[rng() % 4];
        db_->SetProfileText(KNickSysFile::kUgroup, existing.c_str(), group);
        const int i = m.Find(existing);
        // A group text is accepted when it is empty or names an existing group, and is stored as
        // given: "G1" stays "G1" though the group is "g1".
        if (i != -1 && (group[0] == '\0' || m.FindGroup(group) != -1)) {
          m.db.records[i].texts[kUgroup] = group;
        }
      } else if (op < 168) {
        // Groups come, go and change names; their members follow.
        const std::vector<std::string> names = {"g0", "g1", "g2", "G0"};
        const std::string& a = names[rng() % names.size()];
        const std::string& b = names[rng() % names.size()];
        const int kind = static_cast<int>(rng() % 3);
        if (kind == 0) {
          db_->AddGroup(a.c_str());
          if (m.FindGroup(a) == -1) {
            TestGroup group;
            group.name = a;
            m.db.groups.push_back(group);
          }
        } else if (kind == 1) {
          db_->DeleteGroup(a.c_str());
          if (const int g = m.FindGroup(a); g != -1) {
            m.db.groups.erase(m.db.groups.begin() + g);
            m.Regroup(a, "");
          }
        } else {
          db_->RenameGroup(a.c_str(), b.c_str());
          const int g = m.FindGroup(b);
          // Here a is the new name and b the old one. Changing "g0" to "G0" is refused, since the
          // new name already finds the group.
          if (m.FindGroup(a) == -1 && g != -1) {
            m.db.groups[g].name = a;
            m.Regroup(b, a);
          }
        }
      } else if (op < 172) {
        const std::string address = "h" + std::to_string(address_counter++ % 40) + ".example";
        const int i = m.Find(existing);
        if (i != -1) {
          auto& list = m.db.records[i].eaddr;
          // The database is called only when the list has room and lacks the address, so full
          // lists and duplicates are not part of this comparison.
          if (list.size() < 10 && std::find(list.begin(), list.end(), address) == list.end()) {
            db_->AddEaddress(existing, address.c_str());
            list.push_back(address);
          }
        }
      } else if (op < 180) {
        const std::string& nick = texts[rng() % texts.size()];
        const bool on = rng() % 3 != 0;
        db_->SetProfileText(KNickSysFile::kCurnick, existing.c_str(), nick.c_str());
        db_->SetIdentify(existing.c_str(), on);
        if (const int i = m.Find(existing); i != -1) {
          m.curnick[i] = nick;
          m.identified[i] = on;
        }
      } else if (op < 188) {
        const std::size_t slot = rng() % 20;
        const auto value = static_cast<std::uint8_t>(rng() % 3);
        db_->SetRecordFlag(KNickSysFile::kSet, name.c_str(), slot, value);
        m.db.records[m.FindOrAdd(name)].set[slot] = value;
      } else if (op < 189) {
        db_->ClearStats();
        for (TestRecord& r : m.db.records) r.stats.fill(0);
        // The values become 0, but the order and the sort type stay.
        for (auto& entry : m.db.ranking) entry.second = 0.0f;
      } else if (op < 190) {
        if (rng() % 4 == 0) {
          db_->ClearRecords();
          m.db.records.clear();
          m.db.ranking.clear();
          // Clearing the records also ends the ranking, while the groups remain.
          m.db.sort_type = 0;
          m.curnick.clear();
          m.identified.clear();
        }
      } else if (op < 200) {
        // A new process: what was saved last comes back.
        Reopen();
        m = saved;
        // The snapshot still carries the curnicks and identified marks of the moment it was saved,
        // so they must be reset here.
        m.Reloaded();
      } else {
        db_->SaveDatabase();
        ASSERT_EQ(FileBytes(), EncodeDatabase(m.db));
        saved = m;
        if (rng() % 3 == 0) {
          Reopen();
          m.Reloaded();
        }
      }
      // Needs its own test: CheckInvariants answers true for a failed database.
      ASSERT_FALSE(db_->failed());
      // A few queries after every step, every query now and then.
      for (int k = 0; k < 3; ++k) {
        CompareName(m, spelled(pool[rng() % kPool]));
        // Reaches up to two positions from the record count, so positions past the end are asked
        // for too.
        ComparePosition(m, static_cast<std::uint32_t>(rng() % (m.db.records.size() + 2)));
        if (HasFatalFailure()) return;
      }
      CompareScans(m, rng, texts);
      if (HasFatalFailure()) return;
      if (step % 250 == 0 || step == steps - 1) {
        CompareAll(m, pool);
        if (HasFatalFailure()) return;
      }
    }
    // Compares the changes made since the last save in the loop.
    db_->SaveDatabase();
    ASSERT_EQ(FileBytes(), EncodeDatabase(m.db));
  }
};

TEST_F(DifferentialTest, RandomSequencesAnswerAsTheDenseModel) {
  const int seeds = EnvInt("NICKSYS_DIFF_SEEDS", 6);
  const int steps = EnvInt("NICKSYS_DIFF_STEPS", 2000);
  for (int seed = 1; seed <= seeds; ++seed) {
    // The seeds share one database, while Run starts from an empty model, so records and groups
    // left by the last seed must go first.
    db_->ClearRecords();
    db_->ClearGroups();
    Run(static_cast<std::uint32_t>(seed), steps);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
