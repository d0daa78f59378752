// Describing database problems in words.
#include "tools/report.h"

#include <cstring>

#include "tools/cp1251.h"
#include "vocab/privnames.h"
#include "vocab/statcatalogue.h"

namespace {

// Shared by SetKey, LocksetKey and PrivKey. The null test comes first because a std::string must
// not be built from a null pointer; a slot without a name, say 7, becomes "7".
std::string SlotKey(const char* name, std::size_t slot) {
  return name != nullptr ? std::string(name) : std::to_string(slot);
}

std::string Num(std::uint64_t n) { return std::to_string(n); }

// "section 5 (title)": the number FORMAT.md gives it and its name.
std::string SectionLabel(ImageSection s) {
  // The number is the enumerator's own value, so the enumerators of ImageSection have to keep
  // FORMAT.md's numbering for the label to be true.
  return "section " + Num(static_cast<unsigned>(s)) + " (" + ImageSectionName(s) + ")";
}

// What is missing at value `v` of a slot-major section of `count` entries.
std::string SlotValue(ImageSection s, std::uint64_t v, std::uint32_t count, const char* whose) {
  // Slot-major order keeps the values of all entries for slot 0 first, then those for slot 1, so
  // the quotient is the slot and the remainder the entry. With count 10, value 23 is slot 2 of
  // entry 3. `count` must not be 0, as both lines divide by it.
  const std::size_t slot = static_cast<std::size_t>(v / count);
  const std::uint64_t entry = v % count;
  std::string slot_name;
  switch (s) {
    case ImageSection::kStats: {
      const char* name = StatName(static_cast<unsigned>(slot));
      slot_name = "statistic " + std::string(name != nullptr ? name : "?");
      break;
    }
    case ImageSection::kSet: slot_name = "set slot " + SetKey(slot); break;
    case ImageSection::kLockset: slot_name = "lockset slot " + LocksetKey(slot); break;
    case ImageSection::kPriv: slot_name = "priv slot " + PrivKey(slot); break;
    case ImageSection::kGset: slot_name = "gset slot " + GsetKey(slot); break;
    // Group privileges share the slot names of record privileges, so PrivKey serves both and only
    // the prefix tells them apart.
    case ImageSection::kGpriv: slot_name = "gpriv slot " + PrivKey(slot); break;
    default: slot_name = ImageSectionName(s); break;
  }
  return slot_name + " of " + whose + " " + Num(entry) + " of " + Num(count);
}

// Words a file that ends too early. What `p.entry` counts depends on the section: a ranking
// position, a record, a group or, for the slot-major sections, a running value index that
// SlotValue splits up.
std::string DescribeCut(const DbFile& db, const ImageProblem& p) {
  const std::uint64_t length = db.bytes().size();
  const ImageSection s = p.section;
  // Handled before the rest because the messages below quote the record and group counts, which a
  // cut header cannot be relied on to give.
  if (s == ImageSection::kHeader) {
    return "cut off in the header: the file has " + Num(length) + " bytes, the header takes " +
           Num(kImageHeaderSize);
  }
  const std::uint32_t r = db.records();
  const std::uint32_t g = db.groups();
  const std::string where = "cut off in " + SectionLabel(s) + " at byte " + Num(p.offset) + ": ";
  const std::string end = " (the file ends at byte " + Num(length) + ")";
  switch (s) {
    case ImageSection::kRankNames:
      return where + "the name at ranking position " + Num(p.entry) + " of " + Num(r) +
             " has no end" + end;
    case ImageSection::kRankValues:
      return where + "the value of ranking position " + Num(p.entry) + " of " + Num(r) +
             " is missing" + end;
    case ImageSection::kEaddr:
      return where + "the eaddress list of " + RecordLabel(db, p.entry) + " (of " + Num(r) +
             ") runs past the end of the file" + end;
    // These four hold one value per slot and record, so `p.entry` can exceed the record count and
    // must go through SlotValue with `r`; the group sections below do the same with `g`.
    case ImageSection::kStats:
    case ImageSection::kSet:
    case ImageSection::kLockset:
    case ImageSection::kPriv:
      return where + SlotValue(s, p.entry, r, "record") + " is missing" + end;
    case ImageSection::kRegtime:
    case ImageSection::kIdenttime:
    case ImageSection::kUnidenttime:
      return where + "the " + ImageSectionName(s) + " of " + RecordLabel(db, p.entry) +
             " (of " + Num(r) + ") is missing" + end;
    case ImageSection::kGset:
    case ImageSection::kGpriv:
      return where + SlotValue(s, p.entry, g, "group") + " is missing" + end;
    case ImageSection::kGroupNames:
    case ImageSection::kGtitle:
    case ImageSection::kGtitletv:
    case ImageSection::kGinfo:
      return where + "the text of group " + Num(p.entry) + " of " + Num(g) + " has no end" + end;
    // Uses the bare number, as the name is the very text that has no end here.
    case ImageSection::kNames:
      return where + "the name of record " + Num(p.entry) + " of " + Num(r) + " has no end" + end;
    default:  // the record texts
      return where + "the text of " + RecordLabel(db, p.entry) + " (of " + Num(r) +
             ") has no end" + end;
  }
}

// The view is built from a pointer alone, so it runs to the first NUL. A std::string keeps a NUL
// after its last byte, which bounds the scan even at the end of the file; `offset` must not lie
// beyond that.
std::string RankNameAt(const DbFile& db, std::uint32_t offset) {
  return QuotedText(std::string_view(db.bytes().data() + offset));
}

}  // namespace

