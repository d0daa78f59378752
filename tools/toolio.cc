// Paths, inputs, whole-file reads, atomic outputs and progress for the
// tools, every file reached through the library's port.
#include "tools/toolio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "nicksys/kfile.h"
#include "nicksys/kport.h"
#include "tools/dbhold.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;  // bytes gathered before each write

}  // namespace

std::string NativePath(const std::string& path) {
  std::string out(path.size() + 1, '\0');
  if (!kport::NativePath(path.c_str(), out.data(), out.size())) return path;
  out.pop_back();
  return out;
}

std::string SystemText(int error) {
  char text[256] = "";
  kport::ErrorText(error, text, sizeof text);
  return text;
}

namespace {

// "<path>: <what>: <the system's reason>", or "<path>: is held by another
// program" where the platform says another program has the file (on
// Windows a rename over a held file is only "access denied": an open of
// it then tells).
std::string Failure(const std::string& path, const std::string& native, const char* what,
                    int error) {
  bool held = kport::IsHeld(error);
  if (!held && kport::IsBusy(error)) {
    kport::OwnedHandle look;
    held = !kport::OpenShared(native.c_str(), true, look.put()) &&
           kport::IsHeld(kport::LastError());
  }
  if (held) return path + ": is held by another program";
  return path + ": " + what + ": " + SystemText(error);
}

// "standard output: cannot be written", with the C library's reason `error`
// when there is one.
std::string StdoutFailure(int error) {
  std::string text = "standard output: cannot be written";
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

}  // namespace

bool FlushStdout(std::string* error) {
  errno = 0;
  std::cout.flush();
  const bool streamed = static_cast<bool>(std::cout);
  const int stream_error = errno;
  // A write that failed earlier leaves its bytes buffered: this flush tries
  // them again and gives the reason.
  errno = 0;
  if (std::fflush(stdout) == 0 && streamed && !std::ferror(stdout)) return true;
  *error = StdoutFailure(errno != 0 ? errno : stream_error);
  return false;
}

bool OpenInput(const std::string& path, kport::OwnedHandle* in, std::uint64_t* size,
               std::string* error) {
  const std::string native = NativePath(path);
  // Looked at first: a FIFO or a device would never end, and a file that
  // is not there is said so in those words.
  const kport::Kind kind = kport::ProbeTarget(native.c_str(), nullptr);
  if (kind == kport::Kind::kMissing) {
    *error = path + ": no such file";
    return false;
  }
  if (kind == kport::Kind::kOther) {
    *error = path + ": is not a regular file";
    return false;
  }
  if (!kport::OpenShared(native.c_str(), true, in->put()) || !kport::Size(in->get(), size)) {
    const int why = kport::LastError();
    *error = kport::IsNotRegular(why) ? path + ": is not a regular file"
                                      : Failure(path, native, "cannot be read", why);
    in->Close();
    return false;
  }
  return true;
}

InputStreamBuf::int_type InputStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  std::uint32_t done = 0;
  if (failed_ || !kport::Read(handle_, block_, sizeof block_, &done)) {
    failed_ = true;
    return traits_type::eof();
  }
  if (done == 0) return traits_type::eof();
  setg(block_, block_, block_ + done);
  return traits_type::to_int_type(*gptr());
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   std::uint64_t limit) {
  bytes->clear();
  const std::uint64_t most = limit < bytes->max_size() ? limit : bytes->max_size() - 1;
  auto too_large = [&](const std::string& size) {
    *error = (path == "-" ? std::string("standard input") : path) + ": too large (" + size +
             " bytes)";
    return false;
  };
  kport::OwnedHandle file;
  kport::Handle in = kport::StandardStream(0);
  std::uint64_t size = 0;
  if (path != "-") {
    if (!OpenInput(path, &file, &size, error)) return false;
    if (size > most) return too_large(std::to_string(size));
    in = file.get();
    // One allocation of the file's size (and the byte that finds its end):
    // a database file may be hundreds of megabytes. Out of memory reaches
    // the tool's runner, which refuses the input by name like any other.
    bytes->reserve(static_cast<std::size_t>(size) + 1);
  }
  bool over = false;
  if (!kport::ReadAll(in, most, bytes, &over)) {
    if (over) return too_large("more than " + std::to_string(most));
    *error = path == "-" ? "standard input: cannot be read: " + SystemText(kport::LastError())
                         : Failure(path, NativePath(path), "cannot be read", kport::LastError());
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  kport::FileId id_a, id_b;
  return kport::ProbeTarget(NativePath(a).c_str(), &id_a) != kport::Kind::kMissing &&
         kport::ProbeTarget(NativePath(b).c_str(), &id_b) != kport::Kind::kMissing &&
         id_a.device == id_b.device && id_a.file == id_b.file;
}

namespace {

constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;  // within the port's 32 bits

}  // namespace

bool WriteAllOf(KFile* file, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(bytes.size() - at, kMostPerWrite);
    if (!file->WriteFully(bytes.data() + at, static_cast<std::uint32_t>(n))) return false;
    at += n;
  }
  return true;
}

