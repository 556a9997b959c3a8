// Our firmware end to end: kavor-headless runs the ROM set of the build with
// typed text or a timed key script, and the tests read back the screen, a
// snapshot of memory and the sound. Besides, the images themselves: sizes,
// vectors and the glyphs of CHRGEN.rom.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "machine/ScreenText.h"
#include "machine/Win1250.h"

namespace {

namespace fs = std::filesystem;

constexpr char Cursor = '\x7F';
const std::string Prompt = ">";
const std::string BadInput = "Neispravan unos.";
const std::string UnknownCommand = "Nepoznata naredba, upi\x9Aite ? za pomo\xE6.";

using TScreen = std::array<std::string, 16>;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Turns --screen output (\\ and \xHH escapes) back into 16 rows of codes.
TScreen ParseScreen(const std::string& text) {
  TScreen screen;
  std::istringstream in(text);
  std::string line;
  for (auto& row : screen) {
    if (!std::getline(in, line)) break;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
        row += '\\';
        ++i;
      } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
        row += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        row += line[i];
      }
    }
  }
  return screen;
}

// The row with the cursor glyph taken away and trailing spaces dropped.
std::string Text(std::string row) {
  for (char& c : row)
    if (c == Cursor) c = ' ';
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// A timed key script for --keys, as the window's event pass delivers keys:
// key-down, character, key-up in the event step after a frame.
class TKeys {
 public:
  int64_t Frame = 10;  // the frame of the next event

  // Types one Windows-1250 character at Frame, then waits gap frames.
  TKeys& Char(uint8_t ch, int gap = 4) {
    const char* shift = ch >= 'A' && ch <= 'Z' ? " shift" : "";
    Script << Frame << " down " << VirtualKey(ch) << shift << "\n"
           << Frame << " char " << int(ch) << "\n"
           << Frame << " up\n";
    Frame += gap;
    return *this;
  }
  // Types Windows-1250 text; after each Enter ('\n') waits 40 frames, time
  // for the command to finish.
  TKeys& Text(const std::string& text, int gap = 4) {
    for (char c : text) {
      if (c == '\n')
        Char(13, 40);
      else
        Char(static_cast<uint8_t>(c), gap);
    }
    return *this;
  }
  // Holds virtual key vk (with "ctrl", "alt" or "shift" if given) for frames.
  TKeys& Hold(int vk, int frames, const char* mods = "") {
    Script << Frame << " down " << vk << (*mods ? " " : "") << mods << "\n"
           << Frame + frames << " up\n";
    Frame += frames + 4;
    return *this;
  }
  // Ctrl with a letter key: the character event brings the letter's code + 32.
  TKeys& Ctrl(char letter) {
    Script << Frame << " down " << int(letter) << " ctrl\n"
           << Frame << " char " << int(letter) + 32 << "\n"
           << Frame << " up\n";
    Frame += 4;
    return *this;
  }
  // Appends lines of the script as they are.
  TKeys& Raw(const std::string& lines) {
    Script << lines;
    return *this;
  }
  std::string Str() const { return Script.str(); }

 private:
  static int VirtualKey(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == 13) return ch;
    return 0;
  }
  std::ostringstream Script;
};

struct TRun {
  int Status = -1;
  TScreen Screen;
  std::vector<uint8_t> Mem;     // Mem[$0000..$FFFE] from the saved snapshot
  std::vector<uint8_t> Sound;   // the samples of the WAV file
  fs::path SnapshotFile;
};

class FirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    Dir = fs::temp_directory_path() /
          ("kavor-fw-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs kavor-headless with the build's ROM images; extra is appended to its
  // arguments. Saves a snapshot and the sound when asked.
  TRun Run(const std::string& extra, bool wantWav = false, const TKeys* keys = nullptr) {
    TRun run;
    run.SnapshotFile = Dir / ("run" + std::to_string(Runs++) + ".dmp");
    const fs::path wav = Dir / "sound.wav";
    std::string cmd = Quote(KAVOR_HEADLESS) + " --roms " + Quote(KAVOR_ROM_DIR) + " --screen --save " +
                      Quote(run.SnapshotFile.string()) + " " + extra;
    if (wantWav) cmd += " --wav " + Quote(wav.string());
    if (keys) {
      const fs::path script = Dir / "keys.txt";
      std::ofstream(script) << keys->Str();
      cmd += " --keys " + Quote(script.string());
    }
    std::FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    run.Status = pclose(pipe);
    run.Screen = ParseScreen(out);
    std::vector<uint8_t> snap = ReadBytes(run.SnapshotFile);
    if (snap.size() == 32 + 65535) run.Mem.assign(snap.begin() + 32, snap.end());
    if (wantWav) {
      std::vector<uint8_t> file = ReadBytes(wav);
      for (size_t i = 12; i + 8 <= file.size();) {  // walk the RIFF chunks to "data"
        const uint32_t size = file[i + 4] | file[i + 5] << 8 | file[i + 6] << 16 | uint32_t(file[i + 7]) << 24;
        if (std::string(file.begin() + i, file.begin() + i + 4) == "data") {
          run.Sound.assign(file.begin() + i + 8, file.begin() + std::min(file.size(), i + 8 + size));
          break;
        }
        i += 8 + size;
      }
    }
    return run;
  }
  TRun Type(const std::string& utf8, int frames = 20) {
    return Run("--frames " + std::to_string(frames) + " --type " + Quote(utf8));
  }
  TRun Keys(const TKeys& keys, bool wantWav = false) {
    return Run("--frames " + std::to_string(keys.Frame + 40), wantWav, &keys);
  }

  // The screen row that holds text, or -1.
  static int FindRow(const TRun& run, const std::string& text) {
    for (int r = 0; r < 16; ++r)
      if (Text(run.Screen[r]) == text) return r;
    return -1;
  }

  fs::path Dir;
  int Runs = 0;
};

