// The CPU core over a plain array bus: one instruction at a time through
// Step(), and whole runs through CpuRun and the frame callback.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpu6502/cpu6502.h"
#include "tests/cpu/TestBus.h"

namespace {

// Short names for the status bits, so that an expected P reads as a sum such as U | N | V.
constexpr uint8_t U = flagU, N = flagN, V = flagV, B = flagB, D = flagD, I = flagI,
                  Z = flagZ, C = flagC;
// Code starts just above page zero and the stack page, so pointers, pushes and pulls do not
// overwrite it. Several expected traces and pushed addresses spell this out as $201, $202 or the
// byte $02, so moving Origin means changing them too.
constexpr uint16_t Origin = 0x0200;

using TPokes = std::vector<std::pair<uint16_t, uint8_t>>;
using TTrace = std::vector<std::pair<TBusKind, uint16_t>>;

// Owns the register record, while memory, log and callback live in the static TestBus. The tests
// therefore share one bus, and SetUp has to put it back before every machine that is run.
class CpuTest : public ::testing::Test {
 protected:
  // TestBus::Regs points at this record, which is how each logged access can carry the CyclesLeft
  // of that moment.
  TCpuRegs R{};

  // Also called by hand inside the table-driven tests, once per case. Those tests count log
  // entries and callbacks for one case alone, so they depend on the bus being cleared here.
  void SetUp() override {
    TestBus::Clear();
    TestBus::Regs = &R;
    R = TCpuRegs{};
    R.CyclesPerFrame = 20000;
    // P starts with bit 5 set and all else clear, so an expected flag in a test is one the
    // instruction itself produced.
    R.P = U;
    R.S = 0xFF;
    R.PC = Origin;
  }
  // R dies with the fixture, so the static bus must not keep its address.
  void TearDown() override { TestBus::Regs = nullptr; }

  // Writes consecutive bytes. The address is 16 bits wide and wraps from $FFFF to $0000.
  void Poke(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) TestBus::Mem[at++] = b;
  }
  // Writes scattered bytes in list order, so a later entry for the same address wins.
  void Poke(const TPokes& pokes) {
    for (auto [at, b] : pokes) TestBus::Mem[at] = b;
  }
  // Runs one instruction from PC and returns the cycles it cost. The budget
  // starts at 1, so a BusWrite of that instruction sees 1 - its cycles.
  int Step() {
    // The cost is taken inside the callback because CpuRun refills CyclesLeft from CyclesPerFrame
    // before it returns. With a budget of 1 any instruction spends it, so the callback comes after
    // exactly one. For a two-cycle instruction it sees 1 - 2 = -1, and 1 - (-1) gives back 2.
    int32_t left = 0;
    R.CyclesLeft = 1;
    TestBus::Callback = [&] {
      left = R.CyclesLeft;
      return crQuit;
    };
    CpuRun(R);
    return 1 - left;
  }
  // The bus operations of one Step, as kind and address.
  TTrace TraceStep() {
    // Drops what earlier steps logged, so the trace holds this instruction alone. Logging is off
    // again afterwards, and a test that wants more entries has to turn it back on.
    TestBus::Log.clear();
    TestBus::Logging = true;
    Step();
    TestBus::Logging = false;
    TTrace out;
    for (const auto& a : TestBus::Log) out.emplace_back(a.Kind, a.Address);
    return out;
  }
};

// ---- Tables and reset ------------------------------------------------------

TEST(CpuTables, NZTableHoldsZForZeroAndNForTheUpperHalf) {
  // Walks the whole table: 0 maps to Z, 1 to 127 to nothing, 128 to 255 to N. No entry holds both
  // bits.
  for (int v = 0; v < 256; ++v) {
    const uint8_t want = v == 0 ? flagZ : v >= 128 ? flagN : 0;
    EXPECT_EQ(NZTable[v], want) << v;
  }
}

// Step depends on this: an opcode that cost nothing would leave its budget of 1 unspent, and a
// second instruction would run before the callback.
TEST(CpuTables, EveryOpcodeCostsAtLeastTwoCycles) {
  for (int op = 0; op < 256; ++op) EXPECT_GE(CycleTable[op], 2) << op;
}

TEST_F(CpuTest, ResetLoadsTheVectorAndKeepsTheSavedAndReservedFields) {
  // The low byte comes first: $00 at $FFFC and $E0 at $FFFD make $E000.
  TestBus::Mem[0xFFFC] = 0x00;
  TestBus::Mem[0xFFFD] = 0xE0;
  // The initializer is positional, and P comes second: A, P, X, Y, S, a zero, PC, CyclesPerFrame,
  // CyclesLeft, PendingRequest, IrqDeferred and so on. Every field checked below starts with a
  // value that shows whether the reset changed it or left it alone.
  R = TCpuRegs{0x11, 0xFF, 0x22, 0x33, 0x44, 0, 0x1234, 777, -5, crIrq, 1, {}, 4242, 9, 0, 0xBEEF, 7, {}};
  CpuReset(R);
  EXPECT_EQ(R.PC, 0xE000);
  EXPECT_EQ(R.A, 0);
  EXPECT_EQ(R.X, 0);
  EXPECT_EQ(R.Y, 0);
  EXPECT_EQ(R.S, 0xFF);
  EXPECT_EQ(R.P, 0x22);
  // The budget is refilled from CyclesPerFrame, which the reset keeps; the -5 left over is
  // dropped.
  EXPECT_EQ(R.CyclesLeft, 777);
  EXPECT_EQ(R.CyclesPerFrame, 777);
  EXPECT_EQ(R.PendingRequest, crNone);
  EXPECT_EQ(R.IrqDeferred, 0);
  EXPECT_EQ(R.CyclesSaved, 4242);
  EXPECT_EQ(R.Reserved1, 9);
  EXPECT_EQ(R.Reserved2, 0xBEEF);
  EXPECT_EQ(R.Reserved3, 7);
}

TEST_F(CpuTest, ResetReadsTheVectorThroughBusRead) {
  TestBus::Logging = true;
  CpuReset(R);
  // Exactly two data reads, low byte first, and no opcode fetch: the reset itself runs no
  // instruction.
  const TTrace want = {{bkRead, 0xFFFC}, {bkRead, 0xFFFD}};
  TTrace got;
  for (const auto& a : TestBus::Log) got.emplace_back(a.Kind, a.Address);
  EXPECT_EQ(got, want);
}

// ---- Register results, flags and cycles, family by family ------------------

struct TRegCase {
  // A row is positional: code, five registers before, five after, the cycles, then any memory the
  // instruction needs.
  const char* Name;
  std::vector<uint8_t> Code;  // at $0200
  uint8_t A, X, Y, S, P;      // before
  // All five registers are compared in every row, so a row also proves that the instruction leaves
  // the others alone.
  uint8_t ResA, ResX, ResY, ResS, ResP;
  int Cycles;
  TPokes Memory = {};
};

class CpuRegTest : public CpuTest {
 protected:
  // Gives each row a fresh machine, runs one instruction and compares everything. PC must end
  // right behind the code bytes, so this suits only instructions that fall through; jumps,
  // branches and returns need tests of their own.
  void Run(const std::vector<TRegCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      SetUp();
      Poke(Origin, c.Code);
      // Memory goes in after the code, so a row that named an address inside its code would
      // replace that byte.
      Poke(c.Memory);
      R.A = c.A;
      R.X = c.X;
      R.Y = c.Y;
      R.S = c.S;
      R.P = c.P;
      EXPECT_EQ(Step(), c.Cycles);
      EXPECT_EQ(R.A, c.ResA);
      EXPECT_EQ(R.X, c.ResX);
      EXPECT_EQ(R.Y, c.ResY);
      EXPECT_EQ(R.S, c.ResS);
      EXPECT_EQ(R.P, c.ResP);
      EXPECT_EQ(R.PC, Origin + c.Code.size());
    }
  }
};

