// The name tables and their lookups. The tables are small (at
// most 30 names), so a lookup is a scan in slot order.
#include "vocab/privnames.h"

#include <iterator>
#include <string_view>

#include "util/asciifold.h"

namespace {

constexpr const char* kPrivNames[] = {
    "kick",         "halt",       "endreg",     "k",
    "ban",          "ignore",     "pause",      "op",
    "restart",      "say",        "reguser",    "protect",
    "newsadmin",    "guestadmin", "botadmin",   "logadmin",
    "pointadmin",   "goloadmin",  "statadmin",  "nicksysadmin",
    "globalmes",    "register",   "notes",      "setblocked",
    "nonclones",    "addresses",  "lockset",    "userhost",
    "operschan",    "ignorehidden",
};

constexpr const char* kSettingNames[] = {
    "hidden",       "addprot",     "aop",         "regnotice",
    "gamenotices",  "globalmes",   "entrynotice", "nsident",
    "areg",         "nonclone",    "blocked",     "aswitch",
    "aaddswitch",   "mesvsnotice", "akillme",     "showidentmes",
    "showemail",
};

// The setting names with `email` and `address` at slots 9 and 10, and three
// more slots.
constexpr const char* kLocksetNames[] = {
    "hidden",       "addprot",     "aop",         "regnotice",
    "gamenotices",  "globalmes",   "entrynotice", "nsident",
    "areg",         "email",       "address",     "aswitch",
    "aaddswitch",   "mesvsnotice", "akillme",     "showidentmes",
    "showemail",    "info",        "pass",        "anick",
};

static_assert(std::size(kPrivNames) == kPrivNameCount);
static_assert(std::size(kSettingNames) == kSettingNameCount);
static_assert(std::size(kLocksetNames) == kLocksetNameCount);

constexpr int kAbsent = -1;

// The slot of the first name in `names` equal to `word`, or kAbsent.
template <std::size_t N>
int FindSlot(const char* const (&names)[N], const char* word) {
  if (word == nullptr) return kAbsent;
  const std::string_view w = word;
  for (std::size_t slot = 0; slot < N; ++slot) {
    if (EqualsNoCase(w, names[slot])) return static_cast<int>(slot);
  }
  return kAbsent;
}

// A misspelt word acts on slot 0.
template <std::size_t N>
unsigned SlotOrZero(const char* const (&names)[N], const char* word) {
  const int slot = FindSlot(names, word);
  return slot == kAbsent ? 0 : static_cast<unsigned>(slot);
}

template <std::size_t N>
const char* NameAt(const char* const (&names)[N], unsigned slot) {
  return slot < N ? names[slot] : nullptr;
}

}  // namespace

unsigned PrivSlot(const char* word) { return SlotOrZero(kPrivNames, word); }

unsigned SettingSlot(const char* word) {
  return SlotOrZero(kSettingNames, word);
}

unsigned LocksetSlot(const char* word) {
  return SlotOrZero(kLocksetNames, word);
}

unsigned GroupSettingSlot(const char* /*word*/) { return 0; }

bool IsCorrectPriv(const char* word) {
  return FindSlot(kPrivNames, word) != kAbsent;
}

const char* PrivName(unsigned slot) { return NameAt(kPrivNames, slot); }

const char* SettingName(unsigned slot) { return NameAt(kSettingNames, slot); }

const char* LocksetName(unsigned slot) { return NameAt(kLocksetNames, slot); }
