// Our BASIC end to end: kavor-headless types programs into it through a
// timed key script (the monitor's BASIC command first) and the tests read
// back the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The 16 screen rows, each without the cursor glyph and trailing spaces.
using TRows = std::array<std::string, 16>;

// A key script for --keys: characters 4 frames apart, and after each Enter
// a wait long enough for the line to run.
class TScript {
 public:
  int Frame = 10;

  TScript& Type(const std::string& text, int wait = 40) {
    for (unsigned char c : text) {
      Press(c);
      Frame += c == '\n' ? wait : 4;
    }
    return *this;
  }
  // Types text as fast as the machine takes it: every key in one frame, so
  // that the key queue hands on a character every 2 frames whatever the
  // firmware is doing meanwhile; then waits.
  TScript& TypeAhead(const std::string& text, int wait = 100) {
    for (unsigned char c : text) Press(c);
    Frame += 2 * int(text.size()) + wait;
    return *this;
  }
  TScript& Ctrl(char letter, int wait = 40) {
    Out << Frame << " down " << int(letter) << " ctrl\n"
        << Frame << " char " << int(letter) + 32 << "\n"
        << Frame << " up\n";
    Frame += wait;
    return *this;
  }
  TScript& Key(int vk) {
    Out << Frame << " down " << vk << "\n" << Frame + 1 << " up\n";
    Frame += 5;
    return *this;
  }
  TScript& Wait(int frames) {
    Frame += frames;
    return *this;
  }
  std::string Str() const { return Out.str(); }

 private:
  // Key-down, character and key-up of c at Frame.
  void Press(unsigned char c) {
    const int code = c == '\n' ? 13 : c;
    int vk = 0;
    if (code >= 'a' && code <= 'z') vk = code - 32;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == ' ' || code == 13) vk = code;
    Out << Frame << " down " << vk << (code >= 'A' && code <= 'Z' ? " shift" : "") << "\n"
        << Frame << " char " << code << "\n"
        << Frame << " up\n";
  }
  std::ostringstream Out;
};

class BasicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    Dir = fs::temp_directory_path() /
          ("kavor-basic-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs the script after the monitor's BASIC command; the screen at the end.
  TRows Run(const TScript& body) {
    TScript all;
    all.Type("BASIC\n");
    const std::string script = all.Str() + Shift(body.Str(), all.Frame - 10);
    const fs::path file = Dir / "keys.txt";
    std::ofstream(file) << script;
    const fs::path wav = Dir / "sound.wav";
    const std::string cmd = std::string(KAVOR_HEADLESS) + " --roms '" + KAVOR_ROM_DIR +
                            "' --screen --keys '" + file.string() + "' --wav '" + wav.string() +
                            "' --frames " + std::to_string(all.Frame + body.Frame + 40) +
                            (Until.empty() ? "" : " --until-text '" + Until + "'");
    std::FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << "until " << Until;
    UntilFrame = -1;
    if (!Until.empty()) {  // the frame that showed it, before the screen
      UntilFrame = std::atoi(out.c_str()) - (all.Frame - 10);  // as the body's script counts
      out.erase(0, out.find('\n') + 1);
    }
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sound.assign(bytes.begin() + std::min<size_t>(44, bytes.size()), bytes.end());  // after the header
    return Rows(out);
  }
  TRows Run(const std::string& text, int wait = 40) { return Run(TScript().Type(text, wait)); }

  // With Until set, a run ends at the first frame that shows it, and
  // UntilFrame is that frame as the body's script counts frames.
  std::string Until;
  int UntilFrame = -1;
  // The samples of the last run's sound, one byte each.
  std::string Sound;
  // The places where the speaker level changed.
  std::vector<size_t> Edges() const {
    std::vector<size_t> at;
    for (size_t i = 1; i < Sound.size(); ++i)
      if (Sound[i] != Sound[i - 1]) at.push_back(i);
    return at;
  }

  // The row that reads text, or -1.
  static int Find(const TRows& rows, const std::string& text, int from = 0) {
    for (int r = from; r < 16; ++r)
      if (rows[r] == text) return r;
    return -1;
  }
  static std::string Dump(const TRows& rows) {
    std::string s;
    for (const auto& r : rows) s += "|" + r + "\n";
    return s;
  }

 private:
  // --screen output (\\ and \xHH escapes) as rows of screen codes.
  static TRows Rows(const std::string& text) {
    TRows rows;
    std::istringstream in(text);
    std::string line;
    for (auto& row : rows) {
      if (!std::getline(in, line)) break;
      for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == 'x') {
          c = static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
          i += 3;
        } else if (c == '\\') {
          ++i;
        }
        row += c == '\x7F' ? ' ' : c;
      }
      row.erase(row.find_last_not_of(' ') + 1);
    }
    return rows;
  }
  // The script's frame numbers moved on by delta.
  static std::string Shift(const std::string& script, int delta) {
    std::istringstream in(script);
    std::string out, line;
    while (std::getline(in, line)) {
      const size_t sp = line.find(' ');
      out += std::to_string(std::stoi(line.substr(0, sp)) + delta) + line.substr(sp) + "\n";
    }
    return out;
  }

  fs::path Dir;
};

TEST_F(BasicTest, StartsWithBannerFreeMemoryAndRunsAProgram) {
  TRows rows = Run("10 PRINT \"BOK\"\nRUN\n");
  EXPECT_EQ(rows[3], "KAVOR BASIC 1.0");
  EXPECT_EQ(rows[4], "36877 slobodnih bajtova");
  EXPECT_EQ(rows[5], "Spreman");
  EXPECT_EQ(rows[8], "BOK") << Dump(rows);
  EXPECT_EQ(rows[9], "Spreman");
}

