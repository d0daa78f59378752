// KStatFile: the game stat buffer. The players of the game in progress with
// 120 statistics each, in memory only, merged into the player database in
// one step at the end of the game.
#ifndef NICKSYS_NICKSYS_KSTATFILE_H_
#define NICKSYS_NICKSYS_KSTATFILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/statvalue.h"
#include "nicksys/textcolumn.h"

class KNickSysFile;

// Invariants: names_ and every slot of stats_ have count() entries, entry r
// of each belonging to player r, in the order of addition; names are
// unique under ASCII folding; slots_ holds every player's index once, at
// the probe run of its name's hash, so each of the many stat changes of a
// game finds its player with one hash and about one compare. An allocation
// failure throws std::bad_alloc and leaves the buffer as it was.
class KStatFile {
 public:
  static constexpr std::int32_t kNoIndex = -1;

  KStatFile() = default;  // empty
  KStatFile(const KStatFile&) = delete;
  KStatFile& operator=(const KStatFile&) = delete;

  std::uint32_t count() const { return static_cast<std::uint32_t>(names_.size()); }

  // Index of the player named `name` (ASCII letters folded), or kNoIndex.
  std::int32_t FindGamePlayer(std::string_view name) const;
  // Appends the player with all stats 0, unless the name is in the buffer.
  void AddGamePlayer(std::string_view name);
  // Removes the player; later players move up by one. Absent: nothing.
  void DeleteGamePlayer(std::string_view name);
  // Changes stat `stat` of the player by `amount` as `how` says
  // (ChangedStat: 32-bit wrap), appending the player when absent. A stat of
  // 120 or more changes nothing and appends nobody. IncGameStat, DecGameStat
  // and SetGameStat are its three changes.
  void ChangeGameStat(std::string_view name, std::uint32_t stat, std::int32_t amount,
                      StatChange how);
  void IncGameStat(std::string_view name, std::uint32_t stat, std::int32_t amount);
  void DecGameStat(std::string_view name, std::uint32_t stat, std::int32_t amount);
  void SetGameStat(std::string_view name, std::uint32_t stat, std::int32_t value);
  // Gives player `old_name` the name `new_name`, keeping values and place;
  // nothing when the new name is in the buffer (also as the same player in
  // other letter case) or the old one is not.
  void RenameGamePlayer(std::string_view new_name, std::string_view old_name);
  // Removes every player; the room they took stays for the next game.
  void ClearGame();
  // Stat `stat` of the player at `index`, or -1.0 when index is not below
  // count() or stat not below 120.
  double GameStatAt(std::uint32_t index, std::uint32_t stat) const;
  // Name of the player at `index`, or "" when out of range. The view is
  // valid until the buffer changes.
  std::string_view GamePlayerNameAt(std::uint32_t index) const;
  // Adds every value of every player, zero included, into `db` with IncStat
  // (which adds a record for a player that has none). The buffer stays.
  void MergeInto(KNickSysFile& db) const;

 private:
  // Index of the player named `name`, appended when absent.
  std::uint32_t FindOrAddGamePlayer(std::string_view name);

  // One entry of the hash table: a player's index plus one (0 = free) and
  // the hash of its name.
  struct Slot {
    std::uint32_t index_plus_one;
    std::uint32_t hash;
  };
  // Puts player `r` into slots_, which has a free entry.
  void PlaceSlot(std::uint32_t r, std::uint32_t hash);
  // Builds slots_ anew for `count` players, the first `count` of names_;
  // it grows (to a size that keeps it at most half full) only when its room
  // is too small, and allocates nothing otherwise.
  void RebuildSlots(std::size_t count);

  std::vector<std::string> names_;          // as given, in order of addition
  std::vector<Slot> slots_;                 // power-of-two size, at most half full
  SlotBlock<std::int32_t, kNumStats> stats_;  // stat s of player r: At(s, r)
};

#endif  // NICKSYS_NICKSYS_KSTATFILE_H_
