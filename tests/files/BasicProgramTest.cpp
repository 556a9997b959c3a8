// The BASIC lister on programs built byte by byte: how each kind of byte
// lists, and where a damaged program stops.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "files/BasicProgram.h"

namespace {

constexpr uint8_t Rem = 0x8E, Print = 0x92, Data = 0x83, Goto = 0x88, Num = 0x01;

// A 64 KiB address space with a program from $2001 built line by line.
struct TProgram {
  std::unique_ptr<uint8_t[]> Mem = std::make_unique<uint8_t[]>(65536);
  uint32_t End = 0x2001;

  TProgram() {
    std::memset(Mem.get(), 0xFF, 65536);
    Mem[End] = 0;
  }
  // Line number with the text bytes; the length and the 0 added.
  TProgram& Line(uint16_t number, std::initializer_list<uint8_t> text) {
    std::vector<uint8_t> bytes{0, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
    bytes.insert(bytes.end(), text);
    bytes.push_back(0);
    bytes[0] = static_cast<uint8_t>(bytes.size());
    return Raw(bytes);
  }
  // Bytes as they are, the program's end after them.
  TProgram& Raw(const std::vector<uint8_t>& bytes) {
    std::memcpy(Mem.get() + End, bytes.data(), bytes.size());
    End += static_cast<uint32_t>(bytes.size());
    Mem[End] = 0;
    return *this;
  }
  TBasicListing List() const { return ListBasicProgram(Mem.get()); }
};

TEST(BasicProgramTest, EachKindOfByteListsAsListShowsIt) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Text;
    const char* Listed;
  };
  const Case cases[] = {
      {"keywords and plain text", {Print, '"', 'A', '"', ':', Goto, ' ', '1', '0'}, "10 PRINT\"A\":GOTO 10"},
      {"a stored number", {'A', '=', Num, 0x81, 0x40, 0, 0, 0}, "10 A=1.5"},
      {"zeros within a stored number", {Num, 0, 0, 0, 0, 0, '+', Num, 0x81, 0, 0, 0, 0}, "10 0+1"},
      {"a stored number's sign is not listed", {Num, 0x82, 0x80, 0, 0, 0}, "10 2"},
      // $92 and $BA have no glyph: they copy as blanks.
      {"a token within quotes is a character", {'"', Print, '"', Print}, "10 \" \"PRINT"},
      {"after REM all is as it is", {Rem, ' ', Print, Num, ':', Goto, 'X'}, "10 REM  \u2500: X"},
      {"DATA is as it is up to a ':'", {Data, Print, ',', '"', ':', '"', ':', Print}, "10 DATA ,\":\":PRINT"},
      {"a byte past the keywords is a character", {0xBA, 'A'}, "10  A"},
      {"Croatian letters as themselves", {'"', 0x8E, 0x9A, 0x9E, 0xE8, 0xF0, '"'}, "10 \"\u017D\u0161\u017E\u010D\u0111\""},
      {"blanks at the end are left out", {'"', 'A', ' ', ' '}, "10 \"A"},
      {"a byte that shows no glyph copies as a blank", {'"', 0x0C, 'B', '"'}, "10 \" B\""},
  };
  for (const Case& c : cases) {
    TProgram p;
    std::vector<uint8_t> line{0, 10, 0};
    line.insert(line.end(), c.Text.begin(), c.Text.end());
    line.push_back(0);
    line[0] = static_cast<uint8_t>(line.size());
    p.Raw(line);
    const TBasicListing l = p.List();
    EXPECT_EQ(l.State, TBasicListing::lsWhole) << c.What;
    EXPECT_EQ(l.Text, std::string(c.Listed) + "\n") << c.What;
  }
}

