// The crash states of a recorded save: the calls become operations on
// names and file contents, replayed from the state before with every choice
// of which unprotected operations reached the disk.
#include "tests/crashstates.h"

#include <set>

namespace {

using kfault::Call;

enum class OpKind { kCreate, kLink, kRename, kUnlink, kWrite, kFlush, kSync };

struct Op {
  OpKind kind;
  std::string a, b;  // the names a directory operation works on
  int inode = -1;    // the file a create makes, or a write or flush works on
  std::uint64_t offset = 0;
  std::string bytes;
};

bool IsDirectoryOp(OpKind k) {
  return k == OpKind::kCreate || k == OpKind::kLink || k == OpKind::kRename ||
         k == OpKind::kUnlink;
}

// Names (directory entries) and the contents of each file (by inode).
struct Fs {
  std::map<std::string, int> names;
  std::vector<std::string> data;
};

void ApplyDirectoryOp(Fs& fs, const Op& op) {
  auto from = fs.names.find(op.a);
  switch (op.kind) {
    case OpKind::kCreate:
      fs.names[op.a] = op.inode;
      break;
    case OpKind::kLink:
      if (from != fs.names.end() && fs.names.count(op.b) == 0) fs.names[op.b] = from->second;
      break;
    case OpKind::kRename:
      if (from != fs.names.end() && op.a != op.b) {
        const int inode = from->second;
        fs.names.erase(from);
        fs.names[op.b] = inode;
      }
      break;
    case OpKind::kUnlink:
      if (from != fs.names.end()) fs.names.erase(from);
      break;
    default:
      break;
  }
}

// How much of a write reached the disk.
enum class Part { kNone, kWhole, kHalf, kZeros, kCount };

void ApplyWrite(Fs& fs, const Op& op, Part part) {
  if (part == Part::kNone) return;
  std::string& d = fs.data[static_cast<std::size_t>(op.inode)];
  std::size_t n = op.bytes.size();
  if (part == Part::kHalf) n /= 2;
  const std::size_t end = static_cast<std::size_t>(op.offset) + n;
  if (d.size() < end) d.resize(end, '\0');
  if (part == Part::kZeros) return;  // the size grew, the data did not come
  d.replace(static_cast<std::size_t>(op.offset), n, op.bytes, 0, n);
}

// The operations of `calls`, replayed on `fs` as they happened.
std::vector<Op> Operations(Fs fs, const std::vector<kfault::Event>& calls) {
  std::vector<Op> ops;
  auto add = [&](Op op) {
    if (IsDirectoryOp(op.kind)) ApplyDirectoryOp(fs, op);
    ops.push_back(std::move(op));
  };
  auto create = [&](const std::string& name) {
    fs.data.emplace_back();
    Op op{OpKind::kCreate, name, "", static_cast<int>(fs.data.size() - 1), 0, ""};
    add(op);
  };
  auto inode_of = [&](const std::string& name) {
    auto it = fs.names.find(name);
    return it == fs.names.end() ? -1 : it->second;
  };
  for (const kfault::Event& e : calls) {
    if (!e.ok) continue;
    switch (e.call) {
      case Call::kCreate:
        create(e.path);
        break;
      case Call::kOpen:
      case Call::kLock:
        if (inode_of(e.path) < 0) create(e.path);  // open-or-create made it
        break;
      case Call::kWrite: {
        const int inode = inode_of(e.path);
        if (inode >= 0) add(Op{OpKind::kWrite, "", "", inode, e.offset, e.bytes});
        break;
      }
      case Call::kFlush: {
        const int inode = inode_of(e.path);
        if (inode >= 0) add(Op{OpKind::kFlush, "", "", inode, 0, ""});
        break;
      }
      case Call::kLink:
        add(Op{OpKind::kLink, e.path, e.path2, -1, 0, ""});
        break;
      case Call::kRename:
        add(Op{OpKind::kRename, e.path, e.path2, -1, 0, ""});
        break;
      case Call::kDelete:
      case Call::kUnlock:
        add(Op{OpKind::kUnlink, e.path, "", -1, 0, ""});
        break;
      case Call::kSyncDirectory:
        add(Op{OpKind::kSync, "", "", -1, 0, ""});
        break;
      default:
        break;
    }
  }
  return ops;
}

// True when operation `i` is on disk for certain at a cut after the first
// `k` operations: a flush of its file, or a sync of the directory, came
// after it.
bool Covered(const std::vector<Op>& ops, std::size_t i, std::size_t k) {
  for (std::size_t j = i + 1; j < k; ++j) {
    if (ops[i].kind == OpKind::kWrite && ops[j].kind == OpKind::kFlush &&
        ops[j].inode == ops[i].inode) {
      return true;
    }
    if (IsDirectoryOp(ops[i].kind) && ops[j].kind == OpKind::kSync) return true;
  }
  return false;
}

}  // namespace