TEST_F(FirmwareTest, BootShowsBannerAndPromptWithCapitalsLockOff) {
  TRun run = Run("--frames 30");
  ASSERT_EQ(run.Status, 0);
  EXPECT_EQ(Text(run.Screen[0]), "KAVOR  monitor 1.0");
  EXPECT_EQ(Text(run.Screen[1]), "Upi\x9Aite ? za popis naredbi.");
  EXPECT_EQ(Text(run.Screen[2]), Prompt);
  for (int r = 3; r < 16; ++r) EXPECT_EQ(Text(run.Screen[r]), "") << "row " << r;
  ASSERT_FALSE(run.Mem.empty());
  EXPECT_EQ(run.Mem[0x0202], 0x00) << "the status line would show [A]";
}

TEST_F(FirmwareTest, CursorBlinksAtThePrompt) {
  bool seen[2] = {};
  for (int frames : {20, 25, 30, 35, 40, 45, 50, 55}) {
    TRun run = Run("--frames " + std::to_string(frames));
    ASSERT_EQ(Text(run.Screen[2]), Prompt);
    seen[run.Screen[2][1] == Cursor] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "the cursor cell should alternate between the glyph and a space";
}

TEST_F(FirmwareTest, TypedTextEchoesExactly) {
  struct Case {
    const char* Typed;  // UTF-8, as the host delivers it
    const char* Shown;  // Windows-1250 screen codes
  } cases[] = {
      {"Hello, World!", "Hello, World!"},
      {"1234567890", "1234567890"},
      {"!\"#$%&()*+", "!\"#$%&()*+"},
      {",-./:;<=>?@^", ",-./:;<=>?@^"},
      {"] } ;+ :* -= /? .> ,<", "] } ;+ :* -= /? .> ,<"},
      {"THE QUICK brown FOX", "THE QUICK brown FOX"},
      {"čćđšž ČĆĐŠŽ", "\xE8\xE6\xF0\x9A\x9E \xC8\xC6\xD0\x8A\x8E"},
      {"¤÷ł", "\xA4\xF7\xB3"},
      {"a~b[c{d'e", "abcde"},  // characters that press no key
  };
  for (const Case& c : cases) {
    TRun run = Type(c.Typed);
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(Text(run.Screen[2]), Prompt + c.Shown) << "typed " << c.Typed;
  }
}

// The machine lets a key down for one frame and gives its Shift in the next;
// typing in every frame, even the same key again, must still be read right.
TEST_F(FirmwareTest, CharactersInConsecutiveFramesAreEachReadOnce) {
  for (const std::string text : {"aAbBcC", "aaaaaaaa", "AAAAAAAA", "HeLLo WoRLD", "11!!22\"\""}) {
    TKeys keys;
    keys.Text(text, 1);
    TRun run = Keys(keys);
    EXPECT_EQ(Text(run.Screen[2]), Prompt + text);
  }
}

TEST_F(FirmwareTest, BackspaceAndArrowsEdit) {
  TKeys keys;
  keys.Text("abc").Hold(8, 1).Hold(37, 1).Text("X");  // Backspace, Left, X over b
  EXPECT_EQ(Text(Keys(keys).Screen[2]), Prompt + "aX");

  TKeys right;
  right.Text("abc").Hold(37, 1).Hold(37, 1).Hold(39, 1).Text("Z");  // Left Left Right
  EXPECT_EQ(Text(Keys(right).Screen[2]), Prompt + "abZ");
}

// The monitor's commands take one row: typed on past its end, the last
// column takes each character and the row below stays as it was.
TEST_F(FirmwareTest, TheMonitorsRowKeepsItsLastColumn) {
  const std::string row = "I" + std::string(45, ' ') + "XY8";  // "8" ends at column 47
  TRun run = Type(row, 200);
  EXPECT_EQ(Text(run.Screen[2]), Prompt + "I");  // (the cursor over the 8)
  EXPECT_EQ(Text(run.Screen[3]), "");
  TRun entered = Type(row + "\n", 200);
  EXPECT_EQ(Text(entered.Screen[3]).substr(0, 6), "0008: ") << Text(entered.Screen[3]);
}

TEST_F(FirmwareTest, HeldBackspaceRepeatsAfterADelay) {
  const std::string xs(30, 'x');
  TKeys brief;
  brief.Text(xs, 2).Hold(8, 10);  // shorter than the delay: one
  EXPECT_EQ(Text(Keys(brief).Screen[2]), Prompt + std::string(29, 'x'));

  TKeys held;
  held.Text(xs, 2).Hold(8, 70);
  const std::string row = Text(Keys(held).Screen[2]);
  ASSERT_EQ(row.substr(0, 1), Prompt);
  const size_t left = row.size() - 1;
  EXPECT_GE(left, 10u) << "repeats far too fast";
  EXPECT_LE(left, 25u) << "no repeat";
}

TEST_F(FirmwareTest, UpAndDownMoveTheCursorBetweenRows) {
  TKeys keys;
  keys.Text("\n\n\n").Hold(38, 1).Hold(38, 1).Hold(40, 1).Text("u");  // Up Up Down
  TRun run = Keys(keys);
  // Prompts on rows 2-5; from row 5 up to 3, down to 4.
  EXPECT_EQ(Text(run.Screen[4]), ">u");
  EXPECT_EQ(Text(run.Screen[5]), Prompt);
}

TEST_F(FirmwareTest, EscCancelsTheRowWithoutRunningIt) {
  TKeys keys;
  keys.Text("I 0").Hold(27, 1);
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[2]), ">I 0");
  EXPECT_EQ(Text(run.Screen[3]), Prompt);
  EXPECT_EQ(Text(run.Screen[4]), "");
}

