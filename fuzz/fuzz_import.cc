// Any bytes as the JSON of `nicksys import`: the import never crashes and
// ends in an exit status; every message is one line of at most a few
// thousand bytes with no control character (however long or strange the
// text it repeats); nothing is written unless the import succeeds; and a
// file it writes loads, in the library and in the tools' reader alike, and
// exports to JSON that imports to the same file again, byte for byte.
#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz/fuzzutil.h"
#include "nicksys/knicksysfile.h"
#include "tools/dbfile.h"
#include "tools/tools.h"

namespace {

std::string Scratch(const char* name) { return ScratchDir() + "/gorlix/stat/" + name; }

int Import(const std::string& json, const std::string& out, std::string* messages) {
  ImportOptions o;
  o.json = json;
  o.out = out;
  std::ostringstream err;
  const int status = RunImport(o, err);
  *messages = err.str();
  CheckToolMessages(*messages);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CleanScratch();
  const std::string in = Scratch("in.json");
  const std::string out = Scratch("out.dat");
  WriteWholeFile(in.c_str(), data, size);
  std::string messages;
  const int status = Import(in, out, &messages);
  if (status != kExitOk && status != kExitBadInput && status != kExitIo) FuzzFail("exit status");
  std::error_code ec;
  if (status != kExitOk) {
    // Nothing but the input: neither the file nor a temporary of any name.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(in).parent_path(), ec)) {
      if (entry.path().filename() != "in.json") FuzzFail("an import that failed left a file behind");
    }
    return 0;
  }
  const std::string image = ReadWholeFile(out.c_str());
  DbFile examined;
  examined.Examine(image);
  if (!examined.loads()) FuzzFail("the tools' reader refuses a file that import wrote");
  {
    KNickSysFile db(out.c_str());
    if (db.failed()) FuzzFail("the library refuses a file that import wrote");
    std::string why;
    if (!db.CheckInvariants(&why)) FuzzFail("an imported file breaks an invariant");
  }
  if (ReadWholeFile(out.c_str()) != image) FuzzFail("loading an imported file changed it");
  // Its export imports to the same bytes.
  ExportOptions e;
  e.path = out;
  e.out = Scratch("again.json");
  std::ostringstream err;
  if (RunExport(e, err) != kExitOk) FuzzFail("an imported file does not export");
  CheckToolMessages(err.str());
  if (Import(e.out, Scratch("again.dat"), &messages) != kExitOk) {
    FuzzFail("the export of an imported file does not import");
  }
  if (ReadWholeFile(Scratch("again.dat").c_str()) != image) {
    FuzzFail("export and import again changed an imported file");
  }
  return 0;
}
