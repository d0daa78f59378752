// The bytes of a database image as the image walk and the loader read them:
// in one piece, as the tools hold a file, or streamed from the file in
// blocks of a fixed size, as the loader reads it. Every read checks
// nothing: the walk (imagereader.h) has measured what is read.
#ifndef NICKSYS_NICKSYS_IMAGEBYTES_H_
#define NICKSYS_NICKSYS_IMAGEBYTES_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/kfile.h"

// What both kinds of image bytes offer, built on the `Piece(pos)` and
// `length()` of `Bytes`: Piece answers the bytes from `pos` on that are at
// hand at once (at least one while pos < length(), unless a read failed),
// valid until the next call.
template <typename Bytes>
class ImagePieces {
 public:
  std::uint8_t At(std::uint32_t pos) const {
    const std::string_view piece = self().Piece(pos);
    return piece.empty() ? 0 : static_cast<std::uint8_t>(piece[0]);
  }
  // The first NUL at or after `from`, or length() when there is none.
  std::uint32_t FindNul(std::uint32_t from) const {
    while (from < self().length()) {
      const std::string_view piece = self().Piece(from);
      if (piece.empty()) break;  // a read failed: as if the file ended
      if (const void* nul = std::memchr(piece.data(), 0, piece.size())) {
        return from + static_cast<std::uint32_t>(static_cast<const char*>(nul) - piece.data());
      }
      from += static_cast<std::uint32_t>(piece.size());
    }
    return self().length();
  }
  // Calls `f(bytes, n)` for the pieces of [from, from + n), in order.
  template <typename F>
  void ForEachPiece(std::uint32_t from, std::uint32_t n, F&& f) const {
    while (n > 0) {
      const std::string_view piece = self().Piece(from);
      if (piece.empty()) return;  // a read failed
      const std::uint32_t k = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(piece.size()));
      f(piece.data(), static_cast<std::size_t>(k));
      from += k;
      n -= k;
    }
  }
  void CopyOut(std::uint32_t from, std::uint32_t n, void* dst) const {
    char* out = static_cast<char*>(dst);
    ForEachPiece(from, n, [&](const char* p, std::size_t k) {
      std::memcpy(out, p, k);
      out += k;
    });
  }
  // The text at `pos`, without its NUL: a view into the bytes, or into
  // `held` when it runs across the end of a piece. REQUIRES: a NUL follows.
  std::string_view TextAt(std::uint32_t pos, std::string* held) const {
    const std::string_view piece = self().Piece(pos);
    if (const void* nul = std::memchr(piece.data(), 0, piece.size())) {
      return piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()));
    }
    const std::uint32_t end = FindNul(pos);
    held->resize(end - pos);
    CopyOut(pos, end - pos, held->data());
    return *held;
  }
  // `count` values of T stored back to back from `pos` into `out`, which
  // ends up holding exactly those.
  template <typename T>
  void ReadValues(std::uint32_t pos, std::uint32_t count, std::vector<T>* out) const {
    out->clear();
    out->reserve(count);
    std::uint32_t remaining = count;
    while (remaining > 0) {
      const std::string_view piece = self().Piece(pos);
      const std::uint32_t whole =
          std::min<std::uint32_t>(remaining, static_cast<std::uint32_t>(piece.size() / sizeof(T)));
      const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
      // Built straight from the bytes: resize-then-copy would first zero
      // the whole column, a pass over memory for nothing.
      out->insert(out->end(), Unaligned<T>(p), Unaligned<T>(p + whole * sizeof(T)));
      pos += whole * static_cast<std::uint32_t>(sizeof(T));
      remaining -= whole;
      if (remaining > 0 && whole * sizeof(T) + sizeof(T) > piece.size()) {
        T v{};  // a value across the end of a piece
        CopyOut(pos, sizeof(T), &v);
        out->push_back(v);
        pos += static_cast<std::uint32_t>(sizeof(T));
        --remaining;
      }
    }
  }

 private:
  const Bytes& self() const { return static_cast<const Bytes&>(*this); }

  // The values of T stored back to back from an address of any alignment,
  // as a random-access iterator that reads each with memcpy.
  template <typename T>
  class Unaligned {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    explicit Unaligned(const std::uint8_t* p) : p_(p) {}
    T operator*() const {
      T v;
      std::memcpy(&v, p_, sizeof v);
      return v;
    }
    T operator[](difference_type k) const { return *(*this + k); }
    Unaligned& operator++() {
      p_ += sizeof(T);
      return *this;
    }
    Unaligned operator++(int) {
      Unaligned old = *this;
      p_ += sizeof(T);
      return old;
    }
    Unaligned& operator--() {
      p_ -= sizeof(T);
      return *this;
    }
    Unaligned& operator+=(difference_type k) {
      p_ += k * static_cast<difference_type>(sizeof(T));
      return *this;
    }
    Unaligned operator+(difference_type k) const { return Unaligned(*this) += k; }
    difference_type operator-(const Unaligned& o) const {
      return (p_ - o.p_) / static_cast<difference_type>(sizeof(T));
    }
    bool operator==(const Unaligned& o) const { return p_ == o.p_; }
    bool operator!=(const Unaligned& o) const { return p_ != o.p_; }
    bool operator<(const Unaligned& o) const { return p_ < o.p_; }

   private:
    const std::uint8_t* p_;
  };
};