TEST_F(FirmwareTest, CtrlATogglesTheCapitalsLockAtAddress0202) {
  TKeys keys;
  keys.Ctrl('A').Text("ab").Text("C").Text("\xE8");
  TRun on = Keys(keys);
  EXPECT_EQ(on.Mem[0x0202], 0xFF);
  EXPECT_EQ(Text(on.Screen[2]), Prompt + "ABc\xC8") << "the lock turns Shift round for letters";

  keys.Ctrl('A').Text("ab1");
  TRun off = Keys(keys);
  EXPECT_EQ(off.Mem[0x0202], 0x00);
  EXPECT_EQ(Text(off.Screen[2]), Prompt + "ABc\xC8" + "ab1");
}

TEST_F(FirmwareTest, CtrlLClearsTheScreen) {
  TKeys keys;
  keys.Text("abc").Ctrl('L');
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[0]), Prompt);
  for (int r = 1; r < 16; ++r) EXPECT_EQ(Text(run.Screen[r]), "") << "row " << r;
}

TEST_F(FirmwareTest, AltAndTheGraphicsLockTypeBlockGraphics) {
  TKeys keys;
  keys.Raw("10 down 65 alt\n10 char 97\n10 up\n");  // Alt+A: quarter block $11
  keys.Frame = 20;
  keys.Hold(120, 0).Text("qp").Hold(120, 0).Text("q");  // F9: line, cross; F9 off: q
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[2]), Prompt + "\x11\x01\x0B" + "q");
}

TEST_F(FirmwareTest, DepositedProgramRunsAndWritesToTheScreen) {
  TKeys keys;
  // Prints "OK" through PUTCH ($F806), stores '*' at the bottom right cell.
  keys.Text("U 300 A9 4F 20 06 F8 A9 4B 20 06 F8\nU 30A A9 2A 8D FE B3 60\nP 300\n");
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[4]), ">P 300");
  EXPECT_EQ(Text(run.Screen[5]), "OK");
  EXPECT_EQ(Text(run.Screen[6]), Prompt) << "RTS comes back to the prompt";
  EXPECT_EQ(run.Screen[15][47], '*');
  EXPECT_EQ(run.Mem[0x0300], 0xA9);
  EXPECT_EQ(run.Mem[0x030F], 0x60);
}