TEST_F(BasicTest, PrintsNumbersAsTheBasicsOfTheDay) {
  struct Case {
    const char* Expr;
    const char* Shown;
  };
  const Case cases[] = {
      {"1/3", " .333333333"},     {"2/3", " .666666667"},      {"2+3*4", " 14"},
      {"(2+3)*4", " 20"},         {"10-2-3", " 5"},            {"-3^2", "-9"},
      {"2^10", " 1024"},          {"2^-2", " .25"},            {"7/2", " 3.5"},
      {"1E10", " 1E+10"},         {".001", " 1E-03"},          {".05", " .05"},
      {"-0.5", "-.5"},            {"123456789", " 123456789"}, {"1234567890", " 1.23456789E+09"},
      {"INT(-2.5)", "-3"},        {"INT(2.9)", " 2"},          {"ABS(-4)", " 4"},
      {"SGN(-2)", "-1"},          {"SQR(16)", " 4"},           {"SQR(2)", " 1.41421356"},
      {"1<2", "-1"},              {"2<=1", " 0"},              {"3<>3", " 0"},
      {"5 AND 3", " 1"},          {"5 OR 3", " 7"},            {"NOT 0", "-1"},
      {"PEEK(8192)", " 0"},       {"FRE(0)", " 36877"},        {"1E38*10", "Prevelik broj"},
  };
  for (const Case& c : cases) {
    TRows rows = Run(std::string("CLS\n?") + c.Expr + "\n");
    EXPECT_EQ(rows[2], c.Shown) << c.Expr << "\n" << Dump(rows);
  }
}

// The functions of analysis against the host's own: a program prints one
// value a row, each read back and compared by its relative error.
TEST_F(BasicTest, FunctionsOfAnalysisToNineDigits) {
  struct Case {
    const char* Expr;
    double Value;
    double Error;  // relative; the 9 digits printed alone give up to 5E-9
  };
  const Case cases[] = {
      {"LOG(.001)", std::log(.001), 6e-9},       {"LOG(.9)", std::log(.9), 6e-9},
      {"LOG(2)", std::log(2.0), 6e-9},           {"LOG(12345.678)", std::log(12345.678), 6e-9},
      {"LOG(1E30)", std::log(1e30), 6e-9},       {"LOG(1E-38)", std::log(1e-38), 6e-9},
      {"EXP(-1)", std::exp(-1.0), 6e-9},         {"EXP(.001)", std::exp(.001), 6e-9},
      {"EXP(2.5)", std::exp(2.5), 6e-9},         {"EXP(20)", std::exp(20.0), 6e-9},
      {"EXP(-50)", std::exp(-50.0), 1e-8},       {"EXP(88)", std::exp(88.0), 3e-8},
      {"2^.5", std::sqrt(2.0), 6e-9},            {"10^-2.5", std::pow(10, -2.5), 6e-9},
      {"1.5^3.3", std::pow(1.5, 3.3), 6e-9},     {"7^(1/3)", std::cbrt(7.0), 6e-9},
      {"LOG(EXP(7.25))", 7.25, 6e-9},            {"EXP(LOG(3)*4)", 81, 6e-9},
      {"SIN(1E-5)", std::sin(1e-5), 6e-9},       {"SIN(.5)", std::sin(.5), 6e-9},
      {"SIN(2)", std::sin(2.0), 6e-9},           {"SIN(-4)", std::sin(-4.0), 6e-9},
      {"SIN(10)", std::sin(10.0), 6e-9},         {"SIN(100)", std::sin(100.0), 3e-8},
      {"COS(0)", 1, 6e-9},                       {"COS(1)", std::cos(1.0), 6e-9},
      {"COS(-3.5)", std::cos(-3.5), 6e-9},       {"COS(1.5)", std::cos(1.5), 6e-9},
      {"TAN(.5)", std::tan(.5), 6e-9},           {"TAN(-1)", std::tan(-1.0), 6e-9},
      {"TAN(3)", std::tan(3.0), 6e-9},           {"ATN(.1)", std::atan(.1), 6e-9},
      {"ATN(1)", std::atan(1.0), 6e-9},          {"ATN(-2)", std::atan(-2.0), 6e-9},
      {"ATN(1E10)", std::atan(1e10), 6e-9},      {"4*ATN(1)", 3.14159265358979, 6e-9},
  };
  const size_t n = std::size(cases);
  for (size_t first = 0; first < n; first += 12) {
    std::string program = "NEW\n";
    for (size_t i = first; i < std::min(n, first + 12); ++i)
      program += std::to_string(10 * (i + 1)) + " PRINT " + cases[i].Expr + "\n";
    TRows rows = Run(program + "CLS\nRUN\n");
    for (size_t i = first; i < std::min(n, first + 12); ++i) {
      const std::string& shown = rows[2 + i - first];
      const double value = std::strtod(shown.c_str(), nullptr);
      EXPECT_NEAR(value / cases[i].Value, 1, cases[i].Error) << cases[i].Expr << " shows " << shown;
    }
  }
  TRows errors = Run("CLS\n?LOG(0)\n?LOG(-1)\n?EXP(89)\n?EXP(-89);0^.5;(-8)^(1/3)\n");
  EXPECT_EQ(errors[2], "Kriva vrijednost") << Dump(errors);
  EXPECT_EQ(errors[5], "Kriva vrijednost");
  EXPECT_EQ(errors[8], "Prevelik broj");
  EXPECT_EQ(errors[11], " 0  0") << "too small is 0";
  EXPECT_EQ(errors[12], "Kriva vrijednost") << "no fraction power below 0";
}

// RND(-x) starts a sequence of its own for each x, RND(0) repeats the last.
TEST_F(BasicTest, RndSequencesFromTheirSeeds) {
  TRows rows = Run(
      "10 X=RND(-1):A=RND(1):B=RND(0)\n"
      "20 X=RND(-2):C=RND(1):X=RND(-1):D=RND(1)\n"
      "30 PRINT A=D;A=B;A<>C;A>=0 AND A<1\n"
      "CLS\nRUN\n");
  EXPECT_EQ(rows[2], "-1 -1 -1 -1") << Dump(rows);
}

// RND without an argument is RND(1): the next number of the sequence, at a
// statement's end, before an operator and before a ':'.
TEST_F(BasicTest, RndAloneIsTheNextNumber) {
  TRows rows = Run(
      "10 X=RND(-3):A=RND(1):B=RND(1):C=RND(1)\n"
      "20 X=RND(-3):D=RND:E=RND*2:F=RND\n"
      "30 PRINT A=D;E=2*B;C=F;RND(0)=C\n"
      "CLS\nRUN\n?ABS\n");
  EXPECT_EQ(rows[2], "-1 -1 -1 -1") << Dump(rows);
  EXPECT_EQ(rows[5], "Sintaksna gre\x9Aka") << "other functions still want their argument";
}

