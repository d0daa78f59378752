// The layout of the database file (FORMAT.md), written once: the magic, the
// header, the slot counts of the byte banks and the table of sections in
// file order. The loader, the saver, the image walk of the operator tools
// and import's writer all follow this table.
#ifndef NICKSYS_NICKSYS_IMAGEFORMAT_H_
#define NICKSYS_NICKSYS_IMAGEFORMAT_H_

#include <cstddef>
#include <cstdint>

#include "nicksys/statvalue.h"

// The 32 bytes every database file begins with: 31 letters and a NUL.
inline constexpr char kImageMagic[32] = "Quorvanth Nightgame Bot NickSys";
constexpr std::uint32_t kImageMagicSize = sizeof kImageMagic;
// The magic, then the record count, the group count and the sort type.
constexpr std::uint32_t kImageHeaderSize = kImageMagicSize + 3 * 4;

// Slots of the byte banks: per record `set`, `lockset` and `priv`, per group
// `gset` and `gpriv`. (The 120 statistics are kNumStats of statvalue.h.)
constexpr std::size_t kSetSlots = 20;
constexpr std::size_t kLocksetSlots = 30;
constexpr std::size_t kPrivSlots = 30;
constexpr std::size_t kGsetSlots = 10;
constexpr std::size_t kGprivSlots = 30;

// The header and the 26 sections, in file order.
enum class ImageSection : std::uint8_t {
  kHeader,
  kRankNames, kRankValues,
  kNames, kStats,
  kTitle, kTitletv, kUgroup, kAddress, kPass, kInfo, kNotes, kEmail, kUnick,
  kEaddr,
  kRegtime, kIdenttime, kUnidenttime,
  kSet, kLockset, kPriv,
  kGroupNames, kGtitle, kGtitletv, kGinfo, kGset, kGpriv,
  kCount
};
constexpr std::size_t kImageSectionCount = static_cast<std::size_t>(ImageSection::kCount);

// Whose entries a section holds, which says when it is present: the
// ranking's (R entries) while R > 0 and the sort type is not 0, the
// records' while R > 0, the groups' while G > 0.
enum class SectionOwner : std::uint8_t { kHeader, kRanking, kRecords, kGroups };

// What a section holds for each entry: one text (its bytes and a NUL), one
// eaddress list (a count byte and the entries), or `slots` values of
// `width` bytes stored slot-major (every entry's slot 0, then slot 1, ...).
enum class SectionKind : std::uint8_t { kHeader, kTexts, kEaddrLists, kValues };

struct SectionFormat {
  ImageSection section;
  const char* name;     // as FORMAT.md names it
  SectionOwner owner;
  SectionKind kind;
  std::uint32_t slots;  // kValues: values per entry
  std::uint32_t width;  // kValues: bytes per value
};