TEST_F(CpuRegTest, LoadsSetOnlyNAndZ) {
  // Every flag except N and Z. The first two rows start with these set and the wrong one of N and
  // Z, so a load must clear one, set the other and keep the remaining six.
  const uint8_t others = U | C | V | D | I | B;
  Run({
      {"LDA #$00", {0xA9, 0x00}, 0x55, 0, 0, 0xFF, others | N, 0x00, 0, 0, 0xFF, others | Z, 2},
      {"LDA #$80", {0xA9, 0x80}, 0x55, 0, 0, 0xFF, others | Z, 0x80, 0, 0, 0xFF, others | N, 2},
      {"LDX #$7F", {0xA2, 0x7F}, 0, 0, 0, 0xFF, U | N | Z, 0, 0x7F, 0, 0xFF, U, 2},
      {"LDY #$00", {0xA0, 0x00}, 0, 0, 9, 0xFF, U, 0, 0, 0, 0xFF, U | Z, 2},
      {"LDA zp", {0xA5, 0x10}, 0, 0, 0, 0xFF, U, 0x90, 0, 0, 0xFF, U | N, 3, {{0x0010, 0x90}}},
      {"LDX abs", {0xAE, 0x34, 0x12}, 0, 0, 0, 0xFF, U, 0, 0x01, 0, 0xFF, U, 4, {{0x1234, 0x01}}},
      {"LDY abs,X", {0xBC, 0x00, 0x12}, 0, 4, 0, 0xFF, U, 0, 4, 0xFE, 0xFF, U | N, 4, {{0x1204, 0xFE}}},
  });
}

// In the TXS row a zero is moved while N is set: N must stay and Z must not appear. The TSX rows
// go the other way and do set the flags from the value.
TEST_F(CpuRegTest, TransfersSetNAndZExceptTxs) {
  Run({
      {"TAX", {0xAA}, 0x80, 0, 0, 0xFF, U, 0x80, 0x80, 0, 0xFF, U | N, 2},
      {"TAY", {0xA8}, 0x00, 0, 5, 0xFF, U, 0x00, 0, 0, 0xFF, U | Z, 2},
      {"TXA", {0x8A}, 0x10, 0x01, 0, 0xFF, U | Z, 0x01, 0x01, 0, 0xFF, U, 2},
      {"TYA", {0x98}, 0, 0, 0xC0, 0xFF, U, 0xC0, 0, 0xC0, 0xFF, U | N, 2},
      {"TSX of $80", {0xBA}, 0, 0, 0, 0x80, U, 0, 0x80, 0, 0x80, U | N, 2},
      {"TSX of $00", {0xBA}, 0, 7, 0, 0x00, U, 0, 0x00, 0, 0x00, U | Z, 2},
      {"TXS of $00", {0x9A}, 0, 0x00, 0, 0xFF, U | N, 0, 0, 0, 0x00, U | N, 2},
  });
}

TEST_F(CpuRegTest, FlagInstructions) {
  // The clearing instructions start with every flag set and the setting ones with only bit 5, so
  // touching a second flag would show.
  const uint8_t all = 0xFF;
  Run({
      {"CLC", {0x18}, 0, 0, 0, 0xFF, all, 0, 0, 0, 0xFF, uint8_t(all & ~C), 2},
      {"SEC", {0x38}, 0, 0, 0, 0xFF, U, 0, 0, 0, 0xFF, U | C, 2},
      {"CLV", {0xB8}, 0, 0, 0, 0xFF, all, 0, 0, 0, 0xFF, uint8_t(all & ~V), 2},
      {"CLD", {0xD8}, 0, 0, 0, 0xFF, all, 0, 0, 0, 0xFF, uint8_t(all & ~D), 2},
      {"SED", {0xF8}, 0, 0, 0, 0xFF, U, 0, 0, 0, 0xFF, U | D, 2},
      {"SEI", {0x78}, 0, 0, 0, 0xFF, U, 0, 0, 0, 0xFF, U | I, 2},
      {"CLI", {0x58}, 0, 0, 0, 0xFF, all, 0, 0, 0, 0xFF, uint8_t(all & ~I), 2},
  });
}

// In the zp,X row, $F0 + $20 = $110 wraps to $10, and $3C AND $0F gives $0C. The ORA row holds C
// and V to show that logic leaves them alone.
TEST_F(CpuRegTest, LogicalOperations) {
  Run({
      {"ORA #", {0x09, 0x80}, 0x01, 0, 0, 0xFF, U | C | V, 0x81, 0, 0, 0xFF, U | C | V | N, 2},
      {"AND #", {0x29, 0x0F}, 0xF0, 0, 0, 0xFF, U | N, 0x00, 0, 0, 0xFF, U | Z, 2},
      {"EOR #", {0x49, 0xFF}, 0x0F, 0, 0, 0xFF, U | Z, 0xF0, 0, 0, 0xFF, U | N, 2},
      {"AND zp,X", {0x35, 0xF0}, 0x3C, 0x20, 0, 0xFF, U, 0x0C, 0x20, 0, 0xFF, U, 4, {{0x0010, 0x0F}}},
  });
}

// C means "no borrow" for SBC. $50 - $B0 with C set gives $A0: a borrow happened, so C clears, and
// 80 - (-80) = 160 does not fit a signed byte, so V sets. $05 - $03 with C clear takes one more
// off and gives $01.
TEST_F(CpuRegTest, BinaryAddAndSubtract) {
  Run({
      {"ADC $50+$50", {0x69, 0x50}, 0x50, 0, 0, 0xFF, U, 0xA0, 0, 0, 0xFF, U | N | V, 2},
      {"ADC $FF+$01", {0x69, 0x01}, 0xFF, 0, 0, 0xFF, U, 0x00, 0, 0, 0xFF, U | Z | C, 2},
      {"ADC with carry in", {0x69, 0x01}, 0x01, 0, 0, 0xFF, U | C, 0x03, 0, 0, 0xFF, U, 2},
      {"ADC $80+$80", {0x69, 0x80}, 0x80, 0, 0, 0xFF, U, 0x00, 0, 0, 0xFF, U | Z | C | V, 2},
      {"SBC $50-$B0", {0xE9, 0xB0}, 0x50, 0, 0, 0xFF, U | C, 0xA0, 0, 0, 0xFF, U | N | V, 2},
      {"SBC $00-$01", {0xE9, 0x01}, 0x00, 0, 0, 0xFF, U | C, 0xFF, 0, 0, 0xFF, U | N, 2},
      {"SBC $05-$03 borrow", {0xE9, 0x03}, 0x05, 0, 0, 0xFF, U, 0x01, 0, 0, 0xFF, U | C, 2},
      {"SBC to zero", {0xE9, 0x05}, 0x05, 0, 0, 0xFF, U | C, 0x00, 0, 0, 0xFF, U | Z | C, 2},
  });
}

// In decimal mode N, V and Z keep whatever they held. $99 + $01 gives $00 with C, yet Z stays
// clear and the earlier N and V survive. $58 + $46 + 1 is 105, so A holds $05 and C the hundred;
// $32 - $02 with a borrow is $29.
TEST_F(CpuRegTest, DecimalAddAndSubtractChangeOnlyC) {
  Run({
      {"ADC $09+$09", {0x69, 0x09}, 0x09, 0, 0, 0xFF, U | D, 0x18, 0, 0, 0xFF, U | D, 2},
      {"ADC $12+$34", {0x69, 0x34}, 0x12, 0, 0, 0xFF, U | D | Z, 0x46, 0, 0, 0xFF, U | D | Z, 2},
      {"ADC $58+$46+C", {0x69, 0x46}, 0x58, 0, 0, 0xFF, U | D | C, 0x05, 0, 0, 0xFF, U | D | C, 2},
      {"ADC $99+$01", {0x69, 0x01}, 0x99, 0, 0, 0xFF, U | D | N | V, 0x00, 0, 0, 0xFF, U | D | N | V | C, 2},
      {"SBC $46-$12", {0xE9, 0x12}, 0x46, 0, 0, 0xFF, U | D | C, 0x34, 0, 0, 0xFF, U | D | C, 2},
      {"SBC $10-$01", {0xE9, 0x01}, 0x10, 0, 0, 0xFF, U | D | C, 0x09, 0, 0, 0xFF, U | D | C, 2},
      {"SBC $40-$13", {0xE9, 0x13}, 0x40, 0, 0, 0xFF, U | D | C, 0x27, 0, 0, 0xFF, U | D | C, 2},
      {"SBC $00-$01", {0xE9, 0x01}, 0x00, 0, 0, 0xFF, U | D | C | Z, 0x99, 0, 0, 0xFF, U | D | Z, 2},
      {"SBC $32-$02-borrow", {0xE9, 0x02}, 0x32, 0, 0, 0xFF, U | D | N, 0x29, 0, 0, 0xFF, U | D | N | C, 2},
  });
}

