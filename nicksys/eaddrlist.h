// The byte form of one record's eaddress list, as the database file stores
// it and as the eaddress column keeps it: a count byte (0 to 10), then that
// many entries. An entry whose first byte is 1 is an IPv4 entry of exactly
// six bytes (1, four octets, 0); any other entry is a NUL-terminated text.
#ifndef NICKSYS_NICKSYS_EADDRLIST_H_
#define NICKSYS_NICKSYS_EADDRLIST_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kEaddrSlots = 10;
constexpr std::size_t kIpv4EntrySize = 6;
constexpr unsigned char kIpv4Marker = 1;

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

#endif  // NICKSYS_NICKSYS_EADDRLIST_H_