TEST_F(FirmwareTest, ListShowsHexAndText) {
  TKeys keys;
  keys.Text("U 300 41 42 00 7E 7F 20 FF 31\nI 300 307\nI 2FC 303\n");
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[4]), "0300: 41 42 00 7E 7F 20 FF 31  AB.~. .1");
  EXPECT_EQ(Text(run.Screen[6]), "02FC: FF FF FF FF 41 42 00 7E  ....AB.~") << "whole rows of 8";
  EXPECT_EQ(Text(run.Screen[7]), Prompt);

  TKeys more;  // a plain I goes on from there, 8 rows
  more.Text("I FFF0\nI\n");
  TRun wrap = Keys(more);
  EXPECT_EQ(Text(wrap.Screen[3]).substr(0, 5), "FFF0:");
  EXPECT_EQ(Text(wrap.Screen[4]).substr(0, 5), "FFF8:");
  EXPECT_EQ(Text(wrap.Screen[5]), ">I") << "the listing stops at FFFF";
  EXPECT_EQ(Text(wrap.Screen[6]).substr(0, 5), "0000:");
  EXPECT_EQ(Text(wrap.Screen[13]).substr(0, 5), "0038:");
}

TEST_F(FirmwareTest, FillWritesTheRangeButSparesTheMonitorsRam) {
  TKeys keys;
  keys.Text("N 400 40F 5A\nN 0 3FF 0\nI 400 40F\n");
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[5]), "0400: 5A 5A 5A 5A 5A 5A 5A 5A  ZZZZZZZZ");
  EXPECT_EQ(Text(run.Screen[6]), "0408: 5A 5A 5A 5A 5A 5A 5A 5A  ZZZZZZZZ");
  EXPECT_EQ(Text(run.Screen[7]), Prompt) << "the monitor survives a fill over low memory";
  EXPECT_EQ(run.Mem[0x0000], 0x00);
  EXPECT_EQ(run.Mem[0x00DF], 0x00);
  EXPECT_EQ(run.Mem[0x0300], 0x00);
  EXPECT_EQ(run.Mem[0x03FF], 0x00);
  EXPECT_EQ(run.Mem[0x0410], 0xFF);
}

TEST_F(FirmwareTest, ListingRowEditedOnScreenDepositsAgain) {
  TKeys keys;
  keys.Text("I 400 407\n").Hold(38, 1);  // up onto the listing row
  for (int i = 0; i < 5; ++i) keys.Hold(39, 1);        // to column 6, its first byte
  keys.Text("12 34\n");
  TRun run = Keys(keys);
  EXPECT_EQ(run.Mem[0x0400], 0x12);
  EXPECT_EQ(run.Mem[0x0401], 0x34);
  EXPECT_EQ(run.Mem[0x0402], 0xFF);
  EXPECT_EQ(run.Mem[0x0407], 0xFF);
}

TEST_F(FirmwareTest, MalformedCommandsAreReportedAndChangeNothing) {
  struct Case {
    const char* Command;
    const std::string& Message;
  } cases[] = {
      {"I 10000", BadInput},        {"I 300 2FF", BadInput},    {"I 30G", BadInput},
      {"U 300", BadInput},          {"U 300 01 02 1FF", BadInput}, {"U 300 01 0X", BadInput},
      {"U", BadInput},              {"N 300 310", BadInput},    {"N 310 300 00", BadInput},
      {"P", BadInput},              {"P 300 301", BadInput},    {"Z 1", BadInput},
      {"0300:", BadInput},          {"Q", UnknownCommand},      {"DEAD", UnknownCommand},
      {"*", UnknownCommand},
  };
  for (const Case& c : cases) {
    TKeys keys;
    keys.Text(std::string(c.Command) + "\n");
    TRun run = Keys(keys);
    EXPECT_EQ(Text(run.Screen[3]), c.Message) << c.Command;
    EXPECT_EQ(Text(run.Screen[4]), Prompt) << c.Command;
    EXPECT_EQ(run.Mem[0x0300], 0xFF) << c.Command << " stored a byte";
  }
}

TEST_F(FirmwareTest, OutputScrollsAtTheBottomRow) {
  TKeys keys;
  keys.Text(std::string(14, '\n')).Text("end");
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[0]), "Upi\x9Aite ? za popis naredbi.") << "the banner's first row scrolled away";
  EXPECT_EQ(Text(run.Screen[14]), Prompt);
  EXPECT_EQ(Text(run.Screen[15]), ">end");
}

// Keys typed while a command still prints wait in the queue: commands typed
// back to back at the runner's pace all run.
TEST_F(FirmwareTest, KeysTypedDuringOutputAreKept) {
  TRun run = Type("I 0\nH\nU 300 A9 5A\nI 300 300\n", 20);
  EXPECT_EQ(Text(run.Screen[13]), ">I 300 300");
  EXPECT_EQ(Text(run.Screen[14]), "0300: A9 5A FF FF FF FF FF FF  .Z......");
  EXPECT_EQ(Text(run.Screen[15]), Prompt);
}

