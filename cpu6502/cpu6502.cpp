// The 6502 core: tables, reset, interrupt entry and the run loop with every
// documented instruction.
//
// The run loop keeps the registers in locals while it runs and writes them
// back to the record before anything outside the loop can look at it: the
// frame callback and interrupt entry get the whole record, and every BusWrite
// finds CyclesLeft already charged for the writing instruction (the speaker
// port times its edges by it). Dispatch is threaded: each instruction body
// ends with its own budget check, fetch of the next opcode and indirect jump.
//
// Flags live split while the loop runs: C in a byte of its own, N and Z as
// the last result byte (nz), and V, I, D, B and bit 5 in the record's P
// itself (its N, Z and C bits are stale until the loop stores P). Bit 8 of
// nz stands for N when a pulled status byte sets N and Z together, which no
// single result byte can say. The stack pointer also stays in the record.
// Rare or long paths (decimal arithmetic, the end of a budget) are functions
// of their own, which keeps the loop's registers free for the hot state.
#include "cpu6502/cpu6502.h"

#include <climits>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-label-as-value"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpedantic"
#endif

constexpr uint8_t CycleTable[256] = {
  // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
     7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0
     2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // 1
     6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 2
     2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // 3
     6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 4
     2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // 5
     6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 6
     2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // 7
     2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 8
     2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 9
     2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // A
     2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 5, 4, 4, 4, 4,  // B
     2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // C
     2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // D
     2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // E
     2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 5, 7, 7,  // F
};

namespace {

// A push stores at $0100 + S, then S moves down; a pull moves S up first.
constexpr uint16_t StackPage = 0x0100;
constexpr uint16_t VectorNmi = 0xFFFA;
constexpr uint16_t VectorReset = 0xFFFC;
constexpr uint16_t VectorIrq = 0xFFFE;
// The status bits the run loop keeps in the record's P; N, Z and C it holds
// apart and merges in when P is stored or pushed.
constexpr uint8_t HeldInP = flagV | flagU | flagB | flagD | flagI;

}  // namespace

constexpr uint8_t NZTable[256] = {
#define NZ16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
  flagZ, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  NZ16(0), NZ16(0), NZ16(0), NZ16(0), NZ16(0), NZ16(0), NZ16(0),
  NZ16(flagN), NZ16(flagN), NZ16(flagN), NZ16(flagN),
  NZ16(flagN), NZ16(flagN), NZ16(flagN), NZ16(flagN),
#undef NZ16
};

void CpuReset(TCpuRegs& regs) {
  regs.Y = 0;
  regs.X = 0;
  regs.A = 0;
  regs.P = flagU | flagZ;
  regs.S = 0xFF;
  const uint8_t lo = BusRead(VectorReset);
  const uint8_t hi = BusRead(VectorReset + 1);
  regs.PC = uint16_t(lo | hi << 8);
  regs.CyclesLeft = regs.CyclesPerFrame;
  regs.PendingRequest = crNone;
  regs.IrqDeferred = 0;
}

void CpuInterrupt(TCpuRegs& regs, uint8_t request) {
  uint16_t vector;
  if (request == crNmi) {
    vector = VectorNmi;
  } else if (request == crIrq && (regs.P & flagI) == 0) {
    vector = VectorIrq;
  } else {
    return;
  }
  // A snapshot may hold any budget: wrap rather than overflow.
  regs.CyclesLeft = int32_t(uint32_t(regs.CyclesLeft) - 7u);
  BusWrite(uint16_t(StackPage + regs.S--), uint8_t(regs.PC >> 8));
  BusWrite(uint16_t(StackPage + regs.S--), uint8_t(regs.PC));
  BusWrite(uint16_t(StackPage + regs.S--), uint8_t(regs.P & ~flagB));
  regs.P &= uint8_t(~flagD);
  if (request == crIrq) regs.P |= flagI;
  const uint8_t lo = BusRead(vector);
  const uint8_t hi = BusRead(uint16_t(vector + 1));
  regs.PC = uint16_t(lo | hi << 8);
}

// ---- The run loop ---------------------------------------------------------

