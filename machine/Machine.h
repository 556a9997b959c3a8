// The Kavor around its 6502: the 64 KiB address space with its ports, the
// character generator, the keyboard matrix, the text display and the speaker.
//
// How to drive it: own one TMachine, point TMachine::Current at it (the bus
// functions the CPU core calls reach the machine through it), call LoadRoms,
// then CpuReset(Regs), ResetSound() and CpuRun(Regs). The program's own
// FrameCallback calls FrameStep() once per frame, then delivers the host's
// key events (KeyDown, KeyPress, KeyUp; while running, through a TKeyQueue,
// machine/KeyQueue.h) and answers the run state; the front ends do this
// through the one frame order of machine/FrameLoop.h.
//
// The machine does no host I/O of its own except reading the ROM images:
// errors go to a TErrorReport, finished sound blocks to a TAudioOutput, and
// F5/F6/F12 to a TKeyHook, each supplied by the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cpu6502/cpu6502.h"
#include "machine/KeyEvent.h"

// The bus's rare paths, kept out of line so that the bus inlines into every
// body of the CPU's run loop. Under clang, whose loop is a function per body,
// they also save every register they use: a call that clobbers registers
// would make each body that might take it save and restore them on every run.
#if defined(__clang__) && (defined(__x86_64__) || defined(__aarch64__))
#define KAVOR_BUS_SLOW_PATH __attribute__((noinline, cold, preserve_all))
#else
#define KAVOR_BUS_SLOW_PATH __attribute__((noinline, cold))
#endif

// Host key codes (Windows virtual-key codes) the machine looks at.
constexpr uint16_t vkBack = 8;
constexpr uint16_t vkReturn = 13;
constexpr uint16_t vkEscape = 27;
constexpr uint16_t vkLeft = 37;
constexpr uint16_t vkUp = 38;
constexpr uint16_t vkRight = 39;
constexpr uint16_t vkDown = 40;
constexpr uint16_t vkF5 = 116;
constexpr uint16_t vkF6 = 117;
constexpr uint16_t vkF9 = 120;
constexpr uint16_t vkF12 = 123;

// A rectangle of the main window's client area; Right and Bottom lie just
// outside it.
struct TScreenRect {
  int Left, Top, Right, Bottom;
};
// Where the 384 x 128 picture is drawn: normal size (394 x 256) and double
// size (768 x 512, each pixel a 2 x 4 block).
constexpr TScreenRect NormalScreenRect{10, 40, 404, 296};
constexpr TScreenRect DoubleScreenRect{10, 40, 778, 552};

// Entry i is i with its bit order reversed: a glyph's bit 0 is its leftmost
// pixel, a picture byte's most significant bit is.
inline constexpr std::array<uint8_t, 256> BitReverse = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b)
      if (i & (1u << b)) r |= 0x80u >> b;
    table[i] = static_cast<uint8_t>(r);
  }
  return table;
}();

// The 46 Windows-1250 characters for which the emulated Shift key is
// latched: the shifted signs, A-Z and the Croatian capitals.
inline constexpr std::array<bool, 256> ShiftNeeded = [] {
  std::array<bool, 256> set{};
  for (uint8_t c : {'!', '"', '#', '$', '%', '&', '(', ')', '*', '+', '<', '=', '>', '?', '@'})
    set[c] = true;
  for (unsigned c = 'A'; c <= 'Z'; ++c) set[c] = true;
  for (unsigned c : {138u, 142u, 198u, 200u, 208u}) set[c] = true;  // S Z C C D with marks
  return set;
}();

// Receives the text of a failure (without the closing full stop).
class TErrorReport {
 public:
  virtual ~TErrorReport() = default;
  virtual void ReportError(const std::string& message) = 0;
  // A file's failure: by default the message alone, as the window shows it.
  virtual void ReportFileError(const std::string& path, const std::string& message) {
    static_cast<void>(path);
    ReportError(message);
  }
};

// Receives one frame's samples (22050 Hz, unsigned 8-bit, mono). The block
// is only valid during the call: an implementation copies what it keeps.
class TAudioOutput {
 public:
  virtual ~TAudioOutput() = default;
  virtual void QueueBlock(const uint8_t* samples, int count) = 0;
};

