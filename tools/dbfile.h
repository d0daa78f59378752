// A database file read whole for the operator tools: its bytes, where its
// sections lie, every problem in it, and the fields of its records, groups
// and ranking, read in place. The walk and the checks of names are
// nicksys/imagereader.h's, the very code the library's loader runs, so
// loads() answers as a load does (the load fuzzer holds them to it).
#ifndef NICKSYS_TOOLS_DBFILE_H_
#define NICKSYS_TOOLS_DBFILE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/imageformat.h"
#include "nicksys/imagereader.h"
#include "nicksys/nameindex.h"
#include "nicksys/textcolumn.h"

// The slots of the banks and the stats are the format's (imageformat.h).
constexpr std::size_t kRecordTextCount = 9;  // title ... unick, file order
constexpr std::size_t kGroupTextCount = 3;   // gtitle, gtitletv, ginfo
constexpr std::size_t kTimeCount = 3;        // regtime, identtime, unidenttime

// Field names, as the tools write and read them.
extern const char* const kRecordTextNames[kRecordTextCount];
extern const char* const kGroupTextNames[kGroupTextCount];
extern const char* const kTimeNames[kTimeCount];

// True when `head`, a file's first bytes, begins with the database's magic
// (the host refuses to run such a file as a script).
inline bool BeginsWithDatabaseMagic(std::string_view head) {
  return head.size() >= kImageMagicSize &&
         std::memcmp(head.data(), kImageMagic, kImageMagicSize) == 0;
}

class DbFile {
 public:
  static constexpr std::int32_t kNoIndex = -1;

  // Reads the file at `path` (either slash; "-": standard input) and
  // examines it. False with `*error` when it cannot be read or is larger
  // than the format's 32-bit sizes allow (standard input too).
  bool Open(const std::string& path, std::string* error);
  // Examines `bytes` as a database image.
  // REQUIRES: bytes.size() < 4 GiB, as Open holds it to.
  void Examine(std::string bytes);

  const std::string& bytes() const { return bytes_; }
  const ImageLayout& layout() const { return layout_; }
  // A 0-byte file, which the library turns into a new empty database.
  bool empty_file() const { return bytes_.empty(); }
  // Every section the counts call for is there: the fields can be read.
  bool whole() const { return whole_; }
  // The library would load this file rather than fail.
  bool loads() const { return first_fault_ < 0; }
  // The problems in the order the loader meets them, faults and notes
  // (kIpv4Tail) alike; all of them, not only the first.
  const std::vector<ImageProblem>& problems() const { return problems_; }
  // The fault for which the library refuses the file, or nullptr.
  const ImageProblem* first_fault() const {
    return first_fault_ < 0 ? nullptr : &problems_[static_cast<std::size_t>(first_fault_)];
  }
  // The record names were read (a cut after them leaves them readable).
  bool names_read() const { return names_read_; }

  std::uint32_t records() const { return layout_.records; }
  std::uint32_t groups() const { return layout_.groups; }
  std::int32_t sort_type() const { return layout_.sort_type; }
  bool has_ranking() const { return layout_.sort_type != 0 && layout_.records > 0; }

  // ------------------------------------------------ records; REQUIRES: whole()
  // (Name also when names_read()), i < records()
  std::string_view Name(std::uint32_t i) const { return names_.Text(i); }
  std::string_view Text(std::size_t k, std::uint32_t i) const {
    return TextAt(record_text_[k], i);
  }
  // The record's eaddress list in its file form: count byte, then entries.
  std::string_view Eaddr(std::uint32_t i) const;
  std::int32_t Stat(std::size_t s, std::uint32_t i) const {
    return I32(ImageSection::kStats, s * records() + i);
  }
  std::int32_t Time(std::size_t k, std::uint32_t i) const {
    return I32(static_cast<ImageSection>(static_cast<int>(ImageSection::kRegtime) + k), i);
  }
  std::uint8_t Set(std::size_t s, std::uint32_t i) const { return U8(ImageSection::kSet, s, i); }
  std::uint8_t Lockset(std::size_t s, std::uint32_t i) const {
    return U8(ImageSection::kLockset, s, i);
  }
  std::uint8_t Priv(std::size_t s, std::uint32_t i) const { return U8(ImageSection::kPriv, s, i); }
  // Index of the record named `name` (ASCII letters folded), or kNoIndex.
  std::int32_t FindRecord(std::string_view name) const;

  // ------------------------------------------------- groups; REQUIRES: whole()
  std::string_view GroupName(std::uint32_t g) const { return group_names_.Text(g); }
  std::string_view GroupText(std::size_t k, std::uint32_t g) const {
    return TextAt(group_text_[k], g);
  }
  std::uint8_t Gset(std::size_t s, std::uint32_t g) const {
    return Byte(ImageSection::kGset, s * groups() + g);
  }
  std::uint8_t Gpriv(std::size_t s, std::uint32_t g) const {
    return Byte(ImageSection::kGpriv, s * groups() + g);
  }
  std::int32_t FindGroup(std::string_view name) const;

  // ------------------------------------ ranking; REQUIRES: whole(), has_ranking()
  std::string_view RankName(std::uint32_t p) const { return TextAt(rank_names_, p); }
  float RankValue(std::uint32_t p) const;
  std::uint32_t RankValueBits(std::uint32_t p) const;  // the same, as stored
  // The ranking names map to the records, each once (as loading demands).
  bool ranking_mapped() const { return ranking_mapped_; }
  // REQUIRES: ranking_mapped().
  std::uint32_t RankRecord(std::uint32_t p) const { return rank_record_[p]; }

 private:
  struct Offsets {
    std::vector<std::uint32_t> at;  // file offset of each entry
  };
  std::string_view TextAt(const Offsets& o, std::uint32_t i) const {
    const char* p = bytes_.data() + o.at[i];
    return std::string_view(p, std::strlen(p));
  }
  std::int32_t I32(ImageSection s, std::size_t k) const {
    std::int32_t v;
    std::memcpy(&v, bytes_.data() + layout_[s].offset + 4 * k, 4);
    return v;
  }
  std::uint8_t Byte(ImageSection s, std::size_t k) const {
    return static_cast<std::uint8_t>(bytes_[layout_[s].offset + k]);
  }
  std::uint8_t U8(ImageSection s, std::size_t slot, std::uint32_t i) const {
    return Byte(s, slot * records() + i);
  }
  void CheckNames(const ImageBytes& image);

  std::string bytes_;
  ImageLayout layout_;
  bool whole_ = false;
  bool names_read_ = false;
  bool ranking_mapped_ = false;
  std::vector<ImageProblem> problems_;
  std::ptrdiff_t first_fault_ = -1;

  TextColumn names_;
  NameIndex record_index_;
  TextColumn group_names_;
  NameIndex group_index_;
  Offsets record_text_[kRecordTextCount];
  Offsets group_text_[kGroupTextCount];
  Offsets eaddr_;
  Offsets rank_names_;
  std::vector<std::uint32_t> rank_record_;
};

#endif  // NICKSYS_TOOLS_DBFILE_H_