// A compare is a binary subtraction even with D set: $09 - $10 gives $F9, so N sets and C clears.
// V is never touched by it. BIT takes N and V from bits 7 and 6 of the operand and Z from the AND
// with A: $3F and $C0 share no bit, so all three set.
TEST_F(CpuRegTest, ComparesAndBit) {
  Run({
      {"CMP equal", {0xC9, 0x40}, 0x40, 0, 0, 0xFF, U | V, 0x40, 0, 0, 0xFF, U | V | Z | C, 2},
      {"CMP below", {0xC9, 0x41}, 0x40, 0, 0, 0xFF, U | V, 0x40, 0, 0, 0xFF, U | V | N, 2},
      {"CMP above", {0xC9, 0x3F}, 0x40, 0, 0, 0xFF, U | V | Z | N, 0x40, 0, 0, 0xFF, U | V | C, 2},
      {"CMP ignores D", {0xC9, 0x10}, 0x09, 0, 0, 0xFF, U | D, 0x09, 0, 0, 0xFF, U | D | N, 2},
      {"CPX zp", {0xE4, 0x10}, 0, 0x80, 0, 0xFF, U, 0, 0x80, 0, 0xFF, U | C, 3, {{0x0010, 0x7F}}},
      {"CPY abs", {0xCC, 0x00, 0x30}, 0, 0, 0x01, 0xFF, U, 0, 0, 0x01, 0xFF, U | N, 4, {{0x3000, 0x02}}},
      {"BIT sets N V Z", {0x24, 0x10}, 0x3F, 0, 0, 0xFF, U | C, 0x3F, 0, 0, 0xFF, U | C | N | V | Z, 3, {{0x0010, 0xC0}}},
      {"BIT clears N V Z", {0x2C, 0x00, 0x30}, 0x01, 0, 0, 0xFF, U | N | V | Z, 0x01, 0, 0, 0xFF, U, 4, {{0x3000, 0x01}}},
  });
}

// Rotates pass through C: ROR of $01 with C set moves the old C into bit 7 and bit 0 into C,
// giving $80 with C and N. The register steps set N and Z but leave C as it was, even when they
// wrap.
TEST_F(CpuRegTest, AccumulatorShiftsAndRegisterSteps) {
  Run({
      {"ROR A", {0x6A}, 0x01, 0, 0, 0xFF, U | C, 0x80, 0, 0, 0xFF, U | C | N, 2},
      {"ROL A", {0x2A}, 0x80, 0, 0, 0xFF, U, 0x00, 0, 0, 0xFF, U | C | Z, 2},
      {"ASL A", {0x0A}, 0xC0, 0, 0, 0xFF, U | V, 0x80, 0, 0, 0xFF, U | V | C | N, 2},
      {"LSR A never leaves N", {0x4A}, 0x81, 0, 0, 0xFF, U | N, 0x40, 0, 0, 0xFF, U | C, 2},
      {"INX wraps", {0xE8}, 0, 0xFF, 0, 0xFF, U, 0, 0x00, 0, 0xFF, U | Z, 2},
      {"DEX wraps", {0xCA}, 0, 0x00, 0, 0xFF, U | C, 0, 0xFF, 0, 0xFF, U | C | N, 2},
      {"INY", {0xC8}, 0, 0, 0x7F, 0xFF, U, 0, 0, 0x80, 0xFF, U | N, 2},
      {"DEY", {0x88}, 0, 0, 0x01, 0xFF, U | N, 0, 0, 0x00, 0xFF, U | Z, 2},
  });
}

// ---- Memory operands: bus traffic, addresses and cycles --------------------

struct TModeCase {
  const char* Name;
  std::vector<uint8_t> Code;
  uint8_t X, Y;
  // Poked before the run and used for the pointers; the data byte itself is planted by the test.
  TPokes Memory;
  // The last entry must be the data read, because the test puts its marker byte at that address.
  TTrace Trace;  // every bus operation after the opcode fetch
  int Cycles;
};

// Pointer bytes in page zero count as fetches and only the operand itself as a read. An index
// added to a zero-page address wraps within the page ($F0 + $20 reads $10), but the second byte of
// a pointer at $FF comes from $0100, not $0000. Crossing a page adds no cycle.
TEST_F(CpuTest, ReadModesFetchOperandsAndPointersAndReadTheData) {
  const std::vector<TModeCase> cases = {
      {"zp", {0xA5, 0x10}, 0, 0, {}, {{bkFetch, 0x201}, {bkRead, 0x0010}}, 3},
      {"zp,X wraps in page zero", {0xB5, 0xF0}, 0x20, 0, {}, {{bkFetch, 0x201}, {bkRead, 0x0010}}, 4},
      {"zp,Y wraps in page zero", {0xB6, 0xF0}, 0, 0x20, {}, {{bkFetch, 0x201}, {bkRead, 0x0010}}, 4},
      {"abs", {0xAD, 0x34, 0x12}, 0, 0, {}, {{bkFetch, 0x201}, {bkFetch, 0x202}, {bkRead, 0x1234}}, 4},
      {"abs,X wraps at 64K", {0xBD, 0xFF, 0xFF}, 2, 0, {}, {{bkFetch, 0x201}, {bkFetch, 0x202}, {bkRead, 0x0001}}, 4},
      {"abs,Y crosses a page free", {0xB9, 0xFF, 0x10}, 0, 1, {}, {{bkFetch, 0x201}, {bkFetch, 0x202}, {bkRead, 0x1100}}, 4},
      {"(zp,X) pointer at $FF", {0xA1, 0xFF}, 0, 0, {{0x00FF, 0x34}, {0x0100, 0x12}},
       {{bkFetch, 0x201}, {bkFetch, 0x00FF}, {bkFetch, 0x0100}, {bkRead, 0x1234}}, 6},
      {"(zp,X) wraps the sum", {0xA1, 0xF0}, 0x20, 0, {{0x0010, 0x00}, {0x0011, 0x30}},
       {{bkFetch, 0x201}, {bkFetch, 0x0010}, {bkFetch, 0x0011}, {bkRead, 0x3000}}, 6},
      {"(zp),Y pointer at $FF", {0xB1, 0xFF}, 0, 1, {{0x00FF, 0x34}, {0x0100, 0x12}},
       {{bkFetch, 0x201}, {bkFetch, 0x00FF}, {bkFetch, 0x0100}, {bkRead, 0x1235}}, 5},
      {"(zp),Y wraps at 64K", {0xB1, 0x10}, 0, 0x02, {{0x0010, 0xFF}, {0x0011, 0xFF}},
       {{bkFetch, 0x201}, {bkFetch, 0x0010}, {bkFetch, 0x0011}, {bkRead, 0x0001}}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Poke(Origin, c.Code);
    Poke(c.Memory);
    R.X = c.X;
    R.Y = c.Y;
    TTrace want = {{bkFetch, Origin}};
    want.insert(want.end(), c.Trace.begin(), c.Trace.end());
    // Planted after the row's memory, at the address the trace says is read, so a core that read
    // elsewhere would load something other than $5A.
    TestBus::Mem[want.back().second] = 0x5A;  // the data byte
    EXPECT_EQ(TraceStep(), want);
    EXPECT_EQ(c.Code[0] == 0xB6 ? R.X : R.A, 0x5A);  // LDA, or LDX for zp,Y
    // Runs the same instruction again for its cost, since TraceStep does not return one. The first
    // run may have changed X, but only in the zp,Y row, which indexes by Y.
    R.PC = Origin;
    EXPECT_EQ(Step(), c.Cycles);
  }
}

TEST_F(CpuTest, AbsoluteXFormsOfTheAluCostFiveAndAbsoluteYFour) {
  for (uint8_t op : {0x1D, 0x3D, 0x5D, 0x7D, 0xFD, 0xDD, 0x19, 0x39, 0x59, 0x79, 0xF9, 0xD9}) {
    SetUp();
    Poke(Origin, {op, 0x00, 0x30});
    // The low digit of the opcode tells the two groups apart: $xD is absolute,X and $x9
    // absolute,Y. LDA absolute,X is not in this list; it costs 4, as the read-mode table shows.
    EXPECT_EQ(Step(), (op & 0x0F) == 0x0D ? 5 : 4) << int(op);
  }
}

TEST_F(CpuTest, StoresWriteTheRegisterWithChargedCyclesAndKeepP) {
  struct TCase {
    uint8_t Op;
    // Worked from the registers below: $81 takes its pointer at $F0 + 4 = $F4 and reaches $1234,
    // $91 takes it at $F0 and adds Y for $1244, and $96 adds Y to $F0 and wraps to $0000.
    uint16_t Ea;
    uint8_t Value;
    int Cycles;
  };
  // A = $A1, X = $04 (zp,X and abs,X), Y = $10; operand bytes $F0 $30.
  const TCase cases[] = {
      {0x85, 0x00F0, 0xA1, 3}, {0x95, 0x00F4, 0xA1, 4}, {0x8D, 0x30F0, 0xA1, 4},
      {0x9D, 0x30F4, 0xA1, 5}, {0x99, 0x3100, 0xA1, 5}, {0x81, 0x1234, 0xA1, 6},
      {0x91, 0x1244, 0xA1, 6}, {0x86, 0x00F0, 0x04, 3}, {0x96, 0x0000, 0x04, 4},
      {0x8E, 0x30F0, 0x04, 4}, {0x84, 0x00F0, 0x10, 3}, {0x94, 0x00F4, 0x10, 4},
      {0x8C, 0x30F0, 0x10, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Op));
    // With P nearly empty and then full, a store that set or cleared any flag would be caught.
    for (uint8_t p : {uint8_t(U), uint8_t(0xFF)}) {
      SetUp();
      Poke(Origin, {c.Op, 0xF0, 0x30});
      Poke({{0x00F4, 0x34}, {0x00F5, 0x12}, {0x00F0, 0x34}, {0x00F1, 0x12}});
      R.A = 0xA1;
      R.X = 0x04;
      R.Y = 0x10;
      R.P = p;
      TestBus::Logging = true;
      EXPECT_EQ(Step(), c.Cycles);
      const auto writes = TestBus::Accesses(bkWrite);
      ASSERT_EQ(writes.size(), 1u);
      // The whole cost is charged before the bus sees the write. A three-cycle store therefore
      // writes with 1 - 3 = -2 left.
      EXPECT_EQ(writes[0], (TBusAccess{bkWrite, c.Ea, c.Value, 1 - c.Cycles}));
      // A store must not read its target, and the pointer bytes of $81 and $91 count as fetches,
      // so no data read is allowed at all.
      EXPECT_TRUE(TestBus::Accesses(bkRead).empty());
      EXPECT_EQ(R.P, p);
    }
  }
}

