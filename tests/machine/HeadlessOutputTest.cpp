// The outputs of kavor-headless for fixed key scripts, held byte for byte:
// the saved snapshot, the sound, the picture and the screen codes of a run
// of KeyEcho.s (a ROM that shows every keyboard row, clicks the speaker for
// keys and sprays and scrolls the screen area), then of a queued run and a
// replayed session, each from the first run's snapshot. The expected CRC-32s
// were taken from the program as it was before its hot paths were made
// faster: a change to the keyboard rows, the screen drawing or the bus that
// alters any byte of them fails here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "files/ImageFiles.h"

namespace {

namespace fs = std::filesystem;

using headless_test::ReadFile;

uint32_t Crc(const std::string& bytes) {
  return Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Frame by frame the keys of the matrix by character, by code and by
// modifier: letters, a capital and shifted signs (the Shift latch), "<"
// (two keys at once), a Croatian letter, the graphics lock on and off again,
// Ctrl alone and with a letter, Alt with a letter, AltGr, the arrows held
// (Up latches Shift), Backspace, Esc, Enter and space.
constexpr const char* Script = R"(# held outputs
3 down 81
3 char 'q'
4 up
12 down 65 shift
12 char 'A'
13 up
20 down 49 shift
20 char '!'
21 up
30 down 226
30 char '<'
31 up
40 down 186
40 char 232
41 up
50 down 120
51 up
60 down 17 ctrl
62 up
70 down 67 ctrl
70 char 3
71 up
80 down 88 alt
80 char 'x'
81 up
90 down 76 ctrl alt
90 char 179
91 up
100 down 38
112 up
120 down 40
126 up
130 down 8
133 up
140 down 27
141 up
150 down 37
152 down 39
155 up
160 down 13
160 char 13
161 up
170 down 32
170 char 32
171 up
180 down 120
181 up
190 down 90 shift
190 char 'Z'
190 char 'w'
191 up
)";

class HeadlessOutputTest : public ::testing::Test, public headless_test::TScratchDir {
 protected:
  HeadlessOutputTest() : TScratchDir("kavor-outputs") {
    // A generator whose every glyph line differs from its neighbours'.
    std::string chargen(2048, '\0');
    for (int i = 0; i < 2048; ++i) chargen[i] = static_cast<char>((i / 8) * 37 + (i % 8) * 11 + (i >> 9));
    WriteFile("CHRGEN.rom", chargen);
    WriteFillerRoms();
    WriteFile("Velmon.rom", ReadFile(KAVOR_KEY_ECHO));
  }

  // Runs the tool with --roms Dir and args; its standard output goes to
  // "stdout.txt". Returns the exit status.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--roms", Dir.string()});
    return headless_test::RunHeadless(std::move(args), Dir / "stdout.txt");
  }

  struct TExpected {
    const char* File;
    size_t Size;
    uint32_t Crc;
  };
  void ExpectFiles(const std::vector<TExpected>& expected) {
    for (const TExpected& e : expected) {
      const std::string bytes = ReadFile(Dir / e.File);
      EXPECT_EQ(bytes.size(), e.Size) << e.File;
      EXPECT_EQ(Hex(Crc(bytes)), Hex(e.Crc)) << e.File;
    }
  }
};

TEST_F(HeadlessOutputTest, AKeyScriptGivesTheSameBytes) {
  WriteFile("keys.txt", Script);
  ASSERT_EQ(Run({"--keys", Path("keys.txt"), "--frames", "300", "--save", Path("run.dmp"), "--wav",
                 Path("run.wav"), "--png", Path("run.png"), "--screen"}),
            0);
  ExpectFiles({{"run.dmp", 65567, 0x9FF75920},
               {"run.wav", 120022, 0x52AC9472},
               {"run.png", 6340, 0x39EED2BD},
               {"stdout.txt", 2317, 0xA53EC001}});

  // On from the snapshot with the graphics lock and held keys again, through
  // the key queue.
  WriteFile("more.txt", "1 down 120\n2 up\n5 down 38\n9 char 'q'\n20 up\n30 down 120\n31 up\n");
  ASSERT_EQ(Run({"--load", Path("run.dmp"), "--keys", Path("more.txt"), "--frames", "60", "--save",
                 Path("more.dmp"), "--wav", Path("more.wav"), "--png", Path("more.png"), "--screen"}),
            0);
  ExpectFiles({{"more.dmp", 65567, 0xB03C210F},
               {"more.wav", 23896, 0xF39BF8CE},
               {"more.png", 6340, 0x89D899B7},
               {"stdout.txt", 2254, 0x861BD393}});

  // A recorded session from the same snapshot: its key state set beside it,
  // its events given to the machine in the frames recorded.
  const uint32_t crc = Crc(ReadFile(Dir / "run.dmp"));
  WriteFile("session.txt", "0 snapshot " + Hex(crc) +
                               "\n0 state char 81 code 38 ctrl 0 alt 1 latch 1 graphics 1 speaker 255\n"
                               "2 up\n4 down 69 shift\n4 char 'E'\n5 up\n8 down 17 ctrl\n9 up\n12 down 53\n"
                               "12 char '5'\n13 char '%'\n14 up\n40 end\n");
  ASSERT_EQ(Run({"--load", Path("run.dmp"), "--keys", Path("session.txt"), "--record-frames", "--save",
                 Path("session.dmp"), "--wav", Path("session.wav"), "--png", Path("session.png"), "--screen"}),
            0);
  ExpectFiles({{"session.dmp", 65567, 0x16D0EA5C},
               {"session.wav", 16501, 0xBEEAD96F},
               {"session.png", 6340, 0x469C52F6},
               {"stdout.txt", 2599, 0xAE2518E1}});
}

}  // namespace
