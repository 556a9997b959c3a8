// The Kavor's screen as Unicode text: each screen code becomes the character
// its glyph in our character set shows (the Windows-1250 letters, the box
// drawing and the quarter blocks), every other code a space. The table is
// written from firmware/CharRom.txt, beside the glyphs themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of each screen code; a space for codes whose glyph
// stands for none.
extern const char32_t ScreenCodeText[256];

// The 16 rows of the screen in mem (the 64 KiB address space), one line a
// row, each ending with a newline, trailing blanks trimmed. Where the
// firmware shows its blinking cursor, the character under it stands in its
// place, so the text is the same in either phase of the blink.
std::u32string ScreenText(const uint8_t* mem);

// Whether c is a character the screen can show as text other than a space.
bool ScreenCanShow(char32_t c);

// UTF-8 of text.
std::string EncodeUtf8(std::u32string_view text);