TEST_F(CpuTest, RefusedStoreLeavesMemoryAndStillCosts) {
  // $F800 is the first address at which writes are dropped, so the store below hits the boundary
  // itself.
  TestBus::RefuseFrom = 0xF800;
  Poke(Origin, {0x8D, 0x00, 0xF8});
  TestBus::Mem[0xF800] = 0x77;
  R.A = 0x12;
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(TestBus::Mem[0xF800], 0x77);
}

// The indexed rows reach the same two addresses as the plain ones: $0C + 4 = $10 and $2FFC + 4 =
// $3000. The latter crosses a page at no extra cost beyond the 7. INC and DEC leave C alone, while
// the shifts replace it.
TEST_F(CpuTest, ReadModifyWriteReadsOnceWritesOnce) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Code;
    uint16_t Ea;
    uint8_t Before, After, PIn, POut;
    int Cycles;
  };
  const std::vector<TCase> cases = {
      {"INC $FF", {0xE6, 0x10}, 0x0010, 0xFF, 0x00, U, U | Z, 5},
      {"DEC $00", {0xC6, 0x10}, 0x0010, 0x00, 0xFF, U | C, U | C | N, 5},
      {"INC zp,X", {0xF6, 0x0C}, 0x0010, 0x41, 0x42, U | N, U, 6},
      {"DEC abs", {0xCE, 0x00, 0x30}, 0x3000, 0x01, 0x00, U, U | Z, 6},
      {"INC abs,X", {0xFE, 0xFC, 0x2F}, 0x3000, 0x7F, 0x80, U, U | N, 7},
      {"DEC abs,X", {0xDE, 0xFC, 0x2F}, 0x3000, 0x80, 0x7F, U | N, U, 7},
      {"ASL zp", {0x06, 0x10}, 0x0010, 0x81, 0x02, U, U | C, 5},
      {"LSR zp,X", {0x56, 0x0C}, 0x0010, 0x01, 0x00, U | N, U | Z | C, 6},
      {"ROL abs", {0x2E, 0x00, 0x30}, 0x3000, 0x40, 0x81, U | C, U | N, 6},
      {"ROR abs,X", {0x7E, 0xFC, 0x2F}, 0x3000, 0x02, 0x81, U | C, U | N, 7},
      {"ASL abs,X", {0x1E, 0xFC, 0x2F}, 0x3000, 0x80, 0x00, U, U | Z | C, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Poke(Origin, c.Code);
    TestBus::Mem[c.Ea] = c.Before;
    // Set for every row; the modes without an index ignore it.
    R.X = 4;
    R.P = c.PIn;
    TestBus::Logging = true;
    EXPECT_EQ(Step(), c.Cycles);
    const auto reads = TestBus::Accesses(bkRead);
    const auto writes = TestBus::Accesses(bkWrite);
    // A second read or write would matter to hardware behind the bus, so the counts are checked
    // before the addresses.
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(reads[0].Address, c.Ea);
    EXPECT_EQ(writes[0].Address, c.Ea);
    EXPECT_EQ(writes[0].Value, c.After);
    EXPECT_EQ(TestBus::Mem[c.Ea], c.After);
    EXPECT_EQ(R.P, c.POut);
  }
}

// $FF + 1 gives $00, so Z is set although memory still holds $FF. Reading the byte back to set the
// flags would give N instead.
TEST_F(CpuTest, IncOfRefusedByteSetsFlagsFromTheComputedValue) {
  TestBus::RefuseFrom = 0xF800;
  Poke(Origin, {0xEE, 0x00, 0xF9});
  TestBus::Mem[0xF900] = 0xFF;
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(TestBus::Mem[0xF900], 0xFF);
  EXPECT_EQ(R.P, U | Z);
}

// ---- Opcodes without a body ------------------------------------------------

TEST_F(CpuTest, OpcodesWithoutABodyAreOneByteAndCostTheirTableEntry) {
  struct TCase {
    uint8_t Op;
    int Cycles;
  };
  for (const auto& c : {TCase{0x02, 2}, TCase{0xFF, 7}, TCase{0x0C, 4}, TCase{0xEA, 2},
                        TCase{0x04, 3}, TCase{0x9C, 5}}) {
    SCOPED_TRACE(int(c.Op));
    SetUp();
    // The bytes after the opcode are there to be ignored: PC moves on by one and the log shows no
    // operand fetch.
    Poke(Origin, {c.Op, 0xFF, 0xFF});
    // Replaces the whole record, so PC and CyclesPerFrame must be given again. Each register gets
    // a different value, which would expose a change or a mix-up.
    R = TCpuRegs{0x12, 0xE3, 0x34, 0x56, 0x78, 0, Origin, 20000, 0, 0, 0, {}, 0, 0, 0, 0, 0, {}};
    TestBus::Logging = true;
    EXPECT_EQ(Step(), c.Cycles);
    EXPECT_EQ(R.PC, Origin + 1);
    EXPECT_EQ(R.A, 0x12);
    EXPECT_EQ(R.P, 0xE3);
    EXPECT_EQ(R.X, 0x34);
    EXPECT_EQ(R.Y, 0x56);
    EXPECT_EQ(R.S, 0x78);
    EXPECT_EQ(TestBus::Log.size(), 1u);  // the opcode fetch alone
  }
}

