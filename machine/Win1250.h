// Host characters are Windows-1250 codes. One table, built from the system's
// iconv conversion, maps between them and Unicode.
#pragma once

#include <cstdint>

// The Windows-1250 byte of a Unicode character, or -1 when it has none.
int UnicodeToWin1250(char32_t c);

// The Unicode character of a Windows-1250 byte, or 0 for the five bytes the
// code page leaves undefined.
char32_t Win1250ToUnicode(uint8_t b);
