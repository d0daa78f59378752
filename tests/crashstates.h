// Power cuts, not only kills: from the calls a save made (recorded by the
// fault seam), every state of one directory that a power cut could leave
// under the weakest persistence that POSIX and NTFS promise:
//   - a write not followed by a flush of its file may be lost, cut short,
//     or persist while an earlier one is lost (out of order);
//   - a create, link, rename or delete not followed by a sync of the
//     directory may be lost, independently of the others;
//   - what a flush or a directory sync covered is on disk.
// The power may go after any call. (In the manner of Pillai et al.,
// "All File Systems Are Not Created Equal", OSDI 2014.)
#ifndef NICKSYS_TESTS_CRASHSTATES_H_
#define NICKSYS_TESTS_CRASHSTATES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/kport_fault.h"

// The files of a directory: name (as the calls name them) to contents.
using DirState = std::map<std::string, std::string>;

struct CrashCount {
  std::uint64_t states = 0;  // distinct states checked
  std::uint64_t cuts = 0;    // power cuts tried (points times choices)
  bool complete = true;      // false when `max_choices` cut the search short
};

// Calls `check` once for each distinct state that a power cut during
// `calls`, made on a directory that held `before`, can leave; stops at the
// first state `check` refuses. A point of the save with more than
// `max_choices` ways to persist is tried with that many (and the result
// says it was not complete). Only calls on paths in `before` or created by
// the calls count; reads and failed calls change nothing.
CrashCount EnumerateCrashStates(const DirState& before, const std::vector<kfault::Event>& calls,
                                const std::function<bool(const DirState&)>& check,
                                std::uint64_t max_choices = 1u << 20);

#endif  // NICKSYS_TESTS_CRASHSTATES_H_