TEST_F(CpuTest, EveryUndocumentedOpcodeIsAOneByteNoOp) {
  // Each opcode is two hex digits and a space, so a search for such a triple can match only a
  // whole entry. The size check below catches an entry dropped or added in editing.
  const std::string documented =
      "69 65 75 6D 7D 79 61 71 29 25 35 2D 3D 39 21 31 0A 06 16 0E 1E 90 B0 F0 24 2C 30 D0 10 00 "
      "50 70 18 D8 58 B8 C9 C5 D5 CD DD D9 C1 D1 E0 E4 EC C0 C4 CC C6 D6 CE DE CA 88 49 45 55 4D "
      "5D 59 41 51 E6 F6 EE FE E8 C8 4C 6C 20 A9 A5 B5 AD BD B9 A1 B1 A2 A6 B6 AE BE A0 A4 B4 AC "
      "BC 4A 46 56 4E 5E EA 09 05 15 0D 1D 19 01 11 48 08 68 28 2A 26 36 2E 3E 6A 66 76 6E 7E 40 "
      "60 E9 E5 F5 ED FD F9 E1 F1 38 F8 78 85 95 8D 9D 99 81 91 86 96 8E 84 94 8C AA A8 BA 8A 9A 98 ";
  ASSERT_EQ(documented.size(), 151u * 3);
  int undocumented = 0;
  for (int op = 0; op < 256; ++op) {
    // Two digits, the space and the terminating zero fill this exactly.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", op);
    // NOP is documented but also does nothing, so it goes through the same checks.
    if (documented.find(hex) != std::string::npos && op != 0xEA) continue;
    ++undocumented;
    SetUp();
    Poke(Origin, {uint8_t(op), 0x10, 0x20});
    R.A = 0x12;
    R.P = 0xE3;
    TestBus::Logging = true;
    EXPECT_EQ(Step(), CycleTable[op]) << op;
    EXPECT_EQ(R.PC, Origin + 1) << op;
    EXPECT_EQ(R.A, 0x12) << op;
    EXPECT_EQ(R.P, 0xE3) << op;
    EXPECT_EQ(R.S, 0xFF) << op;
    EXPECT_EQ(TestBus::Log.size(), 1u) << op;
  }
  // 151 documented opcodes less NOP leaves 150 skipped and 106 checked.
  EXPECT_EQ(undocumented, 256 - 150);
}

// $0C takes no operands here, so the two bytes after it run on their own and each counts a
// register up once.
TEST_F(CpuTest, OperandBytesOfANoOpRunAsOpcodes) {
  Poke(Origin, {0x0C, 0xE8, 0xC8});  // $0C, then INX, INY
  Step();
  Step();
  Step();
  EXPECT_EQ(R.X, 1);
  EXPECT_EQ(R.Y, 1);
  EXPECT_EQ(R.PC, Origin + 3);
}

// ---- Stack, jumps, calls and returns ---------------------------------------

TEST_F(CpuTest, PushesWriteThroughBusWriteAndPullsFetch) {
  Poke(Origin, {0x48, 0x68});  // PHA, PLA
  // The push goes to $0100 and S wraps to $FF; the pull then steps S back to $00 before reading
  // $0100. S always names the next free byte.
  R.S = 0x00;
  R.A = 0x80;
  TestBus::Logging = true;
  EXPECT_EQ(Step(), 3);
  // PHA costs 3, and 1 - 3 = -2 is what the write sees.
  EXPECT_EQ(TestBus::Log.back(), (TBusAccess{bkWrite, 0x0100, 0x80, -2}));
  EXPECT_EQ(R.S, 0xFF);
  R.A = 0;
  EXPECT_EQ(TraceStep(), (TTrace{{bkFetch, Origin + 1}, {bkFetch, 0x0100}}));
  EXPECT_EQ(R.S, 0x00);
  EXPECT_EQ(R.A, 0x80);
  EXPECT_EQ(R.P, U | N);
}

TEST_F(CpuTest, PlaSetsZFromTheByteRead) {
  Poke(Origin, {0x68});
  // S starts at $FF, and the pull adds one before reading, so the byte comes from $0100.
  TestBus::Mem[0x0100] = 0x00;
  R.A = 5;
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(R.P, U | Z);
}

TEST_F(CpuTest, PhpPushesPAsHeldAndPlpTakesEveryBitButForcesBit5) {
  // Points the reset vector at Origin, so that after CpuReset the pokes below are the next code to
  // run.
  TestBus::Mem[0xFFFC] = 0x00;
  TestBus::Mem[0xFFFD] = 0x02;
  Poke(Origin, {0x08, 0x28, 0x28});  // PHP, PLP, PLP
  CpuReset(R);
  EXPECT_EQ(Step(), 3);
  // The $22 left by the reset goes out unchanged: PHP does not add B to the byte it pushes.
  EXPECT_EQ(TestBus::Mem[0x01FF], 0x22);
  // The two pulls read $01FE and $01FF. The $00 comes back as $20, since bit 5 is forced; the $FF
  // is taken whole, B included.
  R.S = 0xFD;
  TestBus::Mem[0x01FE] = 0x00;
  TestBus::Mem[0x01FF] = 0xFF;
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(R.P, 0x20);
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(R.P, 0xFF);
}

// No computed result is both negative and zero, so this pair can only come from a pulled status. A
// core that kept N and Z as one result byte would lose one of them between PLP and PHP.
TEST_F(CpuTest, PulledStatusWithNAndZBothSetSurvivesTheRoundTrip) {
  Poke(Origin, {0x28, 0x08});  // PLP, PHP
  R.S = 0xFE;
  TestBus::Mem[0x01FF] = N | Z | C;
  Step();
  EXPECT_EQ(R.P, U | N | Z | C);
  Step();
  EXPECT_EQ(TestBus::Mem[0x01FF], U | N | Z | C);
}

TEST_F(CpuTest, JumpAbsoluteAndIndirectWithTheFullNextPointerAddress) {
  Poke(Origin, {0x4C, 0x34, 0x12});
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(R.PC, 0x1234);
  Poke(0x1234, {0x6C, 0xFF, 0x10});
  // The $EE at $1000 is a decoy: a pointer that wrapped within its page would jump to $EE78
  // instead of $5678. Unlike the zero-page pointers, these two bytes are data reads.
  Poke({{0x10FF, 0x78}, {0x1100, 0x56}, {0x1000, 0xEE}});
  EXPECT_EQ(TraceStep(),
            (TTrace{{bkFetch, 0x1234}, {bkFetch, 0x1235}, {bkFetch, 0x1236}, {bkRead, 0x10FF}, {bkRead, 0x1100}}));
  EXPECT_EQ(R.PC, 0x5678);
  R.PC = 0x1234;
  EXPECT_EQ(Step(), 5);
}

TEST_F(CpuTest, JsrPushesItsLastByteAndRtsReturnsAfterIt) {
  R.PC = 0x1000;
  Poke(0x1000, {0x20, 0x00, 0x20});
  Poke(0x2000, {0x60});
  TestBus::Logging = true;
  EXPECT_EQ(Step(), 6);
  // The address pushed is that of the third byte of JSR, $1002, high byte first. RTS adds one to
  // it and goes on at $1003.
  EXPECT_EQ(TestBus::Accesses(bkWrite),
            (std::vector<TBusAccess>{{bkWrite, 0x01FF, 0x10, -5}, {bkWrite, 0x01FE, 0x02, -5}}));
  EXPECT_EQ(R.S, 0xFD);
  EXPECT_EQ(R.PC, 0x2000);
  TestBus::Log.clear();
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(R.PC, 0x1003);
  EXPECT_EQ(R.S, 0xFF);
  EXPECT_EQ(TestBus::Accesses(bkFetch).size(), 3u);  // opcode and both pulls
  EXPECT_TRUE(TestBus::Accesses(bkRead).empty());
}

// The high byte lands at $0100, S wraps to $FF, the low byte lands at $01FF and S ends at $FE.
TEST_F(CpuTest, JsrWrapsTheStackPointer) {
  R.PC = 0x1000;
  R.S = 0x00;
  Poke(0x1000, {0x20, 0x00, 0x20});
  Step();
  EXPECT_EQ(TestBus::Mem[0x0100], 0x10);
  EXPECT_EQ(TestBus::Mem[0x01FF], 0x02);
  EXPECT_EQ(R.S, 0xFE);
}

TEST_F(CpuTest, RtsWrapsPcAtTheTopOfMemory) {
  Poke(Origin, {0x60});
  R.S = 0xFD;
  // The pulled $FFFF plus one wraps to $0000.
  Poke({{0x01FE, 0xFF}, {0x01FF, 0xFF}});
  Step();
  EXPECT_EQ(R.PC, 0x0000);
}

