// The database file that import builds. What the export gave is held in
// proportion to its size: the names whole, and of every other field only
// the values that differ from a new record's (0 or empty). The file is
// written from it section by section, in the order of the section table.
#ifndef NICKSYS_TOOLS_IMPORTIMAGE_H_
#define NICKSYS_TOOLS_IMPORTIMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/imageformat.h"
#include "nicksys/textcolumn.h"
#include "tools/dbfile.h"

class Output;

// One record as read, in file form: texts without their NULs, the
// eaddress list with its count byte.
struct ImportRecord {
  std::string name;
  bool name_read = false;  // given and converted; else reported already
  std::string text[kRecordTextCount];
  std::string eaddr = std::string(1, '\0');
  std::int32_t times[kTimeCount] = {};
  std::int32_t stats[kNumStats] = {};
  std::uint8_t set[kSetSlots] = {};
  std::uint8_t lockset[kLocksetSlots] = {};
  std::uint8_t priv[kPrivSlots] = {};
};

struct ImportGroup {
  std::string name;
  bool name_read = false;
  std::string text[kGroupTextCount];
  std::uint8_t gset[kGsetSlots] = {};
  std::uint8_t gpriv[kGprivSlots] = {};
};

// The values of a slot-major block of `Slots` values an entry, most of
// them 0: for each slot, the entries whose value is not, in order.
template <typename T, std::size_t Slots>
class SparseBlock {
 public:
  void Add(std::uint32_t entry, const T* values) {
    for (std::size_t s = 0; s < Slots; ++s) {
      if (values[s] == 0) continue;
      entries_[s].push_back(entry);
      values_[s].push_back(values[s]);
    }
  }
  // Every entry's slot 0, then slot 1, ..., of `count` entries, as bytes.
  template <typename Sink>
  void Write(std::uint32_t count, Sink& sink) const {
    for (std::size_t s = 0; s < Slots; ++s) {
      std::size_t next = 0;
      for (std::uint32_t e = 0; e < count; ++e) {
        T v = 0;
        if (next < entries_[s].size() && entries_[s][next] == e) v = values_[s][next++];
        sink.Put(&v, sizeof v);
      }
    }
  }

 private:
  std::vector<std::uint32_t> entries_[Slots];
  std::vector<T> values_[Slots];
};

// Entries of a text section (or of the eaddress lists), most of them the
// one byte 0 of an empty text (list): the others, in order.
class SparseEntries {
 public:
  // `bytes`: the whole entry, terminator included.
  void Add(std::uint32_t entry, std::string_view bytes);
  template <typename Sink>
  void Write(std::uint32_t count, Sink& sink) const {
    std::size_t next = 0;
    std::size_t from = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
      if (next < entries_.size() && entries_[next] == e) {
        sink.Put(bytes_.data() + from, ends_[next] - from);
        from = ends_[next++];
      } else {
        sink.Put("", 1);
      }
    }
  }

 private:
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> ends_;  // where each entry's bytes end in bytes_
  std::string bytes_;
};

class ImportImage {
 public:
  static constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFu;  // sizes in the format are 32-bit

  // Adds the record, group or ranking position. False, adding nothing,
  // when the file would pass kMaxFileBytes with it.
  bool AddRecord(const ImportRecord& r);
  bool AddGroup(const ImportGroup& g);
  // `plain`: the name was given as a string (not the hex form).
  bool AddRankPosition(std::string_view name, bool plain, std::uint32_t value_bits);
  void set_sort_type(std::int32_t sort_type) { sort_type_ = sort_type; }

  std::int32_t sort_type() const { return sort_type_; }
  std::uint32_t records() const { return static_cast<std::uint32_t>(names_.size()); }
  std::uint32_t groups() const { return static_cast<std::uint32_t>(group_names_.size()); }
  std::uint32_t positions() const { return static_cast<std::uint32_t>(rank_values_.size()); }
  const TextColumn& names() const { return names_; }
  const TextColumn& group_names() const { return group_names_; }
  bool name_unread(std::uint32_t record) const { return unread_names_[record]; }
  bool group_name_unread(std::uint32_t group) const { return unread_group_names_[group]; }
  std::string_view rank_names() const { return rank_names_; }
  bool rank_name_plain(std::uint32_t position) const { return rank_plain_[position]; }

  // Writes the file. REQUIRES: it fits in kMaxFileBytes (Fits(0)), which
  // each Add keeps.
  void WriteTo(Output& out) const;

 private:
  bool Fits(std::uint64_t more) const;

  TextColumn names_;
  std::vector<bool> unread_names_;  // a clash of its stand-in would only repeat a problem
  SparseEntries text_[kRecordTextCount];
  SparseEntries eaddr_;
  SparseBlock<std::int32_t, 1> times_[kTimeCount];
  SparseBlock<std::int32_t, kNumStats> stats_;
  SparseBlock<std::uint8_t, kSetSlots> set_;
  SparseBlock<std::uint8_t, kLocksetSlots> lockset_;
  SparseBlock<std::uint8_t, kPrivSlots> priv_;

  TextColumn group_names_;
  std::vector<bool> unread_group_names_;
  SparseEntries gtext_[kGroupTextCount];
  SparseBlock<std::uint8_t, kGsetSlots> gset_;
  SparseBlock<std::uint8_t, kGprivSlots> gpriv_;

  std::int32_t sort_type_ = 0;
  std::string rank_names_;
  std::vector<bool> rank_plain_;
  std::vector<std::uint32_t> rank_values_;  // the bits of each 32-bit float

  // Bytes of each owner's sections so far.
  std::uint64_t record_bytes_ = 0;
  std::uint64_t group_bytes_ = 0;
  std::uint64_t rank_bytes_ = 0;
};

#endif  // NICKSYS_TOOLS_IMPORTIMAGE_H_
