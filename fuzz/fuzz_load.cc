// Any bytes as the database file: loading never crashes or reads outside
// the file, also in blocks of a few bytes; a file that loads holds every invariant and saves to an image
// that loads to the same image again; a file that does not load is never
// written; and the operator tools' reader says of every file what the
// loader does, whether it loads.
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

#include "fuzz/fuzzutil.h"
#include "nicksys/knicksysfile.h"
#include "tools/dbfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    UseMemoryFiles();
    return ScratchDir() + "/gorlix/stat/nicksys.dat";
  }();
  const char* kPath = path.c_str();
  CleanScratch();
  WriteWholeFile(kPath, data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  bool failed;
  {
    // Read in blocks of 1 to 29 bytes, so that texts, lists and values run
    // across blocks and sections are read again across them.
    KNickSysFile db(kPath, 1 + static_cast<std::uint32_t>(size % 29));
    failed = db.failed();
    if (!failed) {
      std::string why;
      if (!db.CheckInvariants(&why)) {
        std::fprintf(stderr, "database invariant broken: %s\n", why.c_str());
        FuzzFail("a loaded file breaks an invariant");
      }
      db.SaveDatabase();
    }
  }
  DbFile examined;
  examined.Examine(input);
  if (examined.loads() == failed) {
    FuzzFail(failed ? "the tools say a file loads that the library refuses"
                    : "the tools say a file the library loads does not load");
  }
  if (failed) {
    if (ReadWholeFile(kPath) != input) FuzzFail("a file that did not load was written");
    return 0;
  }
  // The saved image is canonical: loading and saving it changes nothing.
  const std::string saved = ReadWholeFile(kPath);
  {
    KNickSysFile db(kPath);
    if (db.failed()) FuzzFail("a saved image does not load");
    db.SaveDatabase();
  }
  if (ReadWholeFile(kPath) != saved) FuzzFail("saving a saved image changed it");
  // Whatever loaded, loaded whole: the saved image is the input's prefix
  // unless the input was empty (a new database) or had trailing bytes.
  if (size > 0 && std::memcmp(saved.data(), input.data(), std::min(saved.size(), input.size())) != 0) {
    FuzzFail("the saved image differs from the file it was loaded from");
  }
  return 0;
}