// "GO TO" with a blank is GOTO wherever GOTO goes; it lists as GOTO, and GO
// alone is still a name.
TEST_F(BasicTest, GoToWithABlankIsGoto) {
  TRows rows = Run(
      "10 GO TO 30\n"
      "20 PRINT \"NE\"\n"
      "30 IF 1 THEN go to 50\n"
      "40 PRINT \"NE\"\n"
      "50 ON 2 GO TO 20,60\n"
      "60 IF 1 GO TO 70\n"
      "65 PRINT \"NE\"\n"
      "70 GO=7:PRINT GO\n"
      "CLS\nRUN\nLIST 10-30\n");
  EXPECT_EQ(rows[2], " 7") << Dump(rows);
  EXPECT_EQ(rows[5], "10 GOTO 30");
  EXPECT_EQ(rows[7], "30 IF 1 THEN GOTO 50");
}

TEST_F(BasicTest, PrintSeparatorsTabAndSpc) {
  TRows rows = Run("CLS\n?1;2,3\n?TAB(10);\"X\";SPC(3);\"Y\"\n?\"A\";\n");
  EXPECT_EQ(rows[2], " 1  2        3") << Dump(rows);  // a comma: the next column of 12
  EXPECT_EQ(rows[5], "          X   Y");
  EXPECT_EQ(rows[8], "A");
  EXPECT_EQ(rows[9], "Spreman");  // after a closing ';' the prompt takes a new row
}

TEST_F(BasicTest, StringsAndTheirFunctions) {
  struct Case {
    const char* Expr;
    const char* Shown;
  };
  const Case cases[] = {
      {"LEFT$(\"KAVOR\",2)", "KA"},
      {"RIGHT$(\"KAVOR\",3)", "VOR"},
      {"MID$(\"KAVOR\",2,3)", "AVO"},
      {"MID$(\"KAVOR\",4)", "OR"},
      {"LEFT$(\"KA\",9)+\"!\"", "KA!"},
      {"LEN(\"\xC8\x8A\x9E\")", " 3"},  // Croatian letters are kept
      {"\"\xE8" "a" "\x9A\"", "\xE8" "a" "\x9A"},
      {"CHR$(65)+\"B\"", "AB"},
      {"ASC(\"A\")", " 65"},
      {"STR$(-7)+\"!\"", "-7!"},
      {"VAL(\"12.5\")+1", " 13.5"},
      {"\"AB\"<\"B\"", "-1"},
      {"\"AB\"=\"AB\"", "-1"},
      {"\"ABC\">\"AB\"", "-1"},
      {"\"A\">\"B\"", " 0"},
  };
  for (const Case& c : cases) {
    TRows rows = Run(std::string("CLS\n?") + c.Expr + "\n");
    EXPECT_EQ(rows[2], c.Shown) << c.Expr << "\n" << Dump(rows);
  }
  TRows joined = Run("CLS\nA$=\"HI\":B$=A$+\" \"+A$:A$=\"X\":?B$;A$;LEN(B$)\n");
  EXPECT_EQ(joined[2], "HI HIX 5") << Dump(joined);
}

// Strings replaced in long loops leave garbage far beyond the free memory;
// the collector makes room again and keeps every live string whole, those
// of arrays and those of an expression being joined too.
TEST_F(BasicTest, StringGarbageIsCollectedAndLiveStringsStay) {
  TRows mixed = Run(
      "10 DIM A$(20):FOR I=0 TO 20:A$(I)=STR$(I):NEXT\n"
      "20 FOR I=1 TO 1500:J=I-INT(I/21)*21\n"
      "30 B$=A$(J)+\"-\"+MID$(\"KAVOR BASIC\",1+J/2,5)\n"
      "40 C$=RIGHT$(C$+B$+B$,40):NEXT\n"
      "50 S=0:FOR I=0 TO 20:S=S+VAL(A$(I)):NEXT\n"
      "60 PRINT B$;LEN(C$);S;FRE(0)>30000\n"
      "CLS\nRUN\n",
      4000);
  EXPECT_EQ(mixed[2], " 9-R BAS 40  210 -1") << Dump(mixed);

  // The loop of a primer, about 100 KB of garbage before the break.
  TScript keys;
  keys.Type("10 A$=STR$(I)+\"X\":I=I+1:GOTO 10\nCLS\nRUN\n", 6000).Ctrl('C');
  keys.Type("?VAL(A$)=I OR VAL(A$)=I-1;I>5000\n");
  TRows loop = Run(keys);
  EXPECT_EQ(loop[2], "Prekid u 10") << Dump(loop);
  EXPECT_EQ(loop[5], "-1 -1") << Dump(loop);

  // Live strings that do not fit: the error, not a hang.
  TRows full = Run(
      "10 A$=\"X\":FOR I=1 TO 7:A$=A$+A$:NEXT\n"
      "20 A$=A$+LEFT$(A$,122):DIM B$(200)\n"
      "30 FOR I=0 TO 200:B$(I)=A$+\"\":NEXT\n"
      "CLS\nRUN\n",
      1000);
  EXPECT_EQ(full[2], "Nedostaje memorije u 30") << Dump(full);
  TRows after = Run(TScript().Type(
      "10 A$=\"X\":FOR I=1 TO 7:A$=A$+A$:NEXT\n"
      "20 A$=A$+LEFT$(A$,122):DIM B$(200)\n"
      "30 FOR I=0 TO 200:B$(I)=A$+\"\":NEXT\n"
      "RUN\n",
      1000).Type("CLS\n?I>100;LEN(B$(I-1));B$(I)=\"\"\n"));
  EXPECT_EQ(after[2], "-1  250 -1") << Dump(after);
}

// The collector with thousands of strings: it takes a pass over the
// descriptors for each page of strings, not for each string, and Ctrl+C
// stops it at once with every string left whole.
TEST_F(BasicTest, ThousandsOfStringsCollectQuicklyAndCtrlCStopsTheCollector) {
  const std::string program =
      "NEW\n10 DIM A$(2999)\n20 FOR I=0 TO 2999:A$(I)=STR$(I):NEXT\n"
      "30 PRINT \"<\";\"<\":X=FRE(0):PRINT \">\";\">\"\nCLS\nRUN\n";
  Until = "<<";
  Run(TScript().TypeAhead(program, 20000));
  const int start = UntilFrame;
  Until = ">>";
  Run(TScript().TypeAhead(program, 20000));
  EXPECT_LT(UntilFrame - start, 1000) << "3000 strings took 49000 frames once";

  TScript keys;
  keys.TypeAhead(program, 0);
  keys.Frame = start + 100;  // well within the collector
  keys.Ctrl('C', 0);
  Until = "Prekid u 30";
  Run(keys);
  // The key is down from frame start + 101 (the frame after its event's).
  EXPECT_LE(UntilFrame, start + 103) << "Ctrl+C within two frames";
  Until.clear();
  keys.Wait(20).TypeAhead("CLS\nFOR I=0 TO 2999:IF VAL(A$(I))=I THEN NEXT\n?I\n", 3000);
  // (an Enter typed ahead waits in the queue while the collector runs)
  keys.TypeAhead("X=FRE(0):FOR I=0 TO 2999:IF VAL(A$(I))=I THEN NEXT\n\n?I;X\n", 3000);
  TRows rows = Run(keys);
  EXPECT_EQ(rows[4], " 3000") << "every string whole after the break" << Dump(rows);
  EXPECT_EQ(rows[11], " 3000  13878") << "and after a whole collection" << Dump(rows);
}

