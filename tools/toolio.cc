// Paths, whole-file reads, atomic outputs and progress for the tools.
#include "tools/toolio.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "nicksys/kfile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 20;  // bytes gathered before each write

}  // namespace

std::string NativePath(const std::string& path) {
#if defined(_WIN32)
  return path;
#else
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
#endif
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   std::uint64_t limit) {
  if (path == "-") {
    SetBinaryStdin();
    bytes->assign(std::istreambuf_iterator<char>(std::cin), {});
    return true;
  }
  const fs::path native = NativePath(path);
  std::error_code ec;
  const fs::file_status st = fs::status(native, ec);
  if (ec || !fs::exists(st)) {
    *error = path + ": no such file";
    return false;
  }
  if (fs::is_directory(st)) {
    *error = path + ": is a directory";
    return false;
  }
  // A FIFO or a device would block the open, or never end.
  if (!fs::is_regular_file(st)) {
    *error = path + ": is not a regular file";
    return false;
  }
  std::ifstream in(native, std::ios::binary);
  const std::uintmax_t size = fs::file_size(native, ec);
  if (!in || ec) {
    *error = path + ": cannot be read";
    return false;
  }
  if (size > limit || size > bytes->max_size()) {
    *error = path + ": too large (" + std::to_string(size) + " bytes)";
    return false;
  }
  // One allocation of the file's size and one read: a database file may be
  // hundreds of megabytes.
  bytes->resize(static_cast<std::size_t>(size));
  in.read(bytes->data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    *error = path + ": read error";
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ Output

Output::Output() = default;

Output::~Output() {
  if (tmp_ && !committed_) tmp_->Remove();
}

bool Output::Open(const std::string& path, bool force, std::string* error) {
  if (path.empty() || path == "-") {
    SetBinaryStdout();
    return true;
  }
  path_ = NativePath(path);
  std::error_code ec;
  const fs::file_status st = fs::status(path_, ec);
  target_exists_ = fs::exists(st);
  if (target_exists_ && !fs::is_regular_file(st)) {
    *error = path + ": exists and is not a regular file";
    return false;
  }
  if (target_exists_ && !force) {
    *error = path + ": exists (--force replaces it and keeps it as " + path + ".bak)";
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

bool Output::Drain() {
  if (ok_ && !to_stdout() && !tmp_) {
    // A temporary of this process alone, created exclusively: a second
    // writer of the same file (the library saving it, say) never shares it.
    const std::unique_ptr<char[]> tmp_path = KFileTempPath(path_.c_str());
    tmp_ = std::make_unique<KFile>(tmp_path ? tmp_path.get() : "");
    ok_ = tmp_path && tmp_->Create() && (!target_exists_ || tmp_->CopyOwnership(path_.c_str()));
    if (!ok_) tmp_.reset();
  }
  if (ok_ && !buffer_.empty()) {
    if (to_stdout()) {
      ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
    } else {
      ok_ = tmp_->WriteFully(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()));
    }
  }
  buffer_.clear();
  return ok_;
}

bool Output::Commit(std::string* error) {
  if (to_stdout()) {
    if (!Drain() || std::fflush(stdout) != 0) {
      *error = "standard output: write error";
      return false;
    }
    committed_ = true;
    return true;
  }
  if (!Drain() || !tmp_->Flush() || !tmp_->Close()) {
    *error = shown_path_ + ".tmp: cannot be " + (tmp_ ? "written" : "created");
    return false;
  }
  // The file it replaces is kept as the backup, in the same atomic step the
  // library's save uses, so neither is ever missing or partial.
  const std::string backup = path_ + ".bak";
  if (!KFileReplace(tmp_->path(), path_.c_str(),
                    target_exists_ ? backup.c_str() : nullptr)) {
    *error = shown_path_ + ": cannot be replaced";
    return false;
  }
  committed_ = true;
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
