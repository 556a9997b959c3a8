// The keyboard matrix seen frame by frame: events are delivered between two
// frames, the processor reads the rows during a frame, and the frame ends
// with LatchShift.
#include <array>
#include <cstring>

#include "MachineFixture.h"

namespace {

using TRows = std::array<uint8_t, 8>;

class KeyboardTest : public MachineTest {
 protected:
  // One frame: the processor reads all rows (twice: the state does not
  // change within a frame), then the frame callback latches Shift.
  TRows Frame() {
    TRows rows{};
    for (unsigned r = 0; r < 8; ++r) rows[r] = BusRead(static_cast<uint16_t>(0xBFE0 + r));
    for (unsigned r = 0; r < 8; ++r) EXPECT_EQ(BusRead(static_cast<uint16_t>(0xBFE0 + r)), rows[r]);
    M.LatchShift();
    return rows;
  }
  // A character typed as the host delivers it: key-down, character, key-up.
  void Type(uint8_t ch, uint16_t vk = 0, TShiftState shift = 0) {
    M.KeyDown(vk, shift);
    M.KeyPress(ch);
    M.KeyUp();
  }
};

// Rows with only row r reading `byte` (row 0 is $BFE0).
TRows Only(unsigned r, uint8_t byte) {
  TRows rows;
  rows.fill(0xFF);
  rows[r] = byte;
  return rows;
}
const TRows Idle = Only(0, 0xFF);

TEST_F(KeyboardTest, NoKeyReadsFFEverywhereAndOtherAddressesToo) {
  EXPECT_EQ(Frame(), Idle);
  EXPECT_EQ(M.ReadKeyboardRow(0xBFDF), 0xFF);
  EXPECT_EQ(M.ReadKeyboardRow(0xBFE8), 0xFF);
  EXPECT_EQ(M.ReadKeyboardRow(0x0000), 0xFF);
}

// Every character key of the matrix, as the row it presses.
TEST_F(KeyboardTest, EachCharacterPressesItsKey) {
  struct Case {
    unsigned Row, Bit;
    const char* Chars;  // Windows-1250 bytes
  };
  const Case cases[] = {
      {0, 2, "\r"},       {0, 4, "\xF7"},    {1, 0, "^@"},       {1, 2, ":*"},       {1, 3, "1!"},
      {1, 4, "\xA4"},     {1, 5, "qQ"},      {1, 6, "aA"},       {1, 7, "yY"},       {2, 0, "\xF0\xD0"},
      {2, 2, ";+"},       {2, 3, "2\""},     {2, 4, "/?"},       {2, 5, "wW"},       {2, 6, "sS"},
      {2, 7, "xX"},       {3, 0, "\x9A\x8A"}, {3, 1, "-="},      {3, 2, "\xE6\xC6"}, {3, 3, "3#"},
      {3, 4, "\x9E\x8E"}, {3, 5, "eE"},      {3, 6, "dD"},       {3, 7, "cC"},       {4, 0, "pP"},
      {4, 1, "0"},        {4, 2, "\xE8\xC8"}, {4, 3, "4$"},      {4, 4, ".>"},       {4, 5, "rR"},
      {4, 6, "fF"},       {4, 7, "vV"},      {5, 0, "oO"},       {5, 1, "9)"},       {5, 2, "lL"},
      {5, 3, "5%"},       {5, 4, ","},       {5, 5, "tT"},       {5, 6, "gG"},       {5, 7, "bB"},
      {6, 0, "}"},        {6, 1, "]"},       {6, 2, "jJ"},       {6, 3, "6&"},       {6, 4, " "},
      {6, 5, "zZ"},       {6, 6, "hH"},      {6, 7, "nN"},       {7, 0, "iI"},       {7, 1, "8("},
      {7, 2, "kK"},       {7, 3, "7"},       {7, 4, "mM"},       {7, 5, "uU"},       {7, 7, "\xB3"},
  };
  for (const Case& c : cases) {
    for (const char* p = c.Chars; *p; ++p) {
      const auto ch = static_cast<uint8_t>(*p);
      SCOPED_TRACE(testing::Message() << "character " << int(ch));
      Type(ch);
      EXPECT_EQ(Frame(), Only(c.Row, static_cast<uint8_t>(~(1u << c.Bit))));
      // Shift follows one frame later, for the characters that need it.
      EXPECT_EQ(Frame(), Only(0, ShiftNeeded[ch] ? 0x7F : 0xFF));
      EXPECT_EQ(Frame(), Idle);
    }
  }
}

TEST_F(KeyboardTest, LessThanPressesTwoKeysThenShift) {
  Type('<');
  TRows both = Idle;
  both[5] = 0xEF;
  both[7] = 0xBF;
  EXPECT_EQ(Frame(), both);
  EXPECT_EQ(Frame(), Only(0, 0x7F));
}

TEST_F(KeyboardTest, CharactersOutsideTheMatrixPressNothing) {
  for (uint8_t ch : {'~', '\'', '[', '{', '`', '_', '|', '\\'}) {
    Type(ch);
    EXPECT_EQ(Frame(), Idle) << int(ch);
    EXPECT_EQ(Frame(), Idle) << int(ch);
  }
}

TEST_F(KeyboardTest, ShiftNeededHoldsTheShiftedSignsAndCapitals) {
  int members = 0;
  for (bool b : ShiftNeeded) members += b;
  EXPECT_EQ(members, 46);
  for (uint8_t ch : {'0', '9', 'a', 'z', ':', ';', '-', ',', '.', '/', '^', ']', '}', '~'})
    EXPECT_FALSE(ShiftNeeded[ch]) << ch;
  for (uint8_t ch : {0xA4, 0xF7, 0xB3, 0x9A, 0x9E, 0xE6, 0xE8, 0xF0}) EXPECT_FALSE(ShiftNeeded[ch]) << int(ch);
}

TEST_F(KeyboardTest, ACapitalReadsAsItsKeyThenAsShiftAlone) {
  Type('Q', 'Q', ssShift);
  EXPECT_EQ(Frame(), Only(1, 0xDF));
  EXPECT_EQ(Frame(), Only(0, 0x7F));
  EXPECT_EQ(Frame(), Idle);
}

TEST_F(KeyboardTest, OnlyTheLastCharacterOfAnEventPassCounts) {
  M.KeyPress('q');
  M.KeyPress('w');
  EXPECT_EQ(Frame(), Only(2, 0xDF));
}

TEST_F(KeyboardTest, KeysFromTheKeyCodeStayDownUntilAKeyUp) {
  struct Case {
    uint16_t Vk;
    unsigned Row;
    uint8_t Byte;
  };
  const Case cases[] = {
      {vkBack, 0, 0xFE}, {vkRight, 0, 0xFD}, {vkEscape, 0, 0xF7},
      {vkDown, 1, 0xFD}, {vkUp, 1, 0xFD},    {vkLeft, 2, 0xFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Vk);
    M.KeyDown(c.Vk, 0);
    TRows held = Only(c.Row, c.Byte);
    EXPECT_EQ(Frame(), held);
    if (c.Vk == vkUp) held[0] = 0x7F;  // Up adds Shift from the second frame on
    EXPECT_EQ(Frame(), held);
    EXPECT_EQ(Frame(), held);
    M.KeyUp();
    EXPECT_EQ(Frame(), Only(0, c.Vk == vkUp ? 0x7F : 0xFF));  // Shift stays one frame
    EXPECT_EQ(Frame(), Idle);
  }
}

TEST_F(KeyboardTest, AnotherKeyDownReplacesAHeldArrow) {
  M.KeyDown(vkLeft, 0);
  EXPECT_EQ(Frame(), Only(2, 0xFD));
  M.KeyDown(vkEscape, 0);
  EXPECT_EQ(Frame(), Only(0, 0xF7));
}

TEST_F(KeyboardTest, ACharacterBeatsADownArrowOfTheSameRow) {
  M.KeyPress('q');
  M.KeyDown(vkDown, 0);
  EXPECT_EQ(Frame(), Only(1, 0xDF));  // bit 5 beats bit 1
  EXPECT_EQ(Frame(), Only(1, 0xFD));
  EXPECT_EQ(Frame(), Only(1, 0xFD));
}

TEST_F(KeyboardTest, CtrlWithUpGivesCtrlThenShift) {
  M.KeyDown(vkUp, ssCtrl);
  TRows first = Only(1, 0xFD);
  first[0] = 0xDF;
  EXPECT_EQ(Frame(), first);
  TRows later = Only(1, 0xFD);
  later[0] = 0x7F;  // Shift (bit 7) beats Ctrl (bit 5)
  EXPECT_EQ(Frame(), later);
}

TEST_F(KeyboardTest, CtrlAloneStaysDownUntilAKeyDownWithoutIt) {
  M.KeyDown(17, ssCtrl);  // the Ctrl key itself
  M.KeyUp();
  EXPECT_EQ(Frame(), Only(0, 0xDF));
  EXPECT_EQ(Frame(), Only(0, 0xDF));
  M.KeyDown('A', 0);
  M.KeyUp();
  EXPECT_EQ(Frame(), Idle);
}

TEST_F(KeyboardTest, CtrlOrAltTurnTheKeyCodeIntoTheCharacter) {
  struct Case {
    const char* What;
    uint16_t Vk;
    TShiftState Shift;
    uint8_t Delivered;
    uint8_t KeyChar;
    unsigned Row;
    uint8_t Byte;
    uint8_t Row0;  // row $BFE0 in the same frame
  };
  const Case cases[] = {
      {"Ctrl+C", 'C', ssCtrl, 3, 'c', 3, 0x7F, 0xDF},
      {"Ctrl+Enter", vkReturn, ssCtrl, 10, '-', 3, 0xFD, 0xDF},  // not the Enter key
      {"Alt+A", 'A', ssAlt, 'a', 'a', 1, 0xBF, 0xBF},
      {"Ctrl+Alt gives the character unchanged", 'L', ssCtrl | ssAlt, 0xB3, 0xB3, 7, 0x7F, 0xFF},
      {"Shift+Ctrl clears Ctrl", 'C', ssShift | ssCtrl, 'C', 'C', 3, 0x7F, 0xFF},
      {"Ctrl with a code that wraps", 240, ssCtrl, 0, 16, 0, 0xDF, 0xDF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    M.KeyDown(c.Vk, c.Shift);
    M.KeyPress(c.Delivered);
    EXPECT_EQ(M.KeyChar, c.KeyChar);
    M.KeyUp();
    TRows rows = Only(c.Row, c.Byte);
    rows[0] = c.Row == 0 ? c.Byte : c.Row0;
    EXPECT_EQ(Frame(), rows);
    M.KeyDown(0, 0);  // a plain key-down releases Ctrl and Alt
    M.KeyUp();
    Frame();
  }
}

TEST_F(KeyboardTest, GraphicsLockHoldsRowZeroBitSixBesidesOtherKeys) {
  M.KeyDown(vkF9, 0);
  M.KeyUp();
  EXPECT_TRUE(M.GraphicsLock);
  EXPECT_EQ(Frame(), Only(0, 0xBF));
  M.KeyPress('\r');
  EXPECT_EQ(Frame(), Only(0, 0xBB));
  M.KeyPress('A');
  TRows withA = Only(1, 0xBF);
  withA[0] = 0xBF;
  EXPECT_EQ(Frame(), withA);
  EXPECT_EQ(Frame(), Only(0, 0x3F));  // Shift latched from "A"
  M.KeyDown(vkF9, 0);  // a second F9 (or an auto-repeat) turns it off
  EXPECT_FALSE(M.GraphicsLock);
  EXPECT_EQ(M.KeyCode, vkF9);  // which is no key
  EXPECT_EQ(Frame(), Idle);
}

TEST_F(KeyboardTest, ATypedTildeIsNoKey) {
  Type('~');
  EXPECT_EQ(Frame(), Idle);
  EXPECT_FALSE(M.ShiftLatch);
}

struct THookRecorder : TKeyHook {
  TMachine* Machine = nullptr;
  struct TCall {
    uint16_t Vk;
    uint16_t KeyCodeThen;
    bool LockThen;
  };
  std::vector<TCall> Calls;
  void FunctionKey(uint16_t vk) override { Calls.push_back({vk, Machine->KeyCode, Machine->GraphicsLock}); }
};

TEST_F(KeyboardTest, FunctionKeysReachTheHookBeforeTheKeyCodeIsRecorded) {
  THookRecorder hook;
  hook.Machine = &M;
  M.KeyHook = &hook;
  for (uint16_t vk : {vkF9, vkF5, vkF6, vkF12, uint16_t{'A'}, uint16_t{115}, uint16_t{118}}) M.KeyDown(vk, 0);
  ASSERT_EQ(hook.Calls.size(), 3u);
  EXPECT_EQ(hook.Calls[0].Vk, vkF5);
  EXPECT_EQ(hook.Calls[0].KeyCodeThen, vkF9);  // F5 itself not yet recorded
  EXPECT_TRUE(hook.Calls[0].LockThen);
  EXPECT_EQ(hook.Calls[1].Vk, vkF6);
  EXPECT_EQ(hook.Calls[1].KeyCodeThen, vkF5);
  EXPECT_EQ(hook.Calls[2].Vk, vkF12);
  EXPECT_EQ(M.KeyCode, 118);
  M.KeyHook = nullptr;
  M.KeyDown(vkF5, 0);  // no hook: nothing but the key state
  EXPECT_EQ(M.KeyCode, vkF5);
}

TEST_F(KeyboardTest, FrameStepLatchesShiftAndClearsTheCharacter) {
  M.KeyPress('Z');
  M.FrameStep();
  EXPECT_TRUE(M.ShiftLatch);
  EXPECT_EQ(M.KeyChar, '~');
  M.FrameStep();
  EXPECT_FALSE(M.ShiftLatch);
}

}  // namespace

namespace {

// The rows kept ready follow the key state however it is changed: each field
// written straight into the machine (as the window, a restored state or a
// test does) shows at the next read, as ReadKeyboardRow works it out.
TEST_F(KeyboardTest, RowsFollowEveryFieldWrittenDirectly) {
  struct Case {
    const char* What;
    void (*Set)(TMachine&);
  };
  const Case cases[] = {
      {"KeyChar q", [](TMachine& m) { m.KeyChar = 'q'; }},
      {"KeyChar <", [](TMachine& m) { m.KeyChar = '<'; }},
      {"KeyCode Down", [](TMachine& m) { m.KeyCode = vkDown; }},
      {"KeyCode Esc", [](TMachine& m) { m.KeyCode = vkEscape; }},
      {"KeyCode 256+Esc", [](TMachine& m) { m.KeyCode = 256 + vkEscape; }},
      {"CtrlDown", [](TMachine& m) { m.CtrlDown = true; }},
      {"AltDown", [](TMachine& m) { m.AltDown = true; }},
      {"ShiftLatch", [](TMachine& m) { m.ShiftLatch = true; }},
      {"GraphicsLock", [](TMachine& m) { m.GraphicsLock = true; }},
      {"CtrlDown off", [](TMachine& m) { m.CtrlDown = false; }},
      {"everything off", [](TMachine& m) { ApplyKeyState(TKeyState{}, m); }},
      {"a state restored", [](TMachine& m) {
         TKeyState s;
         s.KeyChar = 'e';
         s.GraphicsLock = true;
         ApplyKeyState(s, m);
       }},
  };
  for (const Case& c : cases) {
    c.Set(M);
    for (unsigned r = 0; r < 8; ++r) {
      const auto address = static_cast<uint16_t>(0xBFE0 + r);
      EXPECT_EQ(BusRead(address), M.ReadKeyboardRow(address)) << c.What << ", row " << r;
      EXPECT_EQ(M.Mem[address], M.ReadKeyboardRow(address)) << c.What << ", row " << r;
    }
  }
}

}  // namespace