TEST_F(BasicTest, ControlFlow) {
  TRows rows = Run(
      "10 FOR I=10 TO 1 STEP -3:PRINT I;:NEXT\n"
      "20 FOR I=1 TO 2:FOR J=1 TO 2:?I*10+J;:NEXT J,I\n"
      "25 FOR I=1 TO 2 STEP 5:PRINT I;:NEXT\n"  // past the limit at once: the loop ends
      "30 PRINT:K=0\n"
      "50 K=K+1:IF K<3 THEN 50\n"
      "60 IF K=3 THEN PRINT \"K3\";\n"
      "70 ON K-1 GOSUB 100,200\n"
      "80 ON 2 GOTO 90,95\n"
      "90 PRINT \"NE\"\n"
      "95 PRINT \"KRAJ\":END\n"
      "100 PRINT \"A\";:RETURN\n"
      "200 PRINT \"B\";:RETURN\n"
      "CLS\nRUN\n");
  EXPECT_EQ(rows[2], " 10  7  4  1  11  12  21  22  1") << Dump(rows);
  EXPECT_EQ(rows[3], "K3BKRAJ") << Dump(rows);
  EXPECT_EQ(rows[4], "Spreman");
}

TEST_F(BasicTest, ArraysWithAndWithoutDim) {
  TRows rows = Run(
      "10 DIM A(5),N$(2),T(2,3)\n"
      "20 FOR I=0 TO 5:A(I)=I*I:NEXT\n"
      "30 N$(1)=\"X\":T(2,3)=7:B(10)=1\n"
      "40 PRINT A(5);A(0);N$(1);T(2,3);T(1,1);B(10)\n"
      "50 PRINT A(6)\n"
      "CLS\nRUN\n");
  EXPECT_EQ(rows[2], " 25  0 X 7  0  1") << Dump(rows);
  EXPECT_EQ(rows[3], "Krivi indeks u 50");
}

// An array named without DIM is made 0 to 10 in each subscript, and stays
// that array: its second use once found it made as if by a DIM of the
// first subscript, or crashed into the monitor.
TEST_F(BasicTest, ArraysWithoutDimAreZeroToTenAndStay) {
  struct Case {
    const char* Program;
    const char* Shown;
  };
  const Case cases[] = {
      {"10 A(3)=1\n20 PRINT A(3);\n30 A(4)=2\n40 PRINT A(4)\n", " 1  2"},
      {"10 J=3\n20 B(J)=1\n30 PRINT B(J);B(J+1)\n", " 1  0"},
      {"10 C(10,10)=5:C(0,1)=2\n20 PRINT C(10,10);C(0,1);C(1,0)\n", " 5  2  0"},
      {"10 S$(10)=\"X\":T$(2,3)=\"Y\"\n20 PRINT S$(10);T$(2,3);S$(0);LEN(T$(3,2))\n", "XY 0"},
      {"10 I%(10)=7:PRINT I%(10);I%(9)\n", " 7  0"},
      // made among other arrays and variables, before and after them
      {"10 DIM D(2):D(1)=7\n20 E(5)=3:X=4\n30 F(2)=X:D(2)=E(5):Y=1\n40 PRINT D(1);D(2);E(5);F(2);X;Y\n",
       " 7  3  3  4  4  1"},
      {"10 K=2:G(K)=K:H$(K)=\"H\":DIM M(1):L=G(K)+1\n20 G(L)=9:PRINT G(2);G(3);H$(2);L\n", " 2  9 H 3"},
      {"10 A(11)=1\n", "Krivi indeks u 10"},
      {"10 A(1,11)=1\n", "Krivi indeks u 10"},
      {"10 A(1)=1\n20 DIM A(5)\n", "Ponovljen DIM u 20"},
  };
  for (const Case& c : cases) {
    TRows rows = Run(std::string("NEW\n") + c.Program + "CLS\nRUN\n", 60);
    EXPECT_EQ(rows[2], c.Shown) << c.Program << Dump(rows);
  }
  // A DIM that fails leaves no DIM under way for the next line.
  TRows after = Run("CLS\nDIM Q(-1)\nR(2)=5:?R(2)\n");
  EXPECT_EQ(after[2], "Nedostaje memorije") << Dump(after);
  EXPECT_EQ(after[5], " 5") << Dump(after);
}

// The ends of the number range: a product or quotient whose exponent is one
// too large before its normalisation still fits when it normalises down.
TEST_F(BasicTest, NumbersNearTheEndsOfTheRange) {
  struct Case {
    const char* Expr;
    const char* Shown;
  };
  const Case cases[] = {
      {"1E19*1E19", " 1E+38"},
      {"2^125*2", " 8.50705917E+37"},
      {"-2^126*1.5", "-1.27605888E+38"},
      {"1E38/.9", " 1.11111111E+38"},
      {"1.7E38*1.0000001", " 1.70000017E+38"},
      {"1.70141183E38", " 1.70141183E+38"},
      {"1.7E38*1.001", "Prevelik broj"},
      {"1.7E38/.5", "Prevelik broj"},
      {"1.1E38+1.1E38", "Prevelik broj"},
      {"1.7014119E38", "Prevelik broj"},
      {"2.9387359E-39", " 2.9387359E-39"},
      {"3E-39", " 3E-39"},
      {"3E-38/10", " 3E-39"},
      {"1E-19*1E-19", " 1E-38"},
      {"3E-39*.5", " 0"},
      {"1E-38/10", " 0"},
      {"2.93873E-39", " 0"},
  };
  for (const Case& c : cases) {
    TRows rows = Run(std::string("CLS\n?") + c.Expr + "\n");
    EXPECT_EQ(rows[2], c.Shown) << c.Expr << "\n" << Dump(rows);
  }
}

