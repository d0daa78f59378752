// Any bytes as a database file through the operator tools: the tools'
// reader (DbFile) never crashes or reads outside the bytes, and reads every
// field of a whole file; info, check, export (JSON, CSV, --damaged) and
// leaderboard end in an exit status, writing one short line without
// control characters a message. (That the reader says of every file what
// the library's loader says, whether it loads, is fuzz_load's check; that
// a file that loads comes back from its export, fuzz_exchange's.)
#include <sstream>
#include <string>

#include "fuzz/fuzzutil.h"
#include "tools/dbfile.h"
#include "tools/report.h"
#include "tools/tools.h"
#include "util/asciifold.h"

namespace {

std::string Scratch(const char* name) { return ScratchDir() + "/gorlix/stat/" + name; }

void CheckStatus(int status) {
  if (status != kExitOk && status != kExitBadInput && status != kExitIo) FuzzFail("exit status");
}

// Every field of a whole file, read and looked up as the tools do.
void ReadEverything(const DbFile& db) {
  std::size_t sink = 0;
  for (const ImageProblem& p : db.problems()) CheckToolMessages(DescribeProblem(db, p) + "\n");
  if (!db.whole()) return;
  for (std::uint32_t i = 0; i < db.records(); ++i) {
    const std::int32_t found = db.FindRecord(db.Name(i));
    if (found < 0 || static_cast<std::uint32_t>(found) > i || !EqualsNoCase(db.Name(found), db.Name(i))) {
      FuzzFail("a record's name does not find it, or an earlier one of its name");
    }
    CheckToolMessages(RecordLabel(db, i) + "\n");
    for (std::size_t k = 0; k < kRecordTextCount; ++k) sink += db.Text(k, i).size();
    sink += db.Eaddr(i).size();
    for (std::size_t s = 0; s < kNumStats; ++s) sink += static_cast<std::uint32_t>(db.Stat(s, i));
    for (std::size_t k = 0; k < kTimeCount; ++k) sink += static_cast<std::uint32_t>(db.Time(k, i));
    for (std::size_t s = 0; s < kSetSlots; ++s) sink += db.Set(s, i);
    for (std::size_t s = 0; s < kLocksetSlots; ++s) sink += db.Lockset(s, i);
    for (std::size_t s = 0; s < kPrivSlots; ++s) sink += db.Priv(s, i);
  }
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    const std::int32_t found = db.FindGroup(db.GroupName(g));
    if (found < 0 || static_cast<std::uint32_t>(found) > g) FuzzFail("a group's name does not find it");
    CheckToolMessages(GroupLabel(db, g) + "\n");
    for (std::size_t k = 0; k < kGroupTextCount; ++k) sink += db.GroupText(k, g).size();
    for (std::size_t s = 0; s < kGsetSlots; ++s) sink += db.Gset(s, g);
    for (std::size_t s = 0; s < kGprivSlots; ++s) sink += db.Gpriv(s, g);
  }
  if (db.has_ranking()) {
    for (std::uint32_t p = 0; p < db.records(); ++p) {
      sink += db.RankName(p).size();
      sink += db.RankValue(p) > 0.0f;
      if (db.ranking_mapped() && db.RankRecord(p) >= db.records()) FuzzFail("a ranked record out of range");
    }
  }
  if (sink == 1) std::fputc(' ', stderr);  // keeps the reads
}

// Runs a tool with its messages checked; answers its status.
template <typename Tool>
int Run(Tool tool, std::string* out = nullptr) {
  std::ostringstream o, e;
  const int status = tool(o, e);
  CheckStatus(status);
  CheckToolMessages(e.str());
  if (out != nullptr) *out = o.str();
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CleanScratch();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DbFile db;
  db.Examine(bytes);
  ReadEverything(db);

  const std::string path = Scratch("nicksys.dat");
  WriteWholeFile(path.c_str(), data, size);
  std::string info, check;
  Run([&](std::ostream& o, std::ostream& e) { return RunInfo(path, o, e); }, &info);
  CheckToolMessages(info);
  Run([&](std::ostream& o, std::ostream& e) { return RunCheck(path, o, e); }, &check);
  CheckToolMessages(check);
  ExportOptions e;
  e.path = path;
  e.out = Scratch("out.json");
  Run([&](std::ostream&, std::ostream& err) { return RunExport(e, err); });
  ExportOptions damaged = e;
  damaged.damaged = true;
  damaged.out = Scratch("damaged.json");
  Run([&](std::ostream&, std::ostream& err) { return RunExport(damaged, err); });
  for (const char* table : {"records", "groups"}) {
    ExportOptions csv = e;
    csv.format = "csv";
    csv.table = table;
    csv.out = Scratch("out.csv");
    csv.force = true;
    Run([&](std::ostream&, std::ostream& err) { return RunExport(csv, err); });
  }
  LeaderboardOptions board;
  board.path = path;
  board.stat = "scores";
  board.html = Scratch("board.html");
  Run([&](std::ostream&, std::ostream& err) { return RunLeaderboard(board, err); });

  return 0;
}
