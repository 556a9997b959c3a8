// The host's BASIC lister against the firmware's own LIST: the real ROM
// images run in the machine under the real core, programs typed in or
// placed in memory, and the rows LIST prints compared with the lister's
// lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/BasicProgram.h"
#include "files/KeyScript.h"
#include "machine/KeyQueue.h"
#include "machine/Machine.h"
#include "machine/ScreenText.h"

namespace {

struct TSilent : TErrorReport, TAudioOutput {
  std::vector<std::string> Errors;
  void ReportError(const std::string& message) override { Errors.push_back(message); }
  void QueueBlock(const uint8_t*, int) override {}
};

// The machine the frame callback runs: its frame step and the key queue's
// event step, until Done says so or Limit frames have passed.
struct TKavor {
  std::unique_ptr<TMachine> Machine = std::make_unique<TMachine>();
  TKeyQueue Keys{*Machine};
  TSilent Quiet;
  std::function<bool()> Done;
  int Frame = 0;
  int Limit = 0;
};
TKavor* Kavor = nullptr;

}  // namespace

TCpuRequest FrameCallback() {
  Kavor->Machine->FrameStep();
  Kavor->Keys.EventStep();
  ++Kavor->Frame;
  return Kavor->Frame >= Kavor->Limit || (Kavor->Done && Kavor->Done()) ? crQuit : crNone;
}