// A whole power of a negative base has the sign of its parity, beyond the
// powers to +-255 that are multiplied out too.
TEST_F(BasicTest, NegativeBaseToAWholePower) {
  struct Case {
    const char* Expr;
    double Value;
  };
  // The base as BASIC holds it: 32 bits of mantissa.
  const auto held = [](double x) {
    int e = 0;
    const double m = std::frexp(x, &e);
    return std::ldexp(std::round(std::ldexp(m, 32)), e - 32);
  };
  const Case cases[] = {
      {"(-0.999982)^947563", -std::pow(held(0.999982), 947563)},  // about -3.91E-08
      {"(-0.999982)^947562", std::pow(held(0.999982), 947562)},
      {"(-1.0001)^1001", -std::pow(held(1.0001), 1001)},
      {"(-1.0001)^-1001", -std::pow(held(1.0001), -1001)},
      {"(-1)^300", 1},
      {"(-1)^-301", -1},
      {"(-1)^1E10", 1},  // beyond 32 bits: even
      {"(-2)^7", -128},
      {"(-2)^-300", 0},
  };
  std::string program = "NEW\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    program += std::to_string(10 * (i + 1)) + " PRINT " + cases[i].Expr + "\n";
  TRows rows = Run(program + "CLS\nRUN\n");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const double value = std::strtod(rows[2 + i].c_str(), nullptr);
    if (cases[i].Value == 0)
      EXPECT_EQ(rows[2 + i], " 0") << cases[i].Expr;
    else
      EXPECT_NEAR(value / cases[i].Value, 1, 1e-7) << cases[i].Expr << " shows " << rows[2 + i];
  }
  TRows errors = Run("CLS\n?(-3)^1E10\n?(-8)^(1/3)\n");
  EXPECT_EQ(errors[2], "Prevelik broj") << Dump(errors);
  EXPECT_EQ(errors[5], "Kriva vrijednost") << "no fraction power below 0";
}

TEST_F(BasicTest, IntegerVariablesHoldSixteenBits) {
  TRows rows = Run("CLS\nA%=5.7:B%=-2:A=9:?A%;B%;A%*B%;A\nDIM C%(3):C%(2)=300:?C%(2);C%(1)\nA%=40000\n");
  EXPECT_EQ(rows[2], " 5 -2 -10  9") << Dump(rows);  // the fraction cut off; A and A% apart
  EXPECT_EQ(rows[5], " 300  0");
  EXPECT_EQ(rows[8], "Kriva vrijednost");
}

TEST_F(BasicTest, DataReadAndRestore) {
  TRows rows = Run(
      "10 DATA 1,\"A,B\", HELLO ,-2.5E1\n"
      "20 READ A,B$,C$,D:PRINT A;B$;C$;D\n"
      "30 RESTORE:READ E:PRINT E\n"
      "40 READ F$,G$,H,I\n"
      "CLS\nRUN\n");
  EXPECT_EQ(rows[2], " 1 A,BHELLO-25") << Dump(rows);
  EXPECT_EQ(rows[3], " 1");
  EXPECT_EQ(rows[4], "Nema podataka u 40");
}

TEST_F(BasicTest, InputAsksAgainWhenANumberDoesNotRead) {
  TRows rows = Run(
      "10 INPUT \"BROJ\";A\n"
      "20 INPUT B$,C\n"
      "30 PRINT A*2;B$;C\n"
      "CLS\nRUN\nX\n21\nANA\n5\n");
  EXPECT_EQ(rows[2], "BROJ? X") << Dump(rows);
  EXPECT_EQ(rows[3], "?Ponovite unos");
  EXPECT_EQ(rows[4], "? 21");
  EXPECT_EQ(rows[5], "? ANA");
  EXPECT_EQ(rows[6], "?? 5");
  EXPECT_EQ(rows[7], " 42 ANA 5");
}

TEST_F(BasicTest, ErrorsNameTheLineAndKeepTheProgram) {
  struct Case {
    const char* Program;
    const char* Error;
  };
  const Case cases[] = {
      {"10 PRINT 1/0\n", "Dijeljenje s nulom u 10"},
      {"10 GOTO 50\n", "Nema retka u 10"},
      {"10 RETURN\n", "RETURN bez GOSUB u 10"},
      {"10 NEXT\n", "NEXT bez FOR u 10"},
      {"10 A=\"X\"\n", "Pogre\x9A" "an tip u 10"},
      {"10 PRINT (1\n", "Sintaksna gre\x9Aka u 10"},
      {"10 DIM A(5):DIM A(5)\n", "Ponovljen DIM u 10"},
      {"10 GOSUB 10\n", "Nedostaje memorije u 10"},
      {"10 FOR I=1 TO 2:GOSUB 10\n", "Nedostaje memorije u 10"},  // a FOR in each GOSUB
      {"10 DIM A(9000)\n", "Nedostaje memorije u 10"},
      {"10 A$=\"X\"\n20 A$=A$+A$:GOTO 20\n", "Preduga\xE8" "ak niz u 20"},
      {"10 POKE 1,256\n", "Kriva vrijednost u 10"},
      {"10 X=99999^9\n", "Prevelik broj u 10"},
      {"10 CONT\n", "Nema nastavka u 10"},
      {"10 LIST 5X\n", "Sintaksna gre\x9Aka u 10"},  // neither the end nor a '-'
      {"10 BEEP 440;9\n", "Sintaksna gre\x9Aka u 10"},
      {"10 LOCATE 1;2\n", "Sintaksna gre\x9Aka u 10"},
  };
  for (const Case& c : cases) {
    TRows rows = Run(std::string("CLS\n") + c.Program + "RUN\nLIST 10\n", 60);
    const int err = Find(rows, c.Error);
    EXPECT_NE(err, -1) << c.Program << Dump(rows);
    EXPECT_NE(Find(rows, "Spreman", err), -1) << c.Program;
    EXPECT_EQ(rows[Find(rows, "LIST 10") + 1].substr(0, 3), "10 ") << c.Program << Dump(rows);
  }
  EXPECT_NE(Find(Run("CLS\n?\"A\"+1\n"), "Pogre\x9A" "an tip"), -1);  // in a direct line: no number
}

