// info and check: what a database file holds, whether it loads, and every
// way in which it breaks the data model's invariants.
#include <cstdint>
#include <string>

#include "nicksys/kport.h"

#include "tools/dbfile.h"
#include "tools/dbhold.h"
#include "tools/dbtexts.h"
#include "tools/report.h"
#include "tools/tools.h"

namespace {

// Pads the key with spaces so that values start in column 12: "sort type" has 9 characters and
// gets 3 spaces. The key must not be longer than 12, as the subtraction is unsigned and would wrap
// round.
void Row(std::ostream& out, const char* key, const std::string& value) {
  out << key << std::string(12 - std::string(key).size(), ' ') << value << "\n";
}

// Bytes after the last section: never read, but a sign of counts too small.
std::uint64_t TrailingBytes(const DbFile& db) {
  // layout().end is used only for a whole file. With 1000 bytes and sections that end at 990 the
  // result is 10; a result of 0 makes both callers print nothing.
  return db.whole() ? db.bytes().size() - db.layout().end : 0;
}

// Notes on texts that no command can set and names no command can reach.
template <typename Emit>
void CommandReachNotes(const DbFile& db, Emit emit) {
  // The limit itself is allowed: only a text longer than kMaxCommandText bytes gets a note.
  auto text_note = [&](const std::string& who, const char* field, std::string_view text) {
    if (text.size() > kMaxCommandText) {
      emit(who + ": " + field + " is " + std::to_string(text.size()) +
           " bytes long; commands pass at most " + std::to_string(kMaxCommandText));
    }
  };
  // The checks are independent, so a name with a space that is also too long gives two notes.
  auto name_note = [&](const std::string& who, std::string_view name) {
    if (name.empty()) emit(who + " has the empty name, which no command can give");
    if (name.find(' ') != std::string_view::npos) {
      emit(who + " has a space in its name, which no command can give");
    }
    text_note(who, "name", name);
  };
  // Reads each record's name and texts, so the caller must first make sure that the file is whole,
  // as RunCheck does.
  for (std::uint32_t i = 0; i < db.records(); ++i) {
    const std::string who = RecordLabel(db, i);
    name_note(who, db.Name(i));
    for (std::size_t k = 0; k < kRecordTextCount; ++k) {
      text_note(who, kRecordTextNames[k], db.Text(k, i));
    }
  }
  for (std::uint32_t g = 0; g < db.groups(); ++g) {
    const std::string who = GroupLabel(db, g);
    name_note(who, db.GroupName(g));
    for (std::size_t k = 0; k < kGroupTextCount; ++k) {
      text_note(who, kGroupTextNames[k], db.GroupText(k, g));
    }
  }
}

// Notes on texts that do not convert in `encoding`, by record or group,
// field and byte: export writes them in their hex form.
template <typename Emit>
void ConversionNotes(const DbFile& db, TextEncoding encoding, Emit emit) {
  VisitTexts(
      db,
      [&](auto& where, const std::string& field, std::string_view text) {
        // The converted text is thrown away; only success matters, and on failure the position
        // that goes into the message.
        std::string utf8;
        std::size_t at = 0;
        if (!BytesToUtf8(encoding, text, &utf8, &at)) {
          // The label is built here, by where(field), so texts that convert cost no label.
          emit(where(field) + ": " + UnconvertibleByteProblem(encoding, text, at) +
               "; export writes the text as its bytes in hex");
        }
      },
      [](auto&, const std::string&, std::string_view) {});
}

// What an operator does about a file another program holds.
constexpr const char* kNextHeld =
    "stop the bot (or unload the library) and run info again, or run info on a copy";

// The "loads no" rows and message of a file the library would not load.
int Refused(const std::string& path, const std::string& why, const std::string& next,
            std::ostream& out, std::ostream& err) {
  Row(out, "loads", "no: " + why);
  Row(out, "next", next);
  err << "nicksys info: " << path << ": " << why << "\n";
  return kExitBadInput;
}

}  // namespace

