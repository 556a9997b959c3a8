// The keyboard matrix: eight rows at $BFE0-$BFE7, one bit a key, a key that
// is down reads as 0. The host's events set a small key state; the rows are
// computed from it when the processor reads them after it changed.
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "machine/Machine.h"

namespace {

// What holds a key of the matrix down.
enum TKeySource : uint8_t {
  ksChar,   // KeyChar is First or Second
  ksCode,   // KeyCode is First or Second
  ksCtrl,   // CtrlDown
  ksAlt,    // AltDown
  ksShift,  // ShiftLatch
};

struct TMatrixKey {
  TKeySource Source;
  uint8_t First;
  uint8_t Second;
};

constexpr TMatrixKey Ch(uint8_t c) { return {ksChar, c, c}; }
constexpr TMatrixKey Ch(uint8_t c, uint8_t d) { return {ksChar, c, d}; }
constexpr TMatrixKey Vk(uint8_t v) { return {ksCode, v, v}; }
constexpr TMatrixKey Vk(uint8_t v, uint8_t w) { return {ksCode, v, w}; }

// Row $BFE0 + r, bit b. Characters are Windows-1250 codes.
constexpr TMatrixKey KeyMatrix[8][8] = {
    // $BFE0: Backspace, Right, Enter, Esc, division sign, Ctrl, Alt, Shift
    {Vk(8), Vk(39), Ch(13), Vk(27), Ch(247), {ksCtrl, 0, 0}, {ksAlt, 0, 0}, {ksShift, 0, 0}},
    // $BFE1: ^ @, Down/Up, : *, 1 !, currency sign, Q, A, Y
    {Ch('^', '@'), Vk(40, 38), Ch(':', '*'), Ch('1', '!'), Ch(164), Ch('q', 'Q'), Ch('a', 'A'), Ch('y', 'Y')},
    // $BFE2: dj, Left, ; +, 2 ", / ?, W, S, X
    {Ch(240, 208), Vk(37), Ch(';', '+'), Ch('2', '"'), Ch('/', '?'), Ch('w', 'W'), Ch('s', 'S'), Ch('x', 'X')},
    // $BFE3: s caron, - =, c acute, 3 #, z caron, E, D, C
    {Ch(154, 138), Ch('-', '='), Ch(230, 198), Ch('3', '#'), Ch(158, 142), Ch('e', 'E'), Ch('d', 'D'), Ch('c', 'C')},
    // $BFE4: P, 0, c caron, 4 $, . >, R, F, V
    {Ch('p', 'P'), Ch('0'), Ch(232, 200), Ch('4', '$'), Ch('.', '>'), Ch('r', 'R'), Ch('f', 'F'), Ch('v', 'V')},
    // $BFE5: O, 9 ), L, 5 %, , <, T, G, B
    {Ch('o', 'O'), Ch('9', ')'), Ch('l', 'L'), Ch('5', '%'), Ch(',', '<'), Ch('t', 'T'), Ch('g', 'G'), Ch('b', 'B')},
    // $BFE6: }, ], J, 6 &, space, Z, H, N
    {Ch('}'), Ch(']'), Ch('j', 'J'), Ch('6', '&'), Ch(' '), Ch('z', 'Z'), Ch('h', 'H'), Ch('n', 'N')},
    // $BFE7: I, 8 (, K, 7, M, U, <, l stroke
    {Ch('i', 'I'), Ch('8', '('), Ch('k', 'K'), Ch('7'), Ch('m', 'M'), Ch('u', 'U'), Ch('<'), Ch(179)},
};

// The matrix turned around for the row reads: for each row, the bits that a
// character, a key code below 256 or a modifier holds down.
struct TRowMasks {
  uint8_t ByChar[8][256];
  uint8_t ByCode[8][256];
  uint8_t Ctrl[8], Alt[8], Shift[8];
};

constexpr TRowMasks MakeRowMasks() {
  TRowMasks masks{};
  for (unsigned row = 0; row < 8; ++row)
    for (unsigned bit = 0; bit < 8; ++bit) {
      const TMatrixKey& key = KeyMatrix[row][bit];
      const auto value = static_cast<uint8_t>(1u << bit);
      if (key.Source == ksChar) {
        masks.ByChar[row][key.First] |= value;
        masks.ByChar[row][key.Second] |= value;
      } else if (key.Source == ksCode) {
        masks.ByCode[row][key.First] |= value;
        masks.ByCode[row][key.Second] |= value;
      } else if (key.Source == ksCtrl) {
        masks.Ctrl[row] |= value;
      } else if (key.Source == ksAlt) {
        masks.Alt[row] |= value;
      } else {
        masks.Shift[row] |= value;
      }
    }
  return masks;
}

constexpr TRowMasks RowMasks = MakeRowMasks();

}  // namespace