// The same while the kernel works longer than a frame without printing:
// the machine shows a typed key for one frame only, so the fill, the tone,
// the scrolling listing and a program of one's own that calls KEEPKEYS
// ($F824) in its loop look at the keyboard meanwhile.
TEST_F(FirmwareTest, KeysTypedWhileTheKernelWorksAreKept) {
  struct Case {
    const char* Name;
    const char* Typed;
  };
  const Case cases[] = {
      {"a long fill", "N 2000 AFFF 0\n"},
      {"the beep", "Z\n"},
      {"a listing that scrolls", "I 0 FF\n"},
      // LDX #20: 20 times LDY #0: 256 times JSR KEEPKEYS, DEY, BNE; DEX, BNE; RTS
      {"a program's loop with KEEPKEYS", "U 300 A2 14 A0 00 20 24 F8 88 D0 FA CA D0 F5 60\nP 300\n"},
  };
  for (const Case& c : cases) {
    TRun run = Type(std::string(c.Typed) + "U 380 4F 4B\nI 380 380\n", 120);
    const int row = FindRow(run, ">I 380 380");
    if (row < 1) {
      ADD_FAILURE() << c.Name << ": the last command did not arrive";
      continue;
    }
    EXPECT_EQ(Text(run.Screen[row - 1]), ">U 380 4F 4B") << c.Name;
    EXPECT_EQ(Text(run.Screen[row + 1]).substr(0, 12), "0380: 4F 4B ") << c.Name;
  }
}

// MOVE ($F827): A, X point at where a block is, where it goes and its length;
// the two may overlap either way. A page moved up three bytes and back.
TEST_F(FirmwareTest, MoveShiftsABlockOverItselfBothWays) {
  TKeys keys;
  keys.Text("U 400 01 02 03 04 05 06 07 08\nU 4FE 0A 0B\nN 500 507 EE\n")
      .Text("U 300 A9 40 A2 03 4C 27 F8 A9 50 A2 03 4C 27 F8\n")  // A, X = $0340 or $0350, JMP MOVE
      .Text("U 340 00 04 03 04 00 01\nU 350 03 04 00 04 00 01\n")   // $0400 to $0403 and back
      .Text("P 300\nI 400 407\nI 500 507\nP 307\nI 400 407\nI 4F8 507\n");
  TRun run = Keys(keys);
  const int up = FindRow(run, ">P 300");
  ASSERT_GE(up, 0);
  EXPECT_EQ(Text(run.Screen[up + 2]), "0400: 01 02 03 01 02 03 04 05  ........");
  EXPECT_EQ(Text(run.Screen[up + 4]), "0500: FF 0A 0B EE EE EE EE EE  ........") << "the page's last bytes";
  EXPECT_EQ(Text(run.Screen[up + 7]), "0400: 01 02 03 04 05 06 07 08  ........") << "and back";
  EXPECT_EQ(Text(run.Screen[up + 9]), "04F8: FF FF FF FF FF FF 0A 0B  ........");
  EXPECT_EQ(Text(run.Screen[up + 10]), "0500: FF 0A 0B EE EE EE EE EE  ........") << "beyond the block";
}

// A run of kavor-headless with the build's images: exit status, stdout, stderr.
struct TRawRun {
  int Status = -1;
  std::string Out, Err;
};
TRawRun RunHeadless(const std::string& args, const fs::path& dir) {
  const fs::path err = dir / "stderr.txt";
  const std::string cmd = Quote(KAVOR_HEADLESS) + " --roms " + Quote(KAVOR_ROM_DIR) + " " + args + " 2>" +
                          Quote(err.string());
  TRawRun run;
  std::FILE* pipe = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.Out.append(buf, n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> e = ReadBytes(err);
  run.Err.assign(e.begin(), e.end());
  return run;
}

// The lines of --screen-text's UTF-8 output.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(FirmwareTest, APastedFileTypesItsTextAndSkipsWhatTheKeyboardLacks) {
  // CR LF and LF each one Enter, a tab a space; a NUL, a byte that is no
  // UTF-8, the euro sign and an emoji are skipped.
  const std::string text = std::string("U 300 41 \xC4\x8D\r\nI 300 300\n\t?\x00\xFF\xE2\x82\xAC\xF0\x9F\x98\x80", 34);
  std::ofstream(Dir / "paste.txt", std::ios::binary) << text;
  const TRawRun run = RunHeadless("--frames 10 --paste " + Quote((Dir / "paste.txt").string()) + " --screen-text", Dir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("23 characters to type, 4 skipped"), std::string::npos) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[2], ">U 300 41 č");
  EXPECT_EQ(lines[3], BadInput) << "\"č\" is no hex digit";
  EXPECT_EQ(lines[4], ">I 300 300");
  EXPECT_EQ(lines[5], "0300: FF FF FF FF FF FF FF FF  ........");
  EXPECT_EQ(lines[6], "> ?");
}

