// Any bytes as the database file: when the file loads, its JSON export,
// in either text encoding, imports back to the file's own bytes (the
// sections, without what follows the last one, which nothing reads; an
// empty file comes back as the header of a new database).
#include <cstdio>
#include <sstream>
#include <string>

#include "fuzz/fuzzutil.h"
#include "nicksys/imagereader.h"
#include "tools/dbfile.h"
#include "tools/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  DbFile examined;
  examined.Examine(input);
  if (!examined.loads()) return 0;
  std::string want;
  if (examined.empty_file()) {
    want.assign(kImageMagic, kImageMagicSize);
    want.append(12, '\0');
  } else {
    want = input.substr(0, examined.layout().end);
  }
  static const std::string dir = ScratchDir() + "/gorlix/stat/";
  static const std::string db_path = dir + "in.dat";
  static const std::string json_path = dir + "out.json";
  static const std::string back_path = dir + "back.dat";
  for (const char* encoding : {"cp1251", "utf-8"}) {
    CleanScratch();
    WriteWholeFile(db_path.c_str(), data, size);
    std::ostringstream err;
    ExportOptions e;
    e.path = db_path;
    e.out = json_path;
    e.encoding = encoding;
    if (RunExport(e, err) != kExitOk) {
      std::fprintf(stderr, "%s: %s", encoding, err.str().c_str());
      FuzzFail("a file that loads does not export");
    }
    ImportOptions i;
    i.json = json_path;
    i.out = back_path;
    i.encoding = encoding;
    if (RunImport(i, err) != kExitOk) {
      std::fprintf(stderr, "%s: %s", encoding, err.str().c_str());
      FuzzFail("the export of a file that loads does not import");
    }
    if (ReadWholeFile(back_path.c_str()) != want) {
      std::fprintf(stderr, "%s\n", encoding);
      FuzzFail("export and import changed the bytes of a file that loads");
    }
  }
  return 0;
}
