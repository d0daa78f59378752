// Paths, inputs, whole-file reads, atomic outputs and progress for the tools.
#include "tools/toolio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <system_error>

#include "nicksys/kfile.h"
#include "nicksys/kport.h"
#include "tools/dbhold.h"

namespace fs = std::filesystem;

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
  if (kport::IsHeld(error) || (kport::IsBusy(error) && kport::IsHeld(OpenForReadingError(native)))) {
    return path + ": is held by another program";
  }
  return path + ": " + what + ": " + SystemText(error);
}

}  // namespace

bool OpenInput(const std::string& path, std::ifstream* in, std::uint64_t* size,
               std::string* error) {
  const fs::path native = NativePath(path);
  std::error_code ec;
  const fs::file_status st = fs::status(native, ec);
  if (!fs::exists(st)) {
    *error = path + ": no such file";
    return false;
  }
  // A FIFO or a device would block the open, or never end.
  if (!fs::is_regular_file(st)) {
    *error = path + ": is not a regular file";
    return false;
  }
  in->open(native, std::ios::binary);
  const std::uintmax_t n = fs::file_size(native, ec);
  if (!*in || ec) {
    *error = Failure(path, native.string(), "cannot be read", OpenForReadingError(native.string()));
    in->close();
    return false;
  }
  *size = n;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   std::uint64_t limit) {
  if (path == "-") {
    SetBinaryStdin();
    bytes->assign(std::istreambuf_iterator<char>(std::cin), {});
    return true;
  }
  std::ifstream in;
  std::uint64_t size = 0;
  if (!OpenInput(path, &in, &size, error)) return false;
  if (size > limit || size > bytes->max_size()) {
    *error = path + ": too large (" + std::to_string(size) + " bytes)";
    return false;
  }
  // One allocation of the file's size and one read: a database file may be
  // hundreds of megabytes. Out of memory reaches the tool's runner, which
  // refuses the input by name like any other.
  bytes->resize(static_cast<std::size_t>(size));
  in.read(bytes->data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) {
    *error = path + ": read error";
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  std::uint64_t device_a, file_a, device_b, file_b;
  return FileIdentity(NativePath(a), &device_a, &file_a) &&
         FileIdentity(NativePath(b), &device_b, &file_b) && device_a == device_b &&
         file_a == file_b;
}

// ------------------------------------------------------------------ Output

Output::Output(Access access) : access_(access) {}

Output::~Output() = default;  // an uncommitted temporary goes with tmp_

bool Output::Open(const std::string& path, bool force, std::string* error,
                  const std::string& input) {
  if (path.empty() || path == "-") {
    SetBinaryStdout();
    return true;
  }
  path_ = NativePath(path);
  std::error_code ec;
  const fs::file_status st = fs::status(path_, ec);
  target_exists_ = fs::exists(st);
  if (target_exists_ && SameFile(input, path)) {
    *error = path + ": is the file being read; the output must go to another file";
    return false;
  }
  if (target_exists_ && !fs::is_regular_file(st)) {
    *error = path + ": exists and is not a regular file";
    return false;
  }
  if (target_exists_ && !force) {
    *error = path + ": exists (--force replaces it and keeps it as " + path + ".bak)";
    return false;
  }
  // A running bot would put its own image back over what is written.
  std::string in_use;
  if (InUseByABot(path, &in_use)) {
    *error = path + ": " + in_use + "; stop the bot (or unload the library) and write again";
    return false;
  }
  const fs::path dir = fs::path(path_).parent_path();
  if (!target_exists_ && !dir.empty() && !fs::is_directory(dir, ec)) {
    *error = path + ": no such directory";
    return false;
  }
  shown_path_ = path;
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
    int access_error = 0;
    if (target_exists_ && !tmp_->CopyOwnership(path_.c_str())) {
      FailWithLastError();
    } else if (access_ == Access::kPublished &&
               (access_error = GiveUsersDefaultAccess(tmp_->path())) != 0) {
      ok_ = false;
      error_ = access_error;
    }
    if (!ok_) {
      tmp_.reset();
      return false;
    }
  }
  if (ok_ && !buffer_.empty()) {
    if (to_stdout()) {
      errno = 0;
      if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) {
        ok_ = false;
        error_ = errno;
      }
    } else if (!tmp_->WriteFully(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()))) {
      FailWithLastError();
    }
  }
  buffer_.clear();
  return ok_;
}

bool Output::Commit(std::string* error) {
  if (to_stdout()) {
    const bool drained = Drain();
    errno = 0;
    if (!drained || std::fflush(stdout) != 0) {
      // The C library's errno, not the port's error.
      if (drained) error_ = errno;
      *error = "standard output: cannot be written";
      if (error_ != 0) *error += std::string(": ") + std::strerror(error_);
      return false;
    }
    return true;
  }
  if (Drain() && !(tmp_->Flush() && tmp_->Close())) FailWithLastError();
  if (!ok_) {
    *error = shown_path_ + ": cannot be written";
    if (error_ != 0) *error = Failure(shown_path_, path_, "cannot be written", error_);
    return false;
  }
  // The file it replaces is kept as the backup, in the same atomic step the
  // library's save uses, so neither is ever missing or partial.
  const std::string backup = path_ + ".bak";
  KFileReplaceReport report;
  if (!KFileReplace(tmp_->path(), path_.c_str(), target_exists_ ? backup.c_str() : nullptr,
                    &report)) {
    *error = Failure(shown_path_, path_, "cannot be replaced", report.error);
    return false;
  }
  tmp_->Keep();
  return true;
}

// ---------------------------------------------------------------- Progress

Progress::Progress(const char* what, std::uint64_t total)
    : what_(what), total_(total), active_(total > 0 && StderrIsTerminal()) {}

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
