// KNickSysFile: the eaddress lists of the records (adding with the network
// merges, removing, reading) and the searches by address and by e-mail.
//
// A record's list lives in eaddr_ in the bytes the file holds; a change
// decodes it, edits the decoded entries and stores the list's new bytes, so
// what is saved is always a list the loader reads back the same.
#include "nicksys/knicksysfile.h"

#include "util/asciifold.h"

namespace {

// How much of a network two addresses share: 1, 2 or 3 leading octets.
bool SameLeading(const Ipv4Address& a, const Ipv4Address& b, int octets) {
  for (int k = 0; k < octets; ++k) {
    if (a.octet[k] != b.octet[k]) return false;
  }
  return true;
}

// Removes every IPv4 entry that shares the first `level` octets with `n`,
// and widens `n` to that whole network. Text entries stay.
void MergeNetwork(EaddrList& list, int level, Ipv4Address& n) {
  for (std::size_t k = 0; k < list.count;) {
    if (IsIpv4Entry(list.entry[k]) && SameLeading(EntryAddress(list.entry[k]), n, level)) {
      list.RemoveAt(k);  // the next entry moved into slot k
    } else {
      ++k;
    }
  }
  for (int k = level; k < 4; ++k) n.octet[k] = kWildOctet;
}

// Adds the IPv4 address `n` to `list`, merging networks whose entries have
// piled up. Answers false when `n` is already listed or covered by a
// wildcard entry (nothing changed). `storage` receives the new entry's
// bytes, which the list then views.
bool AddIpv4(EaddrList& list, Ipv4Address n, Ipv4EntryBytes* storage) {
  int m1 = 0, m2 = 0, m3 = 0;  // entries sharing 1, 2, 3 leading octets
  for (std::size_t k = 0; k < list.count; ++k) {
    if (!IsIpv4Entry(list.entry[k])) continue;
    const Ipv4Address e = EntryAddress(list.entry[k]);
    if (e.octet[0] != n.octet[0]) continue;
    ++m1;
    if (e.octet[1] == kWildOctet && e.octet[2] == kWildOctet && e.octet[3] == kWildOctet) {
      return false;
    }
    if (e.octet[1] != n.octet[1]) continue;
    ++m2;
    if (e.octet[2] == kWildOctet && e.octet[3] == kWildOctet) return false;
    if (e.octet[2] != n.octet[2]) continue;
    ++m3;
    if (e.octet[3] == kWildOctet || e.octet[3] == n.octet[3]) return false;
  }
  if (m3 < 3 && m2 < 5 && m1 < 7) {
    if (list.count == kEaddrSlots) list.RemoveAt(0);
  } else {
    // The narrower merge first; each wider one works with the widened
    // address. Every merge removes at least its threshold of entries, so
    // the list has room afterwards.
    if (m3 >= 3) MergeNetwork(list, 3, n);
    if (m2 >= 5) MergeNetwork(list, 2, n);
    if (m1 >= 7) MergeNetwork(list, 1, n);
  }
  *storage = Ipv4EntryBytes(n);
  list.Append(storage->view());
  return true;
}

// Adds the text entry `text` (with its NUL) unless an equal one is listed;
// answers whether the list changed.
bool AddText(EaddrList& list, std::string_view entry) {
  for (std::size_t k = 0; k < list.count; ++k) {
    if (list.entry[k] == entry) return false;  // same bytes, NUL included
  }
  if (list.count == kEaddrSlots) list.RemoveAt(0);
  list.Append(entry);
  return true;
}

}  // namespace