// Receives F5, F6 and F12 from KeyDown, after F9 and before KeyCode is set.
class TKeyHook {
 public:
  virtual ~TKeyHook() = default;
  virtual void FunctionKey(uint16_t vk) = 0;
};

class TMachine {
 public:
  static constexpr int CyclesPerSample = 50;
  static constexpr int SoundBufSize = 20000;
  static constexpr int ScreenWidth = 384;   // pixels
  static constexpr int ScreenHeight = 128;  // pixels
  static constexpr int ScreenStride = 48;   // bytes per pixel row
  static constexpr uint16_t ScreenBase = 0xB00F;  // row r, column c at +64r+c
  static constexpr uint8_t NoKey = '~';

  // The machine the free bus functions of the CPU core forward to.
  static TMachine* Current;

  // A machine as start-up leaves it: Mem all $FF, CharRom zeros, Regs zero
  // with CyclesPerFrame 20000, no key, speaker low.
  TMachine();

  // --- address space -------------------------------------------------------
  TCpuRegs Regs{};
  uint8_t Mem[65536]{};
  uint8_t CharRom[2048]{};

  // The seven image files, in the order LoadRoms reads them.
  static constexpr const char* RomFiles[7] = {"CHRGEN.rom", "BAS01.rom", "BAS02.rom", "BAS03.rom",
                                              "BAS04.rom",  "EXMD.rom",  "Velmon.rom"};
  // How LoadRoms opens the images: for reading and writing, so that a
  // read-only image fails as "File access denied", or for reading only, for
  // a folder that belongs to the system.
  enum TRomAccess { raReadWrite, raReadOnly };

  // Fills Mem with $FF and loads the seven images from the directory dir;
  // stops at the first failure and reports it (the delivered bytes stay).
  void LoadRoms(const std::string& dir, TErrorReport& errors, TRomAccess access = raReadWrite);

  // The plain read: no device answers.
  uint8_t BusFetch(uint16_t address) const { return Mem[address]; }

  // $2000 reads 0; $BFE0-$BFE7 read (and store) the keyboard rows.
  uint8_t BusRead(uint16_t address) {
    if (address == 0x2000) return 0;
    if ((address & 0xFFF8) == 0xBFE0) [[unlikely]] {
      // The row as a signed difference: the tables are then reached at a
      // fixed offset from the address, with no register for the row.
      const int row = int(address) - 0xBFE0;
      const uint8_t value = KeyboardRow(unsigned(row));
      RowsRead[row] = value;
      Mem[address] = value;
      return value;
    }
    return Mem[address];
  }

  // $F800-$FFFF drop writes; $BFE0 toggles the speaker and keeps its byte.
  void BusWrite(uint16_t address, uint8_t value) {
    if (address > 0xF7FF) return;
    if (address == 0xBFE0) [[unlikely]] {
      SpeakerEdge();
      SpeakerLevel ^= 0xFF;
      return;
    }
    Mem[address] = value;
  }