namespace {

// The screen's rows as UTF-8, the cursor and trailing blanks left out.
std::vector<std::string> ScreenRows(const TMachine& m) {
  std::vector<std::string> rows;
  std::istringstream in(EncodeUtf8(ScreenText(m.Mem)));
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

std::u32string Text(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The five bytes of x as the firmware stores a number, rounded to nearest.
std::array<uint8_t, 5> Stored(double x) {
  std::array<uint8_t, 5> b{};
  if (x == 0) return b;
  int e = 0;
  double m = std::frexp(std::fabs(x), &e);  // 0.5 <= m < 1
  uint64_t bits = static_cast<uint64_t>(std::llround(std::ldexp(m, 32)));
  if (bits >> 32) {
    bits >>= 1;
    ++e;
  }
  b[0] = static_cast<uint8_t>(128 + e);
  b[1] = static_cast<uint8_t>((bits >> 24 & 0x7F) | (x < 0 ? 0x80 : 0));
  b[2] = static_cast<uint8_t>(bits >> 16);
  b[3] = static_cast<uint8_t>(bits >> 8);
  b[4] = static_cast<uint8_t>(bits);
  return b;
}

class BasicListTest : public ::testing::Test {
 protected:
  TKavor K;

  BasicListTest() {
    Kavor = &K;
    TMachine::Current = K.Machine.get();
    K.Machine->Audio = &K.Quiet;
    K.Machine->LoadRoms(KAVOR_ROM_DIR, K.Quiet);
    CpuReset(K.Machine->Regs);
    K.Machine->ResetSound();
    RunFrames(10);  // the monitor's prompt
  }
  ~BasicListTest() override {
    TMachine::Current = nullptr;
    Kavor = nullptr;
  }

  TMachine& M() { return *K.Machine; }

  // Runs until done holds or limit frames more have passed; whether it held.
  bool RunUntil(std::function<bool()> done, int limit) {
    K.Done = std::move(done);
    K.Limit = K.Frame + limit;
    M().Regs.CyclesLeft = M().Regs.CyclesPerFrame;
    CpuRun(M().Regs);
    const bool held = K.Done();
    K.Done = nullptr;
    return held;
  }
  void RunFrames(int n) {
    K.Limit = K.Frame + n;
    M().Regs.CyclesLeft = M().Regs.CyclesPerFrame;
    CpuRun(M().Regs);
  }
  // Types text as a paste does and runs until it is typed and the firmware
  // has had some frames for the last line.
  void Type(const std::u32string& text, int after = 50) {
    K.Keys.Paste(text);
    RunUntil([this] { return !K.Keys.Typing(); }, 100000);
    RunFrames(after);
  }
  void StartBasic() {
    Type(U"BASIC\n");
    ASSERT_TRUE(RunUntil([this] { return ScreenText(M().Mem).find(U"Spreman") != std::u32string::npos; }, 200));
  }

  // Clears the screen, lists the program and expects LIST's rows to be the
  // lister's lines, a line longer than a row over as many rows as it
  // takes, "Spreman" below them.
  void ExpectListMatches() {
    const TBasicListing listing = ListBasicProgram(M().Mem);
    ASSERT_EQ(listing.State, TBasicListing::lsWhole);
    std::vector<std::string> expected;
    for (const std::string& line : Lines(listing.Text)) {
      const std::u32string text = DecodeUtf8(line);
      for (size_t at = 0; at <= text.size(); at += 48) {  // (a full row wraps to an empty one)
        std::u32string row = text.substr(at, 48);
        row.erase(row.find_last_not_of(U' ') + 1);
        expected.push_back(EncodeUtf8(row));
      }
    }
    ASSERT_LE(expected.size(), 14u);
    // The row "Spreman" will show in, blank until LIST has printed it (the
    // cursor is further down).
    std::memset(M().Mem + TMachine::ScreenBase + 64 * expected.size(), ' ', 48);
    K.Keys.Paste(U"CLS:LIST\n");
    const bool shown = RunUntil(
        [&] {
          const std::vector<std::string> rows = ScreenRows(M());
          return rows.size() > expected.size() && rows[expected.size()] == "Spreman" && !K.Keys.Typing();
        },
        20000);
    const std::vector<std::string> rows = ScreenRows(M());
    ASSERT_TRUE(shown) << "LIST did not end as expected:\n" << EncodeUtf8(ScreenText(M().Mem));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], rows[i]) << "row " << i;
  }
};

// Typed lines of every kind, with keywords, strings, REM and DATA: the
// lister's text is what LIST shows.
TEST_F(BasicListTest, TypedLinesListAsTheFirmwareListsThem) {
  StartBasic();
  Type(
      U"10 FOR I=1 TO 10 STEP .5:NEXT\n"
      U"20 PRINT \"ČŠŽ Ćevapi: đ\";TAB(3);SPC(2)\n"
      U"30 REM FOR \"A\" PRINT: 1.5\n"
      U"40 DATA 1.50,PRINT,\"A:B\":PRINT 2E3\n"
      U"50 IF A<>B THEN 10\n"
      U"60 ?LEFT$(A$,2);MID$(\"XY\",1,1);RIGHT$(B$,1)\n"
      U"70 X=SIN(1)+COS(2)*TAN(3)/ATN(4)^LOG(5)-EXP(6)\n"
      U"80 ON X GOSUB 10,20:RETURN:STOP:END\n"
      U"90 POKE 8192,PEEK(8193):CALL 49152:CLS:BEEP\n"
      U"100 LOCATE 1,2:INPUT \"N\";N:READ X:RESTORE\n"
      U"110 A=NOT 1 AND 2 OR 3:DIM Q(3):LET Y=FRE(0)\n"
      U"120 Z=SGN(INT(ABS(SQR(RND(1)))))+LEN(STR$(1))\n"
      U"130 K$=CHR$(VAL(\"6\")+ASC(INKEY$)):CONT:LIST\n"
      U"140 GOTO 10:NEW:CLEAR:RUN:MON\n");
  ExpectListMatches();
}

// Lines that list longer than a row: one text line each, over two rows on
// the screen ("?" lists as "PRINT", a number as its digits).
TEST_F(BasicListTest, LinesLongerThanARowAreOneTextLine) {
  StartBasic();
  Type(
      U"10 ?\"Dobar dan, ovo je dugačak redak\";1E10;2;3:?:?:?:?\n"
      U"20 A=1:B=2:C=3:D=4:E=5:F=6:G=7:H=8:I=9:J=10:K=11:L=12:M=13\n"
      U"30 REM ovaj je redak točno četrdeset osam znakov\n"
      U"40 DATA \"čćžšđ ČĆŽŠĐ\",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n");
  const TBasicListing listing = ListBasicProgram(M().Mem);
  const std::vector<std::string> lines = Lines(listing.Text);
  ASSERT_EQ(lines.size(), 4u) << listing.Text;
  EXPECT_GT(DecodeUtf8(lines[0]).size(), 48u);
  EXPECT_EQ(DecodeUtf8(lines[2]).size(), 48u);
  ExpectListMatches();
}

// Numbers as typed, at the edges of the printer's forms: digits and point,
// the exponent form above 999999999 and below .01, rounding to nine digits.
TEST_F(BasicListTest, TypedNumbersListAsTheFirmwarePrintsThem) {
  StartBasic();
  const char32_t* numbers[] = {
      U"0",           U".01",          U".0099999999", U".009999999999", U"999999999",   U"999999999.4",
      U"999999999.5", U"1E9",          U"123456789.5", U"1234567891",    U"1.70141183E38", U"2.9387359E-39",
      U"1E-38",       U"100000000",    U"99999999.95", U".1",            U"1E-3",        U"12.345678912",
      U"65535",       U"3.14159265359", U"4E20",       U"1.5E-10",       U"7E+7",        U"0.000000001",
      U".5",          U"1",            U"10",          U"2E-2"};
  const size_t n = std::size(numbers);
  for (size_t first = 0; first < n; first += 14) {
    std::u32string program = U"NEW\n";
    for (size_t i = first; i < std::min(n, first + 14); ++i)
      program += Text(std::to_string(i + 1)) + U" A=" + numbers[i] + U"\n";
    Type(program);
    ExpectListMatches();
  }
}

// Stored numbers placed straight into a program of 14 lines ("N" and one
// number each): decimal boundaries a few steps either side, every power of
// two, and random bytes of every exponent, negative ones too (LIST leaves
// their sign out).
TEST_F(BasicListTest, StoredNumbersSweep) {
  // The program before BASIC starts: it keeps a program that reads well.
  uint16_t at = 0x2001;
  std::vector<uint16_t> slots;
  for (int line = 1; line <= 14; ++line) {
    const uint8_t bytes[] = {10, static_cast<uint8_t>(line), 0, 0x01, 0x81, 0, 0, 0, 0, 0};
    std::memcpy(M().Mem + at, bytes, sizeof bytes);
    slots.push_back(static_cast<uint16_t>(at + 4));
    at = static_cast<uint16_t>(at + sizeof bytes);
  }
  M().Mem[at] = 0;
  StartBasic();

  std::vector<std::array<uint8_t, 5>> values;
  for (int p = -38; p <= 38; ++p) {
    const std::array<uint8_t, 5> b = Stored(std::pow(10.0, p));
    for (int step : {-2, -1, 0, 1, 2}) {
      // The mantissa's low bits a few steps off the nearest of 10^p.
      std::array<uint8_t, 5> v = b;
      uint32_t mant = uint32_t(v[1] | 0x80) << 24 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 8 | v[4];
      mant += static_cast<uint32_t>(step);
      if (!(mant & 0x80000000u)) continue;
      v[1] = static_cast<uint8_t>((mant >> 24) & 0x7F);
      v[2] = static_cast<uint8_t>(mant >> 16);
      v[3] = static_cast<uint8_t>(mant >> 8);
      v[4] = static_cast<uint8_t>(mant);
      values.push_back(v);
    }
  }
  for (double x : {999999999.49, 999999999.5, 999999999.51, 99999999.95, 99999999.949, 0.0099999999949,
                   0.00999999999, 123456789.5, 1234567895.0, 0.015, 1.5, 2.5, 0.125})
    values.push_back(Stored(x));
  for (int e = 1; e <= 255; ++e) values.push_back({static_cast<uint8_t>(e), 0, 0, 0, 0});
  values.push_back({0xFF, 0x7F, 0xFF, 0xFF, 0xFF});
  values.push_back({0x01, 0x00, 0x00, 0x00, 0x00});
  values.push_back({0x00, 0x12, 0x34, 0x56, 0x78});  // a zero with bytes after it
  std::mt19937 random(2026);
  for (int i = 0; i < 600; ++i) {
    std::array<uint8_t, 5> v;
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    if (v[0] == 0) v[0] = 1;
    values.push_back(v);
  }

  for (size_t first = 0; first < values.size(); first += slots.size()) {
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::array<uint8_t, 5>& v = values[std::min(values.size() - 1, first + i)];
      std::memcpy(M().Mem + slots[i], v.data(), 5);
    }
    ExpectListMatches();
    if (HasFailure()) break;
  }
}