int RunInfo(const std::string& path, std::ostream& out, std::ostream& err) {
  // The library's load takes the lock beside the file and opens the file
  // first: a database in use by a bot or held by another program fails
  // there, whatever it holds, so that is the first thing said.
  DbFile db;
  std::string read_error;
  const bool read = db.Open(path, &read_error);
  std::string held_why;
  const bool held = DatabaseInUse(path, &held_why);
  if (!read && !held) {
    // A database that went missing beside its backup: the library refuses
    // to start a new one there, and restore puts the backup back.
    const std::string restore =
        kport::Probe(path.c_str()) == kport::Kind::kMissing ? KRestoreStep(path) : "";
    err << "nicksys info: " << read_error << (restore.empty() ? "" : "; " + restore) << "\n";
    return kExitIo;
  }
  Row(out, "file", path);
  if (!read) return Refused(path, held_why, kNextHeld, out, err);
  Row(out, "size", std::to_string(db.bytes().size()) + " bytes");
  if (db.empty_file()) {
    Row(out, "records", "0");
    Row(out, "groups", "0");
    Row(out, "sort type", "0 (none)");
    if (held) return Refused(path, held_why, kNextHeld, out, err);
    Row(out, "loads", "yes: an empty file, which the library makes a new database");
    return kExitOk;
  }
  const ImageProblem* fault = db.first_fault();
  const bool header_read = !(fault != nullptr && (fault->fault == ImageFault::kBadMagic ||
                                                  (fault->fault == ImageFault::kCut &&
                                                   fault->section == ImageSection::kHeader)));
  if (header_read) {
    Row(out, "records", std::to_string(db.records()));
    Row(out, "groups", std::to_string(db.groups()));
    Row(out, "sort type", SortTypeText(db.sort_type()));
    if (db.has_ranking()) Row(out, "ranking", std::to_string(db.records()) + " positions");
  }
  if (const std::uint64_t extra = TrailingBytes(db)) {
    Row(out, "trailing", std::to_string(extra) + " bytes after the last section, not read");
  }
  if (held) return Refused(path, held_why, kNextHeld, out, err);
  if (fault == nullptr) {
    Row(out, "loads", "yes");
    return kExitOk;
  }
  return Refused(path, DescribeProblem(db, *fault), KRefusedNextStep(path, false), out, err);
}

int RunCheck(const std::string& path, std::ostream& out, std::ostream& err,
             const std::string& encoding) {
  TextEncoding enc;
  if (!EncodingOrReport(encoding, "check", &enc, err)) return kExitBadInput;
  DbFile db;
  if (!OpenOrReport(path, "check", &db, err)) return kExitIo;
  std::uint64_t violations = 0;
  std::uint64_t notes = 0;
  for (const ImageProblem& p : db.problems()) {
    const bool note = p.fault == ImageFault::kIpv4Tail;
    (note ? notes : violations) += 1;
    out << (note ? "note: " : "violation: ") << DescribeProblem(db, p) << "\n";
  }
  if (db.whole()) {
    auto note = [&](const std::string& line) {
      ++notes;
      out << "note: " << line << "\n";
    };
    CommandReachNotes(db, note);
    ConversionNotes(db, enc, note);
    if (const std::uint64_t extra = TrailingBytes(db)) {
      ++notes;
      out << "note: " << extra << " bytes after the last section (byte "
          << db.layout().end << " on) are not read\n";
    }
  } else if (!db.empty_file()) {
    out << "note: the rest of the file cannot be checked\n";
  }
  out << Counted(violations, "violation") << ", " << Counted(notes, "note") << "\n";
  if (violations > 0) {
    err << "nicksys check: " << path << ": " << Counted(violations, "violation") << "\n";
    return kExitBadInput;
  }
  return kExitOk;
}
