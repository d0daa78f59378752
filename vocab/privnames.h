// The privilege, setting and lockset names: constant tables that
// turn a script's word into the slot of a byte bank (`priv`/`gpriv`, `set`,
// `lockset`, `gset`), and back. Pure lookups; no state, no allocation.
#ifndef NICKSYS_VOCAB_PRIVNAMES_H_
#define NICKSYS_VOCAB_PRIVNAMES_H_

#include <cstddef>

// Named slots per table: privilege slots 0-29 (every `priv` and `gpriv`
// slot), setting slots 0-16 (of 20 `set` slots), lockset slots 0-19 (of 30
// `lockset` slots). The group-setting table names none.
constexpr std::size_t kPrivNameCount = 30;
constexpr std::size_t kSettingNameCount = 17;
constexpr std::size_t kLocksetNameCount = 20;

// Slot of `word` in its table, comparing with ASCII letters folded and other
// bytes exact: 0-29, 0-16, 0-19. A word the table does not hold (nullptr
// included) gives 0, the slot of `kick` and of `hidden`.
unsigned PrivSlot(const char* word);
unsigned SettingSlot(const char* word);
unsigned LocksetSlot(const char* word);

// Always 0: the group-setting table holds no names, so every word reaches
// slot 0 of `gset`.
unsigned GroupSettingSlot(const char* word);

// True when `word` is one of the 30 privilege names (ASCII letters folded);
// this is what `iscorrectpriv` answers.
bool IsCorrectPriv(const char* word);

// The lower-case name (static storage) of `slot` in its table, or nullptr
// for a slot the table does not name (17-19 of `set`, 20-29 of `lockset`,
// anything beyond the banks).
const char* PrivName(unsigned slot);
const char* SettingName(unsigned slot);
const char* LocksetName(unsigned slot);

#endif  // NICKSYS_VOCAB_PRIVNAMES_H_