TEST_F(FirmwareTest, AHugePasteIsCutAtTheQueueAndTheRunEndsWhenTheTextShows) {
  std::ofstream(Dir / "big.txt", std::ios::binary) << std::string(10 << 20, 'x');
  const TRawRun run =
      RunHeadless("--paste " + Quote((Dir / "big.txt").string()) + " --until-text xxxx --screen-text", Dir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Read only as far as the queue can take it.
  EXPECT_NE(run.Err.find("big.txt holds more than the key queue can take: the rest is not read"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("characters are refused"), std::string::npos) << run.Err;
  // The fourth character goes on in the event step after frame 7, is down
  // in frame 8 and shows with its Shift frame.
  EXPECT_EQ(Lines(run.Out).at(0), "9");
  EXPECT_EQ(Lines(run.Out).at(3), ">xxxx");
}

TEST_F(FirmwareTest, UntilTextEndsTheRunAtTheFrameThatShowsIt) {
  TRawRun run = RunHeadless("--type 'I 300\n' --until-text '0300: FF' --frames 200 --screen-text", Dir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 17u);
  const int frame = std::stoi(lines[0]);
  EXPECT_GT(frame, 12) << "six characters two frames apart come first";
  EXPECT_LT(frame, 30);
  EXPECT_EQ(lines[4].substr(0, 8), "0300: FF") << "the screen of that frame";
  run = RunHeadless("--type 'I 300\n' --until-text '0338: FF' --frames 200", Dir);
  EXPECT_GE(std::stoi(run.Out), frame) << "a later row of the listing";
  run = RunHeadless("--type 'I 300\n' --until-text 'nowhere' --frames 50", Dir);
  EXPECT_EQ(run.Status, 3);
  EXPECT_NE(run.Err.find("not shown"), std::string::npos) << run.Err;
}

// The cursor blinks over the C after a Left: in either phase the screen's
// text holds "ABC".
TEST_F(FirmwareTest, TheScreenTextKeepsTheCharacterUnderTheBlinkingCursor) {
  std::ofstream(Dir / "left.keys") << "12 down 37\n13 up\n";
  const std::string keys = " --keys " + Quote((Dir / "left.keys").string());
  bool glyphSeen = false, characterSeen = false;
  for (int frames = 30; frames < 30 + 40; frames += 3) {
    const TRawRun run = RunHeadless("--type ABC" + keys + " --frames " + std::to_string(frames) + " --screen --screen-text", Dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 32u);
    // --screen's codes first: which phase this frame is in.
    glyphSeen |= lines[2].substr(0, 7) == ">AB\\x7F";
    characterSeen |= lines[2].substr(0, 4) == ">ABC";
    EXPECT_EQ(lines[16 + 2], ">ABC") << "frame " << frames << ", screen " << lines[2];
  }
  EXPECT_TRUE(glyphSeen && characterSeen) << "both phases of the blink";
}

TEST_F(FirmwareTest, EmptyRowGivesANewPrompt) {
  TKeys keys;
  keys.Text("   \n");
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[3]), Prompt);
}

TEST_F(FirmwareTest, HelpListsTheCommands) {
  for (const char* command : {"?", "h", "H"}) {
    TKeys keys;
    keys.Text(std::string(command) + "\n");
    TRun run = Keys(keys);
    // Each description starts at column 17.
    const char* rows[] = {
        "Naredbe (brojevi heksadecimalno):",
        "I aaaa [bbbb]    ispis memorije (I nastavlja)",
        "U aaaa bb ...    upis bajtova",
        "aaaa: bb ...     upis retka ispisa",
        "P aaaa           pokreni program (JSR)",
        "N aaaa bbbb bb   napuni memoriju bajtom",
        "Z                zvu\xE8ni signal",
        "B / BASIC        bri\x9Ai ekran / pokreni BASIC",
        "? ili H          ova pomo\xE6",
        "Strelice i Backspace ure\xF0uju, Esc poni\x9Atava,",
        "Ctrl+A velika slova, Ctrl+L bri\232e ekran,",
        "Alt ili F9 i slova: grafi\xE8ki znakovi.",
    };
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(Text(run.Screen[3 + i]), rows[i]) << command;
    EXPECT_EQ(Text(run.Screen[15]), Prompt) << command;
  }
}

TEST_F(FirmwareTest, BrkShowsTheRegistersAndReturnsToThePrompt) {
  TKeys keys;
  keys.Text("U 300 A2 07 A0 2C A9 5E 00\nP 300\n");
  TRun run = Keys(keys);
  EXPECT_EQ(Text(run.Screen[4]).substr(0, 26), "BRK PC=0306 A=5E X=07 Y=2C");
  EXPECT_EQ(Text(run.Screen[5]), Prompt);
  EXPECT_EQ(Text(Keys(keys.Text("x")).Screen[5]), ">x") << "the keyboard still works";
}