// The k-th byte of the instruction at PC (the opcode is byte 0). PC stays at
// the opcode until the body is done and then moves once, by the length.
#define OPERAND(k) BusFetch(uint16_t(pc + (k)))
// Every write goes out with CyclesLeft current in the record.
#define WRITE(ea, value)                   \
  do {                                     \
    regs.CyclesLeft = int32_t(cycles);     \
    BusWrite((ea), (value));               \
  } while (0)
#define PUSH(value) WRITE(uint16_t(StackPage + regs.S--), (value))
#define PULL() BusFetch(uint16_t(StackPage + ++regs.S))

#define SET_NZ(v) (nz = (v))
#define Z_SET (uint8_t(nz) == 0)
#define N_SET ((nz & 0x180) != 0)
#define PACK_P() \
  uint8_t((regs.P & HeldInP) | cf | NZTable[uint8_t(nz)] | ((nz >> 1) & flagN))
#define UNPACK_P(value)                                        \
  do {                                                         \
    const uint8_t p_ = (value);                                \
    regs.P = p_;                                               \
    cf = p_ & flagC;                                           \
    nz = uint32_t(p_ & flagN) << 1 | (((p_ >> 1) & 1) ^ 1);    \
  } while (0)

#define LOAD_REGS()       \
  do {                    \
    a = regs.A;           \
    x = regs.X;           \
    y = regs.Y;           \
    pc = regs.PC;         \
    UNPACK_P(regs.P);     \
  } while (0)
#define STORE_REGS()               \
  do {                             \
    regs.A = a;                    \
    regs.X = x;                    \
    regs.Y = y;                    \
    regs.PC = pc;                  \
    regs.P = PACK_P();             \
    regs.CyclesLeft = int32_t(cycles); \
  } while (0)

#define NEXT()                  \
  do {                          \
    opcode = BusFetch(pc);      \
    goto* Dispatch[opcode];     \
  } while (0)
// Charges n cycles. Done in unsigned arithmetic so that the compiler tests
// the new count rather than keeping the old one alive for a compare; the
// budget never gets near the wrap (it is held above CyclesFloor).
#define CHARGE(n) (cycles = int32_t(uint32_t(cycles) - uint32_t(n)))
// PC past the instruction's n bytes, then the end-of-budget check.
#define END(n)                  \
  pc = uint16_t(pc + (n));      \
  if (__builtin_expect(cycles <= 0, 0)) goto budgetEnd; \
  NEXT();
// An instruction body, charged its table count before any bus operation.
#define OP(code) op##code : CHARGE(CycleTable[0x##code]);

// Effective addresses; operand and pointer bytes come through BusFetch.
#define EA_ZP const uint16_t ea = OPERAND(1)
#define EA_ZPX const uint16_t ea = uint8_t(OPERAND(1) + x)
#define EA_ZPY const uint16_t ea = uint8_t(OPERAND(1) + y)
#define EA_ABS_(index)         \
  const uint16_t lo_ = OPERAND(1); \
  const uint16_t ea = uint16_t((lo_ | OPERAND(2) << 8) + (index))
#define EA_ABS EA_ABS_(0)
#define EA_ABSX EA_ABS_(x)
#define EA_ABSY EA_ABS_(y)
// The pointer's second byte is the next address in full: $FF takes it from $0100.
#define EA_INDX                                \
  const uint16_t q_ = uint8_t(OPERAND(1) + x); \
  const uint16_t plo_ = BusFetch(q_);          \
  const uint16_t ea = uint16_t(plo_ | BusFetch(uint16_t(q_ + 1)) << 8)
#define LEN_EA_ZP 2
#define LEN_EA_ZPX 2
#define LEN_EA_ZPY 2
#define LEN_EA_ABS 3
#define LEN_EA_ABSX 3
#define LEN_EA_ABSY 3
#define LEN_EA_INDX 2
#define LEN_EA_INDY 2
#define EA_INDY                                \
  const uint16_t q_ = OPERAND(1);              \
  const uint16_t plo_ = BusFetch(q_);          \
  const uint16_t ea = uint16_t((plo_ | BusFetch(uint16_t(q_ + 1)) << 8) + y)

