// Rendering screen memory through the character generator into the picture.
#include <algorithm>
#include <cstring>
#include <vector>

#include "MachineFixture.h"

namespace {

class DisplayTest : public MachineTest {
 protected:
  DisplayTest() { std::fill_n(M.Mem + 0xB000, 0x400, uint8_t{0}); }
  // Byte c of pixel row y.
  uint8_t Pixels(int y, int c) const { return M.ScreenBmp[y * TMachine::ScreenStride + c]; }
  int LitBytes() const {
    int lit = 0;
    for (uint8_t b : M.ScreenBmp) lit += b != 0;
    return lit;
  }
};

TEST_F(DisplayTest, BitReverseMirrorsEachByte) {
  EXPECT_EQ(BitReverse[0x01], 0x80);
  EXPECT_EQ(BitReverse[0x03], 0xC0);
  EXPECT_EQ(BitReverse[0x0F], 0xF0);
  EXPECT_EQ(BitReverse[0x80], 0x01);
  EXPECT_EQ(BitReverse[0xA6], 0x65);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(BitReverse[BitReverse[i]], i);
}

TEST_F(DisplayTest, GlyphBitZeroIsTheLeftmostPixel) {
  struct Case {
    uint8_t Glyph, Picture;
  };
  const Case cases[] = {{0x01, 0x80}, {0x80, 0x01}, {0xFF, 0xFF}, {0x00, 0x00}, {0x0E, 0x70}};
  for (const Case& c : cases) {
    M.CharRom[0] = c.Glyph;
    M.RenderScreen();
    EXPECT_EQ(Pixels(0, 0), c.Picture) << int(c.Glyph);
  }
}

TEST_F(DisplayTest, ACellShowsTheEightGlyphLinesOfItsCode) {
  const uint8_t glyph[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x81};
  std::copy_n(glyph, 8, M.CharRom + 8 * 0x41);
  M.Mem[0xB00F] = 0x41;
  M.RenderScreen();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Pixels(k, 0), BitReverse[glyph[k]]) << k;
  EXPECT_EQ(LitBytes(), 8);
}

TEST_F(DisplayTest, ScreenMemoryStartsAtB00FWithA64ByteStride) {
  M.CharRom[8 * 1 + 3] = 0xFF;  // code 1: glyph line 3 lit
  struct Case {
    uint16_t Address;
    int Row, Column;  // -1: never shown
  };
  const Case cases[] = {
      {0xB00F, 0, 0},   {0xB010, 0, 1},   {0xB03E, 0, 47}, {0xB04F, 1, 0},  {0xB3CF, 15, 0},
      {0xB3FE, 15, 47}, {0xB000, -1, -1}, {0xB00E, -1, -1}, {0xB03F, -1, -1}, {0xB04E, -1, -1},
      {0xB3FF, -1, -1}, {0xB400, -1, -1}, {0xAFFF, -1, -1},
  };
  for (const Case& c : cases) {
    M.Mem[c.Address] = 1;
    M.RenderScreen();
    if (c.Row < 0) {
      EXPECT_EQ(LitBytes(), 0) << std::hex << c.Address;
    } else {
      EXPECT_EQ(LitBytes(), 1) << std::hex << c.Address;
      EXPECT_EQ(Pixels(8 * c.Row + 3, c.Column), 0xFF) << std::hex << c.Address;
    }
    M.Mem[c.Address] = 0;
  }
}

TEST_F(DisplayTest, Code255UsesTheLastEightGeneratorBytes) {
  for (int k = 0; k < 8; ++k) M.CharRom[2040 + k] = static_cast<uint8_t>(1u << k);
  M.Mem[0xB3FE] = 255;
  M.RenderScreen();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Pixels(120 + k, 47), 0x80 >> k) << k;
}

TEST_F(DisplayTest, AnEmptyGeneratorGivesABlackScreenWhateverTheCodes) {
  for (int a = 0xB000; a < 0xB400; ++a) M.Mem[a] = static_cast<uint8_t>(a);
  std::fill_n(M.ScreenBmp, sizeof M.ScreenBmp, uint8_t{0x55});
  M.RenderScreen();
  EXPECT_EQ(LitBytes(), 0);
}