// Rows that cannot be stored give their error, and the program stays.
TEST_F(BasicTest, BadRowsAreRefusedAndTheProgramStays) {
  struct Case {
    std::string Row;
    const char* Error;
  };
  const Case cases[] = {
      {"20 PRINT \"" + std::string(90, 'A') + "\"", "Preduga\xE8" "ak niz"},  // typed past two rows
      {"20 " + std::string(20, '?'), "Preduga\xE8" "ak niz"},  // it would list over two rows
      {"20 " + std::string(36, '?') + ":" + std::string(36, '?'), "Preduga\xE8" "ak niz"},
      {"20 A=1E40", "Prevelik broj"},
      {"70000 PRINT", "Kriva vrijednost"},
      {"0 PRINT", "Kriva vrijednost"},
      {"20 PRINT \"\x9A\"\x9A", "Sintaksna gre\x9A" "ka"},  // a letter beyond ASCII outside quotes
  };
  for (const Case& c : cases) {
    TRows rows = Run("10 PRINT 1\nCLS\n" + c.Row + "\nLIST\n");
    const int err = 1 + std::min(2, int(c.Row.size() + 47) / 48);  // after the rows typed
    EXPECT_EQ(rows[err], c.Error) << c.Row << Dump(rows);
    EXPECT_EQ(rows[err + 3], "10 PRINT 1") << c.Row << Dump(rows);
    EXPECT_EQ(rows[err + 4], "Spreman") << c.Row << Dump(rows);
  }
  TRows input = Run("10 INPUT A\nCLS\nRUN\n1E99\n");
  EXPECT_EQ(input[3], "Prevelik broj u 10") << Dump(input);
}

// A program line may take two rows: typing goes on from a row's end to the
// next row, LIST prints the line over both, and Enter on either row enters
// the whole line again.
TEST_F(BasicTest, ALineTakesTwoRowsTypedListedAndEdited) {
  const std::string as(50, 'A');  // "10 PRINT \"" and 38 of them fill the first row
  const std::string line = "10 PRINT \"" + as + "\"";
  TRows typed = Run("NEW\nCLS\n" + line + "\nLIST\nRUN\n");
  EXPECT_EQ(typed[1], line.substr(0, 48)) << Dump(typed);
  EXPECT_EQ(typed[2], line.substr(48));
  EXPECT_EQ(typed[3], "LIST");  // stored, nothing said
  EXPECT_EQ(typed[4], line.substr(0, 48));
  EXPECT_EQ(typed[5], line.substr(48));
  EXPECT_EQ(typed[6], "Spreman");
  EXPECT_EQ(typed[8], as.substr(0, 48));
  EXPECT_EQ(typed[9], as.substr(48));

  // Listed, then changed on its second row and entered from there; then
  // renumbered on its first row and entered from there.
  TScript keys;
  keys.Type("NEW\n" + line + "\nCLS\nLIST\n");  // the listing on rows 2 and 3, the cursor on 5
  keys.Key(0x26).Key(0x26).Type("B\n");          // row 3, column 0: the cursor on 4 after it
  keys.Key(0x26).Key(0x26).Type("2\n");          // row 2's "10"
  TRows edited = Run(keys.Type("CLS\nLIST\n"));
  const std::string changed = "10 PRINT \"" + std::string(38, 'A') + "B" + std::string(11, 'A') + "\"";
  const int list = Find(edited, "LIST");
  ASSERT_NE(list, -1) << Dump(edited);
  EXPECT_EQ(edited[list + 1], changed.substr(0, 48)) << Dump(edited);
  EXPECT_EQ(edited[list + 2], changed.substr(48));
  EXPECT_EQ(edited[list + 3], "2" + changed.substr(1, 47));
  EXPECT_EQ(edited[list + 4], changed.substr(48));
  EXPECT_EQ(edited[list + 5], "Spreman");
}

// A row's link to the row above it moves with the rows as the screen
// scrolls, and a line that ends at a row's end links no row after it.
TEST_F(BasicTest, RowsThatScrollKeepTheirLinks) {
  const std::string line = "10 PRINT \"" + std::string(50, 'X') + "\"";
  TScript keys;
  keys.Type("NEW\n" + line + "\nCLS\n?1\n?2\n?3\n?4\n?5\nLIST\n");  // LIST scrolls the screen
  keys.Key(0x26).Key(0x26).Key(0x26).Type("2\n");  // "20 PRINT ..." from the first row
  keys.Type("\nCLS\nLIST 20\n");
  TRows rows = Run(keys);
  const int list = Find(rows, "LIST 20");
  ASSERT_NE(list, -1) << Dump(rows);
  EXPECT_EQ(rows[list + 1], "2" + line.substr(1, 47)) << Dump(rows);
  EXPECT_EQ(rows[list + 2], line.substr(48));

  // Typed on the bottom row: the screen scrolls as the line goes on to its
  // second row, and again at its Enter.
  TRows bottom = Run("CLS\n?1\n?2\n?3\n?4\n?5\n?\"" + std::string(50, 'B') + "\";7\n");
  const int shown = Find(bottom, std::string(48, 'B'));
  ASSERT_NE(shown, -1) << Dump(bottom);
  EXPECT_EQ(bottom[shown + 1], "BB 7") << Dump(bottom);

  // 48 characters: the next row, typed on, is a line of its own.
  const std::string full = "10 PRINT \"" + std::string(37, 'Y') + "\"";
  TRows one = Run(TScript().Type("NEW\n" + full + "\nCLS\nLIST\n").Key(0x26).Key(0x26).Type("?7\n"));
  EXPECT_EQ(one[2], full) << Dump(one);
  EXPECT_EQ(one[3], "?7");
  EXPECT_EQ(one[4], " 7");
}

// Typed ahead, as a paste types: a line over two rows is refused with its
// error, the lines around it go in.
TEST_F(BasicTest, APastedLineOverTwoRowsIsRefusedAndTheRestGoIn) {
  const std::string longer = "20 PRINT \"" + std::string(95, 'L') + "\"";
  TRows rows = Run(TScript().TypeAhead("NEW\n10 PRINT 1\n" + longer + "\n30 PRINT 3\nCLS\nLIST\n", 200));
  EXPECT_NE(Find(Run(TScript().TypeAhead("NEW\n10 PRINT 1\n" + longer + "\n30 PRINT 3\n", 200)),
                 "Preduga\xE8" "ak niz"),
            -1);
  EXPECT_EQ(rows[2], "10 PRINT 1") << Dump(rows);
  EXPECT_EQ(rows[3], "30 PRINT 3");
  EXPECT_EQ(rows[4], "Spreman");

  // Lines of two rows full of keywords, each measured as LIST would show
  // it before it is stored: no key of the next one is lost meanwhile.
  const std::string text = " PRINT SIN(1);COS(1);TAN(1);ATN(1);LOG(1);EXP(1);SQR(1);INT(1);ABS(1);SGN(1)";
  std::string program = "NEW\n";
  for (int n = 1; n <= 6; ++n) program += std::to_string(10 * n) + text + "\n";
  TRows listed = Run(TScript().TypeAhead(program + "CLS\nLIST\n", 400));
  for (int n = 1; n <= 6; ++n) {
    const std::string line = std::to_string(10 * n) + text;
    EXPECT_EQ(listed[2 * n], line.substr(0, 48)) << Dump(listed);
    EXPECT_EQ(listed[2 * n + 1], line.substr(48));
  }
}

