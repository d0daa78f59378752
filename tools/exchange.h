// The forms that export writes and import reads back: the document's name
// and version, eaddress entries as dotted or text forms, ranking values,
// and JSON string literals of Windows-1251 texts.
#ifndef NICKSYS_TOOLS_EXCHANGE_H_
#define NICKSYS_TOOLS_EXCHANGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/cp1251.h"

constexpr const char* kExportFormatName = "nicksys-database";
constexpr int kExportVersion = 1;

// The longest text a command can pass to the library (a 500-byte parameter
// buffer and its NUL): longer texts cannot be set, or a name addressed.
constexpr std::size_t kMaxCommandText = 499;

// The member of the lossless form of a text, {"hex": "C198..."}: its bytes
// as they stand in the file, two hex digits each. An export writes it for
// a text with no plain form (a byte that does not convert, or more than
// kMaxCommandText bytes) and for an eaddress entry that the dotted form
// cannot carry (an IPv4 entry whose sixth byte is not 0).
constexpr const char* kHexMember = "hex";

// A text made only of digits and dots (and not empty): the library stores
// such an address as an IPv4 entry, so an export writes a text entry of
// this form as {"text": ...} and reads a plain string of it as an address.
bool IsDottedText(std::string_view text);

// "a.b.c.d" of the four octets of an IPv4 entry (bytes 1-4 of its six).
std::string DottedQuad(std::string_view entry);
// The octets of "a.b.c.d": four decimal numbers 0-255 without leading
// zeros. False for any other text.
bool ParseDottedQuad(std::string_view text, std::uint8_t octets[4]);

// A ranking value, given by the bits of its 32-bit float, as JSON: the
// shortest decimal that reads back as the same float ("-0.0" for negative
// zero), or for infinities and NaNs the string "0x" and the eight hex
// digits of its bits. The value travels as bits, never as a float: on
// 32-bit x86 a float passed through the FPU turns a signaling NaN quiet.
std::string RankValueJson(std::uint32_t bits);
// Reads the bits form back; false for any other text.
bool ParseRankValueBits(std::string_view text, std::uint32_t* bits);

// Appends the file text `bytes` read in `encoding` as a JSON string literal
// in UTF-8, quotes included, or in its lossless form {"hex": ...} when it
// has no plain form.
void AppendJsonText(TextEncoding encoding, std::string_view bytes, std::string* out);

// Appends {"hex": "..."} of `bytes`.
void AppendHexForm(std::string_view bytes, std::string* out);
// The bytes of the hex digits `hex` (two a byte, either letter case);
// false for an odd count or any other character.
bool ParseHex(std::string_view hex, std::string* out);

// The decimal form of an integer.
void AppendInt(std::int64_t value, std::string* out);

#endif  // NICKSYS_TOOLS_EXCHANGE_H_
