// The forms that export writes and import reads back: the document's name
// and version, eaddress entries as dotted or text forms, ranking values,
// and JSON string literals of Windows-1251 texts.
#ifndef NICKSYS_TOOLS_EXCHANGE_H_
#define NICKSYS_TOOLS_EXCHANGE_H_

#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kExportFormatName = "nicksys-database";
constexpr int kExportVersion = 1;

// A text made only of digits and dots (and not empty): the library stores
// such an address as an IPv4 entry, so an export writes a text entry of
// this form as {"text": ...} and reads a plain string of it as an address.
bool IsDottedText(std::string_view text);

// "a.b.c.d" of the four octets of an IPv4 entry (bytes 1-4 of its six).
std::string DottedQuad(std::string_view entry);
// The octets of "a.b.c.d": four decimal numbers 0-255 without leading
// zeros. False for any other text.
bool ParseDottedQuad(std::string_view text, std::uint8_t octets[4]);

// A ranking value as JSON: the shortest decimal that reads back as the same
// float ("-0.0" for negative zero), or for infinities and NaNs the string
// "0x" and the eight hex digits of its bits.
std::string RankValueJson(float value);
// Reads the bits form back; false for any other text.
bool ParseRankValueBits(std::string_view text, float* value);

// Appends `bytes` (Windows-1251, every byte convertible) as a JSON string
// literal in UTF-8, quotes included.
void AppendJsonString(std::string_view bytes, std::string* out);

// The decimal form of an integer.
void AppendInt(std::int64_t value, std::string* out);

#endif  // NICKSYS_TOOLS_EXCHANGE_H_
