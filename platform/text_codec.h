#pragma once
// Windows-1252 <-> UTF-8. Files hold 8-bit texts in Windows-1252; inside the
// program every text is UTF-8. The conversion from 1252 is lossless for all
// 256 byte values: the five bytes that 1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the C1 control characters of the same number, and
// those convert back to the same bytes.
#include <string>
#include <string_view>

namespace platform {

// Every byte becomes one character.
std::string Cp1252ToUtf8(std::string_view bytes);

// Every character becomes one byte; a character that 1252 cannot hold, and each
// byte of a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The 1252 byte of one Unicode code point, or -1 when 1252 has none.
int CodePointToCp1252(char32_t cp);

}  // namespace platform