  // --- keyboard ------------------------------------------------------------
  // The six fields the rows depend on lie side by side, in KeyStateBytes.
  uint16_t KeyCode = 0;     // virtual-key code of the last key-down, 0 after a key-up
  uint8_t KeyChar = NoKey;  // Windows-1250 code of the last character, '~' none
  bool CtrlDown = false;
  bool AltDown = false;
  bool ShiftLatch = false;
  bool GraphicsLock = false;
  uint8_t KeyStateSpare = 0;  // makes the key state eight bytes, compared at once; never set
  TKeyHook* KeyHook = nullptr;
  TKeyLog* KeyLog = nullptr;  // told of each KeyDown, KeyPress and KeyUp
  // What the last BusRead of each row gave, for the debugger ($FF before any).
  uint8_t RowsRead[8]{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  // The row byte of $BFE0-$BFE7 from the keyboard state; $FF elsewhere.
  uint8_t ReadKeyboardRow(uint16_t address) const;
  // What ReadKeyboardRow gives for row $BFE0 + row: the eight bytes are kept
  // ready and worked out again only when the key state differs from the one
  // they were made from, whoever changed it.
  uint8_t KeyboardRow(unsigned row) {
    if (std::memcmp(KeyStateBytes(), RowsMadeFrom, sizeof RowsMadeFrom) != 0) [[unlikely]] MakeRows();
    return Rows[row];
  }
  // The rows ReadKeyboardRow gives for the key state in RowsMadeFrom: kept
  // by KeyboardRow, not for use elsewhere. No state matches the start.
  uint8_t Rows[8]{};
  uint8_t RowsMadeFrom[8]{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Host key-down: virtual-key code and the modifiers held.
  void KeyDown(uint16_t vk, TShiftState shift);
  // Host character event: one Windows-1250 byte.
  void KeyPress(uint8_t ch);
  // Host key-up of any key.
  void KeyUp();
  // Latches the emulated Shift key from the frame's key, then clears KeyChar.
  void LatchShift();
  // Whether a key-down of vk holds a key of the matrix (Backspace, Esc, the
  // arrows), and whether the character ch presses one.
  static bool CodeIsKey(uint16_t vk);
  static bool CharIsKey(uint8_t ch);

  // The bytes of KeyCode to KeyStateSpare, which have no padding between them.
  const uint8_t* KeyStateBytes() const {
    return reinterpret_cast<const uint8_t*>(this) + offsetof(TMachine, KeyCode);
  }
  // Works out the eight rows from the key state and notes the state.
  KAVOR_BUS_SLOW_PATH void MakeRows();

  // --- display -------------------------------------------------------------
  // 384 x 128, one bit a pixel, 48 bytes a row, most significant bit leftmost.
  uint8_t ScreenBmp[ScreenHeight * ScreenStride]{};
  // Renders all 16 x 48 cells from Mem through CharRom into ScreenBmp. Only
  // the cells that would change are drawn: ScreenBmp is written by nothing
  // else.
  void RenderScreen();
  // What the picture was last drawn from: the codes of the cells and the
  // generator (kept by RenderScreen, not for use elsewhere).
  bool PictureDrawn = false;
  // Counts the renders that drew anything: while it stands, ScreenBmp has
  // not changed.
  uint64_t PictureChanges = 0;
  uint8_t DrawnCells[16 * 48]{};
  uint8_t DrawnGlyphs[2048]{};

  // --- speaker -------------------------------------------------------------
  uint8_t SpeakerLevel = 0;
  int32_t SoundMark = 0;
  uint8_t SoundBuf[SoundBufSize]{};
  int32_t SoundLen = 0;
  TAudioOutput* Audio = nullptr;
  // The frame's flips so far, as CyclesLeft stood at each (the first
  // MaxFlips of them kept), for the recording that places them in time.
  static constexpr int MaxFlips = 8192;
  int32_t FlipCount = 0;
  int32_t FlipLeft[MaxFlips]{};

  // Appends the samples of the current level up to the current cycle;
  // samples past the buffer's 20000 are dropped (one block a frame stays).
  KAVOR_BUS_SLOW_PATH void SpeakerEdge();
  // Hands the frame's samples to Audio (an empty block too) and empties the
  // buffer and the frame's flips.
  void FlushSound();
  // Speaker low, mark at the frame start, buffer empty.
  void ResetSound();

  // --- frame ---------------------------------------------------------------
  // Frames completed: FrameStep counts them; key events carry the count.
  int64_t FrameCount = 0;
  // The machine's share of the frame callback: LatchShift, RenderScreen,
  // FlushSound, and the frame counted.
  void FrameStep();
};

// What a snapshot file leaves out of a machine at a frame boundary: the key
// state and the speaker's level. A fresh machine's by default.
struct TKeyState {
  uint8_t KeyChar = TMachine::NoKey;
  uint16_t KeyCode = 0;
  bool CtrlDown = false, AltDown = false, ShiftLatch = false, GraphicsLock = false;
  uint8_t SpeakerLevel = 0;
};

// The machine's key state and speaker level.
TKeyState KeyStateOf(const TMachine& m);
// Puts a key state and speaker level into the machine.
void ApplyKeyState(const TKeyState& state, TMachine& m);
