// The screen as the text "Kopiraj ekran" copies.
#include <gtest/gtest.h>

#include <cstring>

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

TEST(ScreenText, OnlyCharactersOfTheGlyphsCanShow) {
  for (char32_t c : {U'A', U'z', U'>', U'č', U'Đ', U'┼', U'▟', U'÷'}) EXPECT_TRUE(ScreenCanShow(c)) << uint32_t(c);
  for (char32_t c : {U' ', U'\n', U'\0', U'€', U'ä', U'\x7F', U'中'}) EXPECT_FALSE(ScreenCanShow(c)) << uint32_t(c);
}

}  // namespace
