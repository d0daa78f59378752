// Tests of the stat catalogue. This file is UTF-8: the expected
// comments below are UTF-8 text, and each stored Windows-1251
// comment is converted back to UTF-8 before it is compared.
#include "vocab/statcatalogue.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Negative, so it cannot clash with a real index. It only marks a row and is replaced by 0 before
// any comparison with StatIndex.
constexpr int kNoIndex = -1;  // a comment-only key: no stat index

// `index` is signed to have room for kNoIndex. `comment` is char8_t because u8 literals have that
// type in C++20, so it goes through Utf8 before it is compared with a std::string.
struct CatalogueRow {
  const char* name;
  int index;               // kNoIndex for `waskni`
  const char8_t* comment;  // UTF-8
};

// The whole catalogue, then the comment-only key.
constexpr CatalogueRow kCatalogue[] = {
    {"scores", 0, u8"игровые очки"},
    {"numgames", 1, u8"кол-во игр"},
    {"numwin", 2, u8"кол-во побед"},
    {"wasciv", 3, u8"был мирным"},
    {"waskat", 4, u8"был Каттани"},
    {"wasmaf", 5, u8"был мафом"},
    {"wasman", 6, u8"был маньяком"},
    {"wasdok", 7, u8"был доктором"},
    {"wasbom", 8, u8"был бомжом"},
    {"wasdev", 9, u8"был девкой"},
    {"wasadv", 10, u8"был адвокатом"},
    {"wasrep", 11, u8"был журналистом"},
    {"washak", 12, u8"был хакером"},
    {"wasnec", 13, u8"был некромантом"},
    {"waskil", 14, u8"был киллером"},
    {"botkil", 15, u8"убивал бот"},
    {"civkil", 16, u8"вешали"},
    {"golono", 17, u8"голосовал \"нет\""},
    {"goloyes", 18, u8"голосовал \"да\""},
    {"kill", 19, u8"убивал"},
    {"killed", 20, u8"был убитым"},
    {"check", 21, u8"проверял"},
    {"checked", 22, u8"был проверенным"},
    {"seduce", 23, u8"соблазнял"},
    {"seduced", 24, u8"был соблазненным"},
    {"heal", 25, u8"лечил"},
    {"healed", 26, u8"был вылечен"},
    {"peredoze", 27, u8"передозировал"},
    {"peredozed", 28, u8"был передозирован"},
    {"protect", 29, u8"защищал"},
    {"protected", 30, u8"был защищен"},
    {"hack", 31, u8"взламывал"},
    {"hacked", 32, u8"был хакнут"},
    {"rock", 33, u8"каменил"},
    {"rocked", 34, u8"был окаменен"},
    {"explose", 35, u8"взрывал"},
    {"explosed", 36, u8"был взорван"},
    {"nuke", 37, u8"делал армагеддон"},
    {"guard", 38, u8"удачно охранял офис"},
    {"guarded", 39, u8"неудачно нападал на офис"},
    {"control", 40, u8"неудачно проводил надзор"},
    {"voodoo", 41, u8"проклинал"},
    {"voodooed", 42, u8"был проклят"},
    {"voodooed2", 43, u8"попадался на проклятие"},
    {"defend", 44, u8"удачно защищался"},
    {"defended", 45, u8"был съеден защищенным маньяком"},
    {"katdiefrommaniac", 46,
     u8"будучи Каттани, неудачно залез в логово маньяка"},
    {"kill_maniac", 47, u8"убивал маньяка"},
    {"kill_role", 48, u8"убивал роль"},
    {"stalk", 49, u8"выслеживал"},
    {"speed", 50, u8"заражал спидом"},
    {"speedied", 51, u8"умирал от спида"},
    {"learn", 52, u8"учился на Каттани"},
    {"substitute", 53, u8"подставлял"},
    {"substituted", 54, u8"был подставлен"},
    {"substitute_role", 55, u8"подставлял роль"},
    {"steal", 56, u8"крал документы"},
    {"stealed", 57, u8"документы были украдены"},
    {"duck", 58, u8"подкладывал утку"},
    {"ducked", 59, u8"была подложена утка"},
    {"infect", 60, u8"заражал вирусом"},
    {"infected", 61, u8"был заражен вирусом"},
    {"totalhack", 62, u8"взламывал городскую сеть"},
    {"groupsex", 63, u8"устраивал групповуху"},
    {"envenome", 64, u8"отравлял"},
    {"envenomed", 65, u8"умирал от отравления"},
    {"revive", 66, u8"оживлял"},
    {"revived", 67, u8"был оживлен"},
    {"zombybegin", 68, u8"начинал зомбирование"},
    {"zomby", 69, u8"заканчивал зомбирование"},
    {"linched", 70, u8"линчевали"},
    {"nukefailed", 71, u8"неудачно взрывал атомную бомбу"},
    {"nukesabotage", 72, u8"саботировал атомную бомбу"},
    {"explosed2", 73, u8"случайно погибал от взрыва"},
    {"healfailed", 74, u8"неудачно лечил"},
    {"healfaileded", 75, u8"был вылечен без необходимости"},
    {"goloprotected", 76, u8"избегал повешения"},
    {"killedfn", 77, u8"умирал в первую ночь"},
    {"civkilfn", 78, u8"вешали в первый день без проверки"},
    {"stalkof", 79, u8"выслеживал офис"},
    {"getmoney", 80, u8"нечестно выкапывал"},
    {"rejrating", 81, u8""},
    {"sleep", 82, u8"просыпал роль"},
    {"skip", 83, u8"пропускал ход"},
    {"wasagn", 84, u8"был агентом"},
    {"exit", 85, u8"выходил"},
    {"watch", 86, u8"успешно защищал агентом"},
    {"patrol", 87, u8"патрулировал"},
    {"recruit", 88, u8"вербовал"},
    {"recruit_role", 89, u8"вербовал роль"},
    {"watched", 90, u8"защищал агент"},
    {"recruited", 91, u8"вербовали"},
    {"wasdem", 92, u8"был демоном"},
    {"wasvam", 93, u8"был вампиром"},
    {"bite", 94, u8"кусал"},
    {"wasgho", 95, u8"был привидением"},
    {"countphrase", 96, u8"сказал фраз"},
    {"countword", 97, u8"сказал слов"},
    {"countletter", 98, u8"сказал букв"},
    {"lovenumgames", 99, u8"кол-во игр в ЛПФ"},
    {"lovenumchoose", 100, u8"выбирали в ЛПФ"},
    {"lovenumdualchoose", 101, u8"взаимно выбирали в ЛПФ"},
    {"bited", 102, u8"был покусан"},
    {"reviveundead", 103, u8"оживлял нежить"},
    {"killundead", 104, u8"убивал нежить"},
    {"wasshi", 105, u8"был жизофреником"},
    {"wasble", 106, u8"был Блейдом"},
    {"incarnate", 107, u8"вселялся"},
    {"incarnated", 108, u8"вселялись"},
    {"vision", 109, u8"видел видение"},
    {"visioned", 110, u8"видели в видении"},
    {"appearance", 111, u8"являлся офису"},
    {"distract", 112, u8"отвлекал от офиса"},
    {"findrole", 113, u8"находил роль"},
    {"lovenumboy", 114, u8"играл парнем в ЛПФ"},
    {"lovenumgirl", 115, u8"играл девушкой в ЛПФ"},
    {"avenge", 116, u8"мстил"},
    {"avenged", 117, u8"мстили"},
    {"darkness", 118, u8"творил тьму"},
    {"money", 119, u8"деньги"},
    {"k", 241, u8"рейтинг"},
    {"waskni", kNoIndex, u8"был шизофреником"},
};

