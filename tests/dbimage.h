// An independent encoder of the database file for tests: records, groups
// and a ranking written out section by section, so that tests can load a
// known image and compare what the library saves with what it must save.
#ifndef NICKSYS_TESTS_DBIMAGE_H_
#define NICKSYS_TESTS_DBIMAGE_H_

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nicksys/imagereader.h"

struct TestRecord {
  std::string name;
  std::array<std::int32_t, 120> stats{};
  // title, titletv, ugroup, address, pass, info, notes, email, unick
  std::array<std::string, 9> texts;
  std::vector<std::string> eaddr;  // raw entries: IPv4 as its 6 bytes
  std::array<std::int32_t, 3> times{};  // regtime, identtime, unidenttime
  std::array<std::uint8_t, 20> set{};
  std::array<std::uint8_t, 30> lockset{};
  std::array<std::uint8_t, 30> priv{};
};

struct TestGroup {
  std::string name, title, titletv, info;
  std::array<std::uint8_t, 10> gset{};
  std::array<std::uint8_t, 30> gpriv{};
};

struct TestDatabase {
  std::vector<TestRecord> records;
  std::vector<TestGroup> groups;
  std::int32_t sort_type = 0;
  std::vector<std::pair<std::string, float>> ranking;  // while sort_type != 0
};

// The six bytes of an IPv4 entry.
std::string Ipv4Entry(int a, int b, int c, int d);

// A record whose every stored field differs from the others' (derived from
// `seed`), with one IPv4 and one text eaddress entry.
TestRecord DistinctRecord(const std::string& name, int seed);

// Two records with every field set, two groups and a ranking: the counts
// alone refuse most cuts of it before anything is read.
TestDatabase RichDatabase();

std::string EncodeDatabase(const TestDatabase& db);

// The library's walk of `image` in one piece, to its end: true with
// `*layout` filled when the image holds every section; false with
// `*problem` at the first fault (lenient problems appended as the walk
// gives them).
bool WalkImage(const std::string& image, ImageLayout* layout, ImageProblem* problem,
               std::vector<ImageProblem>* lenient = nullptr);

#endif  // NICKSYS_TESTS_DBIMAGE_H_
