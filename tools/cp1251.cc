// The Windows-1251 table and the two conversions over it.
#include "tools/cp1251.h"

#include <cstdint>

namespace {

// Code points of the bytes 0x80 to 0xFF (0 marks the unassigned 0x98);
// 0x00 to 0x7F are ASCII. From 0xC0 on the table is the Cyrillic alphabet
// U+0410 to U+044F in order.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Decodes one well-formed UTF-8 character at `text[*at]` and moves past it.
// For an ill-formed sequence answers kNoCodePoint and moves past its
// maximal subpart (the longest start of a well-formed sequence there, at
// least one byte), which Unicode, browsers and Python each replace by one
// U+FFFD: E2 82 is one, C0 AF two. The second byte's range excludes
// overlong forms, surrogates and values above U+10FFFF.
char32_t DecodeUtf8(std::string_view text, std::size_t* at) {
  const auto c0 = static_cast<unsigned char>(text[*at]);
  int extra;
  unsigned char low = 0x80;  // the second byte's range
  unsigned char high = 0xBF;
  if (c0 < 0x80) {
    ++*at;
    return c0;
  } else if (c0 >= 0xC2 && c0 <= 0xDF) {
    extra = 1;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    extra = 2;
    if (c0 == 0xE0) low = 0xA0;
    if (c0 == 0xED) high = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    extra = 3;
    if (c0 == 0xF0) low = 0x90;
    if (c0 == 0xF4) high = 0x8F;
  } else {
    ++*at;
    return kNoCodePoint;
  }
  char32_t cp = c0 & (0x3F >> extra);
  std::size_t end = *at + 1;
  for (int k = 1; k <= extra; ++k, ++end, low = 0x80, high = 0xBF) {
    const auto c = end < text.size() ? static_cast<unsigned char>(text[end]) : 0;
    if (end >= text.size() || c < low || c > high) {
      *at = end;
      return kNoCodePoint;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  *at = end;
  return cp;
}

// Appends byte `b` as it is shown when it cannot be shown as a character:
// a backslash doubled, anything else as \xHH.
void AppendEscaped(unsigned char b, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (b == '\\') {
    *out += "\\\\";
    return;
  }
  *out += "\\x";
  *out += kHex[b >> 4];
  *out += kHex[b & 15];
}

}  // namespace

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t Cp1251ToCodePoint(unsigned char b) {
  if (b < 0x80) return b;
  const char16_t cp = kHigh[b - 0x80];
  return cp == 0 ? kNoCodePoint : cp;
}

int CodePointToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  for (int i = 0; i < 0x40; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
  }
  return -1;
}

bool Cp1251ToUtf8(std::string_view bytes, std::string* out, std::size_t* bad_at) {
  out->reserve(out->size() + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char32_t cp = Cp1251ToCodePoint(static_cast<unsigned char>(bytes[i]));
    if (cp == kNoCodePoint) {
      *bad_at = i;
      return false;
    }
    AppendUtf8(cp, out);
  }
  return true;
}

bool Utf8ToCp1251(std::string_view text, std::string* out, std::size_t* bad_at,
                  char32_t* bad_cp) {
  out->reserve(out->size() + text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t cp = DecodeUtf8(text, &at);
    const int b = (cp == kNoCodePoint) ? -1 : CodePointToCp1251(cp);
    if (b < 0) {
      *bad_at = start;
      *bad_cp = cp;
      return false;
    }
    out->push_back(static_cast<char>(b));
  }
  return true;
}

namespace {

// Control characters, C0 and DEL and C1 (U+0080 to U+009F: terminals obey
// some of them, as CSI), are shown as \xNN, never sent.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The display of `text` up to kShownChars characters, and whether it was
// cut there; `next` gives each character's code point (kNoCodePoint for a
// byte that is none) and moves past it.
template <typename Next>
std::string Shown(std::string_view text, Next next, bool* cut) {
  std::string out;
  std::size_t at = 0;
  std::size_t chars = 0;
  while (at < text.size() && chars < kShownChars) {
    const std::size_t start = at;
    const char32_t cp = next(text, &at);
    if (cp == kNoCodePoint) {
      // A byte that is no character (0x98, or no well-formed UTF-8) shows
      // as itself.
      at = start + 1;
      AppendEscaped(static_cast<unsigned char>(text[start]), &out);
    } else if (IsControl(cp) || cp == '\\') {
      // A control character as its code point: a C1 one's is below 0x100,
      // though UTF-8 spends two bytes on it.
      AppendEscaped(static_cast<unsigned char>(cp), &out);
    } else {
      AppendUtf8(cp, &out);
    }
    ++chars;
  }
  *cut = at < text.size();
  return out;
}

std::string LengthNote(std::size_t bytes) {
  return "... (" + std::to_string(bytes) + " bytes)";
}

char32_t NextCp1251(std::string_view bytes, std::size_t* at) {
  return Cp1251ToCodePoint(static_cast<unsigned char>(bytes[(*at)++]));
}

char32_t NextUtf8(std::string_view text, std::size_t* at) { return DecodeUtf8(text, at); }

}  // namespace

std::string DisplayText(std::string_view bytes) {
  bool cut = false;
  std::string out = Shown(bytes, NextCp1251, &cut);
  return cut ? out + LengthNote(bytes.size()) : out;
}

std::string DisplayUtf8(std::string_view text) {
  bool cut = false;
  std::string out = Shown(text, NextUtf8, &cut);
  return cut ? out + LengthNote(text.size()) : out;
}

std::string QuotedText(std::string_view bytes) {
  bool cut = false;
  const std::string out = Shown(bytes, NextCp1251, &cut);
  return "\"" + out + "\"" + (cut ? LengthNote(bytes.size()) : std::string());
}

std::string QuotedUtf8(std::string_view text) {
  bool cut = false;
  const std::string out = Shown(text, NextUtf8, &cut);
  return "\"" + out + "\"" + (cut ? LengthNote(text.size()) : std::string());
}

bool ParseTextEncoding(std::string_view name, TextEncoding* out) {
  if (name == "cp1251") {
    *out = TextEncoding::kCp1251;
  } else if (name == "utf-8") {
    *out = TextEncoding::kUtf8;
  } else {
    return false;
  }
  return true;
}

const char* TextEncodingName(TextEncoding encoding) {
  return encoding == TextEncoding::kCp1251 ? "cp1251" : "utf-8";
}

bool BytesToUtf8(TextEncoding encoding, std::string_view bytes, std::string* out,
                 std::size_t* bad_at) {
  if (encoding == TextEncoding::kCp1251) return Cp1251ToUtf8(bytes, out, bad_at);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t start = at;
    if (DecodeUtf8(bytes, &at) == kNoCodePoint) {
      *bad_at = start;
      return false;
    }
  }
  *out += bytes;
  return true;
}