TEST_F(CpuTest, BrkPushesPWithBAndRtiRestoresItExactly) {
  R.PC = 0x1000;
  R.P = U | D | C;
  // BRK skips the byte after it, so $1002 is pushed and the $EA never runs.
  Poke(0x1000, {0x00, 0xEA});
  Poke({{0xFFFE, 0x00}, {0xFFFF, 0x30}});
  Poke(0x3000, {0x40});
  Poke(0x1002, {0x08});  // PHP after the return
  TestBus::Logging = true;
  EXPECT_EQ(Step(), 7);
  // Return address first, then status, and only then the vector reads. The pushed status carries
  // B, while P itself does not.
  EXPECT_EQ(TestBus::Accesses(bkWrite),
            (std::vector<TBusAccess>{{bkWrite, 0x01FF, 0x10, -6}, {bkWrite, 0x01FE, 0x02, -6},
                                     {bkWrite, 0x01FD, U | B | D | C, -6}}));
  EXPECT_EQ(TestBus::Accesses(bkRead),
            (std::vector<TBusAccess>{{bkRead, 0xFFFE, 0x00, -6}, {bkRead, 0xFFFF, 0x30, -6}}));
  EXPECT_EQ(R.PC, 0x3000);
  EXPECT_EQ(R.P, U | I | C);  // B stays clear in P itself
  EXPECT_EQ(R.S, 0xFC);
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(R.PC, 0x1002);
  // RTI takes B from the stack like any other bit, and the PHP that follows pushes it as held.
  EXPECT_EQ(R.P, U | B | D | C);
  Step();
  EXPECT_EQ(TestBus::Mem[0x01FF], U | B | D | C);
}

// RTI goes to exactly the pulled address, $1234, where RTS would go to $1235.
TEST_F(CpuTest, RtiForcesBit5AndDoesNotAddOne) {
  Poke(Origin, {0x40});
  R.S = 0xFC;
  Poke({{0x01FD, 0x00}, {0x01FE, 0x34}, {0x01FF, 0x12}});
  Step();
  EXPECT_EQ(R.P, U);
  EXPECT_EQ(R.PC, 0x1234);
}

TEST_F(CpuTest, BranchesTakenAndNotTaken) {
  struct TCase {
    uint8_t Op, TakenWhen, Flag;  // taken when (P & Flag) == TakenWhen
  };
  // Opcodes come in pairs on one flag, the first branching when it is clear and the second when it
  // is set.
  const TCase cases[] = {{0x10, 0, N}, {0x30, N, N}, {0x50, 0, V}, {0x70, V, V},
                         {0x90, 0, C}, {0xB0, C, C}, {0xD0, 0, Z}, {0xF0, Z, Z}};
  for (const auto& c : cases) {
    for (bool set : {false, true}) {
      SCOPED_TRACE(int(c.Op) * 2 + set);
      SetUp();
      Poke(Origin, {c.Op, 0x10});
      R.P = uint8_t(U | (set ? c.Flag : 0));
      const bool taken = (R.P & c.Flag) == c.TakenWhen;
      TestBus::Logging = true;
      EXPECT_EQ(Step(), taken ? 3 : 2);
      // The displacement counts from the byte after the branch: Origin + 2 + $10.
      EXPECT_EQ(R.PC, taken ? Origin + 0x12 : Origin + 2);
      EXPECT_EQ(TestBus::Log.size(), taken ? 2u : 1u);  // not taken: displacement unread
    }
  }
}

TEST_F(CpuTest, BranchTargetsWrapAndCostNothingForAPageCross) {
  struct TCase {
    uint16_t At;
    uint8_t Displacement;
    uint16_t Target;
  };
  // Each target is the branch address plus 2 plus the signed displacement. $10FE + 2 + 5 crosses
  // into $1105 at no cost, $FE is -2 and branches to itself, $FFF0 + 2 + $7F wraps to $0071, and
  // $80 is -128, so from $0000 it reaches $FF82.
  for (const auto& c : {TCase{0x10FE, 0x05, 0x1105}, TCase{0x2000, 0xFE, 0x2000},
                        TCase{0xFFF0, 0x7F, 0x0071}, TCase{0x0000, 0x80, 0xFF82}}) {
    SetUp();
    R.PC = c.At;
    R.P = U | Z;
    Poke(c.At, {0xF0, c.Displacement});
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(R.PC, c.Target);
  }
}

// ---- The run loop: budgets, answers and interrupts -------------------------

TEST_F(CpuTest, CallbackAfterTheInstructionThatSpendsTheBudget) {
  struct TCase {
    uint8_t Op;  // one-byte, 2 cycles; two-byte LDA zp, 3 cycles
    int Length, Instructions, LeftAtCallback;
  };
  // 10000 two-cycle NOPs spend 20000 exactly. With three cycles each, 6666 loads leave 2, so a
  // 6667th runs and ends at -1.
  for (const auto& c : {TCase{0xEA, 1, 10000, 0}, TCase{0xA5, 2, 6667, -1}}) {
    SCOPED_TRACE(int(c.Op));
    SetUp();
    // 30000 bytes cover two whole budgets of either opcode; the longer run is 2 * 6667 * 2 = 26668
    // bytes.
    for (int i = 0; i < 30000; i += c.Length) TestBus::Mem[Origin + i] = c.Op;
    R.CyclesLeft = 20000;
    std::vector<std::pair<uint16_t, int32_t>> seen;
    TestBus::Callback = [&] {
      seen.emplace_back(R.PC, R.CyclesLeft);
      return seen.size() == 2 ? crQuit : crNone;
    };
    CpuRun(R);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, Origin + c.Instructions * c.Length);
    EXPECT_EQ(seen[0].second, c.LeftAtCallback);
    // The overrun is dropped: the second budget is a full 20000 again.
    EXPECT_EQ(seen[1].first, Origin + 2 * c.Instructions * c.Length);
    EXPECT_EQ(seen[1].second, c.LeftAtCallback);
    // The budget is refilled even when the answer is crQuit, so the record is ready for the next
    // CpuRun.
    EXPECT_EQ(R.CyclesLeft, 20000);
  }
}

TEST_F(CpuTest, CpuRunReturnsPcAtQuitAndRunsOneInstructionBeforeAnyCheck) {
  Poke(Origin, {0xE8, 0xE8});
  R.CyclesLeft = -50;  // spent already: still one instruction first
  EXPECT_EQ(CpuRun(R), Origin + 1);
  EXPECT_EQ(R.X, 1);
  EXPECT_EQ(TestBus::CallbackCount, 1);
}

TEST_F(CpuTest, BudgetOfZeroOrLessCallsBackAfterEveryInstruction) {
  // The last two are budgets only a snapshot can carry; they must not wrap
  // round into a huge positive budget.
  for (int32_t budget : {0, -1, -20000, INT_MIN, INT_MIN + 3}) {
    SCOPED_TRACE(budget);
    SetUp();
    Poke(Origin, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
    R.CyclesPerFrame = budget;
    R.CyclesLeft = budget;
    int calls = 0;
    TestBus::Callback = [&] {
      // One more byte of NOPs must have run at each call: a budget already spent allows a single
      // instruction, never zero or two.
      EXPECT_EQ(R.PC, Origin + calls + 1);
      return ++calls == 5 ? crQuit : crNone;
    };
    EXPECT_EQ(CpuRun(R), Origin + 5);
    EXPECT_EQ(R.CyclesLeft, budget);
  }
}

// Runs a NOP at Origin, answers `answer` at its budget end, then runs NOPs
// from where execution went on to the next budget end and quits.
// CyclesPerFrame is 9: an interrupt's pushes see 9 - 7 = 2 left and the one
// NOP after it ends the budget; without an interrupt five NOPs run.
class CpuAnswerTest : public CpuTest {
 protected:
  // The returned PC tells which way execution went: $4001 through the IRQ vector, $5001 through
  // the NMI vector, or Origin + 6 when no interrupt was entered, which is the first NOP and the
  // five that take 9 down to -1.
  uint16_t RunAnswer(uint8_t answer, uint8_t p) {
    Poke(Origin, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
    Poke({{0xFFFA, 0x00}, {0xFFFB, 0x50}, {0xFFFE, 0x00}, {0xFFFF, 0x40}, {0x4000, 0xEA}, {0x5000, 0xEA}});
    R.P = p;
    R.CyclesPerFrame = 9;
    R.CyclesLeft = 2;
    int calls = 0;
    // The second call always quits, so one answer is tried per run.
    TestBus::Callback = [&, answer] { return ++calls == 1 ? TCpuRequest(answer) : crQuit; };
    TestBus::Logging = true;
    return CpuRun(R);
  }
};

// The request leaves no trace: no push, no change to P, and the next budget runs its five NOPs.
TEST_F(CpuAnswerTest, IrqWithISetIsIgnoredAndForgotten) {
  EXPECT_EQ(RunAnswer(crIrq, U | I | D), Origin + 6);
  EXPECT_TRUE(TestBus::Accesses(bkWrite).empty());
  EXPECT_EQ(R.P, U | I | D);
  EXPECT_EQ(TestBus::CallbackCount, 2);
}

TEST_F(CpuAnswerTest, IrqWithIClearPushesPcAndPWithBClear) {
  EXPECT_EQ(RunAnswer(crIrq, U | B | D | C), 0x4001);
  EXPECT_EQ(TestBus::Accesses(bkWrite),
            (std::vector<TBusAccess>{{bkWrite, 0x01FF, 0x02, 2}, {bkWrite, 0x01FE, 0x01, 2},
                                     {bkWrite, 0x01FD, U | D | C, 2}}));
  EXPECT_EQ(R.P, U | B | I | C);
  EXPECT_EQ(R.S, 0xFC);
  // Seven cycles for the entry, two for the NOP: the budget of 9 is spent.
  EXPECT_EQ(TestBus::CallbackCount, 2);
}

TEST_F(CpuAnswerTest, NmiIsTakenWhateverIHoldsAndLeavesI) {
  for (uint8_t i : {uint8_t(0), I}) {
    SCOPED_TRACE(int(i));
    SetUp();
    EXPECT_EQ(RunAnswer(crNmi, uint8_t(U | D | i)), 0x5001);
    const auto writes = TestBus::Accesses(bkWrite);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].Value, U | D | i);
    EXPECT_EQ(R.P, U | i);
    const auto reads = TestBus::Accesses(bkRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].Address, 0xFFFA);
    EXPECT_EQ(reads[1].Address, 0xFFFB);
  }
}