// Nothing in the machine raises an interrupt; a snapshot can carry a pending
// request that the program's CLI then lets in after one more instruction.
TEST_F(FirmwareTest, NmiBreaksIntoTheMonitorAndIrqReturns) {
  struct Case {
    uint8_t Request;      // PendingRequest: 1 IRQ, 2 NMI
    const char* Second;   // the row after ">P 300"
    const char* Third;
  } cases[] = {
      {2, "NMI PC=0302", ">"},
      {1, "!", ">"},
  };
  for (const Case& c : cases) {
    TKeys keys;  // CLI, NOP, LDA #'!', JSR PUTCH, RTS
    keys.Text("U 300 58 EA A9 21 20 06 F8 60\n");
    TRun typed = Keys(keys);
    std::vector<uint8_t> snap = ReadBytes(typed.SnapshotFile);
    ASSERT_EQ(snap.size(), 32u + 65535u);
    snap[16] = c.Request;
    const fs::path patched = Dir / "pending.dmp";
    std::ofstream(patched, std::ios::binary).write(reinterpret_cast<const char*>(snap.data()), snap.size());
    TRun run = Run("--frames 40 --load " + Quote(patched.string()) + " --type 'P 300\n'");
    const int row = FindRow(run, ">P 300");
    ASSERT_NE(row, -1);
    EXPECT_EQ(Text(run.Screen[row + 1]).substr(0, 11), c.Second) << int(c.Request);
    EXPECT_EQ(Text(run.Screen[row + 2]), c.Third) << int(c.Request);
  }
}

TEST_F(FirmwareTest, BeepCommandSoundsATone) {
  TKeys keys;
  keys.Text("Z\n");
  TRun beep = Keys(keys, true);
  TKeys quiet;
  quiet.Text("B\n");
  TRun none = Keys(quiet, true);

  auto edges = [](const std::vector<uint8_t>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += s[i] != s[i - 1];
    return n;
  };
  // 1 kHz for 0.2 s: 400 edges, 11 samples apart.
  EXPECT_GE(edges(beep.Sound), 400);
  EXPECT_GE(beep.Sound.size(), 4000u);
  EXPECT_LT(edges(none.Sound), 20) << "clicks only";
  int rises = 0;
  for (size_t i = 1; i < none.Sound.size(); ++i) rises += none.Sound[i] > none.Sound[i - 1];
  EXPECT_GE(rises, 2) << "each key clicks: a short pulse";
  int tone = 0;
  size_t last = 0;
  for (size_t i = 1; i < beep.Sound.size(); ++i)
    if (beep.Sound[i] != beep.Sound[i - 1]) {
      tone += i - last >= 10 && i - last <= 12;
      last = i;
    }
  EXPECT_GE(tone, 350) << "about 1 kHz";
}

TEST_F(FirmwareTest, SnapshotAfterTypingLoadsIntoAFreshRun) {
  TRun typed = Type("Zdravo, SVIJETE! č", 20);
  ASSERT_EQ(Text(typed.Screen[2]), ">Zdravo, SVIJETE! \xE8");
  TRun loaded = Run("--frames 10 --load " + Quote(typed.SnapshotFile.string()));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(Text(loaded.Screen[r]), Text(typed.Screen[r])) << "row " << r;
  TRun goesOn = Run("--frames 10 --load " + Quote(typed.SnapshotFile.string()) + " --type ' Ok'");
  EXPECT_EQ(Text(goesOn.Screen[2]), ">Zdravo, SVIJETE! \xE8 Ok");
}

// --- the images ---------------------------------------------------------------

std::vector<uint8_t> Image(const char* name) { return ReadBytes(fs::path(KAVOR_ROM_DIR) / name); }

TEST(FirmwareImages, SevenImagesOf2048BytesWithVectorsIntoTheProtectedKernel) {
  for (const char* name : {"CHRGEN.rom", "BAS01.rom", "BAS02.rom", "BAS03.rom", "BAS04.rom", "EXMD.rom", "Velmon.rom"})
    EXPECT_EQ(Image(name).size(), 2048u) << name;
  std::vector<uint8_t> velmon = Image("Velmon.rom");
  ASSERT_EQ(velmon.size(), 2048u);
  for (int v = 0; v < 3; ++v) {
    const unsigned target = velmon[0x7FA + 2 * v] | velmon[0x7FB + 2 * v] << 8;
    EXPECT_GE(target, 0xF800u) << "vector " << v;
    EXPECT_LT(target, 0xFFFAu) << "vector " << v;
  }
}

