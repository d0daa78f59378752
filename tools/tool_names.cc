// names: every word the commands take for a statistic, a privilege, a
// setting or a lockset, with its index or slot, and the slots without a
// name, so that a script writer has the whole vocabulary at hand.
#include <string>

#include "nicksys/imageformat.h"
#include "tools/cp1251.h"
#include "tools/tools.h"
#include "vocab/privnames.h"
#include "vocab/statcatalogue.h"

namespace {

constexpr const char* kNoName = "(no name)";

// The catalogue, index by index, with each comment in UTF-8.
void ListStats(std::ostream& out) {
  out << "# stats: index, name, comment (a name outside this list means scores, "
         "index 0; iscorrectstat tells them apart)\n";
  auto row = [&](unsigned index, const char* name) {
    char comment[kStatCommentBufSize];
    StatComment(name, comment);
    out << index << "\t" << name << "\t" << ShowText(TextEncoding::kCp1251, comment) << "\n";
  };
  for (unsigned s = 0; s < kNumStats; ++s) row(s, StatName(s));
  row(kRatingStatIndex, "k");
}

// One slot table: `slots` slots, named by `name` where it names them.
void ListSlots(std::ostream& out, const char* header, std::size_t slots,
               const char* (*name)(unsigned)) {
  out << header << "\n";
  for (unsigned s = 0; s < slots; ++s) {
    const char* n = name != nullptr ? name(s) : nullptr;
    out << s << "\t" << (n != nullptr ? n : kNoName) << "\n";
  }
}

}  // namespace

int RunNames(const std::string& table, std::ostream& out, std::ostream& err) {
  const bool all = table.empty();
  bool known = all;
  auto wanted = [&](const char* t) {
    const bool yes = all || table == t;
    known = known || yes;
    return yes;
  };
  if (wanted("stats")) ListStats(out);
  if (wanted("priv")) {
    ListSlots(out,
              "# priv: slot, name, for priv and gpriv (a word outside this list means "
              "slot 0, kick; iscorrectpriv tells them apart)",
              kPrivSlots, PrivName);
  }
  if (wanted("set")) {
    ListSlots(out,
              "# set: slot, name (a word outside this list means slot 0, hidden; "
              "slots without a name cannot be reached by command)",
              kSetSlots, SettingName);
  }
  if (wanted("lockset")) {
    ListSlots(out,
              "# lockset: slot, name (a word outside this list means slot 0, hidden; "
              "slots without a name cannot be reached by command)",
              kLocksetSlots, LocksetName);
  }
  if (wanted("gset")) {
    ListSlots(out, "# gset: slot (no slot has a name: every word means slot 0)", kGsetSlots,
              nullptr);
  }
  if (!known) {
    err << "nicksys names: unknown table \"" << DisplayUtf8(table)
        << "\" (stats, priv, set, lockset or gset)\n";
    return kExitBadInput;
  }
  return kExitOk;
}
