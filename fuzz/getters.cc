/*
 * Builds one text out of the answers to a long, fixed order of questions, so that two database
 * states can be compared as strings. AskEveryGetter first asks for the counts, walks the records
 * and groups by number, passing each name to AskRecord or AskGroup, and ends with the rankings.
 * All questions go through one Transcript, which holds the growing text and the single data buffer
 * that carries both the words and the answer. An answer therefore has to be copied before the next
 * question is asked.
 */
#include "fuzz/getters.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "host/command.h"
#include "host/numconv.h"
#include "vocab/privnames.h"
#include "vocab/statcatalogue.h"

namespace {

class Transcript {
 public:
  Transcript(GetterScope scope, GetterNames names) : scope_(scope), names_(names) {}

  bool all() const { return scope_ == GetterScope::kAll; }
  // Whether name `name` of a list of `count` is asked for the record or
  // group `at`: every name, or two of them, the next two for the next one.
  bool Asks(std::size_t name, std::size_t count, std::size_t at) const {
    // With 5 names, record 0 is asked names 0 and 1, record 1 names 2 and 3, record 2 names 4 and
    // 0. The remainder wraps round, so enough records together cover the whole list.
    return names_ == GetterNames::kEvery || name == 2 * at % count ||
           name == (2 * at + 1) % count;
  }
  std::string& text() { return out_; }

  // Runs `id` on the words joined by spaces and appends the question and
  // its answer; answers the result text ("" unless the code is 3), valid
  // until the next question.
  std::string_view Ask(CommandId id, std::initializer_list<std::string_view> words) {
    std::size_t n = 0;
    bool first = true;
    for (std::string_view w : words) {
      // At most 899 bytes are joined and the rest is dropped without notice. n does not exceed
      // kBuf - 1, so the subtraction below cannot wrap and the NUL still fits.
      if (!first && n < kBuf - 1) data_[n++] = ' ';
      first = false;
      const std::size_t take = std::min(w.size(), kBuf - 1 - n);
      std::memcpy(data_ + n, w.data(), take);
      n += take;
    }
    data_[n] = '\0';
    out_.append(CommandName(static_cast<int>(id))).push_back(' ');
    // The question is recorded before the call, because the answer overwrites it in the same
    // buffer.
    out_.append(data_, n).append(" => ");
    const int code = RunCommand(id, data_);
    out_.push_back(static_cast<char>('0' + code));
    std::string_view answer;
    if (code == RC_RESULT) {
      answer = data_;
      out_.push_back(' ');
      out_.append(answer);
    }
    out_.push_back('\n');
    return answer;
  }
  std::int32_t AskInt(CommandId id, std::initializer_list<std::string_view> words) {
    // ReadInt takes a NUL-terminated text, hence the temporary string. A text that is no number
    // reads as 0, so a loop bounded by such a count asks nothing or just position 0.
    return ReadInt(std::string(Ask(id, words)).c_str());
  }