TEST_F(CpuAnswerTest, AnswersFromFourUpAreIgnored) {
  for (int answer : {4, 5, 0x80, 0xFF}) {
    SCOPED_TRACE(answer);
    SetUp();
    EXPECT_EQ(RunAnswer(uint8_t(answer), U), Origin + 6);
    EXPECT_TRUE(TestBus::Accesses(bkWrite).empty());
  }
}

TEST_F(CpuTest, CpuInterruptOnTheRecordChargesSevenAndIgnoresOtherRequests) {
  Poke({{0xFFFE, 0x34}, {0xFFFF, 0x12}});
  R.PC = 0xABCD;
  // Close enough to the lower limit that taking off 7 passes it. The three ignored requests must
  // not charge anything, so the value has to survive them first.
  R.CyclesLeft = INT_MIN + 3;
  CpuInterrupt(R, crNone);
  CpuInterrupt(R, crQuit);
  CpuInterrupt(R, 200);
  EXPECT_EQ(R.PC, 0xABCD);
  EXPECT_EQ(R.CyclesLeft, INT_MIN + 3);
  CpuInterrupt(R, crIrq);
  EXPECT_EQ(R.PC, 0x1234);
  EXPECT_EQ(R.CyclesLeft, INT_MAX - 3);  // wraps, never overflows
  EXPECT_EQ(TestBus::Mem[0x01FF], 0xAB);
  EXPECT_EQ(TestBus::Mem[0x01FE], 0xCD);
}

// ---- The deferred-interrupt path -------------------------------------------

TEST_F(CpuTest, CliWithAPendingIrqTakesItAfterOneMoreInstruction) {
  Poke(Origin, {0x58, 0xEA});  // CLI, NOP
  Poke({{0xFFFE, 0x00}, {0xFFFF, 0x40}});
  R.P = U | I;
  R.PendingRequest = crIrq;
  R.CyclesLeft = 102;  // the CLI leaves 100
  int32_t leftAtCallback = 0;
  TestBus::Callback = [&] {
    leftAtCallback = R.CyclesLeft;
    return crQuit;
  };
  // After the entry 91 cycles are left: NOPs spend them up to the callback.
  for (int i = 0; i < 100; ++i) TestBus::Mem[0x4000 + i] = 0xEA;
  TestBus::Logging = true;
  CpuRun(R);
  // The CLI leaves 100, the NOP 98 and the entry's seven cycles 91, so the pushes see 91. From
  // there 46 NOPs of two cycles end the budget at -1.
  const auto writes = TestBus::Accesses(bkWrite);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].CyclesLeft, 91);
  EXPECT_EQ(writes[0].Value, 0x02);  // PC after the NOP: $0202
  EXPECT_EQ(writes[1].Value, 0x02);
  EXPECT_EQ(writes[2].Value, U);
  EXPECT_EQ(TestBus::CallbackCount, 1);  // only at the budget end, 46 NOPs later
  EXPECT_EQ(leftAtCallback, -1);
  EXPECT_EQ(R.IrqDeferred, 0);
  // The 100 that was left when the CLI armed the path, before the extra instruction and the entry
  // were charged.
  EXPECT_EQ(R.CyclesSaved, 100);
  EXPECT_EQ(R.PendingRequest, crIrq);  // not cleared by the path
}

// The armed path also honours a pending quit: one more instruction runs and CpuRun returns without
// calling the frame callback. CyclesLeft keeps its true remainder here and is not refilled.
TEST_F(CpuTest, CliWithPendingQuitReturnsAfterTheNextInstruction) {
  Poke(Origin, {0x58, 0xE8, 0xE8});  // CLI, INX, INX
  R.P = U | I;
  R.PendingRequest = crQuit;
  R.CyclesLeft = 1000;
  EXPECT_EQ(CpuRun(R), Origin + 2);
  EXPECT_EQ(R.X, 1);
  EXPECT_EQ(TestBus::CallbackCount, 0);
  EXPECT_EQ(R.CyclesLeft, 1000 - 2 - 2);
}

TEST_F(CpuTest, DeferredPathArmsOnlyOnAnIThatIsCleared) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Code;
    // P before the instruction, the status byte that PLP or RTI pulls, and the request waiting in
    // the record.
    uint8_t P, Pulled, Pending;
    bool Arms;
  };
  const std::vector<TCase> cases = {
      {"CLI with I set", {0x58}, U | I, 0, crIrq, true},
      {"CLI with I clear", {0x58}, U, 0, crIrq, false},
      {"CLI with nothing pending", {0x58}, U | I, 0, crNone, false},
      {"PLP clearing I", {0x28}, U | I, 0x00, crNmi, true},
      {"PLP keeping I", {0x28}, U | I, I, crIrq, false},
      {"PLP setting I", {0x28}, U, I, crIrq, false},
      {"RTI clearing I", {0x40}, U | I, 0x00, crIrq, false},
      {"SEI", {0x78}, U, 0, crIrq, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    // NOPs from $0201 to $0400 cover both the code after the instruction and the handler at $0300,
    // and 50 cycles are far too few to leave them.
    for (int i = 0; i < 0x200; ++i) TestBus::Mem[0x0201 + i] = 0xEA;
    Poke(Origin, c.Code);
    Poke({{0xFFFA, 0x00}, {0xFFFB, 0x03}, {0xFFFE, 0x00}, {0xFFFF, 0x03}});
    // PLP pulls only $01FD, while RTI goes on to take its return address from the two bytes above
    // it. One stack layout serves both.
    R.S = 0xFC;
    Poke({{0x01FD, c.Pulled}, {0x01FE, 0x01}, {0x01FF, 0x02}});  // RTI goes to $0201
    R.P = c.P;
    R.PendingRequest = c.Pending;
    R.CyclesLeft = 50;
    // A marker no real count would give here; it survives unless the path arms and saves
    // CyclesLeft.
    R.CyclesSaved = -999;
    TestBus::Logging = true;
    CpuRun(R);  // the callback answers crQuit at the first budget end
    EXPECT_EQ(R.IrqDeferred, 0);
    EXPECT_EQ(TestBus::CallbackCount, 1);
    EXPECT_EQ(R.CyclesSaved, c.Arms ? 50 - CycleTable[c.Code[0]] : -999);
    // Armed, the pending interrupt is entered right after one more instruction.
    const auto writes = TestBus::Accesses(bkWrite);
    EXPECT_EQ(writes.size(), c.Arms ? 3u : 0u);
    if (c.Arms) {
      // For CLI this is 50 - 2 - 2 - 7 = 39: the CLI, the one instruction after it and the entry.
      EXPECT_EQ(writes[0].CyclesLeft, 50 - CycleTable[c.Code[0]] - 2 - 7);
    }
  }
}