std::string RecordLabel(const DbFile& db, std::uint32_t i) {
  std::string label = "record " + Num(i);
  // The name is added only once the names have been read and the index is in range, so the label
  // can be used for a file cut before its names and then gives just the number.
  if (db.names_read() && i < db.records()) label += " " + QuotedText(db.Name(i));
  return label;
}

std::string GroupLabel(const DbFile& db, std::uint32_t g) {
  std::string label = "group " + Num(g);
  // Stricter than RecordLabel: group names are asked for only when the whole image was read.
  if (db.whole() && g < db.groups()) label += " " + QuotedText(db.GroupName(g));
  return label;
}

// StatName's answer goes straight into the string with no fallback to the number, so `slot` must
// be one that StatName names.
std::string StatKey(std::size_t slot) { return StatName(static_cast<unsigned>(slot)); }
std::string SetKey(std::size_t slot) {
  return SlotKey(SettingName(static_cast<unsigned>(slot)), slot);
}
std::string LocksetKey(std::size_t slot) {
  return SlotKey(LocksetName(static_cast<unsigned>(slot)), slot);
}
std::string PrivKey(std::size_t slot) {
  return SlotKey(PrivName(static_cast<unsigned>(slot)), slot);
}
std::string GsetKey(std::size_t slot) { return std::to_string(slot); }

std::string SectionSlotKey(ImageSection s, std::size_t slot) {
  switch (s) {
    case ImageSection::kStats: return StatKey(slot);
    case ImageSection::kSet: return SetKey(slot);
    case ImageSection::kLockset: return LocksetKey(slot);
    case ImageSection::kPriv:
    case ImageSection::kGpriv: return PrivKey(slot);
    // Gset slots end here too and get the same plain number as from GsetKey.
    default: return std::to_string(slot);
  }
}

std::string UnconvertibleByteProblem(TextEncoding encoding, std::string_view bytes,
                                     std::size_t at) {
  // In this encoding only one byte has no character, so the message names it outright and `bytes`
  // is not looked at.
  if (encoding == TextEncoding::kCp1251) {
    return "byte " + Num(at) +
           " is 0x98, which Windows-1251 leaves unassigned: it has no Unicode character";
  }
  static const char kHex[] = "0123456789ABCDEF";
  // Made unsigned before the shift, since a plain char may be negative and would then index
  // outside kHex. 0xD0 gives 13 and 0, hence "D0".
  const auto b = static_cast<unsigned char>(bytes[at]);
  return "byte " + Num(at) + " (0x" + kHex[b >> 4] + kHex[b & 15] +
         ") begins no well-formed UTF-8 character";
}

std::string SortTypeLabel(std::int32_t sort_type) {
  if (sort_type == 0) return "none";
  // A sort by stat index s stores s + 1; `sort NAME` sorts by the name's
  // index, plus kRatioBase with "mod". `k` is the one name of the
  // rating, so of the rating's indexes only `k`'s and its "mod" come from
  // a sort.
  const unsigned stat = static_cast<unsigned>(sort_type) - 1u;
  // The tests run from the lowest range up, each relying on the ones before it. Type 3 gives index
  // 2, "scores". A negative type wraps to a huge unsigned value, -1 to 4294967294, and so passes
  // every test down to the last lines.
  if (stat < kNumStats) return StatName(stat);
  if (stat < kRatingBase) return std::string(StatName(stat - kRatioBase)) + " per game";
  if (stat == kRatingStatIndex) return "k (rating)";
  if (stat == kRatingStatIndex + kRatioBase) return "k mod (rating)";
  // Only a file written by something else holds these; the library keeps the
  // value and reads every index from 240 on as the rating.
  const std::int64_t index = std::int64_t{sort_type} - 1;
  if (sort_type > 0) {
    return "no sort gives it: stat index " + std::to_string(index) + " ranks by the rating";
  }
  // The index is computed in 64 bits so that the lowest 32-bit type does not overflow; type -1 is
  // shown as index -2.
  return "no sort gives it: stat index " + std::to_string(index) + " has no name";
}

