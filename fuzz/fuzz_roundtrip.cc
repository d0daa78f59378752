// A save-and-reload round trip after any sequence of command lines (the
// input form is described in fuzzutil.h): once the lines have run, the
// getters are asked (questions derived from the database's contents, see
// getters.h), then `savedata`, an unload and a load, and every getter must
// answer exactly as before, apart from what the file does not keep
// (curnick, curaddress, identify); a second `savedata` must then write the
// same bytes as the first. The saved bytes hold every value, so the
// getters ask each record about a sample of the statistic and flag names,
// a different one for each record. The game stat buffer and the integer
// tables are not asked: they live in memory only. The flood lists outlive
// the reload and must answer as before too.
#include <cstdio>
#include <string>

#include "fuzz/fuzzutil.h"
#include "fuzz/getters.h"
#include "host/lifecycle.h"
#include "nicksys/knicksysfile.h"

namespace {

// The database file as the library names it, relative to the scratch
// directory (its files are in memory, by their names).
std::string SavedBytes() { return ReadWholeFile("gorlix/stat/nicksys.dat"); }

std::string Everything() {
  std::string out = AskEveryGetter(GetterScope::kStored, GetterNames::kSampled);
  for (const char* line : {"getflooder 1", "getflooder 2", "getflooder 3", "getidflooder 1",
                           "getidflooder 2", "getidflooder 3"}) {
    std::string answer;
    RunCheckedLine(line, &answer);
    out.append(line).append(" => ").append(answer).push_back('\n');
  }
  return out;
}

// The first line in which the two transcripts differ, for the report.
void ShowDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto line = [&](const std::string& s) {
    const std::size_t end = s.find('\n', start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  std::fprintf(stderr, "before the reload: %s\nafter the reload:  %s\n", line(a).c_str(),
               line(b).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunFreshInput(data, size);
  // A database that failed (it cannot, short of memory) keeps nothing.
  if (!ModuleLoaded() || Db().failed()) {
    EndInput();
    return 0;
  }
  const std::string before = Everything();
  if (RunCheckedLine("savedata") != 1) FuzzFail("savedata answered other than 1");
  const std::string saved = SavedBytes();
  if (saved.empty()) FuzzFail("savedata wrote no file");
  UnloadModule(0);
  LoadModule();
  if (!ModuleLoaded() || Db().failed()) FuzzFail("a saved database does not load");
  CheckDatabase();
  const std::string after = Everything();
  if (before != after) {
    ShowDifference(before, after);
    FuzzFail("a getter answers otherwise after savedata and a reload");
  }
  if (RunCheckedLine("savedata") != 1) FuzzFail("savedata answered other than 1 after a reload");
  if (SavedBytes() != saved) FuzzFail("a reloaded database saves other bytes");
  EndInput();
  return 0;
}