// The round trip through kavor-headless: a program typed into BASIC, lines
// that list longer than a row among them, written with --list, pasted into
// a fresh machine with --paste and written again gives the same file.
TEST(BasicListRoundTrip, ListPasteListGivesTheSameFile) {
  const std::string dir = testing::TempDir();
  const std::string typed = dir + "/typed.txt", first = dir + "/first.bas", second = dir + "/second.bas";
  std::ofstream(typed) << "10 rem Program \"Čaša\": 1.50 ? :x\n"
                          "20 ?\"ŠĐČĆŽ šđčćž\";1E10;.05;-3:goto 20\n"
                          "30 data 1, \"a:b\" ,2:for i=1to 3 step .5\n"
                          "25 IF A$<>\"\" THEN PRINT A$;TAB(3):NEXT\n"
                          "40 x=123456789.5+2^-10:print x\n"
                          "50 ?\"dva retka: \";1;2;3;4;5;6;7;8;9:?:?:?:?:?:?:?:?\n"
                          "60 data \"čćžšđ ČĆŽŠĐ\",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n";
  auto run = [&](const std::string& paste, const std::string& list) {
    const std::string cmd = std::string(KAVOR_HEADLESS) + " --roms '" + KAVOR_ROM_DIR +
                            "' --frames 3000 --type 'BASIC\n' --paste '" + paste + "' --list '" + list +
                            "' 2>/dev/null";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(run(typed, first), 0);
  ASSERT_EQ(run(first, second), 0);
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string listed = read(first);
  EXPECT_EQ(listed,
            "10 REM Program \"Čaša\": 1.50 ? :x\n"
            "20 PRINT\"ŠĐČĆŽ šđčćž\";1E+10;.05;-3:GOTO 20\n"
            "25 IF A$<>\"\" THEN PRINT A$;TAB(3):NEXT\n"
            "30 DATA 1, \"a:b\" ,2:FOR I=1TO 3 STEP .5\n"
            "40 X=123456790+2^-10:PRINT X\n"
            "50 PRINT\"dva retka: \";1;2;3;4;5;6;7;8;9:PRINT:PRINT:PRINT:PRINT:PRINT:PRINT:PRINT:PRINT\n"
            "60 DATA \"čćžšđ ČĆŽŠĐ\",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n");
  EXPECT_EQ(read(second), listed);
}

// --list after a paste, with no --frames, as the README shows it: the run
// used to end two frames after the last Enter, while BASIC was still
// storing that line (a line put first moves the whole program up), so the
// file lacked it.
TEST(BasicListRoundTrip, TheLastLinePastedIsListedWithoutFrames) {
  const std::string dir = testing::TempDir();
  std::string program;
  for (int i = 1; i <= 150; ++i)
    program += std::to_string(i * 10) + " PRINT \"LINE " + std::to_string(i) + " OF A PROGRAM OF SOME LENGTH\"\n";
  struct Case {
    const char* What;
    const char* Last;
  };
  const Case cases[] = {
      {"after the last", "2000 END\n"},
      {"before the first", "5 REM PRVI\n"},
  };
  for (const Case& c : cases) {
    const std::string text = dir + "/last.bas", listed = dir + "/last-listed.bas";
    std::ofstream(text, std::ios::binary) << program << c.Last;
    const std::string cmd = std::string(KAVOR_HEADLESS) + " --roms '" + KAVOR_ROM_DIR +
                            "' --type 'BASIC\n' --paste '" + text + "' --list '" + listed + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << c.What;
    std::ifstream in(listed, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(got.find(c.Last), std::string::npos) << c.What;
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 151) << c.What;
  }
}

// A file that is no program text, and lines longer than two rows, load as
// a paste loads them: each line BASIC refuses says so on the screen, the
// rest go in.
TEST(BasicListRoundTrip, LinesThatDoNotFitAreRefusedAndTheRestGoIn) {
  const std::string dir = testing::TempDir();
  const std::string text = dir + "/bad.txt", listed = dir + "/bad.bas";
  std::string bad = "10 PRINT 1\n20 PRINT \"" + std::string(120, 'X') + "\"\n30 PRINT 3\n";
  bad += std::string("\x00\x01\xFF\xFE binary\x7F\n", 13);
  bad += "40 PRINT 4\n";
  std::ofstream(text, std::ios::binary) << bad;
  const std::string cmd = std::string(KAVOR_HEADLESS) + " --roms '" + KAVOR_ROM_DIR +
                          "' --frames 3000 --type 'BASIC\n' --paste '" + text + "' --list '" + listed +
                          "' --screen-text 2>/dev/null";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  std::string screen;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) screen.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0);
  std::ifstream in(listed, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "10 PRINT 1\n30 PRINT 3\n40 PRINT 4\n");
  EXPECT_NE(screen.find("Predugačak niz"), std::string::npos) << screen;
}

}  // namespace