TEST_F(DisplayTest, EveryPictureByteIsRewritten) {
  std::fill_n(M.CharRom, 2048, uint8_t{0xFF});
  M.RenderScreen();
  EXPECT_EQ(LitBytes(), TMachine::ScreenHeight * TMachine::ScreenStride);
}

}  // namespace

namespace {

// The picture as a whole render gives it, worked out here from the screen's
// memory and the generator.
std::vector<uint8_t> WholeRender(const TMachine& m) {
  std::vector<uint8_t> picture(TMachine::ScreenHeight * TMachine::ScreenStride);
  for (int y = 0; y < TMachine::ScreenHeight; ++y)
    for (int c = 0; c < TMachine::ScreenStride; ++c) {
      const uint8_t code = m.Mem[TMachine::ScreenBase + 64 * (y / 8) + c];
      picture[y * TMachine::ScreenStride + c] = BitReverse[m.CharRom[8 * code + y % 8]];
    }
  return picture;
}

// Drawing only what changed shows every change, whoever made it: a cell
// written by the processor or straight into memory, a byte beside the shown
// cells, a glyph of a code on the screen or of one that is not, a whole
// memory or generator replaced (a snapshot, a ROM reload); and every change
// of the picture moves the count of changing renders.
TEST_F(DisplayTest, EachRenderShowsEveryChangeSinceTheLast) {
  for (int i = 0; i < 2048; ++i) M.CharRom[i] = static_cast<uint8_t>(i * 7 + i / 8);
  struct Case {
    const char* What;
    void (*Change)(TMachine&);
  };
  const Case cases[] = {
      {"nothing", [](TMachine&) {}},
      {"a cell through the bus", [](TMachine&) { BusWrite(0xB010, 0x41); }},
      {"the first and the last cell", [](TMachine& m) { m.Mem[0xB00F] = 1, m.Mem[0xB3FE] = 2; }},
      {"bytes never shown", [](TMachine& m) { m.Mem[0xB00E] = 3, m.Mem[0xB03F] = 4, m.Mem[0xB3FF] = 5; }},
      {"a cell back to what it was", [](TMachine& m) { m.Mem[0xB010] = 0; }},
      {"a glyph line on the screen", [](TMachine& m) { m.CharRom[8 * 0x41 + 3] ^= 0xFF; }},
      {"a glyph not on the screen", [](TMachine& m) { m.CharRom[8 * 0xEE] ^= 0x81; }},
      {"the generator's last byte", [](TMachine& m) { m.CharRom[2047] ^= 0x01; }},
      {"the whole memory", [](TMachine& m) {
         for (int a = 0; a < 65536; ++a) m.Mem[a] = static_cast<uint8_t>(a ^ a >> 6);
       }},
      {"a scrolled screen", [](TMachine& m) { std::memmove(m.Mem + 0xB000, m.Mem + 0xB040, 0x3C0); }},
      {"the whole generator", [](TMachine& m) { std::fill_n(m.CharRom, 2048, uint8_t{0x5A}); }},
      {"a generator that failed to load", [](TMachine& m) { std::fill_n(m.CharRom, 2048, uint8_t{0}); }},
  };
  std::vector<uint8_t> before(M.ScreenBmp, M.ScreenBmp + sizeof M.ScreenBmp);
  for (const Case& c : cases) {
    c.Change(M);
    const uint64_t changes = M.PictureChanges;
    M.RenderScreen();
    const std::vector<uint8_t> picture(M.ScreenBmp, M.ScreenBmp + sizeof M.ScreenBmp);
    EXPECT_EQ(picture, WholeRender(M)) << c.What;
    // The window shows a new picture only when the count moved.
    if (picture != before) {
      EXPECT_GT(M.PictureChanges, changes) << c.What;
    }
    before = picture;
  }
}

}  // namespace