// std::string has no constructor from char8_t pointers. Reading the bytes through a char pointer
// is allowed by the aliasing rules, and the copy stops at the NUL.
std::string Utf8(const char8_t* text) {
  return std::string(reinterpret_cast<const char*>(text));
}

// Windows-1251 to UTF-8 for ASCII and the Cyrillic letters (А-я, Ё, ё), the
// only bytes the comments use; any other byte becomes "<?XX>" so that the
// comparison fails visibly.
std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    // Plain char may be signed, and then a Cyrillic byte would be negative, pass the `< 0x80` test
    // below and be copied as if it were ASCII.
    const unsigned char b = static_cast<unsigned char>(ch);
    unsigned code;
    if (b < 0x80) {
      out += ch;
      continue;
    } else if (b >= 0xC0) {
      // The 64 bytes 0xC0 to 0xFF follow the order of U+0410 to U+044F, so one offset serves them
      // all: 0xEA gives 0x0410 + 0x2A = 0x043A, the letter к.
      code = 0x0410 + (b - 0xC0);
    } else if (b == 0xA8) {
      // Ё and ё lie outside that run in both encodings, so each needs its own case.
      code = 0x0401;
    } else if (b == 0xB8) {
      code = 0x0451;
    } else {
      // Spells the byte as two hex digits, high half first: 0x98 becomes "<?98>". The `continue`
      // skips the encoding step below, as `code` has no value on this path.
      static const char kHex[] = "0123456789ABCDEF";
      out += "<?";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      out += ">";
      continue;
    }
    // Each code that gets here lies between U+0401 and U+0451, which UTF-8 writes in two bytes:
    // the upper bits after 0xC0, the low six after 0x80. For 0x043A that is 0xD0 0xBA.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string Comment(const char* name) {
  char buf[kStatCommentBufSize];
  // Filling the buffer with a visible byte keeps a leftover zero from standing in for a terminator
  // that StatComment failed to write.
  std::memset(buf, 'x', sizeof buf);
  // The returned pointer refers to `buf`, so the text is copied into the std::string result before
  // the buffer goes out of scope.
  return StatComment(name, buf);
}

