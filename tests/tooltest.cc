/*
 * Builds one database in memory whose values are hard to export: bytes outside ASCII, control
 * characters, numeric limits, and group names that differ only in case.
 */
#include "tests/tooltest.h"

#include <bit>
#include <climits>
#include <cstdint>

TestDatabase RichToolDatabase() {
  TestDatabase db;
  db.records = {DistinctRecord("Ann", 1), DistinctRecord("\xC1\xEE\xF0\xE8\xF1", 2),
                DistinctRecord("-=Zed=-", 3)};
  TestRecord& boris = db.records[1];
  boris.texts[0] = "\xCC\xE0\xF4\xE8\xEE\xE7\xE8";            // title
  boris.texts[2] = "Staff";                                   // ugroup
  boris.texts[5] = "\"quoted\", comma\r\nnew line\t\x01";  // info
  boris.stats[0] = INT32_MIN;
  boris.stats[119] = INT32_MAX;
  boris.priv[29] = 255;
  TestRecord& zed = db.records[2];
  zed.texts[0] = "";
  zed.texts[2] = "staff";  // the group in other letter case
  zed.eaddr = {Ipv4Entry(10, 0, 255, 255), "10.0.0.1", "", "\x88\xB9 host", Ipv4Entry(0, 0, 0, 0)};
  db.groups = {TestGroup{"Staff", "\xC0\xE4\xEC\xE8\xED", "tv", "\xB8\xA8", {}, {}},
               TestGroup{"Guests", "", "", "", {}, {}}};
  db.groups[0].gset[9] = 1;
  db.groups[1].gpriv[0] = 255;
  db.sort_type = 121;
  // bit_cast keeps the NaN's exact bits, including the low one, and 1.4e-45f rounds to the
  // smallest positive float. As -0.0f equals 0.0f, only its sign bit tells them apart.
  db.ranking = {{"-=Zed=-", std::bit_cast<float>(std::uint32_t{0x7FC00001})},
                {"Ann", 1.4e-45f},
                {"\xC1\xEE\xF0\xE8\xF1", -0.0f}};
  return db;
}
