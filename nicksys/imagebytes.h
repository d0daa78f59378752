// The bytes of a database image as the image walk and the loader read them:
// in chunks, as KBufFile holds a loaded file, or in one piece, as the tools
// hold one. Every read checks nothing: the walk (imagereader.h) has
// measured what is read.
#ifndef NICKSYS_NICKSYS_IMAGEBYTES_H_
#define NICKSYS_NICKSYS_IMAGEBYTES_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "nicksys/kbuffile.h"

// Invariant: chunk i holds the bytes from i * chunk_bytes_ on, chunk_bytes_
// of them for every chunk but the one where the image ends; length_ bytes
// in all.
class ImageBytes {
 public:
  // The image as one piece of `length` bytes.
  ImageBytes(const std::uint8_t* data, std::uint32_t length)
      : chunks_{data}, chunk_bytes_(0xFFFFFFFFu), length_(length) {}
  // The loaded image of `file`. REQUIRES: file.loaded().
  explicit ImageBytes(const KBufFile& file)
      : chunk_bytes_(file.chunk_bytes()), length_(file.length()) {
    chunks_.reserve(file.chunk_count());
    for (std::size_t i = 0; i < file.chunk_count(); ++i) chunks_.push_back(file.chunk(i));
  }

  std::uint32_t length() const { return length_; }

  // The bytes from `pos` to the end of its chunk; empty at or past the end.
  std::string_view Piece(std::uint32_t pos) const {
    if (pos >= length_) return {};
    const std::size_t chunk = pos / chunk_bytes_;
    const std::uint32_t at = pos % chunk_bytes_;
    return std::string_view(reinterpret_cast<const char*>(chunks_[chunk]) + at,
                            ChunkLength(chunk) - at);
  }
  std::uint8_t At(std::uint32_t pos) const { return chunks_[pos / chunk_bytes_][pos % chunk_bytes_]; }
  // The first NUL at or after `from`, or length() when there is none.
  std::uint32_t FindNul(std::uint32_t from) const {
    while (from < length_) {
      const std::string_view piece = Piece(from);
      if (const void* nul = std::memchr(piece.data(), 0, piece.size())) {
        return from + static_cast<std::uint32_t>(static_cast<const char*>(nul) - piece.data());
      }
      from += static_cast<std::uint32_t>(piece.size());
    }
    return length_;
  }
  // Calls `f(bytes, n)` for the pieces of [from, from + n), chunk by chunk.
  template <typename F>
  void ForEachPiece(std::uint32_t from, std::uint32_t n, F&& f) const {
    while (n > 0) {
      const std::string_view piece = Piece(from);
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
  // The text at `pos`, without its NUL: a view into the image, or into
  // `held` when it runs across the end of a chunk. REQUIRES: a NUL follows.
  std::string_view TextAt(std::uint32_t pos, std::string* held) const {
    const std::string_view piece = Piece(pos);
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
      const std::string_view piece = Piece(pos);
      const std::uint32_t whole =
          std::min<std::uint32_t>(remaining, static_cast<std::uint32_t>(piece.size() / sizeof(T)));
      const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
      // Built straight from the bytes: resize-then-copy would first zero
      // the whole column, a pass over memory for nothing.
      out->insert(out->end(), Unaligned<T>(p), Unaligned<T>(p + whole * sizeof(T)));
      pos += whole * static_cast<std::uint32_t>(sizeof(T));
      remaining -= whole;
      if (remaining > 0 && whole * sizeof(T) + sizeof(T) > piece.size()) {
        T v;  // a value across the end of a chunk
        CopyOut(pos, sizeof(T), &v);
        out->push_back(v);
        pos += static_cast<std::uint32_t>(sizeof(T));
        --remaining;
      }
    }
  }

 private:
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

  std::uint32_t ChunkLength(std::size_t chunk) const {
    return std::min(chunk_bytes_, length_ - static_cast<std::uint32_t>(chunk) * chunk_bytes_);
  }

  std::vector<const std::uint8_t*> chunks_;
  std::uint32_t chunk_bytes_;
  std::uint32_t length_;
};

#endif  // NICKSYS_NICKSYS_IMAGEBYTES_H_
