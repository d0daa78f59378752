// The image walk: where each section lies, the exact place of a cut, the
// lenient walk of reports, and the checks of names and ranking.
#include "nicksys/imagereader.h"

#include <gtest/gtest.h>

#include "tests/dbimage.h"
#include "tests/testutil.h"

namespace {

// The records stand as Ann, Bo while the ranking runs Bo, Ann, so a test can tell a section kept
// in record order from one kept in ranking order. The one group gives the group sections bytes of
// their own.
TestDatabase TwoRanked() {
  TestDatabase db;
  db.records = {DistinctRecord("Ann", 1), DistinctRecord("Bo", 2)};
  db.groups = {TestGroup{"G", "t", "", "i", {}, {}}};
  db.sort_type = 1;
  db.ranking = {{"Bo", 2.0f}, {"Ann", 1.0f}};
  return db;
}

// Without a `lenient` list the walk is strict and its first fault makes it answer false, told in
// `problem`. With a list, faults it can pass over are collected there and the answer can still be
// true.
bool Walk(const std::string& image, ImageLayout* layout, ImageProblem* problem,
          std::vector<ImageProblem>* lenient = nullptr) {
  return WalkImage(image, layout, problem, lenient);
}

TEST(ImageReaderTest, SectionsLieWhereTheFormatPutsThem) {
  const TestDatabase db = TwoRanked();
  const std::string image = EncodeDatabase(db);
  ImageLayout layout;
  ImageProblem problem;
  // The extra bytes must neither fail the walk nor count as part of the image: `layout.end` below
  // stays at the encoded size.
  ASSERT_TRUE(Walk(image + "tail", &layout, &problem));
  EXPECT_EQ(layout.records, 2u);
  EXPECT_EQ(layout.groups, 1u);
  EXPECT_EQ(layout.sort_type, 1);
  EXPECT_EQ(layout.end, image.size());
  auto bytes = [&](ImageSection s) { return image.substr(layout[s].offset, layout[s].size); };
  EXPECT_EQ(layout[ImageSection::kRankNames].offset, 44u);
  // The explicit length 7 keeps the NULs inside the literal; without it the string would end after
  // "Bo".
  EXPECT_EQ(bytes(ImageSection::kRankNames), std::string("Bo\0Ann\0", 7));
  EXPECT_EQ(bytes(ImageSection::kNames), std::string("Ann\0Bo\0", 7));
  // Two records, 120 values each, 4 bytes a value: 960 bytes.
  EXPECT_EQ(layout[ImageSection::kStats].size, 2u * 120 * 4);
  EXPECT_EQ(bytes(ImageSection::kTitle), "title-Ann" + std::string(1, '\0') + "title-Bo" +
                                             std::string(1, '\0'));
  // Each record's list is a count byte and then its entries. Both counts are 2 here: a six-byte
  // IPv4 entry and a host name ended by a NUL.
  EXPECT_EQ(bytes(ImageSection::kEaddr),
            "\x02" + Ipv4Entry(10, 1, 3, 255) + "host.Ann" + std::string(1, '\0') + "\x02" +
                Ipv4Entry(10, 2, 3, 255) + "host.Bo" + std::string(1, '\0'));
  // 30 bytes for each of the two records.
  EXPECT_EQ(layout[ImageSection::kPriv].size, 60u);
  EXPECT_EQ(bytes(ImageSection::kGroupNames), std::string("G\0", 2));
  // The single group's 30 bytes are the last of the image.
  EXPECT_EQ(layout[ImageSection::kGpriv].offset + 30, image.size());
}

// A section without entries still gets a span, of size 0 and placed where its bytes would have
// begun. With no records, the sections up to the group names take no room, so those names start
// right behind the 44-byte header.
TEST(ImageReaderTest, AbsentSectionsAreEmptyAndInPlace) {
  TestDatabase db;
  db.groups = {TestGroup{"Solo", "", "", "", {}, {}}};
  db.sort_type = 5;  // kept, but with no records there is no ranking
  const std::string image = EncodeDatabase(db);
  ImageLayout layout;
  ImageProblem problem;
  ASSERT_TRUE(Walk(image, &layout, &problem));
  EXPECT_EQ(layout[ImageSection::kRankNames].size, 0u);
  EXPECT_EQ(layout[ImageSection::kPriv].size, 0u);
  EXPECT_EQ(layout[ImageSection::kPriv].offset, 44u);
  EXPECT_EQ(layout[ImageSection::kGroupNames].offset, 44u);
}

// Each case shortens the image to `cut` bytes and expects the first entry that is no longer whole.
// Ten bytes are too few even for the magic and answer kBadMagic; 40 bytes pass that check but end
// inside the header.
TEST(ImageReaderTest, ACutNamesItsSectionEntryAndByte) {
  const std::string image = EncodeDatabase(TwoRanked());
  ImageLayout whole;
  ImageProblem none;
  ASSERT_TRUE(Walk(image, &whole, &none));
  auto at = [&](ImageSection s) { return whole[s].offset; };
  const std::uint32_t title1 = at(ImageSection::kTitle) + 10;  // after "title-Ann\0"
  // Record 0's list takes 16 bytes: the count, a six-byte IPv4 entry and "host.Ann" with its NUL.
  // The case that cuts 7 bytes further on keeps record 1's count and IPv4 entry but loses its host
  // name, and the fault still points at the start of the list.
  const std::uint32_t eaddr1 = at(ImageSection::kEaddr) + 1 + 6 + 9;
  struct Case {
    std::uint32_t cut;
    ImageFault fault;
    ImageSection section;
    // Counted in the section's own units: a name, a 4-byte value, a record's whole list, or a
    // single byte in the lockset and gpriv sections.
    std::uint32_t entry;
    // Where the broken entry starts in the image, not where the bytes run out. Cut at 48, "Bo" and
    // its NUL fill 44 to 46, so the second name starts at 47 and only its "A" is left.
    std::uint32_t offset;
  } cases[] = {
      {10, ImageFault::kBadMagic, ImageSection::kHeader, 0, 0},
      {40, ImageFault::kCut, ImageSection::kHeader, 0, 0},
      {44, ImageFault::kCut, ImageSection::kRankNames, 0, 44},
      {48, ImageFault::kCut, ImageSection::kRankNames, 1, 47},
      {at(ImageSection::kRankValues) + 5, ImageFault::kCut, ImageSection::kRankValues, 1,
       at(ImageSection::kRankValues) + 4},
      // value 125 of the slot-major stats: statistic 62 of record 1
      {at(ImageSection::kStats) + 4 * 125 + 2, ImageFault::kCut, ImageSection::kStats, 125,
       at(ImageSection::kStats) + 4 * 125},
      {title1 + 3, ImageFault::kCut, ImageSection::kTitle, 1, title1},
      {eaddr1 + 7, ImageFault::kCut, ImageSection::kEaddr, 1, eaddr1},
      {at(ImageSection::kLockset) + 41, ImageFault::kCut, ImageSection::kLockset, 41,
       at(ImageSection::kLockset) + 41},
      {at(ImageSection::kGpriv) + 29, ImageFault::kCut, ImageSection::kGpriv, 29,
       at(ImageSection::kGpriv) + 29},
  };
  for (const Case& c : cases) {
    ImageLayout layout;
    ImageProblem p;
    EXPECT_FALSE(Walk(image.substr(0, c.cut), &layout, &p)) << "cut " << c.cut;
    EXPECT_EQ(p.fault, c.fault) << "cut " << c.cut;
    EXPECT_EQ(p.section, c.section) << "cut " << c.cut;
    EXPECT_EQ(p.entry, c.entry) << "cut " << c.cut;
    EXPECT_EQ(p.offset, c.offset) << "cut " << c.cut;
  }
}

// Everything one walk measures: the layout, each section's starts and the
// problems, strict or lenient.
struct Walked {
  bool header = false, whole = false;
  ImageLayout layout;
  ImageProblem problem;
  // One list for each section that Next() handed out, in walk order; a walk that fails early
  // leaves fewer.
  std::vector<std::vector<std::uint32_t>> starts;
  std::vector<ImageProblem> lenient;
};
// Runs a walk to its end over either kind of byte source. Header() comes first, and Next() is
// called only if it succeeded, until it gives null. Null ends a finished walk and a failed one
// alike, so whole() is what tells them apart.
template <typename Bytes>
Walked WalkAll(const Bytes& bytes, bool lenient) {
  Walked w;
  BasicImageWalk<Bytes> walk(bytes, lenient ? &w.lenient : nullptr);
  w.header = walk.Header();
  std::vector<std::uint32_t> starts;
  while (w.header && walk.Next(&starts) != nullptr) w.starts.push_back(starts);
  w.whole = walk.whole();
  w.layout = walk.layout();
  w.problem = walk.problem();
  return w;
}
void ExpectSameWalk(const Walked& a, const Walked& b, const std::string& why) {
  EXPECT_EQ(a.header, b.header) << why;
  EXPECT_EQ(a.whole, b.whole) << why;
  for (std::size_t s = 0; s < kImageSectionCount; ++s) {
    EXPECT_EQ(a.layout.span[s].offset, b.layout.span[s].offset) << why << ", section " << s;
    EXPECT_EQ(a.layout.span[s].size, b.layout.span[s].size) << why << ", section " << s;
  }
  EXPECT_EQ(a.layout.end, b.layout.end) << why;
  EXPECT_EQ(a.starts, b.starts) << why;
  EXPECT_EQ(a.problem.fault, b.problem.fault) << why;
  EXPECT_EQ(a.problem.section, b.problem.section) << why;
  EXPECT_EQ(a.problem.entry, b.problem.entry) << why;
  EXPECT_EQ(a.problem.offset, b.problem.offset) << why;
  // This has to be an ASSERT: the loop below indexes both lists by the length of the first.
  ASSERT_EQ(a.lenient.size(), b.lenient.size()) << why;
  for (std::size_t k = 0; k < a.lenient.size(); ++k) {
    EXPECT_EQ(a.lenient[k].fault, b.lenient[k].fault) << why;
    EXPECT_EQ(a.lenient[k].offset, b.lenient[k].offset) << why;
  }
}

using ImageWalkTest = ScratchTest;

// The loader walks its file streamed in blocks, the tools theirs in one
// piece: for whole files, cut ones and ones with long lists, in blocks of
// any size, the walk measures the same sections, entries and problems, and
// the stream hands every byte of the file to its observer once, in order,
// also when the walk's reads run back over a section.
TEST_F(ImageWalkTest, BlocksOfAnySizeWalkAsOnePiece) {
  // This image has a list of 12 entries, an altered last byte in an IPv4 entry and a 70-byte text,
  // longer than all the tested blocks but the largest, so that one entry spans several blocks.
  TestDatabase odd = TwoRanked();
  odd.records[0].eaddr.assign(12, "x");
  odd.records[1].eaddr = {Ipv4Entry(1, 2, 3, 4)};
  odd.records[1].eaddr[0][5] = 7;
  odd.records[1].texts[5] = std::string(70, 'i');
  const std::string whole = EncodeDatabase(TwoRanked());
  // The third image loses the last 3 of the group's 30 gpriv bytes, so its walk fails only at the
  // very end.
  const std::string images[] = {whole, whole.substr(0, 500), whole.substr(0, whole.size() - 3),
                                EncodeDatabase(odd)};
  for (const std::string& image : images) {
    const ImageBytes one(reinterpret_cast<const std::uint8_t*>(image.data()),
                         static_cast<std::uint32_t>(image.size()));
    WriteFile("image.dat", image);
    for (std::uint32_t block : {1u, 2u, 3u, 7u, 64u, 1u << 20}) {
      for (bool lenient : {false, true}) {
        const std::string why = std::to_string(image.size()) + " bytes in blocks of " +
                                std::to_string(block) + (lenient ? ", lenient" : "");
        // Opened anew for each combination, so that every stream starts at the file's first byte.
        KFile file("image.dat");
        ASSERT_TRUE(file.Open(KFile::kModeRead));
        std::string seen;
        const ImageStream stream(file, static_cast<std::uint32_t>(image.size()), block,
                                 [&](const char* p, std::size_t n) { seen.append(p, n); });
        const Walked walked = WalkAll(stream, lenient);
        ExpectSameWalk(walked, WalkAll(one, lenient), why);
        // A second read of the first section of entries, as the loader's.
        const ImageSpan names = walked.layout[ImageSection::kRankNames];
        // The walk has already passed these bytes. Reading them again must give the same text
        // without handing them to the observer twice, which the check of `seen` below would show.
        std::string again;
        stream.ForEachPiece(names.offset, names.size,
                            [&](const char* p, std::size_t n) { again.append(p, n); });
        EXPECT_EQ(again, image.substr(names.offset, names.size)) << why;
        // A strict or cut walk can stop before the end of the file; by the time Finish() returns,
        // the observer must have had the rest as well.
        EXPECT_TRUE(stream.Finish()) << why;
        // A cut image is a problem of the walk, not a failed read of the stream.
        EXPECT_FALSE(stream.failed()) << why;
        EXPECT_EQ(seen, image) << why;
      }
    }
  }
}

TEST(ImageReaderTest, ALenientWalkGoesOnPastLongListsAndNotesIpv4Tails) {
  TestDatabase db = TwoRanked();
  db.records[0].eaddr.assign(12, "x");
  std::string odd = Ipv4Entry(1, 2, 3, 4);
  // The last of the entry's six bytes.
  odd[5] = 7;
  db.records[1].eaddr = {odd};
  const std::string image = EncodeDatabase(db);
  ImageLayout layout;
  ImageProblem p;
  EXPECT_FALSE(Walk(image, &layout, &p));
  EXPECT_EQ(p.fault, ImageFault::kEaddrCount);
  // The value carries the length of the list that was refused.
  EXPECT_EQ(p.value, 12u);

  std::vector<ImageProblem> found;
  // The same image now walks to its end: the answer is true although two problems were noted, in
  // the order in which they lie.
  ASSERT_TRUE(Walk(image, &layout, &p, &found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].fault, ImageFault::kEaddrCount);
  EXPECT_EQ(found[0].entry, 0u);
  EXPECT_EQ(found[0].offset, layout[ImageSection::kEaddr].offset);
  EXPECT_EQ(found[1].fault, ImageFault::kIpv4Tail);
  EXPECT_EQ(found[1].entry, 1u);
  EXPECT_EQ(found[1].value, 7u);
  EXPECT_EQ(layout.end, image.size());
}

// Names match without regard to case when duplicates are sought, but a ranking must spell a name
// exactly as its record does.
TEST(ImageReaderTest, NamesAndRankingFaultsNameBothEntries) {
  TextColumn names;
  for (const char* n : {"Ann", "Bob", "ANN", "Cid", "bob"}) names.PushText(n);
  NameIndex index;
  EXPECT_FALSE(index.Rebuild(names));
  std::vector<ImageProblem> dups;
  ImageProblem first;
  // The index answers lookups even though Rebuild() returned false. Each later name is reported
  // with the first that holds it: ANN (2) with Ann (0), bob (4) with Bob (1).
  EXPECT_FALSE(FindDuplicateNames(names, index, ImageSection::kNames, &first, &dups));
  ASSERT_EQ(dups.size(), 2u);
  EXPECT_EQ(dups[0].entry, 2u);
  EXPECT_EQ(dups[0].other, 0u);
  EXPECT_EQ(dups[1].entry, 4u);
  EXPECT_EQ(dups[1].other, 1u);

  TextColumn three;
  for (const char* n : {"Ann", "Bob", "Cid"}) three.PushText(n);
  NameIndex idx;
  ASSERT_TRUE(idx.Rebuild(three));
  std::vector<std::uint32_t> rank_record, rank_pos;
  ImageProblem p;
  // The 100 is where the ranking's names start in the image; it only shifts the offsets in the
  // problems.
  ASSERT_TRUE(MapRanking(std::string_view("Cid\0Ann\0Bob\0", 12), 3, 100, three, idx,
                         &rank_record, &rank_pos, &p));
  EXPECT_EQ(rank_record, (std::vector<std::uint32_t>{2, 0, 1}));
  // The inverse of `rank_record`: Ann, record 0, stands at place 1, Bob at 2 and Cid at 0.
  EXPECT_EQ(rank_pos, (std::vector<std::uint32_t>{1, 2, 0}));

  std::vector<ImageProblem> all;
  EXPECT_FALSE(MapRanking(std::string_view("Zed\0cid\0Ann\0", 12), 3, 100, three, idx,
                          &rank_record, &rank_pos, &p));
  EXPECT_EQ(p.fault, ImageFault::kRankUnknown);
  // With a list, the mapping goes on past the first fault. The bad places come first, in ranking
  // order, then the records that no place names, in record order.
  EXPECT_FALSE(MapRanking(std::string_view("Zed\0cid\0Ann\0", 12), 3, 100, three, idx,
                          &rank_record, &rank_pos, &p, &all));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].fault, ImageFault::kRankUnknown);
  EXPECT_EQ(all[0].offset, 100u);
  EXPECT_EQ(all[1].fault, ImageFault::kRankCase);
  EXPECT_EQ(all[1].other, 2u);
  // "Zed" and its NUL take four bytes, so the second name starts at 100 + 4.
  EXPECT_EQ(all[1].offset, 104u);
  EXPECT_EQ(all[2].fault, ImageFault::kRankMissing);  // Bob
  EXPECT_EQ(all[2].entry, 1u);
  // "cid" does not count as ranking Cid, so that record is also reported missing.
  EXPECT_EQ(all[3].fault, ImageFault::kRankMissing);  // Cid
  EXPECT_FALSE(MapRanking(std::string_view("Ann\0Bob\0Ann\0", 12), 3, 0, three, idx,
                          &rank_record, &rank_pos, &p));
  // Cid is missing here too, but the repeated Ann at place 2 is the fault told.
  EXPECT_EQ(p.fault, ImageFault::kRankTwice);
  EXPECT_EQ(p.entry, 2u);
  EXPECT_EQ(p.other, 0u);
}

}  // namespace
