// The one rule of backward-shift deletion that the open-addressed tables
// (NameIndex, TextSlots) share: after an entry leaves a probe run, later
// members of the run move back into the hole unless they would then sit
// before their home, so no tombstones pile up however many keys come and go.
#ifndef NICKSYS_NICKSYS_LINEARPROBE_H_
#define NICKSYS_NICKSYS_LINEARPROBE_H_

#include <cstddef>

// Whether the entry at `j`, whose home is `home`, stays where it is when
// the hole at `hole` (earlier in its run) is being closed: when its home
// lies cyclically in (hole, j].
constexpr bool StaysBehindHole(std::size_t hole, std::size_t home, std::size_t j) {
  return (hole <= j) ? (hole < home && home <= j) : (hole < home || home <= j);
}

#endif  // NICKSYS_NICKSYS_LINEARPROBE_H_