// Families: an immediate operand, a data read, a store, a read-modify-write.
#define OP_IMM(code, BODY)           \
  OP(code) {                         \
    const uint8_t m = OPERAND(1);    \
    BODY;                            \
  }                                  \
  END(2)
#define OP_READ(code, MODE, BODY)    \
  OP(code) {                         \
    MODE;                            \
    const uint8_t m = BusRead(ea);   \
    BODY;                            \
  }                                  \
  END(LEN_##MODE)
#define OP_STORE(code, MODE, value)  \
  OP(code) {                         \
    MODE;                            \
    WRITE(ea, (value));              \
  }                                  \
  END(LEN_##MODE)
#define OP_RMW(code, MODE, BODY)     \
  OP(code) {                         \
    MODE;                            \
    uint8_t m = BusRead(ea);         \
    BODY;                            \
    WRITE(ea, m);                    \
  }                                  \
  END(LEN_##MODE)
// The eight read modes of ORA, AND, EOR, ADC, SBC, CMP and LDA.
#define OP_GROUP1(imm, zp, zpx, abs, absx, absy, indx, indy, BODY) \
  OP_IMM(imm, BODY)                                               \
  OP_READ(zp, EA_ZP, BODY)                                        \
  OP_READ(zpx, EA_ZPX, BODY)                                      \
  OP_READ(abs, EA_ABS, BODY)                                      \
  OP_READ(absx, EA_ABSX, BODY)                                    \
  OP_READ(absy, EA_ABSY, BODY)                                    \
  OP_READ(indx, EA_INDX, BODY)                                    \
  OP_READ(indy, EA_INDY, BODY)
#define OP_SHIFT(acc, zp, zpx, abs, absx, BODY) \
  OP(acc) {                                     \
    uint8_t m = a;                              \
    BODY;                                       \
    a = m;                                      \
  }                                             \
  END(1)                                        \
  OP_RMW(zp, EA_ZP, BODY)                       \
  OP_RMW(zpx, EA_ZPX, BODY)                     \
  OP_RMW(abs, EA_ABS, BODY)                     \
  OP_RMW(absx, EA_ABSX, BODY)

// Operation bodies on the operand m.
#define DO_ORA SET_NZ(a |= m)
#define DO_AND SET_NZ(a &= m)
#define DO_EOR SET_NZ(a ^= m)
#define DO_LDA SET_NZ(a = m)
#define DO_LDX SET_NZ(x = m)
#define DO_LDY SET_NZ(y = m)
// Binary SBC is ADC of the complement: same carry, same overflow rule.
#define ADD_BINARY(operand)                                 \
  do {                                                      \
    const uint32_t m_ = (operand);                          \
    const uint32_t sum_ = a + m_ + cf;                      \
    regs.P = uint8_t((regs.P & ~flagV) | ((~(a ^ m_) & (a ^ sum_) & 0x80) >> 1)); \
    cf = uint8_t(sum_ >> 8);                                \
    SET_NZ(a = uint8_t(sum_));                              \
  } while (0)
// Decimal ADC and SBC change C only.
#define DO_ADC                                              \
  if (regs.P & flagD) {                                     \
    const uint32_t r_ = DecimalAdd(a, m, cf);               \
    a = uint8_t(r_);                                        \
    cf = uint8_t(r_ >> 8);                                  \
  } else {                                                  \
    ADD_BINARY(m);                                          \
  }
#define DO_SBC                                              \
  if (regs.P & flagD) {                                     \
    const uint32_t r_ = DecimalSubtract(a, m, cf);          \
    a = uint8_t(r_);                                        \
    cf = uint8_t(r_ >> 8);                                  \
  } else {                                                  \
    ADD_BINARY(m ^ 0xFFu);                                  \
  }
#define DO_COMPARE(reg)                                     \
  do {                                                      \
    cf = (reg) >= m;                                        \
    SET_NZ(uint8_t((reg) - m));                             \
  } while (0)
#define DO_BIT                                              \
  do {                                                      \
    regs.P = uint8_t((regs.P & ~flagV) | (m & flagV));      \
    nz = uint32_t(m & flagN) << 1 | (a & m);                \
  } while (0)
#define DO_ASL                                              \
  do {                                                      \
    cf = m >> 7;                                            \
    SET_NZ(m = uint8_t(m << 1));                            \
  } while (0)
#define DO_LSR                                              \
  do {                                                      \
    cf = m & 1;                                             \
    SET_NZ(m = uint8_t(m >> 1));                            \
  } while (0)
#define DO_ROL                                              \
  do {                                                      \
    const uint8_t c_ = cf;                                  \
    cf = m >> 7;                                            \
    SET_NZ(m = uint8_t(m << 1 | c_));                       \
  } while (0)
#define DO_ROR                                              \
  do {                                                      \
    const uint8_t c_ = cf;                                  \
    cf = m & 1;                                             \
    SET_NZ(m = uint8_t(m >> 1 | c_ << 7));                  \
  } while (0)
#define DO_INC SET_NZ(++m)
#define DO_DEC SET_NZ(--m)

// A taken branch reads its displacement and costs one cycle more.
#define BRANCH(code, condition)                             \
  OP(code) {                                                \
    if (condition) {                                        \
      const int8_t d_ = int8_t(OPERAND(1));                 \
      pc = uint16_t(pc + 2 + d_);                           \
      CHARGE(1);                                            \
    } else {                                                \
      pc = uint16_t(pc + 2);                                \
    }                                                       \
  }                                                         \
  END(0)

// Arms the deferred-interrupt path: CyclesLeft 1 lets exactly one more
// instruction run before the pending request is acted on. A CLI or PLP that
// spends the budget leaves the end to the frame callback: arming there would
// save a spent count, and an IRQ handler opening with CLI would re-arm after
// every entry and never let the frame callback run again.
#define ARM_DEFERRED()                                      \
  do {                                                      \
    if (cycles > 0) {                                       \
      regs.IrqDeferred = 1;                                 \
      regs.CyclesSaved = int32_t(cycles);                   \
      cycles = 1;                                           \
    }                                                       \
  } while (0)

namespace {

// Decimal ADC and SBC, kept out of the run loop (they are rare there): each
// returns A in bits 0-7 and C in bit 8.
[[gnu::noinline]] uint32_t DecimalAdd(uint32_t a, uint32_t m, uint32_t c) {
  uint32_t lo = (a & 0x0F) + (m & 0x0F) + c;
  uint32_t hi = (a >> 4) + (m >> 4);
  if (lo > 9) {
    lo += 6;
    ++hi;
  }
  if (hi > 9) hi += 6;
  return uint32_t(uint8_t(hi << 4 | (lo & 0x0F))) | uint32_t(hi > 15) << 8;
}

// Digits go below zero as bytes in two's complement.
[[gnu::noinline]] uint32_t DecimalSubtract(uint32_t a, uint32_t m, uint32_t c) {
  uint8_t lo = uint8_t((a & 0x0F) - (m & 0x0F) - (1 - c));
  if (lo & 0x10) lo = uint8_t(lo - 6);
  uint8_t hi = uint8_t((a >> 4) - (m >> 4) - ((lo >> 4) & 1));
  if (hi & 0x10) hi = uint8_t(hi - 6);
  return uint32_t(uint8_t(hi << 4 | (lo & 0x0F))) | uint32_t(hi <= 15) << 8;
}

// The run loop charges at most 15 cycles (an instruction, a taken branch and
// an interrupt entry) before it tests the budget again; a budget held at
// least this far above the smallest value never overflows. Only a snapshot
// can carry a budget that low.
constexpr int32_t CyclesFloor = INT32_MIN + 16;
inline int32_t Clamped(int32_t cycles) { return cycles < CyclesFloor ? CyclesFloor : cycles; }

constexpr int64_t QuitRun = INT64_MIN;

// The end-of-budget check past its first test, on the stored record: the
// deferred request or the frame callback's answer, then the interrupt if one
// is asked for. Returns the budget to go on with, or QuitRun.
[[gnu::noinline]] int64_t BudgetEnd(TCpuRegs& regs, int32_t cycles) {
  uint8_t request;
  if (regs.IrqDeferred != 0) {
    request = regs.PendingRequest;
    regs.CyclesLeft = int32_t(uint32_t(cycles) + uint32_t(regs.CyclesSaved) - 1u);
    cycles = Clamped(regs.CyclesLeft);
    regs.IrqDeferred = 0;
  } else {
    request = FrameCallback();
    regs.CyclesLeft = regs.CyclesPerFrame;
    cycles = Clamped(regs.CyclesPerFrame);
  }
  if (request == crQuit) return QuitRun;
  if (request != crNone) {
    const int32_t before = regs.CyclesLeft;
    CpuInterrupt(regs, request);
    cycles -= int32_t(uint32_t(before) - uint32_t(regs.CyclesLeft));  // 7 or 0
  }
  return cycles;
}

}  // namespace

uint16_t CpuRun(TCpuRegs& regs) {
  static const void* const Dispatch[256] = {
      &&op00, &&op01, &&opNone, &&opNone, &&opNone, &&op05, &&op06, &&opNone, &&op08, &&op09, &&op0A, &&opNone, &&opNone, &&op0D, &&op0E, &&opNone,
      &&op10, &&op11, &&opNone, &&opNone, &&opNone, &&op15, &&op16, &&opNone, &&op18, &&op19, &&opNone, &&opNone, &&opNone, &&op1D, &&op1E, &&opNone,
      &&op20, &&op21, &&opNone, &&opNone, &&op24, &&op25, &&op26, &&opNone, &&op28, &&op29, &&op2A, &&opNone, &&op2C, &&op2D, &&op2E, &&opNone,
      &&op30, &&op31, &&opNone, &&opNone, &&opNone, &&op35, &&op36, &&opNone, &&op38, &&op39, &&opNone, &&opNone, &&opNone, &&op3D, &&op3E, &&opNone,
      &&op40, &&op41, &&opNone, &&opNone, &&opNone, &&op45, &&op46, &&opNone, &&op48, &&op49, &&op4A, &&opNone, &&op4C, &&op4D, &&op4E, &&opNone,
      &&op50, &&op51, &&opNone, &&opNone, &&opNone, &&op55, &&op56, &&opNone, &&op58, &&op59, &&opNone, &&opNone, &&opNone, &&op5D, &&op5E, &&opNone,
      &&op60, &&op61, &&opNone, &&opNone, &&opNone, &&op65, &&op66, &&opNone, &&op68, &&op69, &&op6A, &&opNone, &&op6C, &&op6D, &&op6E, &&opNone,
      &&op70, &&op71, &&opNone, &&opNone, &&opNone, &&op75, &&op76, &&opNone, &&op78, &&op79, &&opNone, &&opNone, &&opNone, &&op7D, &&op7E, &&opNone,
      &&opNone, &&op81, &&opNone, &&opNone, &&op84, &&op85, &&op86, &&opNone, &&op88, &&opNone, &&op8A, &&opNone, &&op8C, &&op8D, &&op8E, &&opNone,
      &&op90, &&op91, &&opNone, &&opNone, &&op94, &&op95, &&op96, &&opNone, &&op98, &&op99, &&op9A, &&opNone, &&opNone, &&op9D, &&opNone, &&opNone,
      &&opA0, &&opA1, &&opA2, &&opNone, &&opA4, &&opA5, &&opA6, &&opNone, &&opA8, &&opA9, &&opAA, &&opNone, &&opAC, &&opAD, &&opAE, &&opNone,
      &&opB0, &&opB1, &&opNone, &&opNone, &&opB4, &&opB5, &&opB6, &&opNone, &&opB8, &&opB9, &&opBA, &&opNone, &&opBC, &&opBD, &&opBE, &&opNone,
      &&opC0, &&opC1, &&opNone, &&opNone, &&opC4, &&opC5, &&opC6, &&opNone, &&opC8, &&opC9, &&opCA, &&opNone, &&opCC, &&opCD, &&opCE, &&opNone,
      &&opD0, &&opD1, &&opNone, &&opNone, &&opNone, &&opD5, &&opD6, &&opNone, &&opD8, &&opD9, &&opNone, &&opNone, &&opNone, &&opDD, &&opDE, &&opNone,
      &&opE0, &&opE1, &&opNone, &&opNone, &&opE4, &&opE5, &&opE6, &&opNone, &&opE8, &&opE9, &&opNone, &&opNone, &&opEC, &&opED, &&opEE, &&opNone,
      &&opF0, &&opF1, &&opNone, &&opNone, &&opNone, &&opF5, &&opF6, &&opNone, &&opF8, &&opF9, &&opNone, &&opNone, &&opNone, &&opFD, &&opFE, &&opNone,
  };

  uint8_t a, x, y, cf;
  uint32_t nz;
  uint16_t pc;
  uint32_t opcode;
  int32_t cycles = Clamped(regs.CyclesLeft);
  LOAD_REGS();
  NEXT();

budgetEnd:
  STORE_REGS();
  {
    const int64_t next = BudgetEnd(regs, cycles);
    if (next == QuitRun) return regs.PC;
    cycles = int32_t(next);
  }
  LOAD_REGS();
  NEXT();

  // NOP and every opcode without a body: one byte, its table count.
opNone:
  CHARGE(CycleTable[opcode]);
  END(1)

  OP_GROUP1(09, 05, 15, 0D, 1D, 19, 01, 11, DO_ORA)
  OP_GROUP1(29, 25, 35, 2D, 3D, 39, 21, 31, DO_AND)
  OP_GROUP1(49, 45, 55, 4D, 5D, 59, 41, 51, DO_EOR)
  OP_GROUP1(69, 65, 75, 6D, 7D, 79, 61, 71, DO_ADC)
  OP_GROUP1(E9, E5, F5, ED, FD, F9, E1, F1, DO_SBC)
  OP_GROUP1(C9, C5, D5, CD, DD, D9, C1, D1, DO_COMPARE(a))
  OP_GROUP1(A9, A5, B5, AD, BD, B9, A1, B1, DO_LDA)

  OP_IMM(A2, DO_LDX)
  OP_READ(A6, EA_ZP, DO_LDX)
  OP_READ(B6, EA_ZPY, DO_LDX)
  OP_READ(AE, EA_ABS, DO_LDX)
  OP_READ(BE, EA_ABSY, DO_LDX)
  OP_IMM(A0, DO_LDY)
  OP_READ(A4, EA_ZP, DO_LDY)
  OP_READ(B4, EA_ZPX, DO_LDY)
  OP_READ(AC, EA_ABS, DO_LDY)
  OP_READ(BC, EA_ABSX, DO_LDY)

  OP_IMM(E0, DO_COMPARE(x))
  OP_READ(E4, EA_ZP, DO_COMPARE(x))
  OP_READ(EC, EA_ABS, DO_COMPARE(x))
  OP_IMM(C0, DO_COMPARE(y))
  OP_READ(C4, EA_ZP, DO_COMPARE(y))
  OP_READ(CC, EA_ABS, DO_COMPARE(y))
  OP_READ(24, EA_ZP, DO_BIT)
  OP_READ(2C, EA_ABS, DO_BIT)

  OP_STORE(85, EA_ZP, a)
  OP_STORE(95, EA_ZPX, a)
  OP_STORE(8D, EA_ABS, a)
  OP_STORE(9D, EA_ABSX, a)
  OP_STORE(99, EA_ABSY, a)
  OP_STORE(81, EA_INDX, a)
  OP_STORE(91, EA_INDY, a)
  OP_STORE(86, EA_ZP, x)
  OP_STORE(96, EA_ZPY, x)
  OP_STORE(8E, EA_ABS, x)
  OP_STORE(84, EA_ZP, y)
  OP_STORE(94, EA_ZPX, y)
  OP_STORE(8C, EA_ABS, y)

  OP_SHIFT(0A, 06, 16, 0E, 1E, DO_ASL)
  OP_SHIFT(4A, 46, 56, 4E, 5E, DO_LSR)
  OP_SHIFT(2A, 26, 36, 2E, 3E, DO_ROL)
  OP_SHIFT(6A, 66, 76, 6E, 7E, DO_ROR)
  OP_RMW(E6, EA_ZP, DO_INC)
  OP_RMW(F6, EA_ZPX, DO_INC)
  OP_RMW(EE, EA_ABS, DO_INC)
  OP_RMW(FE, EA_ABSX, DO_INC)
  OP_RMW(C6, EA_ZP, DO_DEC)
  OP_RMW(D6, EA_ZPX, DO_DEC)
  OP_RMW(CE, EA_ABS, DO_DEC)
  OP_RMW(DE, EA_ABSX, DO_DEC)

  OP(E8) SET_NZ(++x); END(1)
  OP(C8) SET_NZ(++y); END(1)
  OP(CA) SET_NZ(--x); END(1)
  OP(88) SET_NZ(--y); END(1)
  OP(AA) SET_NZ(x = a); END(1)
  OP(A8) SET_NZ(y = a); END(1)
  OP(8A) SET_NZ(a = x); END(1)
  OP(98) SET_NZ(a = y); END(1)
  OP(BA) SET_NZ(x = regs.S); END(1)
  OP(9A) regs.S = x; END(1)

  OP(48) PUSH(a); END(1)
  // PHP pushes P as held: B is not forced.
  OP(08) PUSH(PACK_P()); END(1)
  OP(68) SET_NZ(a = PULL()); END(1)
  OP(28) {
    const uint8_t v = PULL();
    if (regs.PendingRequest != 0 && (regs.P & flagI) && !(v & flagI)) ARM_DEFERRED();
    UNPACK_P(v | flagU);
  }
  END(1)

  OP(4C) {
    const uint16_t lo = OPERAND(1);
    pc = uint16_t(lo | OPERAND(2) << 8);
  }
  END(0)
  // The pointer's second byte is the next address in full: $10FF, then $1100.
  OP(6C) {
    EA_ABS;
    const uint16_t lo = BusRead(ea);
    pc = uint16_t(lo | BusRead(uint16_t(ea + 1)) << 8);
  }
  END(0)
  // JSR pushes the address of its own last byte.
  OP(20) {
    const uint16_t lo = OPERAND(1);
    const uint16_t hi = OPERAND(2);
    const uint16_t last = uint16_t(pc + 2);
    PUSH(uint8_t(last >> 8));
    PUSH(uint8_t(last));
    pc = uint16_t(lo | hi << 8);
  }
  END(0)
  OP(60) {
    const uint16_t lo = PULL();
    pc = uint16_t((lo | PULL() << 8) + 1);
  }
  END(0)
  OP(40) {
    UNPACK_P(PULL() | flagU);
    const uint16_t lo = PULL();
    pc = uint16_t(lo | PULL() << 8);
  }
  END(0)
  // BRK skips the byte after it and pushes P with B set; P keeps its own B.
  OP(00) {
    const uint16_t next = uint16_t(pc + 2);
    PUSH(uint8_t(next >> 8));
    PUSH(uint8_t(next));
    PUSH(PACK_P() | flagB);
    regs.P = uint8_t((regs.P | flagI) & ~flagD);
    const uint16_t lo = BusRead(VectorIrq);
    pc = uint16_t(lo | BusRead(VectorIrq + 1) << 8);
  }
  END(0)

  BRANCH(10, !N_SET)
  BRANCH(30, N_SET)
  BRANCH(50, (regs.P & flagV) == 0)
  BRANCH(70, (regs.P & flagV) != 0)
  BRANCH(90, cf == 0)
  BRANCH(B0, cf != 0)
  BRANCH(D0, !Z_SET)
  BRANCH(F0, Z_SET)

  OP(18) cf = 0; END(1)
  OP(38) cf = 1; END(1)
  OP(B8) regs.P &= uint8_t(~flagV); END(1)
  OP(D8) regs.P &= uint8_t(~flagD); END(1)
  OP(F8) regs.P |= flagD; END(1)
  OP(78) regs.P |= flagI; END(1)
  OP(58) {
    if (regs.PendingRequest != 0 && (regs.P & flagI)) ARM_DEFERRED();
    regs.P &= uint8_t(~flagI);
  }
  END(1)
}