std::string UtcStamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

namespace {

// Copies the file `from` into the new file `to` (created exclusively: an
// existing one is never written into) a block at a time, flushed. On
// failure `*error` names `to` with the system's reason and no copy is
// left; `*taken` says a file took the name meanwhile.
bool CopyInto(const std::string& from, const std::string& to, std::string* error, bool* taken) {
  KFile copy(to.c_str());
  *taken = false;
  if (!copy.Create()) {
    const int create_error = kport::LastError();
    *taken = kport::Probe(to.c_str()) != kport::Kind::kMissing;
    *error = to + ": cannot be created: " + SystemText(create_error);
    return false;
  }
  kport::OwnedHandle in;
  const std::unique_ptr<char[]> block(new char[kChunk]);
  bool ok = kport::OpenShared(from.c_str(), false, in.put()) && copy.CopyOwnership(from.c_str());
  while (ok) {
    std::uint32_t done = 0;
    ok = kport::Read(in.get(), block.get(), kChunk, &done);
    if (!ok || done == 0) break;
    ok = copy.WriteFully(block.get(), done);
  }
  if (ok && copy.Flush() && copy.Close()) return true;
  *error = to + ": cannot be written: " + SystemText(kport::LastError());
  copy.Remove();
  return false;
}

// The new name `name` made durable before anything relies on it: a power
// cut must not leave the file replaced and its kept name gone. False with
// `*error`, and the name removed, when the directory cannot be flushed.
bool Durable(const std::string& name, std::string* error) {
  if (kport::SyncDirectory(name.c_str())) return true;
  *error = name + ": cannot be made durable: " + SystemText(kport::LastError());
  kport::Delete(name.c_str());
  return false;
}

}  // namespace

bool KeepAside(const std::string& path, const std::string& suffix, std::string* kept,
               std::string* error) {
  // A name is tried again only when a file has it; any other failure (a
  // name too long for the system, a folder that may not be written) ends
  // the search with its reason.
  constexpr int kMostNames = 1000;
  for (int n = 1; n <= kMostNames; ++n) {
    *kept = suffix + (n == 1 ? "" : "-" + std::to_string(n));
    const std::string name = path + *kept;
    if (kport::Link(path.c_str(), name.c_str())) return Durable(name, error);
    const int link_error = kport::LastError();
    const kport::Kind there = kport::Probe(name.c_str());
    if (there == kport::Kind::kRegular || there == kport::Kind::kOther) continue;  // taken
    if (there == kport::Kind::kUnknown) {
      *error = name + ": cannot be created: " + SystemText(link_error);
      return false;
    }
    // No hard links here, or none to this file: a copy of it.
    bool taken = false;
    if (CopyInto(path, name, error, &taken)) return Durable(name, error);
    if (!taken) return false;
  }
  *error = path + *kept + ": cannot be created: " + std::to_string(kMostNames) +
           " names like it are taken";
  return false;
}

bool ReplaceKeepingAside(const std::string& from, const std::string& path,
                         const std::string& suffix, std::string* kept, std::string* error,
                         KFileReplaceReport* report) {
  kept->clear();
  error->clear();
  if (kport::Probe(path.c_str()) == kport::Kind::kRegular &&
      !KeepAside(path, suffix, kept, error)) {
    return false;
  }
  if (KFileReplace(from.c_str(), path.c_str(), nullptr, report)) return true;
  // The file is as it was: its second name is not wanted. (Were the file
  // gone meanwhile, the kept name would be its only one.)
  if (!kept->empty() && kport::Probe(path.c_str()) != kport::Kind::kMissing &&
      !kport::Delete((path + *kept).c_str())) {
    *error = path + *kept + " is left, as it cannot be removed: " + SystemText(kport::LastError());
  }
  kept->clear();
  return false;
}

// ------------------------------------------------------------------ Output

Output::Output(Access access, const char* keep_aside)
    : access_(access), keep_aside_(keep_aside) {}

Output::~Output() = default;  // an uncommitted temporary goes with tmp_

std::string Output::KeptName() const {
  return keep_aside_ != nullptr ? shown_path_ + keep_aside_ + "<UTC time>" : shown_path_ + ".bak";
}

