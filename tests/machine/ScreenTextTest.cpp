// The screen as the text "Kopiraj ekran" copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/Machine.h"
#include "machine/ScreenText.h"

namespace {

TEST(ScreenText, RowsBecomeLinesWithoutTrailingBlanks) {
  TMachine m;  // Mem all $FF: a code without a glyph
  auto put = [&](int row, int column, const char* codes) {
    std::memcpy(m.Mem + TMachine::ScreenBase + 64 * row + column, codes, std::strlen(codes));
  };
  put(0, 0, "> Hi \xE8\xC6 ");
  put(1, 3, "\x03\x01\x04");    // corners and a line
  put(2, 0, "\x1F\x7F\x0C" "a");  // a full block; the cursor and the checkerboard copy as spaces
  put(3, 47, "z");                  // the last column
  m.Mem[TMachine::ScreenBase + 64 * 4 - 1] = 'x';  // the byte after row 3 is never shown
  for (int column = 0; column < 48; ++column) m.Mem[TMachine::ScreenBase + 64 * 15 + column] = ' ';
  const std::u32string text = ScreenText(m.Mem);
  std::u32string expected = U"> Hi čĆ\n   ┌─┐\n█  a\n" + std::u32string(47, U' ') + U"z\n";
  for (int row = 4; row < 16; ++row) expected += U"\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(EncodeUtf8(U"a┌č\U0001F600"), "a\xE2\x94\x8C\xC4\x8D\xF0\x9F\x98\x80");
}

// The firmware's blinking cursor covers the character it stands on every
// other half period: the text keeps that character in both phases, and
// only a cursor glyph really shown in a screen cell is taken for one.
TEST(ScreenText, TheCharacterUnderTheCursorStaysInEitherPhase) {
  struct Case {
    const char* Name;
    const char* Row;     // row 2, from column 0
    uint16_t RowPtr;     // SCRP
    uint8_t Column;      // CURCOL
    uint8_t Under;       // UNDER
    uint8_t Shown;       // CURVIS
    const char32_t* Expected;
  } cases[] = {
      {"glyph on the C", "AB\x7F", 0xB08F, 2, 'C', 0xFF, U"ABC"},
      {"glyph off", "ABC", 0xB08F, 2, 'C', 0, U"ABC"},
      {"glyph after the text", "ABC\x7F", 0xB08F, 3, ' ', 0xFF, U"ABC"},
      {"shown flag set, cell without the glyph", "ABC", 0xB08F, 2, 'X', 0xFF, U"ABC"},
      {"column off the row", "AB\x7F", 0xB08F, 50, 'C', 0xFF, U"AB"},
      {"row pointer off the screen", "AB\x7F", 0x0300, 2, 'C', 0xFF, U"AB"},
  };
  for (const Case& c : cases) {
    TMachine m;
    for (int column = 0; column < 48; ++column) m.Mem[TMachine::ScreenBase + 64 * 2 + column] = ' ';
    std::string row;
    for (const char* p = c.Row; *p; ++p) {
      if (p[0] == '\\' && p[1] == 'x') {
        row += static_cast<char>(std::stoi(std::string(p + 2, 2), nullptr, 16));
        p += 3;
      } else {
        row += *p;
      }
    }
    std::memcpy(m.Mem + TMachine::ScreenBase + 64 * 2, row.data(), row.size());
    m.Mem[0x00EA] = c.RowPtr & 0xFF;
    m.Mem[0x00EB] = c.RowPtr >> 8;
    m.Mem[0x0201] = c.Column;
    m.Mem[0x0203] = c.Under;
    m.Mem[0x0204] = c.Shown;
    const std::u32string text = ScreenText(m.Mem);
    const size_t from = text.find(U'\n', text.find(U'\n') + 1) + 1;
    EXPECT_EQ(text.substr(from, text.find(U'\n', from) - from), std::u32string(c.Expected)) << c.Name;
  }
}

TEST(ScreenText, OnlyCharactersOfTheGlyphsCanShow) {
  for (char32_t c : {U'A', U'z', U'>', U'č', U'Đ', U'┼', U'▟', U'÷'}) EXPECT_TRUE(ScreenCanShow(c)) << uint32_t(c);
  for (char32_t c : {U' ', U'\n', U'\0', U'€', U'ä', U'\x7F', U'中'}) EXPECT_FALSE(ScreenCanShow(c)) << uint32_t(c);
}

}  // namespace