void KNickSysFile::AddEaddress(std::string_view name, const char* address) {
  Guarded([&] {
    const std::int32_t i = FindSlot(name);
    if (i == kNoIndex) return;
    const std::string_view text(address);
    EaddrList list = DecodeEaddrList(eaddr_.Get(i));
    Ipv4EntryBytes storage(Ipv4Address{{0, 0, 0, 0}});
    bool changed;
    if (IsDottedAddress(text)) {
      changed = AddIpv4(list, ParseDottedAddress(text), &storage);
    } else if (static_cast<unsigned char>(text[0]) == kIpv4Marker) {
      // In the list's bytes such a text would read as an IPv4 entry and
      // garble every entry after it.
      changed = false;
    } else {
      changed = AddText(list, std::string_view(address, text.size() + 1));
    }
    // The new bytes are built before the column changes: the views point
    // into the column.
    if (changed) eaddr_.Set(i, list.Encode());
  });
}

void KNickSysFile::DeleteEaddress(std::string_view name, std::int32_t position) {
  Guarded([&] {
    const std::int32_t i = FindSlot(name);
    if (i == kNoIndex || position < 0) return;
    EaddrList list = DecodeEaddrList(eaddr_.Get(i));
    if (static_cast<std::size_t>(position) >= list.count) return;
    list.RemoveAt(static_cast<std::size_t>(position));
    eaddr_.Set(i, list.Encode());
  });
}

std::int32_t KNickSysFile::GetEaddressCount(std::string_view name) const {
  const std::int32_t i = FindSlot(name);
  if (i == kNoIndex) return kNoIndex;
  return static_cast<unsigned char>(eaddr_.Get(i)[0]);
}

std::string_view KNickSysFile::GetEaddress(std::string_view name, std::int32_t position,
                                           char (&dotted)[kDottedSize]) const {
  const std::int32_t i = FindSlot(name);
  if (i == kNoIndex || position < 0) return {};
  const EaddrList list = DecodeEaddrList(eaddr_.Get(i));
  if (static_cast<std::size_t>(position) >= list.count) return {};
  const std::string_view entry = list.entry[position];
  if (!IsIpv4Entry(entry)) return EntryText(entry);
  return std::string_view(dotted, FormatDotted(EntryAddress(entry), dotted));
}

std::uint32_t KNickSysFile::SearchStart(std::string_view start) const {
  if (start.empty()) return 0;
  const std::int32_t i = FindSlot(start);
  // A start that names no record (deleted since the last answer, say) ends
  // the walk rather than beginning it again from the top.
  return i == kNoIndex ? record_slots_.slots() : static_cast<std::uint32_t>(i) + 1;
}

std::string_view KNickSysFile::FindByAddress(std::string_view start,
                                             std::string_view address) const {
  if (failed()) return {};
  const std::uint32_t from = SearchStart(start);
  if (IsDottedAddress(address)) {
    const Ipv4Address p = ParseDottedAddress(address);
    for (std::uint32_t i = from; i < record_slots_.slots(); ++i) {
      if (!record_slots_.IsLive(i)) continue;
      const EaddrList list = DecodeEaddrList(eaddr_.Get(i));
      for (std::size_t k = 0; k < list.count; ++k) {
        if (IsIpv4Entry(list.entry[k]) && AddressMatches(p, EntryAddress(list.entry[k]))) {
          return names_.Text(i);
        }
      }
    }
  } else {
    for (std::uint32_t i = from; i < record_slots_.slots(); ++i) {
      if (!record_slots_.IsLive(i)) continue;
      const EaddrList list = DecodeEaddrList(eaddr_.Get(i));
      for (std::size_t k = 0; k < list.count; ++k) {
        if (!IsIpv4Entry(list.entry[k]) && EntryText(list.entry[k]) == address) {
          return names_.Text(i);
        }
      }
    }
  }
  return {};
}

std::string_view KNickSysFile::FindByEmail(std::string_view start,
                                           std::string_view email) const {
  if (failed()) return {};
  const TextColumn& emails = text_[kEmail];
  for (std::uint32_t i = SearchStart(start); i < record_slots_.slots(); ++i) {
    if (!record_slots_.IsLive(i)) continue;
    if (EqualsNoCase(emails.Text(i), email)) return names_.Text(i);
  }
  return {};
}