TEST(FirmwareImages, GlyphsCoverAsciiCroatianLettersBlocksAndCursor) {
  std::vector<uint8_t> rom = Image("CHRGEN.rom");
  ASSERT_EQ(rom.size(), 2048u);
  auto glyph = [&](int code) { return std::string(rom.begin() + 8 * code, rom.begin() + 8 * code + 8); };
  const std::string blank(8, '\0');
  EXPECT_EQ(glyph(' '), blank);
  std::vector<int> drawn;
  for (int c = 33; c <= 126; ++c) drawn.push_back(c);
  for (int c : {232, 230, 240, 154, 158, 200, 198, 208, 138, 142, 164, 247, 179}) drawn.push_back(c);
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_NE(glyph(drawn[i]), blank) << "code " << drawn[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(glyph(drawn[i]), glyph(drawn[j])) << drawn[i] << " looks like " << drawn[j];
  }
  // Bit 0 is the leftmost pixel: the letters are drawn in columns 1-5,
  // nothing at the right edge.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(rom[8 * 'I' + k] & 0xC0, 0) << "line " << k;
  EXPECT_EQ(rom[8 * 'I'], 0x1C) << "the top bar of I, columns 2-4";
  // Quarter blocks $10-$1F: bit 0 top left, 1 top right, 2 bottom left, 3 bottom right.
  for (int v = 0; v < 16; ++v)
    for (int k = 0; k < 8; ++k) {
      const int half = k < 4 ? 0 : 2;
      const uint8_t expect = ((v >> half & 1) ? 0x0F : 0) | ((v >> half & 2) ? 0xF0 : 0);
      EXPECT_EQ(rom[8 * (0x10 + v) + k], expect) << "block " << v << " line " << k;
    }
  EXPECT_EQ(glyph(0x7F), std::string(8, '\xFF')) << "the cursor";
}

// "Kopiraj ekran" copies each code as the character its glyph shows: the
// table comes from the same pictures, and here it is held against the
// image's pixels.
TEST(FirmwareImages, TheScreenTextTableAgreesWithTheGlyphs) {
  std::vector<uint8_t> rom = Image("CHRGEN.rom");
  ASSERT_EQ(rom.size(), 2048u);
  auto lit = [&](int code, int line, int bit) { return (rom[8 * code + line] >> bit & 1) != 0; };
  enum { Up = 1, Down = 2, Left = 4, Right = 8 };
  struct TArms {
    char32_t C;
    int Arms;
  };
  const TArms box[] = {
      {U'─', Left | Right},      {U'│', Up | Down},          {U'┌', Down | Right},       {U'┐', Down | Left},
      {U'└', Up | Right},        {U'┘', Up | Left},          {U'├', Up | Down | Right},  {U'┤', Up | Down | Left},
      {U'┬', Left | Right | Down}, {U'┴', Left | Right | Up}, {U'┼', Up | Down | Left | Right},
  };
  enum { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
  const TArms blocks[] = {
      {U'▘', TopLeft},  {U'▝', TopRight},  {U'▀', TopLeft | TopRight}, {U'▖', BottomLeft},
      {U'▌', TopLeft | BottomLeft}, {U'▞', TopRight | BottomLeft}, {U'▛', TopLeft | TopRight | BottomLeft},
      {U'▗', BottomRight}, {U'▚', TopLeft | BottomRight}, {U'▐', TopRight | BottomRight},
      {U'▜', TopLeft | TopRight | BottomRight}, {U'▄', BottomLeft | BottomRight},
      {U'▙', TopLeft | BottomLeft | BottomRight}, {U'▟', TopRight | BottomLeft | BottomRight}, {U'█', 15},
  };
  int boxSeen = 0, blockSeen = 0;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char32_t c = ScreenCodeText[code];
    bool blank = true;
    for (int k = 0; k < 8; ++k) blank = blank && rom[8 * code + k] == 0;
    // A blank glyph copies as a space; so do a few lit ones (the cursor).
    if (c == U' ') continue;
    EXPECT_FALSE(blank) << "a blank glyph copies as a visible character";
    bool special = false;
    for (const TArms& b : box)
      if (b.C == c) {
        special = true;
        ++boxSeen;
        const int arms = (lit(code, 0, 3) ? Up : 0) | (lit(code, 7, 3) ? Down : 0) | (lit(code, 3, 0) ? Left : 0) |
                         (lit(code, 3, 7) ? Right : 0);
        EXPECT_EQ(arms, b.Arms);
      }
    for (const TArms& b : blocks)
      if (b.C == c) {
        special = true;
        ++blockSeen;
        const int quarters = (lit(code, 0, 0) ? TopLeft : 0) | (lit(code, 0, 7) ? TopRight : 0) |
                             (lit(code, 7, 0) ? BottomLeft : 0) | (lit(code, 7, 7) ? BottomRight : 0);
        EXPECT_EQ(quarters, b.Arms);
      }
    if (!special) {
      EXPECT_EQ(c, Win1250ToUnicode(static_cast<uint8_t>(code))) << "a letter copies as itself";
    }
  }
  EXPECT_EQ(boxSeen, 11);
  EXPECT_EQ(blockSeen, 15);
  EXPECT_EQ(ScreenCodeText[0x7F], U' ') << "the cursor";
  EXPECT_EQ(ScreenCodeText[0x0C], U' ') << "the checkerboard";
}

}  // namespace