bool Utf8ToBytes(TextEncoding encoding, std::string_view text, std::string* out,
                 std::size_t* bad_at, char32_t* bad_cp) {
  if (encoding == TextEncoding::kCp1251) return Utf8ToCp1251(text, out, bad_at, bad_cp);
  if (!BytesToUtf8(TextEncoding::kUtf8, text, out, bad_at)) {
    *bad_cp = kNoCodePoint;
    return false;
  }
  return true;
}

namespace {

// ShowText, and with `kReadable` ShowReadableText.
template <bool kReadable>
std::string ShownUtf8(TextEncoding encoding, std::string_view bytes) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t cp;
    if (encoding == TextEncoding::kCp1251) {
      cp = Cp1251ToCodePoint(static_cast<unsigned char>(bytes[at++]));
    } else {
      cp = DecodeUtf8(bytes, &at);
    }
    if (kReadable && IsControl(cp) && cp != '\t' && cp != '\n' && cp != '\r') cp = kNoCodePoint;
    AppendUtf8(cp == kNoCodePoint ? kReplacement : cp, &out);
  }
  return out;
}

}  // namespace

std::string ShowText(TextEncoding encoding, std::string_view bytes) {
  return ShownUtf8<false>(encoding, bytes);
}

std::string ShowReadableText(TextEncoding encoding, std::string_view bytes) {
  return ShownUtf8<true>(encoding, bytes);
}