bool Output::Open(const std::string& path, bool force, std::string* error,
                  const std::string& input) {
  if (path.empty() || path == "-") {
    // What went to the stream before goes first: the data is written past
    // it, straight to the process's standard output.
    std::cout.flush();
    std::fflush(stdout);
    return true;
  }
  path_ = NativePath(path);
  shown_path_ = path;
  // The name itself, not what a symbolic link there names: the output
  // replaces the name, so a link would become a file and the file it named
  // stay as it was, with no backup of either.
  const kport::Kind kind = kport::Probe(path_.c_str());
  target_exists_ = kind == kport::Kind::kRegular || kind == kport::Kind::kOther;
  if (target_exists_ && SameFile(input, path)) {
    *error = path + ": is the file being read; the output must go to another file";
    return false;
  }
  if (kind == kport::Kind::kOther) {
    *error = path + (kport::ProbeTarget(path_.c_str(), nullptr) == kport::Kind::kRegular
                         ? ": is a symbolic link, which is not replaced (write to the file it "
                           "names, or remove the link)"
                         : ": exists and is not a regular file");
    return false;
  }
  if (target_exists_ && !force) {
    *error = path + ": exists (--force replaces it and keeps it as " + KeptName() + ")";
    return false;
  }
  // A running bot would write its own database back over what is written.
  std::string in_use;
  if (InUseByABot(path, &in_use)) {
    *error = path + ": " + in_use + "; stop the bot (or unload the library) and write again";
    return false;
  }
  const std::size_t dir_length = kport::DirectoryLength(path_.c_str());
  if (!target_exists_ && dir_length > 0 &&
      kport::ProbeTarget(path_.substr(0, dir_length).c_str(), nullptr) == kport::Kind::kMissing) {
    *error = path + ": no such directory";
    return false;
  }
  buffer_.reserve(kChunk);
  return true;
}

void Output::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kChunk) Drain();
}

void Output::FailWithLastError() {
  if (ok_) error_ = kport::LastError();
  ok_ = false;
}

bool Output::Drain() {
  if (ok_ && !to_stdout() && !tmp_) {
    // A temporary of this writer alone, created exclusively and locked
    // while it exists: no other writer of the same file (the library
    // saving it, another tool) shares it or takes it for a dead one's.
    tmp_ = std::make_unique<KFileTemp>(path_.c_str());
    if (!tmp_->Begin()) {
      FailWithLastError();
      tmp_.reset();
      return false;
    }
    if (target_exists_ && !tmp_->CopyOwnership(path_.c_str())) {
      FailWithLastError();
    } else if (access_ == Access::kPublished && !kport::GiveDefaultAccess(tmp_->path())) {
      FailWithLastError();
    }
    if (!ok_) {
      tmp_.reset();
      return false;
    }
  }
  if (ok_ && !to_stdout() && !WriteAllOf(tmp_.get(), buffer_)) FailWithLastError();
  // Standard output in pieces that the port's 32-bit counts take.
  for (std::size_t at = 0; ok_ && to_stdout() && at < buffer_.size();) {
    const std::size_t n = std::min(buffer_.size() - at, kMostPerWrite);
    if (!kport::WriteAll(kport::StandardStream(1), buffer_.data() + at,
                         static_cast<std::uint32_t>(n))) {
      FailWithLastError();
    }
    at += n;
  }
  buffer_.clear();
  return ok_;
}

bool Output::Commit(std::string* error) {
  if (to_stdout()) {
    if (!Drain()) {
      *error = "standard output: cannot be written: " + SystemText(error_);
      return false;
    }
    return true;
  }
  if (Drain() && !(tmp_->Flush() && tmp_->Close())) FailWithLastError();
  if (!ok_) {
    *error = Failure(shown_path_, path_, "cannot be written", error_);
    return false;
  }
  // The file it replaces is kept: as the backup, in the same atomic step
  // the library's save uses, so neither is ever missing or partial; or
  // under a name of its own, given before the replace.
  KFileReplaceReport report;
  std::string aside;
  if (keep_aside_ != nullptr) {
    std::string left;
    if (!ReplaceKeepingAside(tmp_->path(), path_, keep_aside_ + UtcStamp(), &aside, &left,
                             &report)) {
      *error = report.failed_step == nullptr && !left.empty()
                   ? left + "; " + shown_path_ + " is as it was"
                   : Failure(shown_path_, path_, "cannot be replaced", report.error) +
                         (left.empty() ? "" : "; " + left);
      return false;
    }
  } else if (!KFileReplace(tmp_->path(), path_.c_str(),
                           target_exists_ ? (path_ + ".bak").c_str() : nullptr, &report)) {
    *error = Failure(shown_path_, path_, "cannot be replaced", report.error);
    return false;
  }
  tmp_->Keep();
  if (target_exists_) kept_ = keep_aside_ != nullptr ? shown_path_ + aside : shown_path_ + ".bak";
  return true;
}

// ---------------------------------------------------------------- Progress

Progress::Progress(const char* what, std::uint64_t total)
    : what_(what), total_(total),
      active_(total > 0 && kport::IsTerminal(kport::StandardStream(2))) {}

Progress::~Progress() {
  if (active_ && shown_ >= 0) std::fputs("\n", stderr);
}

void Progress::Update(std::uint64_t done) {
  if (!active_) return;
  const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  std::fprintf(stderr, "\r%s: %d%%", what_, percent);
  std::fflush(stderr);
}
