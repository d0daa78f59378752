// The exchange forms shared by export and import.
#include "tools/exchange.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "nicksys/eaddrlist.h"
#include "tools/cp1251.h"

// Converts single values between their file form and the text form of an export. DottedQuad and
// ParseDottedQuad mirror each other, as do AppendHexForm and ParseHex on the digits;
// ParseRankValueBits reads back what RankValueJson writes for infinities and NaNs. AppendJsonText
// picks a readable literal where it can and the hex form otherwise, so that no byte is lost. The
// parsers answer false without a message, and ParseDottedQuad and ParseHex may by then have
// written part of their output.
bool IsDottedText(std::string_view text) { return !text.empty() && IsDottedAddress(text); }

std::string DottedQuad(std::string_view entry) {
  char buf[kDottedSize];
  return std::string(buf, FormatDotted(EntryAddress(entry), buf));
}

bool ParseDottedQuad(std::string_view text, std::uint8_t octets[4]) {
  std::size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    // Stopping after three digits keeps value at 999 or less. In "1.2.3.2550" the last number
    // reads as 255, and the 0 left over fails the final length check.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - start;
    // "0" passes, while "" and "01" do not.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    octets[k] = static_cast<std::uint8_t>(value);
  }
  return at == text.size();
}

std::string RankValueJson(std::uint32_t bits) {
  if ((bits & 0x7F800000u) == 0x7F800000u) {  // infinity or NaN
    char buf[16];
    static const char kHex[] = "0123456789abcdef";
    buf[0] = '"', buf[1] = '0', buf[2] = 'x';
    // Takes four bits at a time from the top, so 0x7FC00000 becomes "0x7fc00000".
    for (int k = 0; k < 8; ++k) buf[3 + k] = kHex[(bits >> (28 - 4 * k)) & 15];
    buf[11] = '"';
    return std::string(buf, 12);
  }
  if (bits == 0x80000000u) return "-0.0";  // "-0" would read as 0
  const auto value = std::bit_cast<float>(bits);
  char buf[32];
  // Without a precision to_chars writes the shortest decimal that reads back as the same float;
  // that always fits in 32 bytes.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool ParseRankValueBits(std::string_view text, std::uint32_t* bits_out) {
  std::string bytes;
  if (text.size() != 10 || text[0] != '0' || text[1] != 'x' || !ParseHex(text.substr(2), &bytes)) {
    return false;
  }
  std::uint32_t bits = 0;
  // The first digit pair is the highest byte, matching the order RankValueJson writes.
  for (char b : bytes) bits = (bits << 8) | static_cast<unsigned char>(b);
  *bits_out = bits;
  return true;
}

namespace {

// Appends the UTF-8 text `text` as a JSON string literal. Control
// characters are escaped, C1 ones (U+0080 to U+009F) and DEL as well as
// the C0 ones JSON requires, so that no byte of a terminal's commands
// reaches one that shows the file.
void AppendJsonLiteral(std::string_view text, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (std::size_t k = 0; k < text.size(); ++k) {
    unsigned char b = static_cast<unsigned char>(text[k]);
    bool control = b < 0x20 || b == 0x7F;
    if (b == 0xC2 && k + 1 < text.size() &&
        (static_cast<unsigned char>(text[k + 1]) & 0xE0) == 0x80) {
      b = static_cast<unsigned char>(text[++k]);  // U+0080 to U+009F: its code point
      control = true;
    }
    // The continue statements belong to the for loop, so a character with a short escape never
    // reaches the code below.
    switch (b) {
      case '"': *out += "\\\""; continue;
      case '\\': *out += "\\\\"; continue;
      case '\n': *out += "\\n"; continue;
      case '\r': *out += "\\r"; continue;
      case '\t': *out += "\\t"; continue;
      default: break;
    }
    if (control) {
      *out += "\\u00";
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 15]);
    } else {
      out->push_back(static_cast<char>(b));
    }
  }
  out->push_back('"');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AppendJsonText(TextEncoding encoding, std::string_view bytes, std::string* out) {
  std::string utf8;
  std::size_t bad_at = 0;
  // The limit counts file bytes, not the UTF-8 made from them, so a Windows-1251 text of 499 bytes
  // may become a longer literal.
  if (bytes.size() <= kMaxCommandText && BytesToUtf8(encoding, bytes, &utf8, &bad_at)) {
    AppendJsonLiteral(utf8, out);
  } else {
    AppendHexForm(bytes, out);
  }
}

void AppendHexForm(std::string_view bytes, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += "{\"";
  *out += kHexMember;
  *out += "\":\"";
  // b must be unsigned: a negative char would index before the table.
  for (unsigned char b : bytes) {
    out->push_back(kHex[b >> 4]);
    out->push_back(kHex[b & 15]);
  }
  *out += "\"}";
}

bool ParseHex(std::string_view hex, std::string* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  out->reserve(hex.size() / 2);
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    const int hi = HexValue(hex[k]);
    const int lo = HexValue(hex[k + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

void AppendInt(std::int64_t value, std::string* out) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, r.ptr);
}