std::string SortTypeText(std::int32_t sort_type) {
  return std::to_string(sort_type) + " (" + SortTypeLabel(sort_type) + ")";
}

// The meaning of `p.other` and `p.value` follows the fault: `other` is an eaddress entry, a second
// record or group, or an earlier ranking position; `value` is a count or a byte. A new fault needs
// its own case here, or it reads "unknown problem".
std::string DescribeProblem(const DbFile& db, const ImageProblem& p) {
  switch (p.fault) {
    case ImageFault::kNone:
      return "no problem";
    case ImageFault::kBadMagic: {
      const std::string& b = db.bytes();
      // The size is checked first so that the comparison below never reads past the end of a short
      // file.
      if (b.size() < kImageMagicSize) {
        return "not a database: the file has " + Num(b.size()) +
               " bytes, fewer than the 32 of the magic";
      }
      // Stops at the first differing byte, the terminating NUL included: a file that differs from
      // its first byte on reports byte 0.
      std::size_t k = 0;
      while (k < kImageMagicSize && b[k] == kImageMagic[k]) ++k;
      return "not a database: the magic \"" + std::string(kImageMagic) +
             "\" and its NUL (bytes 0-31) differ at byte " + Num(k);
    }
    case ImageFault::kCut:
      return DescribeCut(db, p);
    case ImageFault::kEaddrCount:
      return RecordLabel(db, p.entry) + ": eaddress count " + Num(p.value) + " at byte " +
             Num(p.offset) + " is above 10";
    case ImageFault::kIpv4Tail:
      return RecordLabel(db, p.entry) + ": eaddress entry " + Num(p.other) + " at byte " +
             Num(p.offset) + " is an IPv4 entry whose sixth byte is " + Num(p.value) +
             ", not 0";
    case ImageFault::kDuplicateName:
      return RecordLabel(db, p.entry) + " has the name of " + RecordLabel(db, p.other) +
             " (names are unique regardless of ASCII letter case)";
    case ImageFault::kDuplicateGroup:
      return GroupLabel(db, p.entry) + " has the name of " + GroupLabel(db, p.other) +
             " (names are unique regardless of ASCII letter case)";
    case ImageFault::kRankUnknown:
      return "ranking position " + Num(p.entry) + " at byte " + Num(p.offset) + ": " +
             RankNameAt(db, p.offset) + " is no record's name";
    case ImageFault::kRankCase:
      return "ranking position " + Num(p.entry) + " at byte " + Num(p.offset) + ": " +
             RankNameAt(db, p.offset) + " names " + RecordLabel(db, p.other) +
             " in other letter case (the ranking holds exact copies)";
    case ImageFault::kRankTwice:
      return "ranking position " + Num(p.entry) + " at byte " + Num(p.offset) + ": " +
             RankNameAt(db, p.offset) + " is ranked already, at position " + Num(p.other);
    case ImageFault::kRankMissing:
      return RecordLabel(db, p.entry) + " is at no ranking position";
  }
  return "unknown problem";
}

std::string Counted(std::uint64_t n, const char* noun) {
  // Only an "s" is added, so the noun must form its plural that way; 0 takes the plural too.
  return Num(n) + " " + noun + (n == 1 ? "" : "s");
}

bool EncodingOrReport(const std::string& name, const char* tool, TextEncoding* encoding,
                      std::ostream& err) {
  if (ParseTextEncoding(name, encoding)) return true;
  // The accepted names are spelled out in the message, so a name added to ParseTextEncoding has to
  // be added here as well.
  err << "nicksys " << tool << ": unknown encoding \"" << DisplayUtf8(name)
      << "\" (cp1251 or utf-8)\n";
  return false;
}

bool OpenOrReport(const std::string& path, const char* tool, DbFile* db, std::ostream& err) {
  std::string error;
  // True means only that the file could be read. Faults in its contents are left in `db`, and a
  // caller that needs a loadable file asks first_fault() next, as diff does.
  if (db->Open(path, &error)) return true;
  err << "nicksys " << tool << ": " << error << "\n";
  return false;
}
