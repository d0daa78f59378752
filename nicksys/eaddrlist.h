// The byte form of one record's eaddress list, as the database file stores
// it and as the eaddress column keeps it: a count byte (0 to 10), then that
// many entries. An entry whose first byte is 1 is an IPv4 entry of exactly
// six bytes (1, four octets, 0); any other entry is a NUL-terminated text.
// Also the decoded view of a list and the dotted IPv4 text form.
#ifndef NICKSYS_NICKSYS_EADDRLIST_H_
#define NICKSYS_NICKSYS_EADDRLIST_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

constexpr std::size_t kEaddrSlots = 10;
constexpr std::size_t kIpv4EntrySize = 6;
constexpr unsigned char kIpv4Marker = 1;
constexpr std::uint8_t kWildOctet = 255;
// Room for the longest dotted form, "255.255.255.255", and its NUL.
constexpr std::size_t kDottedSize = 16;

// Bytes of the list that starts at `p`, within `avail` bytes; 0 when the list
// is cut off or its count is above kEaddrSlots.
inline std::size_t MeasureEaddrList(const unsigned char* p, std::size_t avail) {
  if (avail == 0 || p[0] > kEaddrSlots) return 0;
  std::size_t at = 1;
  for (unsigned k = 0; k < p[0]; ++k) {
    if (at >= avail) return 0;
    if (p[at] == kIpv4Marker) {
      if (avail - at < kIpv4EntrySize) return 0;
      at += kIpv4EntrySize;
    } else {
      const void* nul = std::memchr(p + at, 0, avail - at);
      if (nul == nullptr) return 0;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) + 1;
    }
  }
  return at;
}

// Bytes of a list already known to be whole (one in the eaddress column).
inline std::size_t EaddrListSize(const char* list) {
  const auto* p = reinterpret_cast<const unsigned char*>(list);
  std::size_t at = 1;
  for (unsigned k = 0; k < p[0]; ++k) {
    at += (p[at] == kIpv4Marker) ? kIpv4EntrySize
                                 : std::strlen(list + at) + 1;
  }
  return at;
}

// ------------------------------------------------------------ IPv4 addresses

// Four octets in dotted order. 255 octets that run to the end of the
// address, from octet 2 on, stand for any value in those places.
struct Ipv4Address {
  std::uint8_t octet[4];

  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// True when every byte of `text` is a digit or a dot (also for "").
inline bool IsDottedAddress(std::string_view text) {
  for (const char c : text) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// The address of a dotted text: four parts split at dots, each the low
// eight bits of the decimal value of its leading digits (so 256 gives 0). A
// missing or empty part gives 0; text after the fourth part is ignored.
// Reads only `text`.
inline Ipv4Address ParseDottedAddress(std::string_view text) {
  Ipv4Address a{{0, 0, 0, 0}};
  std::size_t at = 0;
  for (std::uint8_t& octet : a.octet) {
    std::uint8_t value = 0;  // arithmetic modulo 256 keeps the low bits
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = static_cast<std::uint8_t>(value * 10 + (text[at] - '0'));
      ++at;
    }
    octet = value;
    while (at < text.size() && text[at] != '.') ++at;
    if (at < text.size()) ++at;  // past the dot that ends the part
  }
  return a;
}

// Whether searching for `p` finds the entry `e`: octet by octet from the
// first, a wildcard tail on either side matches whatever the other holds.
inline bool AddressMatches(const Ipv4Address& p, const Ipv4Address& e) {
  auto wild_from = [](const Ipv4Address& x, int k) {
    for (int j = k; j < 4; ++j) {
      if (x.octet[j] != kWildOctet) return false;
    }
    return true;
  };
  for (int k = 0; k < 4; ++k) {
    if (k > 0 && (wild_from(p, k) || wild_from(e, k))) return true;
    if (p.octet[k] != e.octet[k]) return false;
  }
  return true;
}

// Writes "a.b.c.d" and its NUL into `out` (kDottedSize bytes); answers the
// length without the NUL.
inline std::size_t FormatDotted(const Ipv4Address& a, char* out) {
  std::size_t n = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) out[n++] = '.';
    const unsigned v = a.octet[k];
    if (v >= 100) out[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) out[n++] = static_cast<char>('0' + v / 10 % 10);
    out[n++] = static_cast<char>('0' + v % 10);
  }
  out[n] = '\0';
  return n;
}

// ------------------------------------------------------------ decoded lists

// One entry in its list bytes: an IPv4 entry's six bytes, or a text and its
// NUL. Never empty.
inline bool IsIpv4Entry(std::string_view entry) {
  return static_cast<unsigned char>(entry[0]) == kIpv4Marker;
}
// REQUIRES: IsIpv4Entry(entry).
inline Ipv4Address EntryAddress(std::string_view entry) {
  Ipv4Address a;
  std::memcpy(a.octet, entry.data() + 1, 4);
  return a;
}
// The text of a text entry, without its NUL. REQUIRES: !IsIpv4Entry(entry).
inline std::string_view EntryText(std::string_view entry) {
  return entry.substr(0, entry.size() - 1);
}

// The six bytes of the IPv4 entry for `a`, to be viewed as one entry.
struct Ipv4EntryBytes {
  explicit Ipv4EntryBytes(const Ipv4Address& a)
      : bytes{static_cast<char>(kIpv4Marker), static_cast<char>(a.octet[0]),
              static_cast<char>(a.octet[1]), static_cast<char>(a.octet[2]),
              static_cast<char>(a.octet[3]), '\0'} {}
  std::string_view view() const { return std::string_view(bytes, kIpv4EntrySize); }
  char bytes[kIpv4EntrySize];
};

// A list decoded into views of its entries, oldest first. The views point
// into the bytes it was decoded from (or wherever appended entries live) and
// are valid as long as those are. Invariant: count <= kEaddrSlots, and
// entry[0 .. count-1] are whole entries.
struct EaddrList {
  std::size_t count = 0;
  std::string_view entry[kEaddrSlots];

  // Removes entry `k`; the later ones move up by one. REQUIRES: k < count.
  void RemoveAt(std::size_t k) {
    for (std::size_t j = k + 1; j < count; ++j) entry[j - 1] = entry[j];
    entry[--count] = {};
  }
  // Appends `bytes` (a whole entry). REQUIRES: count < kEaddrSlots.
  void Append(std::string_view bytes) { entry[count++] = bytes; }

  // Bytes of the list's byte form.
  std::size_t EncodedSize() const {
    std::size_t n = 1;
    for (std::size_t k = 0; k < count; ++k) n += entry[k].size();
    return n;
  }
  // The byte form: the count byte, then the entries back to back.
  std::string Encode() const {
    std::string out;
    out.reserve(EncodedSize());
    out.push_back(static_cast<char>(count));
    for (std::size_t k = 0; k < count; ++k) out.append(entry[k]);
    return out;
  }
};

// Decodes a list already known to be whole (one in the eaddress column).
inline EaddrList DecodeEaddrList(const char* list) {
  EaddrList out;
  out.count = static_cast<unsigned char>(list[0]);
  std::size_t at = 1;
  for (std::size_t k = 0; k < out.count; ++k) {
    const std::size_t n = (static_cast<unsigned char>(list[at]) == kIpv4Marker)
                              ? kIpv4EntrySize
                              : std::strlen(list + at) + 1;
    out.entry[k] = std::string_view(list + at, n);
    at += n;
  }
  return out;
}

#endif  // NICKSYS_NICKSYS_EADDRLIST_H_
