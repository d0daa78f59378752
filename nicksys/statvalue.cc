// The ranking's order of records by their values.
#include "nicksys/statvalue.h"

#include <algorithm>
#include <cmath>

// Inside a part between NaNs `>` is a strict weak ordering, so each part
// is sorted on its own.
void RankByValue(std::vector<RankedRecord>& entries) {
  auto higher = [](const RankedRecord& a, const RankedRecord& b) { return a.value > b.value; };
  auto part = entries.begin();
  while (part != entries.end()) {
    auto end = std::find_if(part, entries.end(),
                            [](const RankedRecord& r) { return std::isnan(r.value); });
    std::stable_sort(part, end, higher);
    part = (end == entries.end()) ? end : end + 1;
  }
}