 private:
  static constexpr std::size_t kBuf = kDataBufSize;
  GetterScope scope_;
  GetterNames names_;
  std::string out_;
  char data_[kBuf];
};

std::string Number(std::int64_t value) {
  // The longest value, -2^63, takes 20 characters with its sign.
  char buf[24];
  return std::string(buf, FormatInt(value, buf));
}

// `at` is the record's number and merely selects which names are sampled; the record itself is
// found by `name`.
void AskRecord(Transcript& t, const std::string& name, std::size_t at) {
  t.Ask(CommandId::getuindex, {name});
  for (unsigned s = 0; s < kNumStats; ++s) {
    if (!t.Asks(s, kNumStats, at)) continue;
    t.Ask(CommandId::getstat, {name, StatName(s)});
    t.Ask(CommandId::getstat, {name, StatName(s), "mod"});
  }
  t.Ask(CommandId::getstat, {name, "k"});
  constexpr CommandId kTexts[] = {CommandId::getugroup,    CommandId::gettitle,
                                  CommandId::gettitletv,   CommandId::getpass,
                                  CommandId::getaddress,   CommandId::getinfo,
                                  CommandId::getnotes,     CommandId::getregtime,
                                  CommandId::getidenttime, CommandId::getunidenttime};
  // Ten texts at two a record: records 0 to 4 together ask for each of them once.
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    if (t.Asks(i, std::size(kTexts), at)) t.Ask(kTexts[i], {name});
  }
  if (t.all()) {
    t.Ask(CommandId::getcuraddress, {name});
    t.Ask(CommandId::getidentify, {name});
    const std::string curnick(t.Ask(CommandId::getcurnick, {name}));
    if (!curnick.empty()) t.Ask(CommandId::getnicksysuser, {curnick});
  }
  // The value found in the record is used to look the record up again, so a lookup that disagrees
  // with the stored field shows in the transcript. The copy is needed because Ask writes its words
  // into the buffer the view points to. An empty value is not looked up.
  const std::string unick(t.Ask(CommandId::getunick, {name}));
  if (!unick.empty()) t.Ask(CommandId::getuserbyunick, {unick});
  const std::string email(t.Ask(CommandId::getemail, {name}));
  if (!email.empty()) t.Ask(CommandId::findemail, {email});
  for (unsigned s = 0; s < kSettingNameCount; ++s) {
    if (t.Asks(s, kSettingNameCount, at)) t.Ask(CommandId::getset, {name, SettingName(s)});
  }
  for (unsigned s = 0; s < kLocksetNameCount; ++s) {
    if (t.Asks(s, kLocksetNameCount, at)) t.Ask(CommandId::getlockset, {name, LocksetName(s)});
  }
  for (unsigned s = 0; s < kPrivNameCount; ++s) {
    if (t.Asks(s, kPrivNameCount, at)) t.Ask(CommandId::getpriv, {name, PrivName(s)});
  }
  const std::int32_t entries = t.AskInt(CommandId::getnumeaddress, {name});
  // Goes one past the last entry on purpose: with 2 entries it asks positions 0, 1 and 2, and the
  // answer to an out-of-range position is compared too.
  for (std::int32_t p = 0; p <= entries; ++p) {
    const std::string entry(t.Ask(CommandId::geteaddress, {name, Number(p)}));
    if (!entry.empty()) t.Ask(CommandId::findaddress, {entry});
  }
  t.Ask(CommandId::place, {name});
  t.Ask(CommandId::getsortstat, {name});
}

void AskGroup(Transcript& t, const std::string& group, std::size_t at) {
  for (CommandId id : {CommandId::getgindex, CommandId::getgtitle, CommandId::getgtitletv,
                       CommandId::getginfo, CommandId::getgmemnum}) {
    // These five are asked for every group, even when names are sampled; the sampling below
    // applies to the privileges.
    t.Ask(id, {group});
  }
  t.Ask(CommandId::getgset, {group, "any"});
  for (unsigned s = 0; s < kPrivNameCount; ++s) {
    if (t.Asks(s, kPrivNameCount, at)) t.Ask(CommandId::getgpriv, {group, PrivName(s)});
  }
}

}  // namespace

std::string AskEveryGetter(GetterScope scope, GetterNames names) {
  Transcript t(scope, names);
  const std::int32_t records = t.AskInt(CommandId::getnumrecs, {});
  const std::int32_t groups = t.AskInt(CommandId::getnumgroups, {});
  t.Ask(CommandId::getsorttype, {});
  for (std::int32_t i = 0; i < records; ++i) {
    const std::string name(t.Ask(CommandId::getname, {Number(i)}));
    AskRecord(t, name, static_cast<std::size_t>(i));
  }
  // The first number past the last record, so that its answer is part of the transcript as well.
  t.Ask(CommandId::getname, {Number(records)});
  for (std::int32_t j = 0; j < groups; ++j) {
    AskGroup(t, std::string(t.Ask(CommandId::getgroup, {Number(j)})), static_cast<std::size_t>(j));
  }
  t.Ask(CommandId::getgroup, {Number(groups)});
  // From 0 to the record count inclusive, which covers the whole ranking whether its positions
  // count from 0 or from 1.
  for (std::int32_t p = 0; p <= records; ++p) {
    t.Ask(CommandId::getsortname, {Number(p)});
    t.Ask(CommandId::getsortstat, {Number(p)});
  }
  for (const char* stat : {"numgames", "lovenumgames"}) {
    for (const char* games : {"0", "1", "5"}) {
      t.Ask(CommandId::getnumsortmod, {games, stat});
      t.Ask(CommandId::getsortmodindex, {"1", games, stat});
      t.Ask(CommandId::getsortmodindexr, {"1", games, stat});
    }
  }
  // text() answers a reference to a member, which a plain return would copy; the transcript can be
  // long and `t` ends here.
  return std::move(t.text());
}
