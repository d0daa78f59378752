// TFloodProt: the nick flood list, recent events of IRC users in the order
// the scripts recorded them, and the module-level list behind the commands.
#ifndef NICKSYS_FLOODPROT_TFLOODPROT_H_
#define NICKSYS_FLOODPROT_TFLOODPROT_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "util/asciifold.h"
#include "util/keyedhash.h"

// A table over the list's own nicks or ids, ASCII letters folded. The nicks
// are anyone's: the hash is keyed, so none can be picked to collide.
template <typename Value>
using NickTable = KeyedTextMap<Value, TextKeys::kFolded, std::string_view>;

// Invariants: events_ holds the recorded events from the oldest (front) to
// the youngest (back), each with its own copy of the nick as sent; only
// PurgeOlder and RemoveNick take events out, so the list holds what the
// window of the last purge kept plus what was recorded since. Times are the
// scripts' own numbers; the list never reads a clock. An allocation failure
// throws std::bad_alloc and leaves the list as it was.
class TFloodProt {
 public:
  TFloodProt() = default;                       // empty
  TFloodProt(const TFloodProt&) = delete;
  TFloodProt& operator=(const TFloodProt&) = delete;

  std::size_t Size() const { return events_.size(); }
  // Forgets every event (for a fresh start within one process, as tests
  // and the fuzzers need).
  void Clear() { events_.clear(); }

  // Appends an event of `nick` at `time` as the youngest.
  void AddEntry(std::int32_t time, std::string_view nick);

  // Removes every event, of any nick, with now - time > window, the
  // difference taken exactly (64 bits); an event exactly `window` old stays.
  void PurgeOlder(std::int32_t now, std::int32_t window);

  // Removes every event whose nick equals `nick`, ASCII letters folded.
  void RemoveNick(std::string_view nick);

  // Among the nicks (ASCII letters folded) with at least `threshold` events
  // in the list, the one whose oldest event is the oldest, spelled as in
  // that event; the empty text when there is none. A threshold of 1 or less
  // answers the oldest event's nick of a non-empty list. The view stays
  // valid until the list changes.
  std::string_view FindFlooder(std::int32_t threshold) const;

 private:
  struct Event {
    std::int32_t time;     // as the script sent it
    std::string nick;      // as the script spelled it
  };

  std::list<Event> events_;   // oldest first
};

// The module's nick flood list: empty when the module is loaded, never
// emptied by UnloadDll, released when the module leaves the process.
TFloodProt& NickFloodList();

#endif  // NICKSYS_FLOODPROT_TFLOODPROT_H_