TEST_F(CpuTest, CliThatSpendsTheBudgetLeavesTheEndToTheFrameCallback) {
  // The pending IRQ's handler opens with CLI at a spent budget. Armed there,
  // it would enter the handler again after every instruction and never let
  // the frame callback run; the INC moves the vector so such a fault shows
  // here as a second entry at $4001 instead of a hang.
  Poke(Origin, {0x58, 0xEA});              // CLI, NOP
  Poke(0x4000, {0x58, 0xEE, 0xFE, 0xFF});  // CLI, INC $FFFE
  Poke({{0xFFFE, 0x00}, {0xFFFF, 0x40}});
  R.P = U | I;
  R.PendingRequest = crIrq;
  R.CyclesLeft = 4;  // the first CLI leaves 2 and arms
  int32_t leftAtCallback = 0;
  TestBus::Callback = [&] {
    leftAtCallback = R.CyclesLeft;
    return crQuit;
  };
  TestBus::Logging = true;
  // The handler's CLI is the last instruction run. The INC behind it never starts, since the
  // budget is spent and the callback quits.
  EXPECT_EQ(CpuRun(R), 0x4001);
  EXPECT_EQ(TestBus::CallbackCount, 1);
  EXPECT_EQ(leftAtCallback, 2 - 2 - 7 - 2);  // the saved 2 less NOP, entry, CLI
  EXPECT_EQ(R.CyclesSaved, 2);
  EXPECT_EQ(R.IrqDeferred, 0);
  EXPECT_EQ(TestBus::Accesses(bkWrite).size(), 3u);  // one entry
  EXPECT_EQ(R.P & I, 0);
}

// ---- The callback may reset or replace the record --------------------------

TEST_F(CpuTest, ResetInsideTheCallbackContinuesAtTheResetVector) {
  Poke({{0xFFFC, 0x00}, {0xFFFD, 0x30}});
  Poke(Origin, {0xE8, 0xE8});
  Poke(0x3000, {0xC8, 0xC8});
  R.CyclesPerFrame = 2;
  R.CyclesLeft = 2;
  int calls = 0;
  TestBus::Callback = [&] {
    if (++calls == 1) {
      // The core has to take PC and the registers from the record again after the callback; copies
      // kept from before would go on at Origin + 1.
      CpuReset(R);
      return crNone;
    }
    EXPECT_EQ(R.CyclesLeft, 0);  // a full budget of 2, one INY
    return crQuit;
  };
  EXPECT_EQ(CpuRun(R), 0x3001);
  // The INX at Origin did run once, and the reset cleared its result.
  EXPECT_EQ(R.X, 0);
  EXPECT_EQ(R.Y, 1);
  EXPECT_EQ(R.CyclesLeft, 2);
}

TEST_F(CpuTest, ARecordReplacedInsideTheCallbackIsRunFrom) {
  Poke(Origin, {0xE8});
  Poke(0x3000, {0xC8});
  // CyclesLeft in the new record is 12345, but the budget after the callback comes from its
  // CyclesPerFrame of 2. One INY therefore spends it, and the run ends at $3001.
  TCpuRegs loaded{0x11, U | C, 0x22, 0x33, 0x80, 0, 0x3000, 2, 12345, 0, 0, {}, 0, 0, 0, 0, 0, {}};
  R.CyclesLeft = 1;
  int calls = 0;
  TestBus::Callback = [&] {
    if (++calls == 1) {
      R = loaded;
      return crNone;
    }
    return crQuit;
  };
  EXPECT_EQ(CpuRun(R), 0x3001);
  EXPECT_EQ(R.A, 0x11);
  EXPECT_EQ(R.X, 0x22);
  EXPECT_EQ(R.Y, 0x34);
  EXPECT_EQ(R.S, 0x80);
  EXPECT_EQ(R.P, U | C);
  EXPECT_EQ(R.CyclesPerFrame, 2);
}

}  // namespace

// ---- Watched accesses -------------------------------------------------------

// Records every watched access, and the end of each budget, in order.
class TRecordingDebug final : public TCpuDebug {
 public:
  // One list holds both accesses and budget ends, so their order relative to each other can be
  // compared. A budget end sets FrameEnd and leaves the other fields zero.
  struct TEvent {
    uint16_t Pc, Address;
    uint8_t Value;
    bool Write;
    bool FrameEnd;
    bool operator==(const TEvent&) const = default;
  };
  std::vector<TEvent> Events;
  // True lets the run go on, so the recorder never stops the core.
  bool AtBoundary(TCpuRegs&, TCpuBoundary) override { return true; }
  void Watched(uint16_t pc, uint16_t address, uint8_t value, bool write) override {
    Events.push_back({pc, address, value, write, false});
  }
  void FrameEnd(const TCpuRegs&) override { Events.push_back({0, 0, 0, false, true}); }
};

// Expected is compared as a whole, so a repeated, missing or misplaced report fails the case.
struct TWatchCase {
  const char* Name;
  std::vector<uint8_t> Code;  // at Origin
  TPokes Memory;
  std::vector<std::pair<uint16_t, uint8_t>> Watches;  // address, dfRead and/or dfWrite
  std::vector<TRecordingDebug::TEvent> Expected;     // the budget's end comes last
};

// The reported PC is the address of the instruction itself, even for accesses made after PC has
// moved on. Pointer bytes count as reads here although the bus sees them as fetches. BRK at Origin
// pushes $0202, hence the two $02 bytes.
TEST_F(CpuTest, EveryWatchedAccessOfAnInstructionIsReportedOnceInOrderBeforeTheBudgetEnds) {
  constexpr uint8_t RW = dfRead | dfWrite;
  const TRecordingDebug::TEvent end{0, 0, 0, false, true};
  const TWatchCase cases[] = {
      {"a read-modify-write reads, then writes", {0xEE, 0x00, 0x03}, {{0x0300, 0x41}}, {{0x0300, RW}},
       {{Origin, 0x0300, 0x41, false, false}, {Origin, 0x0300, 0x42, true, false}, end}},
      {"only the kinds watched", {0xEE, 0x00, 0x03}, {{0x0300, 0x41}}, {{0x0300, dfWrite}},
       {{Origin, 0x0300, 0x42, true, false}, end}},
      {"the (zp),Y pointer bytes and the data", {0xB1, 0x10}, {{0x10, 0x00}, {0x11, 0x03}, {0x0305, 0x99}},
       {{0x10, dfRead}, {0x11, dfRead}, {0x0305, dfRead}},
       {{Origin, 0x10, 0x00, false, false}, {Origin, 0x11, 0x03, false, false},
        {Origin, 0x0305, 0x99, false, false}, end}},
      {"BRK: three pushes, then the vector", {0x00}, {{0xFFFE, 0x34}, {0xFFFF, 0x12}},
       {{0x01FF, dfWrite}, {0x01FE, dfWrite}, {0x01FD, dfWrite}, {0xFFFE, dfRead}, {0xFFFF, dfRead}},
       {{Origin, 0x01FF, 0x02, true, false}, {Origin, 0x01FE, 0x02, true, false},
        {Origin, 0x01FD, uint8_t(U | B), true, false}, {Origin, 0xFFFE, 0x34, false, false},
        {Origin, 0xFFFF, 0x12, false, false}, end}},
      {"an access nobody watches", {0xAD, 0x00, 0x03}, {}, {{0x0301, RW}}, {end}},
  };
  for (const TWatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Poke(Origin, c.Code);
    Poke(c.Memory);
    // Only the (zp),Y row needs an index: $0300 + 5 is the watched $0305.
    if (c.Code[0] == 0xB1) R.Y = 5;
    // A new recorder for each row, so neither flags nor events carry over.
    auto debug = std::make_unique<TRecordingDebug>();
    for (auto [address, kinds] : c.Watches) debug->AddressFlags[address] = kinds;
    debug->Armed = true;
    CpuAttachDebug(debug.get());
    Step();
    // Detached before the recorder is destroyed at the end of this pass, since the core would
    // otherwise still point to it.
    CpuAttachDebug(nullptr);
    EXPECT_EQ(debug->Events, c.Expected);
  }
}
