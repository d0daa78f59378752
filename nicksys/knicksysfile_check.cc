// KNickSysFile: the invariant check, a walk over every column, index and
// the ranking list that tests, fuzzers and soak runs call after their work.
#include <cstdio>

#include "nicksys/knicksysfile.h"

namespace {

// Records the first broken invariant; answers false so that a check can
// `return Broken(...)`.
bool Broken(std::string* why, const char* what, std::size_t at = 0) {
  if (why != nullptr) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s (at %zu)", what, at);
    *why = buf;
  }
  return false;
}

}  // namespace

bool KNickSysFile::CheckInvariants(std::string* why) const {
  // Every section of records or groups is loaded into and saved from
  // exactly one column of its owner.
  for (const SectionFormat& f : kImageSections) {
    if (f.owner != SectionOwner::kRecords && f.owner != SectionOwner::kGroups) continue;
    int records = 0, groups = 0;
    ForEachRecordColumn(*this, [&](const auto&, ImageSection s) { records += s == f.section; });
    ForEachGroupColumn(*this, [&](const auto&, ImageSection s) { groups += s == f.section; });
    if ((f.owner == SectionOwner::kRecords ? records : groups) != 1 || records + groups != 1) {
      return Broken(why, "a section of the file has not exactly one column of its owner",
                    static_cast<std::size_t>(f.section));
    }
  }

  if (failed()) {
    // A failure after the load may have cut a change short, so the columns
    // of such a database need not agree; nothing is asked of them.
    if (load_failed_ == 0) return true;
    // A load that failed keeps nothing.
    if (record_count_ != 0 || group_count_ != 0 || sort_type_ != 0) {
      return Broken(why, "a failed load kept its counts");
    }
    std::size_t held = 0;
    auto add = [&](const auto& column, ImageSection) { held += ColumnBytes(column); };
    ForEachRecordColumn(*this, add);
    ForEachGroupColumn(*this, add);
    if (held != 0) return Broken(why, "a failed load kept its columns", held);
    if (record_index_.size() != 0 || group_index_.size() != 0 || !group_slots_.empty() ||
        !rank_record_.empty() || !rank_value_.empty() || !rank_pos_.empty() ||
        record_slots_.slots() != 0 || rank_slots_.slots() != 0 ||
        !unick_slots_.empty() || !curnick_slots_.empty()) {
      return Broken(why, "a failed load kept its indexes or ranking");
    }
    return true;
  }

  // ------------------------------------------------------------- records
  // Columns have an entry per slot, live or dead.
  const std::size_t n = record_slots_.slots();
  if (record_slots_.live() != record_count_) {
    return Broken(why, "live slots are not the record count", record_slots_.live());
  }
  std::size_t column = 0, short_column = 0;
  bool sized = true;
  ForEachRecordColumn(*this, [&](const auto& c, ImageSection) {
    if (sized && !ColumnHas(c, n)) {
      sized = false;
      short_column = column;
    }
    ++column;
  });
  if (!sized) return Broken(why, "a per-record column has not an entry per slot, column", short_column);
  // Every name finds its own record. Two names equal under folding cannot
  // both pass, since a lookup answers one index for both: this also proves
  // the names unique.
  // The index holds exactly the live records: as many entries as live
  // names that find their own slot.
  for (std::size_t i = 0; i < n; ++i) {
    if (identify_[i] > 1) return Broken(why, "identify neither 0 nor 1", i);
    if (!record_slots_.IsLive(static_cast<std::uint32_t>(i))) continue;
    if (record_index_.Find(names_.Text(i), names_) != static_cast<std::int32_t>(i)) {
      return Broken(why, "name index does not map the record's name to it", i);
    }
  }
  // The unick, curnick and ugroup indexes, built anew from the columns.
  TextSlots unicks(text_[kUnick]), curnicks(text_[kCurnick]), groups(text_[kUgroup]);
  for (std::uint32_t s = 0; s < n; ++s) {
    if (!record_slots_.IsLive(s)) continue;
    unicks.Add(text_[kUnick].Text(s), s);
    groups.Add(text_[kUgroup].Text(s), s);
    if (identify_[s] != 0) curnicks.Add(text_[kCurnick].Text(s), s);
  }
  if (!unicks.SameAs(unick_slots_)) return Broken(why, "unick index differs from the unicks");
  if (!groups.SameAs(group_slots_)) return Broken(why, "group index differs from the ugroup texts");
  if (!curnicks.SameAs(curnick_slots_)) {
    return Broken(why, "curnick index differs from the identified records' curnicks");
  }
  if (record_index_.size() != record_count_) {
    return Broken(why, "name index holds other names than the records'", record_index_.size());
  }

  // ------------------------------------------------------ eaddress lists
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view bytes = eaddr_.View(i);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (MeasureEaddrList(p, bytes.size()) != bytes.size()) {
      return Broken(why, "eaddress list not whole or over 10 entries", i);
    }
    // In the byte form an entry that begins with byte 1 is an IPv4 entry of
    // six bytes; a text beginning so cannot be stored. The decoder, which
    // the getters use, must see the same entries the measure did.
    if (DecodeEaddrList(bytes.data()).EncodedSize() != bytes.size()) {
      return Broken(why, "eaddress list decodes to another size", i);
    }
  }

  // ------------------------------------------------------------- ranking
  if (sort_type_ == 0) {
    if (!rank_record_.empty() || !rank_value_.empty() || !rank_pos_.empty() ||
        rank_slots_.slots() != 0) {
      return Broken(why, "ranking kept without a sort type");
    }
  } else {
    const std::size_t raw = rank_slots_.slots();
    if (rank_record_.size() != raw || rank_value_.size() != raw || rank_pos_.size() != n) {
      return Broken(why, "ranking size", rank_record_.size());
    }
    if (rank_slots_.live() != record_count_) {
      return Broken(why, "live ranking positions are not the record count", rank_slots_.live());
    }
    // At the live positions, rank_pos_ is the inverse of rank_record_ and
    // every entry a live record: with as many live positions as records,
    // that makes the ranking hold each record once.
    for (std::size_t p = 0; p < raw; ++p) {
      if (!rank_slots_.IsLive(static_cast<std::uint32_t>(p))) continue;
      const std::uint32_t s = rank_record_[p];
      if (s >= n || !record_slots_.IsLive(s)) return Broken(why, "ranked record not live", p);
      if (rank_pos_[s] != p) return Broken(why, "rank_pos_ not the inverse of rank_record_", p);
    }
  }

  // -------------------------------------------------------------- groups
  const std::size_t g = group_count_;
  column = 0;
  ForEachGroupColumn(*this, [&](const auto& c, ImageSection) {
    if (sized && !ColumnHas(c, g)) {
      sized = false;
      short_column = column;
    }
    ++column;
  });
  if (!sized) return Broken(why, "a per-group column has not an entry per group, column", short_column);
  for (std::size_t j = 0; j < g; ++j) {
    if (group_index_.Find(group_names_.Text(j), group_names_) != static_cast<std::int32_t>(j)) {
      return Broken(why, "group index does not map the group's name to it", j);
    }
  }
  return true;
}