// Only a-z change, so `kill_role` becomes `KILL_ROLE` and the digit in `voodooed2` stays.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

TEST(StatCatalogueTest, EveryRowAsTabled) {
  int stats = 0;
  for (const CatalogueRow& row : kCatalogue) {
    SCOPED_TRACE(row.name);
    const bool is_stat = row.index != kNoIndex;
    // `waskni` expects 0, the same index as `scores`. The IsCorrectStat checks below are what tell
    // the two apart.
    const unsigned index = is_stat ? static_cast<unsigned>(row.index) : 0;
    const std::string upper = Upper(row.name);
    EXPECT_EQ(StatIndex(row.name), index);
    EXPECT_EQ(StatIndex(upper.c_str()), index);
    EXPECT_EQ(IsCorrectStat(row.name), is_stat);
    EXPECT_EQ(IsCorrectStat(upper.c_str()), is_stat);
    // Runs for all rows, including `waskni`, which has a comment without being a stat, and
    // `rejrating`, whose expected text is empty.
    EXPECT_EQ(Cp1251ToUtf8(Comment(row.name)), Utf8(row.comment));
    EXPECT_EQ(Cp1251ToUtf8(Comment(upper.c_str())), Utf8(row.comment));
    // Both conditions matter. `waskni` carries a substitute index of 0, where StatName gives
    // "scores", and `k` has index 241, for which StatName gives nullptr.
    if (is_stat && index < kNumStats) {
      ASSERT_NE(StatName(index), nullptr);
      EXPECT_STREQ(StatName(index), row.name);
    }
    // The bool adds 1 for a catalogue name and 0 for `waskni`.
    stats += is_stat;
  }
  // 120 stored statistics and `k` make 121; `waskni` brings the row count checked next to 122.
  EXPECT_EQ(stats, static_cast<int>(kStatNameCount));
  EXPECT_EQ(std::size(kCatalogue), kStatNameCount + 1);
}

// Walks the indexes instead of the rows. If one name stood at two indexes, StatIndex could return
// only one of them and the round trip would fail at the other.
TEST(StatCatalogueTest, StoredIndexesAreDenseAndRoundTrip) {
  for (unsigned i = 0; i < kNumStats; ++i) {
    ASSERT_NE(StatName(i), nullptr) << "index " << i;
    EXPECT_EQ(StatIndex(StatName(i)), i) << "index " << i;
    // Requires the first 120 rows of the expected table to stand in index order, so that row i
    // describes statistic i.
    EXPECT_EQ(kCatalogue[i].index, static_cast<int>(i));
  }
  // 120 is the first index past the stored statistics. 241 is refused as well, so the lookup of
  // `k` works from name to index but not back.
  EXPECT_EQ(StatName(kNumStats), nullptr);
  EXPECT_EQ(StatName(kRatingStatIndex), nullptr);
  EXPECT_EQ(StatName(~0u), nullptr);
}