inline constexpr SectionFormat kImageSections[kImageSectionCount] = {
    {ImageSection::kHeader, "header", SectionOwner::kHeader, SectionKind::kHeader, 0, 0},
    {ImageSection::kRankNames, "ranking names", SectionOwner::kRanking, SectionKind::kTexts, 0, 0},
    {ImageSection::kRankValues, "ranking values", SectionOwner::kRanking, SectionKind::kValues, 1, 4},
    {ImageSection::kNames, "record names", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kStats, "statistics", SectionOwner::kRecords, SectionKind::kValues, kNumStats, 4},
    {ImageSection::kTitle, "title", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kTitletv, "titletv", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kUgroup, "ugroup", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kAddress, "address", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kPass, "pass", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kInfo, "info", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kNotes, "notes", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kEmail, "email", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kUnick, "unick", SectionOwner::kRecords, SectionKind::kTexts, 0, 0},
    {ImageSection::kEaddr, "eaddress lists", SectionOwner::kRecords, SectionKind::kEaddrLists, 0, 0},
    {ImageSection::kRegtime, "regtime", SectionOwner::kRecords, SectionKind::kValues, 1, 4},
    {ImageSection::kIdenttime, "identtime", SectionOwner::kRecords, SectionKind::kValues, 1, 4},
    {ImageSection::kUnidenttime, "unidenttime", SectionOwner::kRecords, SectionKind::kValues, 1, 4},
    {ImageSection::kSet, "set", SectionOwner::kRecords, SectionKind::kValues, kSetSlots, 1},
    {ImageSection::kLockset, "lockset", SectionOwner::kRecords, SectionKind::kValues, kLocksetSlots, 1},
    {ImageSection::kPriv, "priv", SectionOwner::kRecords, SectionKind::kValues, kPrivSlots, 1},
    {ImageSection::kGroupNames, "group names", SectionOwner::kGroups, SectionKind::kTexts, 0, 0},
    {ImageSection::kGtitle, "gtitle", SectionOwner::kGroups, SectionKind::kTexts, 0, 0},
    {ImageSection::kGtitletv, "gtitletv", SectionOwner::kGroups, SectionKind::kTexts, 0, 0},
    {ImageSection::kGinfo, "ginfo", SectionOwner::kGroups, SectionKind::kTexts, 0, 0},
    {ImageSection::kGset, "gset", SectionOwner::kGroups, SectionKind::kValues, kGsetSlots, 1},
    {ImageSection::kGpriv, "gpriv", SectionOwner::kGroups, SectionKind::kValues, kGprivSlots, 1},
};

constexpr bool SectionTableInFileOrder() {
  for (std::size_t i = 0; i < kImageSectionCount; ++i) {
    if (static_cast<std::size_t>(kImageSections[i].section) != i) return false;
  }
  return true;
}
static_assert(SectionTableInFileOrder(), "row i of kImageSections is section i");

// Whether section `f` is in a file of these counts and sort type.
constexpr bool SectionPresent(const SectionFormat& f, std::uint32_t records,
                              std::uint32_t groups, std::int32_t sort_type) {
  switch (f.owner) {
    case SectionOwner::kHeader: return true;
    case SectionOwner::kRanking: return records > 0 && sort_type != 0;
    case SectionOwner::kRecords: return records > 0;
    case SectionOwner::kGroups: return groups > 0;
  }
  return false;
}

// Writes the image of a file of these counts and sort type: the header,
// then each section the file holds, in file order, every byte through
// `put(const void*, std::size_t)`. `section(f, put)` puts the bytes of
// section `f` (never the header). The saver and import both write with it,
// so the header and the sections a file holds are decided here alone.
template <typename Section, typename Put>
void WriteImageSections(std::uint32_t records, std::uint32_t groups, std::int32_t sort_type,
                        Section&& section, Put&& put) {
  for (const SectionFormat& f : kImageSections) {
    if (!SectionPresent(f, records, groups, sort_type)) continue;
    if (f.owner == SectionOwner::kHeader) {
      const std::uint32_t header[3] = {records, groups, static_cast<std::uint32_t>(sort_type)};
      put(kImageMagic, kImageMagicSize);
      put(header, sizeof header);
    } else {
      section(f, put);
    }
  }
}

// The entries of section `f` in a file of these counts.
constexpr std::uint32_t SectionEntries(const SectionFormat& f, std::uint32_t records,
                                       std::uint32_t groups) {
  return f.owner == SectionOwner::kGroups ? groups : records;
}

// The fewest bytes one entry of `owner` takes over all its sections (a NUL
// per text, a count byte per eaddress list), so that counts the rest of a
// file cannot hold are refused before anything is allocated for them.
constexpr std::uint64_t MinEntryBytes(SectionOwner owner) {
  std::uint64_t n = 0;
  for (const SectionFormat& f : kImageSections) {
    if (f.owner != owner) continue;
    n += f.kind == SectionKind::kValues ? std::uint64_t{f.slots} * f.width : 1;
  }
  return n;
}

#endif  // NICKSYS_NICKSYS_IMAGEFORMAT_H_