// An image held in one piece of `length` bytes.
class ImageBytes : public ImagePieces<ImageBytes> {
 public:
  ImageBytes(const std::uint8_t* data, std::uint32_t length) : data_(data), length_(length) {}

  std::uint32_t length() const { return length_; }
  // The bytes from `pos` to the end; empty at or past the end.
  std::string_view Piece(std::uint32_t pos) const {
    if (pos >= length_) return {};
    return std::string_view(reinterpret_cast<const char*>(data_) + pos, length_ - pos);
  }

 private:
  const std::uint8_t* data_;
  std::uint32_t length_;
};

// The first `length` bytes of a file open for reading, read through `file`
// a block at a time: a Piece is the rest of the block that holds its
// position, and a position outside the block reads the block that starts
// there (seeking back as a second pass over a section needs). Memory is one
// block, whatever the file's size.
//
// Every byte goes to the observer exactly once, in file order, the first
// time any read reaches it (a position ahead of what was read reads the
// bytes between first), so that a hash of the observed bytes is the hash
// of the file however often its sections were read.
//
// A read that fails, or a file that ends before `length`, makes failed()
// true for good; Piece then answers empty, and the other reads give zeros
// or nothing.
//
// Invariant: block_[0, size_) holds the file's bytes from start_ on; the
// file stands at file_pos_; the bytes before seen_ went to the observer.
class ImageStream : public ImagePieces<ImageStream> {
 public:
  using Observer = std::function<void(const char* bytes, std::size_t n)>;

  // REQUIRES: `file` is open for reading, at its start, and outlives this;
  // block_bytes > 0. The block is allocated here (std::bad_alloc).
  ImageStream(KFile& file, std::uint32_t length, std::uint32_t block_bytes,
              Observer observer = nullptr)
      : file_(file),
        length_(length),
        block_(new char[std::max<std::uint32_t>(1, std::min(block_bytes, length))]),
        block_bytes_(std::max<std::uint32_t>(1, std::min(block_bytes, length))),
        observer_(std::move(observer)) {}

  std::uint32_t length() const { return length_; }
  bool failed() const { return failed_; }
  // The platform's error of the read that failed (0 for a file that ended
  // early, or when none failed).
  int error() const { return error_; }

  std::string_view Piece(std::uint32_t pos) const {
    if (pos >= length_ || failed_) return {};
    if (pos < start_ || pos - start_ >= size_) {
      // Anything skipped goes to the observer first, read in order.
      while (seen_ < pos) {
        if (!Fill(seen_)) return {};
      }
      if ((pos < start_ || pos - start_ >= size_) && !Fill(pos)) return {};
    }
    return std::string_view(block_.get() + (pos - start_), size_ - (pos - start_));
  }
  // Reads what no Piece has reached yet, up to `length`, so that the
  // observer has seen every byte. False when a read fails.
  bool Finish() const {
    while (!failed_ && seen_ < length_) Fill(seen_);
    return !failed_;
  }

 private:
  // Makes the block the bytes from `pos` on.
  bool Fill(std::uint32_t pos) const {
    const std::uint32_t n = std::min(block_bytes_, length_ - pos);
    size_ = 0;
    if ((file_pos_ != pos && !file_.Seek(pos)) || !file_.ReadFully(block_.get(), n)) {
      failed_ = true;
      error_ = kport::LastError();
      return false;
    }
    start_ = pos;
    size_ = n;
    file_pos_ = pos + n;
    const std::uint32_t end = pos + n;
    if (end > seen_ && pos <= seen_) {
      if (observer_) observer_(block_.get() + (seen_ - pos), end - seen_);
      seen_ = end;
    }
    return true;
  }

  KFile& file_;
  std::uint32_t length_;
  std::unique_ptr<char[]> block_;
  std::uint32_t block_bytes_;
  Observer observer_;
  mutable std::uint32_t start_ = 0;     // file offset of block_[0]
  mutable std::uint32_t size_ = 0;      // valid bytes in block_
  mutable std::uint32_t file_pos_ = 0;  // where the next read of the file starts
  mutable std::uint32_t seen_ = 0;      // bytes handed to the observer
  mutable bool failed_ = false;
  mutable int error_ = 0;
};

#endif  // NICKSYS_NICKSYS_IMAGEBYTES_H_