TEST_F(BasicTest, CtrlCBreaksAndContGoesOn) {
  TScript keys;
  keys.Type("10 I=I+1:GOTO 10\nCLS\nRUN\n", 100).Ctrl('C').Type("J=I:CONT\n", 60).Ctrl('C');
  keys.Type("?I>J;J>0\n");
  TRows rows = Run(keys);
  const int first = Find(rows, "Prekid u 10");
  ASSERT_NE(first, -1) << Dump(rows);
  EXPECT_NE(Find(rows, "Prekid u 10", first + 1), -1) << Dump(rows);
  EXPECT_NE(Find(rows, "-1 -1"), -1) << Dump(rows);
}

// A break CONT cannot go on from: Esc or Ctrl+C in INPUT's row, and Ctrl+C
// in the string collector (which cuts its statement short). Each program
// STOPs first, so that a CONT is there to be dropped.
TEST_F(BasicTest, BreaksInInputAndInTheCollectorLeaveNoCont) {
  const std::string input = "10 STOP\n20 INPUT A\nCLS\nRUN\nCONT\n";
  TScript esc;
  esc.Type(input).Key(27).Wait(40).Type("CONT\n");
  TScript ctrlC;
  ctrlC.Type(input).Ctrl('C').Type("CONT\n");
  for (const TScript* keys : {&esc, &ctrlC}) {
    TRows rows = Run(*keys);
    const int brk = Find(rows, "Prekid u 20");
    ASSERT_NE(brk, -1) << Dump(rows);
    EXPECT_NE(Find(rows, "Nema nastavka", brk + 1), -1) << Dump(rows);
  }

  const std::string program =
      "NEW\n5 STOP\n10 DIM A$(2999)\n20 FOR I=0 TO 2999:A$(I)=STR$(I):NEXT\n"
      "30 PRINT \"<\";\"<\":X=FRE(0)\nCLS\nRUN\nCONT\n";
  Until = "<<";
  Run(TScript().TypeAhead(program, 20000));
  TScript keys;
  keys.TypeAhead(program, 0);
  keys.Frame = UntilFrame + 100;  // within the collector
  keys.Ctrl('C').Type("CONT\n");
  Until.clear();
  TRows rows = Run(keys);
  const int brk = Find(rows, "Prekid u 30");
  ASSERT_NE(brk, -1) << Dump(rows);
  EXPECT_NE(Find(rows, "Nema nastavka", brk + 1), -1) << Dump(rows);
}

// The key typed right after a LIST was lost: printing the first line's
// number took longer than the frame that key was down in.
TEST_F(BasicTest, TheKeyTypedRightAfterAListIsKept) {
  TRows rows = Run(TScript().Type("10 PRINT 1\nCLS\n").TypeAhead("LIST\nPRINT 5\n"));
  EXPECT_EQ(rows[2], "10 PRINT 1") << Dump(rows);
  EXPECT_EQ(rows[4], "PRINT 5");
  EXPECT_EQ(rows[5], " 5");
}

// A line typed ahead, right behind a command, while the command prints,
// works and returns to the prompt, arrives whole (capitals and signs with
// their Shift too); the machine shows a typed key for one frame only.
TEST_F(BasicTest, ALineTypedAheadOfTheCommandArrivesWhole) {
  const std::string program = "10 PRINT 1\n20 GOSUB 100\n30 END\n100 PRINT 2:RETURN\n";
  std::string longer;  // a listing of many frames: more keys wait than a row holds
  for (int n = 1; n <= 14; ++n) longer += std::to_string(n) + " PRINT " + std::to_string(n * 111) + "\n";
  struct Case {
    const char* Name;
    std::string Setup;
    const char* Command;
  };
  const Case cases[] = {
      {"LIST", program, "LIST"},
      {"LIST with a range", program, "LIST 20-100"},
      {"a long LIST", longer, "LIST"},
      {"RUN", "10 A=5\n20 PRINT A*2\n", "RUN"},
      {"RUN of a GOSUB and its RETURN", program, "RUN"},
      {"RUN of a loop of many frames", "10 FOR I=1 TO 300:NEXT\n", "RUN"},
      {"NEW", program, "NEW"},
      {"CLEAR", "A=5\n", "CLEAR"},
      {"PRINT of numbers", "", "PRINT 1;2.5;-3;1E-30"},
      {"a syntax error", "", "PRNT 5"},
      {"a line stored", program, "50 PRINT 5"},
      {"a line deleted", program, "20"},
      {"DIM", "", "DIM A(2000),B$(20)"},
      {"BEEP with a length", "", "BEEP 440,300"},
      {"BEEP of a tone whose half period is longer than a frame", "", "BEEP 20,400"},
      {"CLS", "", "CLS"},
      {"LOCATE", "", "LOCATE 12,5"},
      {"MON, then BASIC", program, "MON\nBASIC"},
      {"functions of analysis", "", "A=SIN(2)+ATN(3)+ATN(.5)+LOG(3)"},
  };
  const std::string line = "print \"Ok\";7*6";
  for (const Case& c : cases) {
    TRows rows = Run(TScript().Type(c.Setup + "CLS\n").TypeAhead(std::string(c.Command) + "\n" + line + "\n"));
    const int echo = Find(rows, line);
    EXPECT_NE(echo, -1) << c.Name << Dump(rows);
    if (echo != -1) {
      EXPECT_EQ(rows[echo + 1], "Ok 42") << c.Name << Dump(rows);
    }
  }
}

