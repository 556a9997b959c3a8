// The address map as the processor sees it through the three bus functions.
#include "MachineFixture.h"

namespace {

TEST_F(MachineTest, StartsWithMemoryErasedAndNoKey) {
  // ASSERT rather than EXPECT, so a wrong fill ends the test at its first bad address instead of
  // reporting up to 65536 failures.
  for (int a = 0; a < 65536; ++a) ASSERT_EQ(M.Mem[a], 0xFF) << a;
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(M.CharRom[i], 0) << i;
  EXPECT_EQ(M.Regs.CyclesPerFrame, 20000);
  EXPECT_EQ(M.Regs.PC, 0);
  EXPECT_EQ(M.Regs.CyclesLeft, 0);
  EXPECT_EQ(M.KeyChar, '~');
  EXPECT_EQ(M.KeyCode, 0);
  EXPECT_FALSE(M.GraphicsLock || M.ShiftLatch || M.CtrlDown || M.AltDown);
  EXPECT_EQ(M.SpeakerLevel, 0);
}

TEST_F(MachineTest, ReadsAnswerForDevicesAndStoreKeyboardRows) {
  struct Case {
    uint16_t Address;
    uint8_t Stored;
    uint8_t Read;         // what BusRead gives with no key down
    uint8_t StoredAfter;  // Mem after the read
  };
  const Case cases[] = {
      {0x2000, 0x55, 0x00, 0x55},  // reads 0, memory untouched
      {0x1FFF, 0x55, 0x55, 0x55}, {0x2001, 0x55, 0x55, 0x55},
      {0xBFDF, 0x12, 0x12, 0x12},  // just below the rows: ordinary
      {0xBFE0, 0x12, 0xFF, 0xFF},  // a row: the row byte is read and stored
      {0xBFE3, 0x12, 0xFF, 0xFF}, {0xBFE7, 0x12, 0xFF, 0xFF},
      {0xBFE8, 0x12, 0x12, 0x12},  // just above: ordinary
      {0xE000, 0x34, 0x34, 0x34}, {0xFFFC, 0x00, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    M.Mem[c.Address] = c.Stored;
    // The fetch has to come before the read: BusRead on a row stores 0xFF over the 0x12, and a
    // later fetch would return that.
    EXPECT_EQ(BusFetch(c.Address), c.Stored) << std::hex << c.Address;
    EXPECT_EQ(BusRead(c.Address), c.Read) << std::hex << c.Address;
    EXPECT_EQ(M.Mem[c.Address], c.StoredAfter) << std::hex << c.Address;
  }
}

TEST_F(MachineTest, FetchOfARowGivesWhatTheLastAccessLeft) {
  BusWrite(0xBFE3, 0x12);
  EXPECT_EQ(BusFetch(0xBFE3), 0x12);
  M.KeyChar = 'e';  // row $BFE3 bit 5
  EXPECT_EQ(BusFetch(0xBFE3), 0x12);
  // The key pulls its bit low: 0xFF with bit 5 (0x20) cleared is 0xDF. The read also stores this,
  // which the next fetch shows.
  EXPECT_EQ(BusRead(0xBFE3), 0xDF);
  EXPECT_EQ(BusFetch(0xBFE3), 0xDF);
}

TEST_F(MachineTest, WritesAreGuardedAboveF7FF) {
  struct Case {
    uint16_t Address;
    bool Stored;
  };
  // $BFE0 is absent because a write there flips the speaker and stores nothing. $F7FF and $F800
  // pin both sides of the guard.
  const Case cases[] = {
      {0x0000, true}, {0x2000, true},  {0xBFDF, true},  {0xBFE1, true},  {0xBFE7, true},
      {0xBFE8, true}, {0xC000, true},  {0xE000, true},  {0xF7FF, true},  {0xF800, false},
      {0xFFFC, false}, {0xFFFF, false},
  };
  for (const Case& c : cases) {
    // The seed differs from the 0x12 written, so a dropped write shows as 0xA5.
    M.Mem[c.Address] = 0xA5;
    BusWrite(c.Address, 0x12);
    EXPECT_EQ(M.Mem[c.Address], c.Stored ? 0x12 : 0xA5) << std::hex << c.Address;
    EXPECT_EQ(M.SpeakerLevel, 0) << std::hex << c.Address;
  }
}

TEST_F(MachineTest, SpeakerPortTogglesWhateverTheValueAndKeepsItsByte) {
  M.Mem[0xBFE0] = 0x5A;
  // The level goes FF, 00, FF, 00 over these four writes, so a port that copied the value would
  // fail at the first.
  const uint8_t values[] = {0x00, 0xFF, 0x01, 0x00};
  uint8_t expected = 0;
  for (uint8_t v : values) {
    BusWrite(0xBFE0, v);
    expected ^= 0xFF;
    EXPECT_EQ(M.SpeakerLevel, expected);
    EXPECT_EQ(M.Mem[0xBFE0], 0x5A);
  }
  // This read replaces the 0x5A in memory with the row byte, so only the level is checked
  // afterwards.
  BusRead(0xBFE0);  // reading the row leaves the speaker alone
  EXPECT_EQ(M.SpeakerLevel, expected);
}

TEST_F(MachineTest, BusFunctionsReachTheCurrentMachine) {
  auto other = std::make_unique<TMachine>();
  TMachine::Current = other.get();
  BusWrite(0x0300, 0x42);
  EXPECT_EQ(other->Mem[0x0300], 0x42);
  EXPECT_EQ(M.Mem[0x0300], 0xFF);
  // Must happen before `other` is destroyed at the end of the scope, or Current would dangle. The
  // checks above are EXPECTs, so a failed one still reaches this line.
  TMachine::Current = &M;
}

}  // namespace
