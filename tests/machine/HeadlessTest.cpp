// Runs of kavor-headless on tiny ROM images written here: a few bytes of
// 6502 code in "Velmon.rom", reached through the reset vector at $FFFC.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"

namespace {

namespace fs = std::filesystem;

using headless_test::ReadFile;

struct TResult {
  int Status;
  std::string Out, Err;
};

class HeadlessTest : public ::testing::Test, public headless_test::TScratchDir {
 protected:
  HeadlessTest() : TScratchDir("kavor-headless") {
    // CHRGEN: every glyph line lights its leftmost pixel.
    WriteFile("CHRGEN.rom", std::string(2048, '\x01'));
    WriteFillerRoms();
  }

  // Velmon.rom with code at $F800 and the reset vector pointing there.
  void Velmon(const std::vector<uint8_t>& code) {
    std::string image(2048, '\xEA');
    std::copy(code.begin(), code.end(), image.begin());
    image[0x7FC] = 0x00;
    image[0x7FD] = static_cast<char>(0xF8);
    WriteFile("Velmon.rom", image);
  }

  // Runs the tool with --roms Dir and args.
  TResult Run(std::vector<std::string> args, bool roms = true) {
    if (roms) args.insert(args.begin(), {"--roms", Dir.string()});
    const fs::path out = Dir / "stdout.txt", err = Dir / "stderr.txt";
    const int status = headless_test::RunHeadless(std::move(args), out, err);
    return {status, ReadFile(out), ReadFile(err)};
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// LDA #$41; STA $B00F; LDA #'\'; STA $B010; LDA #7; STA $B011; JMP *
const std::vector<uint8_t> WritesScreen = {
    0xA9, 0x41, 0x8D, 0x0F, 0xB0, 0xA9, 0x5C, 0x8D, 0x10, 0xB0,
    0xA9, 0x07, 0x8D, 0x11, 0xB0, 0x4C, 0x0F, 0xF8,
};

TEST_F(HeadlessTest, ScreenPrintsTheCodesOfScreenMemory) {
  Velmon(WritesScreen);
  const TResult r = Run({"--frames", "2", "--screen"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 16u);
  std::string rest;
  for (int i = 0; i < 45; ++i) rest += "\\xFF";
  EXPECT_EQ(lines[0], "A\\\\\\x07" + rest);
  EXPECT_EQ(lines[15], rest + "\\xFF\\xFF\\xFF");
}

TEST_F(HeadlessTest, RegsShowTheProcessorAfterTheRun) {
  // LDA #$12; LDX #$34; LDY #$80; JMP *
  Velmon({0xA9, 0x12, 0xA2, 0x34, 0xA0, 0x80, 0x4C, 0x06, 0xF8});
  TResult r = Run({"--frames", "3", "--regs"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "A=12 X=34 Y=80 S=FF P=A0 PC=F806 CyclesLeft=20000 CyclesPerFrame=20000\n");
  // No frame: not one instruction, the registers as the reset left them.
  r = Run({"--frames", "0", "--regs"});
  EXPECT_EQ(r.Out, "A=00 X=00 Y=00 S=FF P=22 PC=F800 CyclesLeft=20000 CyclesPerFrame=20000\n");
}

TEST_F(HeadlessTest, WavHoldsEveryFlushedSample) {
  // STA $BFE0 twice, then JMP *: one sample of each level in the first
  // frame, empty blocks after it.
  Velmon({0x8D, 0xE0, 0xBF, 0x8D, 0xE0, 0xBF, 0x4C, 0x06, 0xF8});
  const TResult r = Run({"--frames", "5", "--wav", Path("out.wav")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string wav = ReadFile(Dir / "out.wav");
  ASSERT_EQ(wav.size(), 46u);
  const std::string header("RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x22\x56\0\0\x01\0\x08\0data\x02\0\0\0", 44);
  EXPECT_EQ(wav.substr(0, 44), header);
  EXPECT_EQ(wav.substr(44), std::string("\x00\xFF", 2));
}

TEST_F(HeadlessTest, AClickingLoopFillsEveryFrame) {
  // loop: STA $BFE0; LDX #$00..; DEX; BNE; JMP loop keeps flipping all along.
  Velmon({0x8D, 0xE0, 0xBF, 0xA2, 0x10, 0xCA, 0xD0, 0xFD, 0x4C, 0x00, 0xF8});
  const TResult r = Run({"--frames", "10", "--wav", Path("out.wav")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string wav = ReadFile(Dir / "out.wav");
  const size_t samples = wav.size() - 44;
  // About 400 samples a frame (one each 50 cycles) plus one a flip.
  EXPECT_GT(samples, 10u * 400);
  EXPECT_LT(samples, 10u * 460);
  EXPECT_EQ(static_cast<uint8_t>(wav[44]), 0x00);  // the first flip emits the low level
  for (size_t i = 44; i < wav.size(); ++i) ASSERT_TRUE(wav[i] == '\0' || wav[i] == '\xFF') << i;
}

// Two flips 50160 cycles apart, then silence: --audio places them in real
// time, 19 ms a frame, and keeps the silence; --wav in the same run still
// holds only the machine's blocks.
TEST_F(HeadlessTest, AudioPlaysInRealTimeWithItsSilences) {
  // STA $BFE0 / LDY #39 / outer: LDX #0 / inner: DEX / BNE inner / DEY /
  // BNE outer / STA $BFE0 / JMP *
  Velmon({0x8D, 0xE0, 0xBF, 0xA0, 0x27, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8, 0x8D, 0xE0, 0xBF,
          0x4C, 0x10, 0xF8});
  const TResult r = Run({"--frames", "10", "--audio", Path("real.wav"), "--wav", Path("blocks.wav")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string real = ReadFile(Dir / "real.wav");
  // Ten frames of 418.95 samples.
  ASSERT_EQ(real.size(), 44u + 4189);
  const uint32_t dataSize = static_cast<uint8_t>(real[40]) | static_cast<uint8_t>(real[41]) << 8;
  EXPECT_EQ(dataSize, 4189u);
  const size_t high = real.find('\xFF', 44), low = real.find('\0', high);
  ASSERT_NE(high, std::string::npos);
  ASSERT_NE(low, std::string::npos);
  EXPECT_LE(high - 44, 1u);
  // 50160 cycles of the frame's 20000 in 418.95 samples: 1051.
  EXPECT_NEAR(static_cast<double>(low - high), 1051, 3);
  EXPECT_EQ(real.find('\xFF', low), std::string::npos);
  // The machine's blocks: one sample in frame 1, none in frames 2 and 3,
  // the level held since the frame began up to the flip in frame 3.
  const std::string blocks = ReadFile(Dir / "blocks.wav");
  ASSERT_GT(blocks.size(), 45u);
  EXPECT_EQ(blocks[44], '\0');
  EXPECT_NEAR(static_cast<double>(blocks.size() - 45), 10160 / 50 + 1, 2);
}

TEST_F(HeadlessTest, PngShowsTheRenderedScreen) {
  Velmon(WritesScreen);
  const TResult r = Run({"--frames", "1", "--png", Path("out.png")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string png = ReadFile(Dir / "out.png");
  ASSERT_GT(png.size(), 33u + 6272);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // IHDR, then IDAT: zlib header, one stored block, 128 rows of filter 0 and
  // 48 bytes, each cell's line lit at its leftmost pixel.
  const size_t idat = 8 + 25;
  EXPECT_EQ(png.substr(idat + 4, 4), "IDAT");
  const std::string raw = png.substr(idat + 8 + 2 + 5, 128 * 49);
  std::string row(1, '\0');
  row += std::string(48, '\x80');
  for (int y = 0; y < 128; ++y) EXPECT_EQ(raw.substr(size_t(y) * 49, 49), row) << y;
}

TEST_F(HeadlessTest, ASavedSnapshotRunsOnWhenLoaded) {
  // LDA #'1'; STA $B00F; JMP *
  Velmon({0xA9, 0x31, 0x8D, 0x0F, 0xB0, 0x4C, 0x05, 0xF8});
  TResult r = Run({"--frames", "2", "--save", Path("a.dmp"), "--regs"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string saved = r.Out;
  EXPECT_EQ(fs::file_size(Dir / "a.dmp"), 65567u);

  // Another ROM: LDA #'2'; STA $B00F; LDX #$77; JMP *. The snapshot replaces
  // registers and memory after the reset, so the first program runs on.
  Velmon({0xA9, 0x32, 0x8D, 0x0F, 0xB0, 0xA2, 0x77, 0x4C, 0x07, 0xF8});
  r = Run({"--frames", "3", "--load", Path("a.dmp"), "--screen", "--regs"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0].substr(0, 1), "1");
  EXPECT_EQ(lines[16] + "\n", saved);

  r = Run({"--frames", "3", "--screen"});
  EXPECT_EQ(Lines(r.Out)[0].substr(0, 1), "2");
}

// A damaged register block whose deferred request is crQuit ends the run
// inside its first frame; the tool says so, with the events it dropped, and
// still writes its outputs from the state the run quit in.
TEST_F(HeadlessTest, ALoadedRecordThatQuitsIsReported) {
  Velmon({0x4C, 0x00, 0xF8});  // JMP *
  std::string dmp(65567, '\0');
  dmp[6] = 0x00;  // PC = $0300
  dmp[7] = 0x03;
  dmp[9] = 0x4E;  // CyclesPerFrame = 20000 ($4E20)
  dmp[8] = 0x20;
  dmp[16] = 3;  // PendingRequest = crQuit
  dmp[17] = 1;  // IrqDeferred
  // $0300: LDA #'Q'; STA $B00F; JMP $0305
  const char code[] = {'\xA9', 'Q', '\x8D', '\x0F', '\xB0', '\x4C', '\x05', '\x03'};
  dmp.replace(32 + 0x300, sizeof code, code, sizeof code);
  WriteFile("quit.dmp", dmp);
  WriteFile("keys.txt", "5 char 'q'\n");
  const TResult r = Run({"--frames", "10", "--load", Path("quit.dmp"), "--keys", Path("keys.txt"),
                         "--screen", "--save", Path("after.dmp")});
  EXPECT_EQ(r.Status, 5);
  EXPECT_EQ(r.Err, "kavor-headless: the program asked to quit at frame 1; 1 key event not delivered.\n");
  ASSERT_EQ(Lines(r.Out).size(), 16u);
  EXPECT_EQ(Lines(r.Out)[0].substr(0, 1), "Q");
  EXPECT_EQ(fs::file_size(Dir / "after.dmp"), 65567u);
}

// loop: LDA $BFE0; STA $B00F; LDA $BFE1; STA $B010; ... row 7 to $B016;
// JMP loop. The first screen row shows the rows as the last frame read them.
std::vector<uint8_t> CopiesRows() {
  std::vector<uint8_t> code;
  for (uint8_t r = 0; r < 8; ++r) {
    code.insert(code.end(), {0xAD, uint8_t(0xE0 + r), 0xBF, 0x8D, uint8_t(0x0F + r), 0xB0});
  }
  code.insert(code.end(), {0x4C, 0x00, 0xF8});
  return code;
}

// The eight row bytes the last frame read, from --screen's first line.
std::string RowBytes(const std::string& out) {
  std::string line = out.substr(0, out.find('\n'));
  std::string rows;
  for (size_t i = 0; i < 8; ++i) rows += line.substr(4 * i + 2, 2) + (i < 7 ? " " : "");
  return rows;
}

TEST_F(HeadlessTest, KeyScriptEventsComeAfterTheirFrame) {
  Velmon(CopiesRows());
  struct Case {
    const char* Script;
    const char* Frames;
    const char* Rows;  // $BFE0..$BFE7
  };
  const Case cases[] = {
      {"1 char 'q'\n", "2", "FF DF FF FF FF FF FF FF"},
      {"1 char 'q'\n", "3", "FF FF FF FF FF FF FF FF"},
      {"1 char 'Q'\n", "3", "7F FF FF FF FF FF FF FF"},
      {"# Ctrl+Enter\n2 down 13 ctrl\n2 char 10\n2 up\n", "3", "DF FF FF FD FF FF FF FF"},
      {"1 down 37\n", "4", "FF FF FD FF FF FF FF FF"},
      {"1 down 37\n2 up\n", "3", "FF FF FF FF FF FF FF FF"},
      {"1 down 120\n1 up\n1 char 13\n", "2", "BB FF FF FF FF FF FF FF"},
      // Two characters of one frame both arrive, the second two frames later.
      {"1 char 'q'\n1 char '<'\n", "2", "FF DF FF FF FF FF FF FF"},
      {"1 char 'q'\n1 char '<'\n", "4", "FF FF FF FF FF EF FF BF"},
      // A tap within one frame holds its key for the next.
      {"2 down 8\n2 up\n", "3", "FE FF FF FF FF FF FF FF"},
      {"2 down 8\n2 up\n", "4", "FF FF FF FF FF FF FF FF"},
      {"5 char 'q'\n", "2", "FF FF FF FF FF FF FF FF"},  // the run is made 5 frames long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    WriteFile("keys.txt", c.Script);
    const TResult r = Run({"--frames", c.Frames, "--keys", Path("keys.txt"), "--screen"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(RowBytes(r.Out), c.Rows);
  }
}

TEST_F(HeadlessTest, TypedTextPressesEachKeyAndItsShift) {
  // loop: LDA $BFE0; AND $B00F; STA $B00F; the same for $BFE1 into $B010,
  // $BFE6 into $B011; JMP loop. The cells collect every key held down.
  Velmon({0xAD, 0xE0, 0xBF, 0x2D, 0x0F, 0xB0, 0x8D, 0x0F, 0xB0,
          0xAD, 0xE1, 0xBF, 0x2D, 0x10, 0xB0, 0x8D, 0x10, 0xB0,
          0xAD, 0xE6, 0xBF, 0x2D, 0x11, 0xB0, 0x8D, 0x11, 0xB0,
          0x4C, 0x00, 0xF8});
  const TResult r = Run({"--frames", "0", "--type", "Qa\n \xE2\x98\x83", "--screen", "--regs"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("U+2603"), std::string::npos);
  const std::string line = r.Out.substr(0, r.Out.find('\n'));
  // Row 0: Shift (from Q) and Enter; row 1: Q and A; row 6: space.
  EXPECT_EQ(line.substr(0, 9), "{\\x9F\\xEF");  // $7B is printable
}

// loop: LDA $BFE1 / CMP #$DF / BNE loop / LDA #'Q' / STA $B00F / JMP *:
// the Q key shows a "Q" in the top-left cell.
const std::vector<uint8_t> EchoesQ = {0xAD, 0xE1, 0xBF, 0xC9, 0xDF, 0xD0, 0xF9, 0xA9,
                                      0x51, 0x8D, 0x0F, 0xB0, 0x4C, 0x0C, 0xF8};

TEST_F(HeadlessTest, UntilTextPrintsTheFirstFrameThatShowsIt) {
  Velmon(EchoesQ);
  WriteFile("keys.txt", "6 char 'q'\n");
  // The key is down in frame 7: the program writes the cell in that frame.
  TResult r = Run({"--keys", Path("keys.txt"), "--until-text", "Q", "--frames", "50", "--screen-text"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "7");
  EXPECT_EQ(lines[1], "Q");  // CHRGEN here lights every code: $FF has no character of its own
  // Not shown within the frames: exit status 3, the outputs all the same.
  r = Run({"--until-text", "Q", "--frames", "5", "--screen-text"});
  EXPECT_EQ(r.Status, 3);
  EXPECT_NE(r.Err.find("not shown in 5 frames"), std::string::npos) << r.Err;
  EXPECT_EQ(Lines(r.Out).size(), 16u);
}

TEST_F(HeadlessTest, RomImageErrorsAreReportedAndTheRunGoesOn) {
  Velmon(WritesScreen);
  fs::remove(Dir / "BAS02.rom");
  TResult r = Run({"--frames", "0", "--regs"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "kavor-headless: " + Path("BAS02.rom") + ": File not found.\n");
  EXPECT_NE(r.Out.find("PC=FFFF"), std::string::npos);  // Velmon not loaded: the vector reads $FFFF
  r = Run({"--frames", "3", "--screen"});  // and the machine runs all the same
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(Lines(r.Out).size(), 16u);
  WriteFile("BAS02.rom", std::string(100, '\xEA'));
  r = Run({"--frames", "0"});
  EXPECT_EQ(r.Err, "kavor-headless: " + Path("BAS02.rom") + ": Read beyond end of file.\n");
}

// A snapshot is checked whole before it replaces anything: a short file and
// a record whose frame budget the machine cannot run are refused; a budget
// of 0 or less still runs (the frame callback after every instruction).
TEST_F(HeadlessTest, ShortAndDamagedSnapshotsAreRefused) {
  Velmon(WritesScreen);
  auto snapshot = [](int32_t budget) {
    std::string dmp(65567, '\0');
    std::memcpy(&dmp[8], &budget, sizeof budget);
    dmp[6] = 0x00;  // PC = $F800
    dmp[7] = static_cast<char>(0xF8);
    return dmp;
  };
  WriteFile("short.dmp", snapshot(20000).substr(0, 1000));
  WriteFile("long.dmp", snapshot(0x7FFFFFFF));
  WriteFile("over.dmp", snapshot(1000001));
  WriteFile("most.dmp", snapshot(1000000));
  WriteFile("none.dmp", snapshot(-1));
  ASSERT_EQ(0, ::mkfifo(Path("pipe.dmp").c_str(), 0600));
  struct Case {
    const char* File;
    int Status;
    const char* Err;
  };
  const Case cases[] = {
      {"short.dmp", 1, ": Read beyond end of file.\n"},
      {"long.dmp", 1, ": Damaged snapshot: its frame budget of 2147483647 cycles is more than the 1000000 the "
                      "machine can run.\n"},
      {"over.dmp", 1, "its frame budget of 1000001 cycles"},
      // A pipe: the system's text, not a bare error number.
      {"pipe.dmp", 1, ": Resource temporarily unavailable.\n"},
      {"most.dmp", 0, ""},
      {"none.dmp", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const TResult r = Run({"--frames", "2", "--load", Path(c.File), "--regs"});
    EXPECT_EQ(r.Status, c.Status);
    if (c.Status != 0) {
      EXPECT_EQ(r.Err.rfind("kavor-headless: cannot load " + Path(c.File), 0), 0u) << r.Err;
      EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
    } else {
      EXPECT_EQ(r.Err, "");
    }
  }
}

TEST_F(HeadlessTest, BadArgumentsAndFilesExitWithAnError) {
  Velmon(WritesScreen);
  WriteFile("bad-keys.txt", "1 up\n1 jump\n");
  WriteFile("backwards.keys", "5 up\n3 up\n");
  WriteFile("no-end.keys", "5 up\n");
  WriteFile("session.keys", "0 snapshot 0x1234\n3 end\n");
  WriteFile("far.keys", "4600000000000000000 up\n");
  WriteFile("far-end.keys", "99999999999999 end\n");
  {
    std::ofstream(Dir / "huge.keys") << "1 up\n";
    fs::resize_file(Dir / "huge.keys", (size_t(64) << 20) + 1);  // sparse: no disk taken
  }
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Err;
  };
  const Case cases[] = {
      {{"--bogus"}, 2, "unknown argument \"--bogus\""},
      {{"--frames"}, 2, "--frames needs a value"},
      {{"--frames", "ten"}, 2, "--frames needs a whole number"},
      {{"--frames", "-3"}, 2, "--frames needs a whole number"},
      {{"--keys", Path("bad-keys.txt")}, 2, "line 2: down, char, up, snapshot, state or end expected"},
      {{"--keys", Path("none.txt")}, 1, "File not found"},
      {{"--keys", Path("backwards.keys")}, 2, "line 2: frame 3 comes after frame 5: frames must not go backwards"},
      {{"--keys", Path("no-end.keys"), "--record-frames"}, 2, "needs the script's \"end\" line"},
      {{"--record-frames"}, 2, "--record-frames needs --keys"},
      {{"--record-frames", "--frames", "3", "--keys", Path("no-end.keys")}, 2, "exclude each other"},
      {{"--keys", Path("session.keys")}, 2, "give it with --load"},
      {{"--load", Path("none.dmp")}, 1, "File not found"},
      {{"--wav", Path("no/dir/out.wav")}, 1, "File not found"},
      {{"--png", Path("no/dir/out.png")}, 1, "File not found"},
      {{"--save", Path("no/dir/out.dmp")}, 1, "File not found"},
      {{"--png", Dir.string()}, 1, "cannot write"},
      {{"--load", ""}, 2, "--load needs a file name"},
      {{"--save", ""}, 2, "--save needs a file name"},
      {{"--keys", ""}, 2, "--keys needs a file name"},
      {{"--png", ""}, 2, "--png needs a file name"},
      {{"--wav", ""}, 2, "--wav needs a file name"},
      {{"--roms", ""}, 2, "--roms needs a file name"},
      {{"--paste", ""}, 2, "--paste needs a file name"},
      {{"--paste", Path("none.txt")}, 1, "File not found"},
      {{"--until-text", ""}, 2, "needs a text to wait for"},
      {{"--until-text", "   "}, 2, "more than blanks"},
      {{"--until-text", "ab\ncd"}, 2, "a control character"},
      {{"--until-text", "5\xE2\x82\xAC"}, 2, "U+20AC"},  // the euro sign has no glyph
      {{"--until-text", "\xFF"}, 2, "U+FFFD"},         // no UTF-8
      // Longer than a row: it can never show.
      {{"--until-text", std::string(49, 'x')}, 2, "49 characters long, longer than a row of the screen (48)"},
      {{"--keys", Path("far.keys")}, 2, "line 1: frame 4600000000000000000 is past the last frame a script may name"},
      {{"--keys", Path("far-end.keys"), "--record-frames"}, 2, "frame 99999999999999 is past the last frame"},
      {{"--keys", Path("huge.keys")}, 1, "huge.keys: larger than 64 MiB, too large for a key script."},
      // Control bytes of an argument are written \xHH.
      {{"--until-text", "\x01" "A"}, 2, "--until-text: \"\\x01A\" holds"},
      {{"--bogus\x1B[2J"}, 2, "unknown argument \"--bogus\\x1B[2J\""},
      {{"--frames", "1\n"}, 2, "not \"1\\x0A\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
}

// A named pipe with no writer is opened without waiting: the script is
// empty and the run goes on.
TEST_F(HeadlessTest, KeysFromAPipeWithNoWriterDoNotHang) {
  Velmon(WritesScreen);
  ASSERT_EQ(0, ::mkfifo(Path("keys.fifo").c_str(), 0600));
  const TResult r = Run({"--frames", "2", "--keys", Path("keys.fifo"), "--screen"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out).size(), 16u);
}

// An endless paste is read only as far as the key queue can take it.
TEST_F(HeadlessTest, AnEndlessPasteIsReadOnlyAsFarAsTheQueueTakes) {
  Velmon(WritesScreen);
  const TResult r = Run({"--frames", "1", "--paste", "/dev/zero"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("/dev/zero holds more than the key queue can take: the rest is not read"), std::string::npos)
      << r.Err;
}

// On a terminal, a long run shows its progress on standard error; the line
// is rewritten in place and cleared at the end.
TEST_F(HeadlessTest, ALongRunOnATerminalShowsItsProgress) {
  Velmon({0x4C, 0x00, 0xF8});  // JMP *
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string tool = KAVOR_HEADLESS, roms = Dir.string();
    execl(tool.c_str(), tool.c_str(), "--roms", roms.c_str(), "--frames", "1000000000000", nullptr);
    _exit(127);
  }
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find("frames/s") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  EXPECT_NE(seen.find("\rkavor-headless: frame "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" of 1000000000000, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" frames/s"), std::string::npos) << seen;
}

// --list on the program inside a snapshot: a JMP * image saved, then the
// program's bytes written into the file's memory at $2001.
TEST_F(HeadlessTest, ListWritesTheBasicProgramInMemory) {
  Velmon({0x4C, 0x00, 0xF8});
  ASSERT_EQ(Run({"--frames", "1", "--save", Path("a.dmp")}).Status, 0);
  const std::string saved = ReadFile(Dir / "a.dmp");
  auto withProgram = [&](const std::string& name, const std::string& program) {
    std::string bytes = saved;
    bytes.replace(32 + 0x2001, program.size(), program);
    WriteFile(name, bytes);
    return Path(name);
  };
  // 10 PRINT "Č" / 20 GOTO 10 (the 10 a stored number)
  const std::string good = std::string("\x08\x0A\x00\x92\x22\xC8\x22\x00", 8) +
                           std::string("\x0B\x14\x00\x88\x01\x84\x20\x00\x00\x00\x00", 11);
  struct Case {
    const char* What;
    std::string Program;
    const char* Listed;
    const char* Said;  // on stderr, "" for nothing
  };
  const Case cases[] = {
      {"a whole program", good + '\0', "10 PRINT\"\u010C\"\n20 GOTO10\n", ""},
      {"no program", std::string(1, '\0'), "", "no BASIC program in memory; "},
      {"bytes that are no program", "\xFF", "", "no BASIC program in memory (the bytes at $2001"},
      {"a damaged line", good + "\x09\x1E\x00\x92\x41", "10 PRINT\"\u010C\"\n20 GOTO10\n",
       "damaged at $2014, after line 20; "},
  };
  for (const Case& c : cases) {
    const TResult r = Run({"--frames", "0", "--load", withProgram("p.dmp", c.Program), "--list", Path("p.bas")});
    EXPECT_EQ(r.Status, 0) << c.What << ": " << r.Err;
    EXPECT_EQ(ReadFile(Dir / "p.bas"), c.Listed) << c.What;
    if (*c.Said)
      EXPECT_NE(r.Err.find(c.Said), std::string::npos) << c.What << ": " << r.Err;
    else
      EXPECT_EQ(r.Err, "") << c.What;
  }
  // A file that cannot be written: exit status 1, the machine's error text.
  const TResult r = Run({"--frames", "0", "--list", Path("none/p.bas")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("cannot write " + Path("none/p.bas") + ": File not found."), std::string::npos) << r.Err;
}

TEST_F(HeadlessTest, HelpNamesEveryOption) {
  const TResult r = Run({"--help"}, false);
  EXPECT_EQ(r.Status, 0);
  for (const char* option : {"--roms", "--frames", "--type", "--keys", "--screen", "--png", "--wav",
                             "--load", "--save", "--regs", "FRAME down VK", "--record-frames", "--paste",
                             "--screen-text", "--until-text", "--list", "queue"})
    EXPECT_NE(r.Out.find(option), std::string::npos) << option;
}

}  // namespace
