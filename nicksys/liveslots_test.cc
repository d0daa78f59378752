// LiveSlots against a plain vector of marks: random appends and removals,
// every slot's dense index and every index's slot compared after each.
#include "nicksys/liveslots.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(LiveSlotsTest, TranslatesAsACountOfTheLiveSlotsBefore) {
  // The first Kill builds the bit words from the slots then present: 64 fills one word exactly,
  // while 100 needs a second word with only its low 36 bits set.
  for (std::uint32_t start : {0u, 1u, 7u, 64u, 100u, 3000u}) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::mt19937 rng(start + 1);
    LiveSlots slots;
    slots.Reset(start);
    std::vector<bool> live(start, true);
    for (int step = 0; step < 400; ++step) {
      // About two steps in three remove, so small starts keep running empty; the live() test then
      // forces an append, and also guarantees that the retry loop below can end.
      const bool kill = rng() % 3 != 0 && slots.live() > 0;
      if (kill) {
        std::uint32_t s;
        do s = static_cast<std::uint32_t>(rng() % live.size()); while (!live[s]);
        slots.Kill(s);
        live[s] = false;
      } else {
        slots.PushLive();
        live.push_back(true);
      }
      ASSERT_EQ(slots.slots(), live.size());
      std::uint32_t index = 0;
      for (std::uint32_t s = 0; s < live.size(); ++s) {
        ASSERT_EQ(slots.IsLive(s), live[s]) << "slot " << s;
        // Checked for dead slots too, whose index is that of the next live slot.
        ASSERT_EQ(slots.IndexOf(s), index) << "slot " << s;
        if (live[s]) {
          ASSERT_EQ(slots.SlotAt(index), s) << "index " << index;
          ++index;
        }
      }
      ASSERT_EQ(slots.live(), index);
    }
    slots.Reset(5);
    EXPECT_EQ(slots.dead(), 0u);
    EXPECT_EQ(slots.SlotAt(4), 4u);
    EXPECT_EQ(slots.MemoryBytes(), 0u);
  }
}

}  // namespace