TEST(StatCatalogueTest, EdgeCases) {
  struct Case {
    const char* name;
    bool correct;
    unsigned index;
  };
  // Index and correctness are listed separately because 0 is ambiguous: `scores` is (true, 0),
  // while `waskni` and "mod" are (false, 0). Names sharing a beginning, such as `kill`, `killed`,
  // `kill_maniac` and the unknown "kill_", check that neither a prefix nor an extension counts as
  // a match.
  const Case kCases[] = {
      {"scores", true, 0},         {"SCORES", true, 0},
      {"ScOrEs", true, 0},         {"k", true, 241},
      {"K", true, 241},            {"money", true, 119},
      {"lovenumgames", true, 99},  {"LoveNumGames", true, 99},
      {"waskni", false, 0},        {"mod", false, 0},
      {"", false, 0},              {"score", false, 0},
      {"scoresx", false, 0},       {"scores ", false, 0},
      {" scores", false, 0},       {"kk", false, 0},
      {"kill", true, 19},          {"KILLED", true, 20},
      {"kill_", false, 0},         {"kill_maniac", true, 47},
      {"kill_role", true, 48},     {"voodooed2", true, 43},
      {"wasshi", true, 105},       {"rejrating", true, 81},
      {"aaaa", false, 0},          {"zzzz", false, 0},
      // Only ASCII letters fold: Cyrillic "о" (0xEE) is no "o", and
      // Latin-1 capitals are not folded either.
      {"m\xEEney", false, 0},      {"\xCB", false, 0},
      {"k\xFF", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    EXPECT_EQ(IsCorrectStat(c.name), c.correct);
    EXPECT_EQ(StatIndex(c.name), c.index);
  }
  // nullptr is kept out of the table because the trace in the loop appends the name to a
  // std::string.
  EXPECT_EQ(StatIndex(nullptr), 0u);
  EXPECT_FALSE(IsCorrectStat(nullptr));
}

TEST(StatCatalogueTest, CommentLookup) {
  EXPECT_EQ(Cp1251ToUtf8(Comment("waskni")), Utf8(u8"был шизофреником"));
  // Empty although `rejrating` is a catalogue name, so an empty comment does not prove that a name
  // is unknown; "mod" below is empty because it is not in the table.
  EXPECT_EQ(Comment("rejrating"), "");
  EXPECT_EQ(Cp1251ToUtf8(Comment("K")), Utf8(u8"рейтинг"));
  EXPECT_EQ(Cp1251ToUtf8(Comment("Numgames")), Utf8(u8"кол-во игр"));
  EXPECT_EQ(Comment("mod"), "");
  EXPECT_EQ(Comment(""), "");
  EXPECT_EQ(Comment(nullptr), "");
  // The raw bytes, written out by hand from the Windows-1251 code chart.
  EXPECT_EQ(Comment("k"), "\xF0\xE5\xE9\xF2\xE8\xED\xE3");
  // Compares stored bytes directly, without Cp1251ToUtf8, so a mistake in that converter cannot
  // hide one in the table. The quotation marks in the comment are plain ASCII.
  EXPECT_EQ(Comment("golono"),
            "\xE3\xEE\xEB\xEE\xF1\xEE\xE2\xE0\xEB \"\xED\xE5\xF2\"");
}

TEST(StatCatalogueTest, CommentWritesIntoOutAndTerminates) {
  char buf[kStatCommentBufSize];
  std::memset(buf, 'x', sizeof buf);
  // With two char pointers EXPECT_EQ compares addresses, not text, so this checks that the
  // function answers the buffer it was given.
  EXPECT_EQ(StatComment("numwin", buf), buf);
  EXPECT_EQ(std::strlen(buf), 12u);  // "кол-во побед": 12 bytes
  // Refilled so that the NUL expected at buf[0] must come from the second call, which has to write
  // it even for an unknown name.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(StatComment("nosuchstat", buf), buf);
  EXPECT_EQ(buf[0], '\0');
}

// Checks kStatCommentBufSize against the actual texts: a longer comment added later fails here and
// calls for a larger buffer.
TEST(StatCatalogueTest, CommentSizes) {
  std::size_t longest = 0;
  const char* longest_name = nullptr;
  for (const CatalogueRow& row : kCatalogue) {
    const std::string c = Comment(row.name);
    // Strictly less, because the NUL takes one more byte: 47 bytes of text fill a 48-byte buffer
    // exactly.
    EXPECT_LT(c.size(), kStatCommentBufSize) << row.name;
    // No comment may end in a full stop. The empty test comes first because back() must not be
    // called on an empty string, and the comment of `rejrating` is empty.
    EXPECT_FALSE(!c.empty() && c.back() == '.') << row.name;
    // With a strict comparison the first of several equally long comments keeps its place, so the
    // name expected below depends on row order if a tie appears.
    if (c.size() > longest) {
      longest = c.size();
      longest_name = row.name;
    }
  }
  EXPECT_EQ(longest, 47u);
  EXPECT_STREQ(longest_name, "katdiefrommaniac");
  EXPECT_EQ(StatIndex("katdiefrommaniac"), 46u);
  EXPECT_NE(Comment("golono").find('"'), std::string::npos);
  EXPECT_NE(Comment("goloyes").find('"'), std::string::npos);
}

TEST(StatCatalogueTest, QualifyingGamesStatPicksLoveGamesForTheLoveStats) {
  // This name matches in mixed case, while `LoveNumChoose` two lines below does not. Folding all
  // love names alike would therefore break this test.
  EXPECT_EQ(QualifyingGamesStat("LoveNumGirl"), kStatLoveNumGames);
  EXPECT_EQ(QualifyingGamesStat("lovenumchoose"), kStatLoveNumGames);
  EXPECT_EQ(QualifyingGamesStat("LoveNumChoose"), kStatNumGames);  // only in lower case
  // A name that is no love stat falls through to the ordinary games count.
  EXPECT_EQ(QualifyingGamesStat("money"), kStatNumGames);
}

}  // namespace