TEST(BasicProgramTest, LinesOneATextLineInOrder) {
  TProgram p;
  p.Line(1, {Print}).Line(10, {Goto, '1'}).Line(65535, {Rem});
  const TBasicListing l = p.List();
  EXPECT_EQ(l.State, TBasicListing::lsWhole);
  EXPECT_EQ(l.Text, "1 PRINT\n10 GOTO1\n65535 REM\n");
  EXPECT_EQ(l.Lines, 3u);
  EXPECT_EQ(l.LastLine, 65535);
}

TEST(BasicProgramTest, NoProgram) {
  TProgram empty;
  TBasicListing l = empty.List();
  EXPECT_EQ(l.State, TBasicListing::lsWhole);
  EXPECT_EQ(l.Lines, 0u);
  EXPECT_EQ(l.Text, "");

  // Memory as power-on leaves it: $FF everywhere.
  TProgram blank;
  blank.Mem[0x2001] = 0xFF;
  l = blank.List();
  EXPECT_EQ(l.State, TBasicListing::lsNoProgram);
  EXPECT_EQ(l.Text, "");
  EXPECT_EQ(l.DamagedAt, 0x2001);
}

// Two good lines, then one that does not read well: the two are kept.
TEST(BasicProgramTest, ADamagedProgramIsListedAsFarAsItsLinesAreSound) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Bad;
  };
  const Case cases[] = {
      {"a length below a header and its end", {3, 30, 0}},
      {"no 0 at the end", {6, 30, 0, Print, 'A', 'B'}},
      {"a 0 before the end", {7, 30, 0, Print, 0, 'A', 0}},
      {"the same number as the line before", {5, 20, 0, Print, 0}},
      {"a lower number", {5, 15, 0, Print, 0}},
      {"a stored number running into the end", {8, 30, 0, Num, 0x81, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TProgram p;
    p.Line(10, {Print}).Line(20, {Goto, '1', '0'});
    const uint32_t at = p.End;
    p.Raw(c.Bad).Line(40, {Print});
    const TBasicListing l = p.List();
    EXPECT_EQ(l.State, TBasicListing::lsDamaged) << c.What;
    EXPECT_EQ(l.Text, "10 PRINT\n20 GOTO10\n") << c.What;
    EXPECT_EQ(l.Lines, 2u) << c.What;
    EXPECT_EQ(l.LastLine, 20) << c.What;
    EXPECT_EQ(l.DamagedAt, at) << c.What;
  }
}

// A program that runs on into the screen, or a length that leads there.
TEST(BasicProgramTest, AProgramNeverReadsPastItsRoom) {
  TProgram p;
  p.Line(10, {Print});
  // Lines of 250 bytes all the way up to the screen at $B00F.
  uint16_t number = 20;
  while (p.End + 250 < 0xB00F) {
    std::vector<uint8_t> line(250, 'A');
    line[0] = 250;
    line[1] = static_cast<uint8_t>(number);
    line[2] = static_cast<uint8_t>(number >> 8);
    line[249] = 0;
    number = static_cast<uint16_t>(number + 1);
    p.Raw(line);
  }
  const uint32_t last = p.End;
  // The last length points into the screen.
  p.Mem[last] = 250;
  p.Mem[last + 1] = 1;
  p.Mem[last + 2] = 255;
  const TBasicListing l = p.List();
  EXPECT_EQ(l.State, TBasicListing::lsDamaged);
  EXPECT_EQ(l.DamagedAt, last);
  EXPECT_EQ(l.LastLine, number - 1);
}

TEST(BasicProgramTest, KeywordsAreTheFirmwaresFromTokenHex80) {
  EXPECT_EQ(BasicKeyword(0x80), "END");
  EXPECT_EQ(BasicKeyword(Print), "PRINT");
  EXPECT_EQ(BasicKeyword(0x7F), "");
  EXPECT_EQ(BasicKeyword(static_cast<uint8_t>(0x80 + BasicKeywordCount())), "");
  EXPECT_FALSE(BasicKeyword(static_cast<uint8_t>(0x80 + BasicKeywordCount() - 1)).empty());
}

}  // namespace
