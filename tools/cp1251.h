// Windows-1251 and UTF-8: the one table between the database's text bytes
// and Unicode. 255 byte values have a code point each, and no code point
// has two bytes; 0x98 is unassigned and converts to nothing.
#ifndef NICKSYS_TOOLS_CP1251_H_
#define NICKSYS_TOOLS_CP1251_H_

#include <cstddef>
#include <string>
#include <string_view>

constexpr char32_t kNoCodePoint = 0xFFFFFFFF;
constexpr unsigned char kUnassignedCp1251Byte = 0x98;

// The code point of byte `b`, or kNoCodePoint for 0x98.
char32_t Cp1251ToCodePoint(unsigned char b);
// The byte of code point `cp`, or -1 when Windows-1251 has none.
int CodePointToCp1251(char32_t cp);

// Appends the UTF-8 form of code point `cp` to `out`.
void AppendUtf8(char32_t cp, std::string* out);

// Appends the UTF-8 form of `bytes` to `out`. False at the first byte
// without a code point, with its offset in `*bad_at`; `out` then holds
// the conversion up to it.
bool Cp1251ToUtf8(std::string_view bytes, std::string* out, std::size_t* bad_at);

// Appends the Windows-1251 form of the UTF-8 text `text` to `out`. False at
// the first ill-formed sequence (`*bad_cp` = kNoCodePoint) or character
// without a byte (`*bad_cp` = its code point), with its offset in `*bad_at`.
bool Utf8ToCp1251(std::string_view text, std::string* out, std::size_t* bad_at,
                  char32_t* bad_cp);

// How the tools read the database's text bytes: as Windows-1251, the
// library's own code page (the default), or as UTF-8, which many IRC
// clients pass to the bot unchanged.
enum class TextEncoding { kCp1251, kUtf8 };

// The encoding named "cp1251" or "utf-8"; false for any other name.
bool ParseTextEncoding(std::string_view name, TextEncoding* out);
// The name ParseTextEncoding reads: "cp1251" or "utf-8".
const char* TextEncodingName(TextEncoding encoding);

// Appends the UTF-8 form of the file bytes `bytes` read in `encoding`.
// False at the first byte that does not convert (0x98 in Windows-1251, the
// start of an ill-formed sequence in UTF-8), with its offset in `*bad_at`.
bool BytesToUtf8(TextEncoding encoding, std::string_view bytes, std::string* out,
                 std::size_t* bad_at);

// Appends the file bytes of the UTF-8 text `text` in `encoding`; false as
// Utf8ToCp1251 is (in UTF-8 only an ill-formed sequence fails).
bool Utf8ToBytes(TextEncoding encoding, std::string_view text, std::string* out,
                 std::size_t* bad_at, char32_t* bad_cp);

// `bytes` read in `encoding` as UTF-8 for a page that players see: each
// byte that does not convert shows as U+FFFD, the replacement character.
std::string ShowText(TextEncoding encoding, std::string_view bytes);

// ShowText for a table or a page that people read: a control character
// other than tab and the line breaks (C0, DEL and C1, such as the escape and
// U+009B that begin a terminal's commands) shows as U+FFFD too.
std::string ShowReadableText(TextEncoding encoding, std::string_view bytes);

// Messages show at most this many characters of a text: a longer one, as
// anyone can send (a name of a gigabyte), is shown by its start and length.
constexpr std::size_t kShownChars = 100;

// `bytes` as UTF-8 for messages: bytes without a code point and control
// characters (C0, DEL and C1, U+0080 to U+009F) are shown as \xNN and a
// backslash doubled, so that any text prints on one line and sends a
// terminal nothing to obey. A text of more than kShownChars characters
// shows its first kShownChars and then "... (N bytes)".
std::string DisplayText(std::string_view bytes);

// The same of UTF-8 `text`: control characters (C1 ones too) as \xNN of
// their code points, and a byte that is no well-formed UTF-8 as \xNN of
// itself.
std::string DisplayUtf8(std::string_view text);

// DisplayText and DisplayUtf8 in double quotes, a cut text's length after
// the closing quote: "Bob", or "aaaa"... (1073741824 bytes).
std::string QuotedText(std::string_view bytes);
std::string QuotedUtf8(std::string_view text);

#endif  // NICKSYS_TOOLS_CP1251_H_