CrashCount EnumerateCrashStates(const DirState& before, const std::vector<kfault::Event>& calls,
                                const std::function<bool(const DirState&)>& check,
                                std::uint64_t max_choices) {
  Fs start;
  for (const auto& [name, bytes] : before) {
    start.names[name] = static_cast<int>(start.data.size());
    start.data.push_back(bytes);
  }
  const std::vector<Op> ops = Operations(start, calls);
  CrashCount count;
  std::set<std::string> seen;
  for (std::size_t k = 0; k <= ops.size(); ++k) {
    // The operations that may or may not have reached the disk, and the
    // number of ways each can (a directory operation 2, a write 4).
    std::vector<std::size_t> open;
    std::vector<bool> covered(k);
    std::uint64_t choices = 1;
    for (std::size_t i = 0; i < k; ++i) {
      if (ops[i].kind == OpKind::kFlush || ops[i].kind == OpKind::kSync) continue;
      covered[i] = Covered(ops, i, k);
      if (covered[i]) continue;
      open.push_back(i);
      const std::uint64_t ways = ops[i].kind == OpKind::kWrite ? 4 : 2;
      choices = choices > max_choices / ways ? max_choices + 1 : choices * ways;
    }
    if (choices > max_choices) {
      count.complete = false;
      choices = max_choices;
    }
    // Assigned rather than constructed with its size: GCC 12's 32-bit build
    // warns falsely (-Wfree-nonheap-object) on that constructor here.
    std::vector<int> digit;
    digit.assign(open.size(), 0);
    for (std::uint64_t c = 0; c < choices; ++c) {
      Fs fs = start;
      fs.data.resize(start.data.size() + ops.size());  // room for every create
      std::size_t next = 0;
      for (std::size_t i = 0; i < k; ++i) {
        const Op& op = ops[i];
        if (op.kind == OpKind::kFlush || op.kind == OpKind::kSync) continue;
        int choice = 1;  // a covered operation is whole
        if (!covered[i]) choice = digit[next++];
        if (op.kind == OpKind::kWrite) {
          ApplyWrite(fs, op, choice == 0 ? Part::kNone
                             : choice == 1 ? Part::kWhole
                             : choice == 2 ? Part::kHalf
                                           : Part::kZeros);
        } else if (choice == 1) {
          ApplyDirectoryOp(fs, op);
        }
      }
      // The next choice, as a number in mixed radix.
      for (std::size_t d = 0; d < open.size(); ++d) {
        const int ways = ops[open[d]].kind == OpKind::kWrite ? 4 : 2;
        if (++digit[d] < ways) break;
        digit[d] = 0;
      }
      ++count.cuts;
      DirState state;
      std::string key;
      for (const auto& [name, inode] : fs.names) {
        const std::string& bytes = fs.data[static_cast<std::size_t>(inode)];
        state[name] = bytes;
        key += name;
        key += '\0';
        key += std::to_string(bytes.size());
        key += '\0';
        key += bytes;
      }
      if (!seen.insert(key).second) continue;
      ++count.states;
      if (!check(state)) return count;
    }
  }
  return count;
}
