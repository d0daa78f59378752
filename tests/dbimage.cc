/*
 * Builds database images with known contents and walks images with the library's reader.
 * DistinctRecord and RichDatabase fill plain structs with predictable values, and EncodeDatabase
 * writes them field by field: one field of every record, then the next. The order of its loops is
 * the format, so moving one shifts all that follows. WalkImage goes the other way and reports an
 * image's layout or its first problem.
 */
#include "tests/dbimage.h"

#include <cstring>

namespace {

// Copies the value's bytes as they lie in memory, so numbers go out in the host's byte order with
// no padding between them.
template <typename T>
void Put(std::string* out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out->append(bytes, sizeof(T));
}

void PutText(std::string* out, const std::string& text) {
  out->append(text);
  out->push_back('\0');
}

}  // namespace

std::string Ipv4Entry(int a, int b, int c, int d) {
  // Built from a list of characters, because an octet may be 0 and a C string would end there.
  return std::string{'\x01', static_cast<char>(a), static_cast<char>(b),
                     static_cast<char>(c), static_cast<char>(d), '\0'};
}

TestRecord DistinctRecord(const std::string& name, int seed) {
  TestRecord r;
  r.name = name;
  // Seed 1 gives 940 to 1059 and seed 2 gives 1940 to 2059, so different seeds share no value.
  for (int s = 0; s < 120; ++s) r.stats[s] = seed * 1000 + s - 60;
  const char* fields[] = {"title", "tv", "", "addr", "pw", "info text", "notes", "e@x", "un"};
  for (int t = 0; t < 9; ++t) {
    r.texts[t] = (t == 2) ? "" : std::string(fields[t]) + "-" + name;
  }
  r.eaddr = {Ipv4Entry(10, seed & 255, 3, 255), "host." + name};
  r.times = {seed * 10 + 1, seed * 10 + 2, -(seed * 10 + 3)};
  for (int s = 0; s < 20; ++s) r.set[s] = static_cast<std::uint8_t>((seed + s) & 1);
  for (int s = 0; s < 30; ++s) r.lockset[s] = static_cast<std::uint8_t>((seed + s) % 2);
  for (int s = 0; s < 30; ++s) r.priv[s] = static_cast<std::uint8_t>((seed * 7 + s) % 256);
  return r;
}

TestDatabase RichDatabase() {
  TestDatabase db;
  db.records = {DistinctRecord("Ann", 1), DistinctRecord("\xC1\xEE\xE1", 2)};
  db.records[1].texts[2] = "Staff";
  db.groups = {TestGroup{"Staff", "gt", "gtv", "group info", {}, {}},
               TestGroup{"Guests", "", "", "", {}, {}}};
  db.groups[0].gset[9] = 1;
  db.groups[1].gpriv[29] = 255;
  db.sort_type = 1;
  db.ranking = {{"\xC1\xEE\xE1", 2000.0f}, {"Ann", 1000.5f}};
  return db;
}

std::string EncodeDatabase(const TestDatabase& db) {
  std::string out("Quorvanth Nightgame Bot NickSys", 31);
  out.push_back('\0');
  Put<std::uint32_t>(&out, static_cast<std::uint32_t>(db.records.size()));
  Put<std::uint32_t>(&out, static_cast<std::uint32_t>(db.groups.size()));
  Put<std::int32_t>(&out, db.sort_type);
  const auto& rs = db.records;
  // The loops below write nothing for no records anyway; the check matters for the ranking, which
  // would otherwise go out.
  if (!rs.empty()) {
    if (db.sort_type != 0) {
      for (const auto& [name, value] : db.ranking) PutText(&out, name);
      for (const auto& [name, value] : db.ranking) Put<float>(&out, value);
    }
    for (const auto& r : rs) PutText(&out, r.name);
    for (int s = 0; s < 120; ++s) {
      for (const auto& r : rs) Put<std::int32_t>(&out, r.stats[s]);
    }
    for (int t = 0; t < 9; ++t) {
      for (const auto& r : rs) PutText(&out, r.texts[t]);
    }
    for (const auto& r : rs) {
      // The entry count is a single byte, so a record can carry at most 255 entries; 256 would
      // wrap to 0.
      out.push_back(static_cast<char>(r.eaddr.size()));
      for (const auto& e : r.eaddr) {
        // A binary entry already ends in its own zero; PutText would add a second one.
        if (e[0] == '\x01') {
          out.append(e);
        } else {
          PutText(&out, e);
        }
      }
    }
    for (int t = 0; t < 3; ++t) {
      for (const auto& r : rs) Put<std::int32_t>(&out, r.times[t]);
    }
    for (int s = 0; s < 20; ++s) {
      for (const auto& r : rs) Put<std::uint8_t>(&out, r.set[s]);
    }
    for (int s = 0; s < 30; ++s) {
      for (const auto& r : rs) Put<std::uint8_t>(&out, r.lockset[s]);
    }
    for (int s = 0; s < 30; ++s) {
      for (const auto& r : rs) Put<std::uint8_t>(&out, r.priv[s]);
    }
  }
  const auto& gs = db.groups;
  for (const auto& g : gs) PutText(&out, g.name);
  for (const auto& g : gs) PutText(&out, g.title);
  for (const auto& g : gs) PutText(&out, g.titletv);
  for (const auto& g : gs) PutText(&out, g.info);
  for (int s = 0; s < 10; ++s) {
    for (const auto& g : gs) Put<std::uint8_t>(&out, g.gset[s]);
  }
  for (int s = 0; s < 30; ++s) {
    for (const auto& g : gs) Put<std::uint8_t>(&out, g.gpriv[s]);
  }
  return out;
}

bool WalkImage(const std::string& image, ImageLayout* layout, ImageProblem* problem,
               std::vector<ImageProblem>* lenient) {
  const ImageBytes bytes(reinterpret_cast<const std::uint8_t*>(image.data()),
                         static_cast<std::uint32_t>(image.size()));
  ImageWalk walk(bytes, lenient);
  bool whole = walk.Header();
  if (whole) {
    // Next returns null both at the end and at a fault; whole() tells the two apart.
    while (walk.Next(nullptr) != nullptr) {
    }
    whole = walk.whole();
  }
  *layout = walk.layout();
  *problem = walk.problem();
  return whole;
}