// An answer typed past the row's end is refused as a program line is, and
// the question comes again.
TEST_F(BasicTest, AnInputRowTypedPastItsEndIsAskedAgain) {
  TRows rows = Run("10 INPUT A$\n20 PRINT \"(\";A$;\")\"\nCLS\nRUN\n" + std::string(50, 'X') + "\nKRATKO\n");
  EXPECT_EQ(rows[2], "? " + std::string(46, 'X')) << Dump(rows);
  EXPECT_EQ(rows[3], "Preduga\xE8" "ak niz");
  EXPECT_EQ(rows[4], "? KRATKO");
  EXPECT_EQ(rows[5], "(KRATKO)");
}

TEST_F(BasicTest, LinesAreReplacedDeletedAndListedInOrder) {
  TRows rows = Run(
      "30 PRINT \"C\"\n10 print \"a\"\n20 PRINT 1\n20 PRINT \"B\"\n30\n40 REM kraj\n"
      "CLS\nLIST\nLIST 20\nLIST 20-\n");
  EXPECT_EQ(rows[2], "10 PRINT \"a\"") << Dump(rows);  // keywords in capitals, strings as typed
  EXPECT_EQ(rows[3], "20 PRINT \"B\"");
  EXPECT_EQ(rows[4], "40 REM kraj");
  EXPECT_EQ(rows[7], "20 PRINT \"B\"");
  EXPECT_EQ(rows[10], "20 PRINT \"B\"");
  EXPECT_EQ(rows[11], "40 REM kraj");
}

TEST_F(BasicTest, ScreenEditorChangesAListedLine) {
  TScript keys;
  // Up onto the listed line, right onto its number, a 5 over the 0, Enter;
  // then Down past the old "Spreman" row.
  keys.Type("10 PRINT \"A\"\nCLS\nLIST\n").Key(38).Key(38).Key(39).Type("5\n").Key(40);
  keys.Type("LIST\n");
  TRows rows = Run(keys);
  EXPECT_EQ(rows[2], "15 PRINT \"A\"") << Dump(rows);
  EXPECT_EQ(rows[4], "LIST");
  EXPECT_EQ(rows[5], "10 PRINT \"A\"");
  EXPECT_EQ(rows[6], "15 PRINT \"A\"");
}

TEST_F(BasicTest, MonGoesBackAndTheProgramStays) {
  TRows rows = Run("10 PRINT \"OSTAJE\"\nMON\nB\nBASIC\nRUN\n");
  EXPECT_EQ(rows[0], ">BASIC") << Dump(rows);
  EXPECT_EQ(rows[1], "KAVOR BASIC 1.0");
  EXPECT_EQ(rows[5], "OSTAJE");
}

TEST_F(BasicTest, OverwrittenProgramNeverHangsAndNewRecovers) {
  // A few programs overwritten from different random sequences; after each
  // LIST, RUN and a line stored, Ctrl+C twice, a while apart (keys typed
  // before a break are dropped), and NEW gives a working BASIC.
  for (int seed = 1; seed <= 4; ++seed) {
    TScript keys;
    keys.Type("10 PRINT 1:GOTO 20\n20 FOR I=1 TO 5:A$=A$+\"X\":NEXT\n30 GOSUB 10\n")
        .Type("X=RND(-" + std::to_string(seed) + "):FOR I=8193 TO 8240:POKE I,RND(1)*256:NEXT\n");
    for (const char* step : {"LIST\n", "RUN\n", "15 PRINT 3\n"}) keys.Type(step, 200).Ctrl('C', 200).Ctrl('C', 100);
    keys.Type("NEW\nCLS\n10 PRINT \"OK\"\nRUN\n");
    TRows rows = Run(keys);
    EXPECT_EQ(rows[3], "OK") << "seed " << seed << Dump(rows);
  }
}

// BEEP freq, ms through the kernel's tone: 2 x freq x ms / 1000 flips of the
// speaker; beyond 20-8000 Hz, or for a length below 0, an error and no tone.
TEST_F(BasicTest, BeepPlaysAToneOfAFrequencyAndALength) {
  // Each run against one that types as many keys, whose clicks flip too.
  auto flips = [this](const std::string& line) {
    Run("REM " + line.substr(4) + "\n");
    const size_t clicks = Edges().size();
    TRows rows = Run(line + "\n");
    return std::make_pair(rows, Edges().size() - clicks);
  };
  const auto [rows, tone] = flips("BEEP 1000,300");
  EXPECT_EQ(rows[7], "Spreman") << Dump(rows);
  EXPECT_NEAR(double(tone), 600, 12);
  int even = 0;  // 1000 Hz: a flip every 11 samples of 22050 Hz
  const std::vector<size_t> at = Edges();
  for (size_t i = 1; i < at.size(); ++i) even += at[i] - at[i - 1] >= 10 && at[i] - at[i - 1] <= 12;
  EXPECT_GE(even, 500);
  EXPECT_NEAR(double(flips("BEEP 20,250").second), 10, 1);

  for (const char* bad : {"BEEP 19,100", "BEEP 8001,100", "BEEP 440,-1"}) {
    const auto [err, none] = flips(bad);
    EXPECT_EQ(err[7], "Kriva vrijednost") << bad << Dump(err);
    EXPECT_EQ(none, 0u) << bad;
  }
}

// Ctrl+C ends a long tone at once and breaks the program.
TEST_F(BasicTest, CtrlCEndsALongBeepAndBreaks) {
  TScript keys;
  keys.Type("10 BEEP 440,5000\n20 PRINT \"NE\"\nCLS\nRUN\n", 20).Ctrl('C', 60).Type("PRINT \"DA\"\n");
  TRows rows = Run(keys);
  EXPECT_EQ(rows[2], "Prekid u 10") << Dump(rows);
  EXPECT_EQ(rows[5], "DA");
  EXPECT_EQ(Find(rows, "NE"), -1);
  EXPECT_LT(Edges().size(), 1000u) << "the whole tone has 4400 flips";
}

TEST_F(BasicTest, LocateClsInkeyAndCall) {
  TRows rows = Run("CLS:LOCATE 5,10:PRINT \"X\"\nPOKE 4096,96:CALL 4096:PRINT \"OK\"\n");
  EXPECT_EQ(rows[5], "          X") << Dump(rows);
  EXPECT_NE(Find(rows, "OK"), -1);
  TScript keys;
  keys.Type("10 A$=INKEY$:IF A$=\"\" THEN 10\n20 PRINT \"TIPKA \";A$\nCLS\nRUN\n", 60).Type("q");
  TRows inkey = Run(keys);
  EXPECT_EQ(inkey[2], "TIPKA q") << Dump(inkey);
}

}  // namespace