uint8_t TMachine::ReadKeyboardRow(uint16_t address) const {
  if ((address & 0xFFF8) != 0xBFE0) return 0xFF;
  const unsigned row = address & 7u;
  // The bits of every key held down in this row.
  unsigned held = RowMasks.ByChar[row][KeyChar];
  if (KeyCode < 256) held |= RowMasks.ByCode[row][KeyCode];
  if (CtrlDown) held |= RowMasks.Ctrl[row];
  if (AltDown) held |= RowMasks.Alt[row];
  if (ShiftLatch) held |= RowMasks.Shift[row];
  // Each holding key replaces the byte in the order of its bit: the highest
  // one wins, the row shows only its bit clear.
  auto result = static_cast<uint8_t>(~std::bit_floor(held));
  // The graphics lock holds the Alt key of row $BFE0 down besides any other.
  if (row == 0 && GraphicsLock) result &= 0xBF;
  return result;
}

static_assert(std::is_standard_layout_v<TMachine>);
static_assert(offsetof(TMachine, KeyStateSpare) - offsetof(TMachine, KeyCode) + 1 == sizeof TMachine::RowsMadeFrom,
              "the key state's bytes lie side by side");

void TMachine::MakeRows() {
  for (unsigned row = 0; row < 8; ++row) Rows[row] = ReadKeyboardRow(uint16_t(0xBFE0 + row));
  std::memcpy(RowsMadeFrom, KeyStateBytes(), sizeof RowsMadeFrom);
}

void TMachine::KeyDown(uint16_t vk, TShiftState shift) {
  if (KeyLog) KeyLog->KeyEvent({FrameCount, ekDown, vk, shift, 0});
  const TShiftState held = shift & (ssShift | ssCtrl | ssAlt);
  // Ctrl and Alt count only alone: AltGr arrives as Ctrl+Alt and clears both.
  CtrlDown = held == ssCtrl;
  AltDown = held == ssAlt;
  if (vk == vkF9) GraphicsLock = !GraphicsLock;
  if (KeyHook && (vk == vkF5 || vk == vkF6 || vk == vkF12)) KeyHook->FunctionKey(vk);
  KeyCode = vk;
}

void TMachine::KeyPress(uint8_t ch) {
  if (KeyLog) KeyLog->KeyEvent({FrameCount, ekChar, 0, 0, ch});
  // With Ctrl or Alt the key's own code stands in for the character: the
  // virtual-key code of a letter is its capital, so Ctrl+A gives "a".
  KeyChar = (CtrlDown || AltDown) ? static_cast<uint8_t>(KeyCode + 32) : ch;
}

void TMachine::KeyUp() {
  if (KeyLog) KeyLog->KeyEvent({FrameCount, ekUp, 0, 0, 0});
  KeyCode = 0;
}

void TMachine::LatchShift() {
  ShiftLatch = ShiftNeeded[KeyChar] || KeyCode == vkUp;
  KeyChar = NoKey;
}

bool TMachine::CodeIsKey(uint16_t vk) {
  if (vk >= 256) return false;
  for (const auto& row : RowMasks.ByCode)
    if (row[vk]) return true;
  return false;
}

bool TMachine::CharIsKey(uint8_t ch) {
  for (const auto& row : RowMasks.ByChar)
    if (row[ch]) return true;
  return false;
}

// TKeyState and TMachine name these fields alike: one list serves both ways.
template <class To, class From>
static void CopyKeyState(To& to, const From& from) {
  to.KeyChar = from.KeyChar;
  to.KeyCode = from.KeyCode;
  to.CtrlDown = from.CtrlDown;
  to.AltDown = from.AltDown;
  to.ShiftLatch = from.ShiftLatch;
  to.GraphicsLock = from.GraphicsLock;
  to.SpeakerLevel = from.SpeakerLevel;
}

TKeyState KeyStateOf(const TMachine& m) {
  TKeyState s;
  CopyKeyState(s, m);
  return s;
}

void ApplyKeyState(const TKeyState& s, TMachine& m) { CopyKeyState(m, s); }
