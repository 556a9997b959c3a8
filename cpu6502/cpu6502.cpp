// The 6502 core: tables, reset, interrupt entry and the run loop with every
// documented instruction.
//
// The run loop keeps the registers in locals while it runs and writes them
// back to the record before anything outside the loop can look at it: the
// frame callback and interrupt entry get the whole record, and every BusWrite
// finds CyclesLeft already charged for the writing instruction (the speaker
// port times its edges by it). Dispatch is threaded: each instruction body
// ends with its own budget check, fetch of the next opcode and dispatch.
//
// Flags live split while the loop runs: C in a byte of its own, N and Z as
// the last result byte (nz), and V, I, D, B and bit 5 in the record's P
// itself (its N, Z and C bits are stale until the loop stores P). Bit 8 of
// nz stands for N when a pulled status byte sets N and Z together, which no
// single result byte can say. The stack pointer also stays in the record.
// Rare or long paths (decimal arithmetic, the end of a budget) are functions
// of their own, which keeps the loop's registers free for the hot state.
//
// The instruction bodies are written once, in Opcodes.inc, and built into
// three forms of the loop (the template's Debug): the plain one (0), and two
// for an armed TCpuDebug that check breakpoints before each instruction, the
// whole one (2) also watched addresses at each data access, the other (1)
// not, for a debugger without a watched address. CpuRun runs one form at a
// time and changes form only at an instruction boundary, so the plain form
// carries nothing of the debugger but one test per budget end.
//
// The dispatch itself comes in two shapes, chosen when the core is built
// (KAVOR_CPU_TAIL_CALLS): labels with computed gotos, a block per body in one
// function; or a function per body that ends in a guaranteed tail call of
// the next body, with the hot registers passed as arguments. Both keep one
// dispatch at the end of every body, which is what makes the loop fast; gcc
// keeps it in the label shape, clang merges the labels' dispatches into one
// shared jump and keeps it only in the function shape.
#include "cpu6502/cpu6502.h"

#include <array>
#include <climits>
#include <utility>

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

// The dispatch table: E(name) for each opcode, in opcode order.
#define DISPATCH_TABLE(E) \
  E(00), E(01), E(None), E(None), E(None), E(05), E(06), E(None), E(08), E(09), E(0A), E(None), E(None), E(0D), E(0E), E(None), \
  E(10), E(11), E(None), E(None), E(None), E(15), E(16), E(None), E(18), E(19), E(None), E(None), E(None), E(1D), E(1E), E(None), \
  E(20), E(21), E(None), E(None), E(24), E(25), E(26), E(None), E(28), E(29), E(2A), E(None), E(2C), E(2D), E(2E), E(None), \
  E(30), E(31), E(None), E(None), E(None), E(35), E(36), E(None), E(38), E(39), E(None), E(None), E(None), E(3D), E(3E), E(None), \
  E(40), E(41), E(None), E(None), E(None), E(45), E(46), E(None), E(48), E(49), E(4A), E(None), E(4C), E(4D), E(4E), E(None), \
  E(50), E(51), E(None), E(None), E(None), E(55), E(56), E(None), E(58), E(59), E(None), E(None), E(None), E(5D), E(5E), E(None), \
  E(60), E(61), E(None), E(None), E(None), E(65), E(66), E(None), E(68), E(69), E(6A), E(None), E(6C), E(6D), E(6E), E(None), \
  E(70), E(71), E(None), E(None), E(None), E(75), E(76), E(None), E(78), E(79), E(None), E(None), E(None), E(7D), E(7E), E(None), \
  E(None), E(81), E(None), E(None), E(84), E(85), E(86), E(None), E(88), E(None), E(8A), E(None), E(8C), E(8D), E(8E), E(None), \
  E(90), E(91), E(None), E(None), E(94), E(95), E(96), E(None), E(98), E(99), E(9A), E(None), E(None), E(9D), E(None), E(None), \
  E(A0), E(A1), E(A2), E(None), E(A4), E(A5), E(A6), E(None), E(A8), E(A9), E(AA), E(None), E(AC), E(AD), E(AE), E(None), \
  E(B0), E(B1), E(None), E(None), E(B4), E(B5), E(B6), E(None), E(B8), E(B9), E(BA), E(None), E(BC), E(BD), E(BE), E(None), \
  E(C0), E(C1), E(None), E(None), E(C4), E(C5), E(C6), E(None), E(C8), E(C9), E(CA), E(None), E(CC), E(CD), E(CE), E(None), \
  E(D0), E(D1), E(None), E(None), E(None), E(D5), E(D6), E(None), E(D8), E(D9), E(None), E(None), E(None), E(DD), E(DE), E(None), \
  E(E0), E(E1), E(None), E(None), E(E4), E(E5), E(E6), E(None), E(E8), E(E9), E(None), E(None), E(EC), E(ED), E(EE), E(None), \
  E(F0), E(F1), E(None), E(None), E(None), E(F5), E(F6), E(None), E(F8), E(F9), E(None), E(None), E(None), E(FD), E(FE), E(None)

// ---- Debug hooks ------------------------------------------------------------

namespace {

// Stands in while no debugger is attached, so that the loop never tests for
// one: never armed, nothing set, nothing done.
class TNoDebug final : public TCpuDebug {
 public:
  bool AtBoundary(TCpuRegs&, TCpuBoundary) override { return true; }
  void Watched(uint16_t, uint16_t, uint8_t, bool) override {}
};
TNoDebug NoDebug;
TCpuDebug* AttachedDebug = &NoDebug;

// The form of the loop the attached debugger asks for: 0 the plain one, 1
// the checking one without the look at data accesses, 2 the whole checking
// one.
inline int WantedForm() {
  const TCpuDebug& d = *AttachedDebug;
  return d.Armed ? (d.AccessesWatched ? 2 : 1) : 0;
}

// The checking forms' stop test per opcode: OpcodeFlags with EveryBoundary
// folded in, so that a boundary costs two table looks. It is made again
// whenever the debugger may have changed either: as a checking form starts,
// and after each call the core makes to it while one runs (AtBoundary, the
// end of a budget, Watched).
#if KAVOR_CPU_TAIL_CALLS
// In the tail-call shape every body reaches the tables through one pointer
// it is handed: the three forms' handlers, and the stops beside them.
struct TLoopTables {
  uintptr_t Handlers[3][256];
  uint8_t Stops[256];
};
TLoopTables LoopTables;
uint8_t (&OpcodeStops)[256] = LoopTables.Stops;
#else
uint8_t OpcodeStops[256];
#endif
[[gnu::noinline]] void MakeOpcodeStops() {
  const TCpuDebug& d = *AttachedDebug;
  const uint8_t every = d.EveryBoundary ? 1 : 0;
  for (unsigned op = 0; op < 256; ++op) OpcodeStops[op] = uint8_t(d.OpcodeFlags[op] | every);
}

// The data accesses of the loop. In the plain form they are the bus
// functions themselves; in the checking form they also report an access to a
// watched address.
struct TWatchedAccess {
  uint16_t Pc, Address;
  uint8_t Value;
  bool Write;
};

#if !KAVOR_CPU_TAIL_CALLS

// A watched access goes out at once, through one function kept out of the
// bodies, its details left in WatchedAccess.
TWatchedAccess WatchedAccess;

[[gnu::noinline, gnu::cold]] void ReportWatched() {
  AttachedDebug->Watched(WatchedAccess.Pc, WatchedAccess.Address, WatchedAccess.Value, WatchedAccess.Write);
  MakeOpcodeStops();
}

// In the checking form, reports an access of the kind `flag` (dfRead or
// dfWrite) when its address is watched that way.
template <int Debug>
inline void NoteAccess(const uint8_t* flags, uint16_t pc, uint16_t address, uint8_t value, uint8_t flag, bool&) {
  if constexpr (Debug == 2) {
    if (__builtin_expect(flags[address] & flag, 0)) {
      WatchedAccess = {pc, address, value, flag == dfWrite};
      ReportWatched();
    }
  }
}

#else

// A body of the tail-call shape has no frame of its own: any call in it,
// even one that saves every register, makes each run of the body set up a
// frame and keep values across it. So a watched access is only queued
// where it happens and the body notes it; once the instruction is done, the
// body hands over to a handler that reports the queue in order, before the
// end-of-budget check and the next boundary. No instruction makes more than
// five data accesses (BRK: three pushes, the vector's two bytes).
constexpr unsigned WatchedQueueSize = 8;
TWatchedAccess WatchedQueue[WatchedQueueSize];
unsigned WatchedQueued = 0;

[[gnu::noinline, gnu::cold]] void ReportQueued() {
  for (unsigned i = 0; i < WatchedQueued; ++i) {
    const TWatchedAccess& w = WatchedQueue[i];
    AttachedDebug->Watched(w.Pc, w.Address, w.Value, w.Write);
  }
  WatchedQueued = 0;
  MakeOpcodeStops();
}

template <int Debug>
inline void NoteAccess(const uint8_t* flags, uint16_t pc, uint16_t address, uint8_t value, uint8_t flag,
                       bool& noted) {
  if constexpr (Debug == 2) {
    if (__builtin_expect(flags[address] & flag, 0)) {
      if (WatchedQueued < WatchedQueueSize) WatchedQueue[WatchedQueued++] = {pc, address, value, flag == dfWrite};
      noted = true;
    }
  }
}

#endif

template <int Debug>
inline uint8_t ReadData(const uint8_t* flags, uint16_t pc, uint16_t address, bool& noted) {
  const uint8_t value = BusRead(address);
  NoteAccess<Debug>(flags, pc, address, value, dfRead, noted);
  return value;
}

template <int Debug>
inline uint8_t FetchData(const uint8_t* flags, uint16_t pc, uint16_t address, bool& noted) {
  const uint8_t value = BusFetch(address);
  NoteAccess<Debug>(flags, pc, address, value, dfRead, noted);
  return value;
}

template <int Debug>
inline void WriteData(const uint8_t* flags, uint16_t pc, uint16_t address, uint8_t value, bool& noted) {
  BusWrite(address, value);
  NoteAccess<Debug>(flags, pc, address, value, dfWrite, noted);
}

// Whether the checking form stops before the instruction at pc.
inline bool DebugStopsAt(const uint8_t* flags, uint16_t pc, uint32_t opcode) {
  return ((flags[pc] & (dfBreak | dfTemp)) | OpcodeStops[opcode]) != 0;
}

}  // namespace

#define HAS_NO_BODY(name) (sizeof #name == sizeof "None")
constexpr bool NoBody[256] = {DISPATCH_TABLE(HAS_NO_BODY)};
#undef HAS_NO_BODY

bool CpuIsNoOp(uint8_t opcode) { return NoBody[opcode]; }

void CpuAttachDebug(TCpuDebug* debug) { AttachedDebug = debug != nullptr ? debug : &NoDebug; }
TCpuDebug* CpuAttachedDebug() { return AttachedDebug == &NoDebug ? nullptr : AttachedDebug; }

// ---- The instruction bodies' building blocks ----------------------------------

// The k-th byte of the instruction at PC (the opcode is byte 0). PC stays at
// the opcode until the body is done and then moves once, by the length.
#define OPERAND(k) BusFetch(uint16_t(pc + (k)))
// Data reads: operands through BusRead, pointer bytes and pulls through BusFetch.
#define READ(ea) ReadData<Debug>(DEBUG_FLAGS, pc, (ea), noted_)
#define FETCH_DATA(address) FetchData<Debug>(DEBUG_FLAGS, pc, (address), noted_)
// Every write goes out with CyclesLeft current in the record.
#define WRITE(ea, value)                   \
  do {                                     \
    regs.CyclesLeft = int32_t(cycles);     \
    WriteData<Debug>(DEBUG_FLAGS, pc, (ea), (value), noted_); \
  } while (0)
#define PUSH(value) WRITE(uint16_t(StackPage + regs.S--), (value))
#define PULL() FETCH_DATA(uint16_t(StackPage + ++regs.S))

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
    regs.A = uint8_t(a);           \
    regs.X = uint8_t(x);           \
    regs.Y = uint8_t(y);           \
    regs.PC = uint16_t(pc);        \
    regs.P = PACK_P();             \
    regs.CyclesLeft = int32_t(cycles); \
  } while (0)

// Charges n cycles. Done in unsigned arithmetic so that the compiler tests
// the new count rather than keeping the old one alive for a compare; the
// budget never gets near the wrap (it is held above CyclesFloor).
#define CHARGE(n) (cycles = int32_t(uint32_t(cycles) - uint32_t(n)))
// An instruction body, charged its table count before any bus operation.
#define OP(code) OP_CHARGED(code, CycleTable[0x##code])
// PC past the instruction's n bytes, then the end-of-budget check.
#define END(n)                                          \
  pc = uint16_t(pc + (n));                              \
  REPORT_NOTED();                                       \
  if (__builtin_expect(cycles <= 0, 0)) TO_BUDGET_END(); \
  NEXT();                                               \
  END_BODY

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
  const uint16_t plo_ = FETCH_DATA(q_);        \
  const uint16_t ea = uint16_t(plo_ | FETCH_DATA(uint16_t(q_ + 1)) << 8)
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
  const uint16_t plo_ = FETCH_DATA(q_);        \
  const uint16_t ea = uint16_t((plo_ | FETCH_DATA(uint16_t(q_ + 1)) << 8) + y)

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
    const uint8_t m = READ(ea);      \
    BODY;                            \
  }                                  \
  END(LEN_##MODE)
#define OP_STORE(code, MODE, value)  \
  OP(code) {                         \
    MODE;                            \
    WRITE(ea, uint8_t(value));       \
  }                                  \
  END(LEN_##MODE)
#define OP_RMW(code, MODE, BODY)     \
  OP(code) {                         \
    MODE;                            \
    uint8_t m = READ(ea);            \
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
  if (__builtin_expect(regs.P & flagD, 0)) {                \
    const uint32_t r_ = DecimalAdd(a, m, cf);               \
    a = uint8_t(r_);                                        \
    cf = uint8_t(r_ >> 8);                                  \
  } else {                                                  \
    ADD_BINARY(m);                                          \
  }
#define DO_SBC                                              \
  if (__builtin_expect(regs.P & flagD, 0)) {                \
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
// returns A in bits 0-7 and C in bit 8. A body of the tail-call shape has no
// frame of its own to spare: a call there makes every run of the body save
// and restore registers, so there they are written inline.
#if KAVOR_CPU_TAIL_CALLS
#define DECIMAL_HELPER [[gnu::always_inline]] inline
#else
#define DECIMAL_HELPER [[gnu::noinline]]
#endif

DECIMAL_HELPER uint32_t DecimalAdd(uint32_t a, uint32_t m, uint32_t c) {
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
DECIMAL_HELPER uint32_t DecimalSubtract(uint32_t a, uint32_t m, uint32_t c) {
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
    AttachedDebug->FrameEnd(regs);
    request = FrameCallback();
    regs.CyclesLeft = regs.CyclesPerFrame;
    cycles = Clamped(regs.CyclesPerFrame);
    AttachedDebug->FrameBegin(regs);
  }
  if (request == crQuit) return QuitRun;
  if (request != crNone) {
    const int32_t before = regs.CyclesLeft;
    CpuInterrupt(regs, request);
    cycles -= int32_t(uint32_t(before) - uint32_t(regs.CyclesLeft));  // 7 or 0
  }
  return cycles;
}

// The checking form's end of a budget: a stop here first when the debugger
// asks for every boundary, then the end-of-budget check.
[[gnu::noinline]] int64_t CheckedBudgetEnd(TCpuRegs& regs, int32_t cycles) {
  if (AttachedDebug->EveryBoundary) {
    if (!AttachedDebug->AtBoundary(regs, cbFrameEnd)) return QuitRun;
    MakeOpcodeStops();
    cycles = Clamped(regs.CyclesLeft);
    // A budget given back while stopped goes on without the end-of-budget check.
    if (cycles > 0) return cycles;
  }
  const int64_t next = BudgetEnd(regs, cycles);
  MakeOpcodeStops();
  return next;
}

// The checking form's stop before an instruction, on the stored record.
// Returns QuitRun or the budget to go on with.
[[gnu::noinline]] int64_t InstructionBoundary(TCpuRegs& regs) {
  if (!AttachedDebug->AtBoundary(regs, cbInstruction)) return QuitRun;
  MakeOpcodeStops();
  return Clamped(regs.CyclesLeft);
}

}  // namespace


// The two ways out of the bodies, the same in both dispatch shapes: a stop
// before an instruction (checking form only) and the end of a budget. Each
// stores the record, returns from the loop when the run ends or the other
// form must take over, and otherwise reloads the registers for the dispatch
// that follows it.
#define AT_BOUNDARY()                                   \
  STORE_REGS();                                         \
  {                                                     \
    const int64_t next_ = InstructionBoundary(regs);    \
    if (next_ == QuitRun) return QuitRun;               \
    cycles = int32_t(next_);                            \
  }                                                     \
  if (WantedForm() != Debug) return cycles;             \
  LOAD_REGS()
#define AT_BUDGET_END()                                                                    \
  STORE_REGS();                                                                            \
  {                                                                                        \
    const int64_t next_ = Debug ? CheckedBudgetEnd(regs, cycles) : BudgetEnd(regs, cycles); \
    if (next_ == QuitRun) return QuitRun;                                                  \
    cycles = int32_t(next_);                                                               \
  }                                                                                        \
  if (WantedForm() != Debug) return cycles;                                                \
  LOAD_REGS()

#if !KAVOR_CPU_TAIL_CALLS

// ---- Labels and computed gotos ------------------------------------------------

// The checking forms keep the debugger's address table in a local: only
// AtBoundary and the frame callback may attach another debugger, and after
// each the local is loaded again.
#define DEBUG_FLAGS flags
#define RELOAD_DEBUG() (flags = AttachedDebug->AddressFlags)
#define OP_CHARGED(name, count) op##name : CHARGE(count);
#define END_BODY
#define REPORT_NOTED()
#define CURRENT_OPCODE opcode
#define TO_BUDGET_END() goto budgetEnd
#define NEXT()                                                       \
  do {                                                               \
    opcode = BusFetch(pc);                                           \
    if constexpr (Debug) {                                           \
      if (__builtin_expect(DebugStopsAt(flags, pc, opcode), 0)) goto boundary; \
    }                                                                \
    goto* Dispatch[opcode];                                          \
  } while (0)
#define LABEL(name) &&op##name

namespace {

// One form of the loop; returns QuitRun, or the budget to go on with in the
// other form.
template <int Debug>
[[gnu::noinline]] int64_t RunLoop(TCpuRegs& regs, int32_t cycles) {
  static const void* const Dispatch[256] = {DISPATCH_TABLE(LABEL)};

  uint8_t a, x, y, cf;
  uint32_t nz;
  uint16_t pc;
  uint32_t opcode;
  const uint8_t* flags = AttachedDebug->AddressFlags;
  bool noted_ = false;  // reports go out at once in this shape
  (void)noted_;
  LOAD_REGS();
  NEXT();

  // Only the checking form comes here.
boundary:
  __attribute__((unused));
  AT_BOUNDARY();
  RELOAD_DEBUG();
  opcode = BusFetch(pc);
  goto* Dispatch[opcode];

budgetEnd:
  AT_BUDGET_END();
  RELOAD_DEBUG();
  NEXT();

#include "cpu6502/Opcodes.inc"
}

}  // namespace

#else  // KAVOR_CPU_TAIL_CALLS

// ---- A function per body and guaranteed tail calls ------------------------------

// The hot state travels in registers from body to body; regcall gives enough
// of them for all eight.
#define HANDLER __attribute__((regcall, noinline))
// The checking forms' address table travels along too (the plain form passes
// it on untouched): only AtBoundary and the frame callback may attach
// another debugger, and after each it is loaded again.
#define DEBUG_FLAGS flags
#define RELOAD_DEBUG() (flags = AttachedDebug->AddressFlags)
// The 8-bit registers travel widened to 32 bits and are held that way in a
// TByteReg, which keeps the value below 256 whenever it is assigned: a body
// passes on the registers it leaves alone exactly as they came, with no
// widening at every dispatch.
// The loop's tables ride along too (the handlers of the three forms and the
// stops, at fixed offsets from one pointer), so that no body has to find them.
#define PARAMS                                                                                             \
  TCpuRegs& regs, uint32_t pcIn, int32_t cycles, uint32_t nz, uint32_t aIn, uint32_t xIn, uint32_t yIn, \
      uint32_t cfIn, const TLoopTables* tables, const uint8_t* flags
#define ARGS regs, pc, cycles, nz, a, x, y, cf, tables, flags
#define DISPATCH_TO(opcode) reinterpret_cast<THandler<Debug>>(tables->Handlers[Debug][opcode])(ARGS)
#define UNPACK_ARGS()          \
  uint16_t pc = uint16_t(pcIn); \
  TByteReg a{aIn}, x{xIn}, y{yIn}, cf{cfIn}

namespace {

class TByteReg {
 public:
  uint32_t V;
  operator uint32_t() const { return V; }
  TByteReg& operator=(uint32_t v) {
    V = v & 0xFF;
    return *this;
  }
  TByteReg& operator++() { return *this = V + 1; }
  TByteReg& operator--() { return *this = V - 1; }
  TByteReg& operator&=(uint32_t v) { return *this = V & v; }
  TByteReg& operator|=(uint32_t v) { return *this = V | v; }
  TByteReg& operator^=(uint32_t v) { return *this = V ^ v; }
};

template <int Debug>
using THandler = int64_t(__attribute__((regcall)) *)(PARAMS);
template <int Debug>
HANDLER int64_t BudgetEndHandler(PARAMS);
template <int Debug>
HANDLER int64_t BoundaryHandler(PARAMS);
template <int Debug>
HANDLER int64_t ReportHandler(PARAMS);

}  // namespace

// Opcode is the opcode a no-op body stands for (one instantiation each, so
// that its count is a constant); the other bodies ignore it.
#define OP_CHARGED(name, count)                  \
  template <int Debug, unsigned Opcode = 0>     \
  HANDLER int64_t op##name(PARAMS) {             \
    UNPACK_ARGS();                               \
    [[maybe_unused]] bool noted_ = false;        \
    CHARGE(count);
#define END_BODY }
#define REPORT_NOTED()                                                    \
  do {                                                                    \
    if constexpr (Debug == 2) {                                           \
      if (__builtin_expect(noted_, 0)) [[clang::musttail]] return ReportHandler<Debug>(ARGS); \
    }                                                                     \
  } while (0)
#define CURRENT_OPCODE Opcode
#define TO_BUDGET_END() [[clang::musttail]] return BudgetEndHandler<Debug>(ARGS)
#define NEXT()                                                             \
  do {                                                                     \
    const uint32_t opcode_ = BusFetch(pc);                                 \
    if constexpr (Debug) {                                                 \
      if (__builtin_expect(((flags[pc] & (dfBreak | dfTemp)) | tables->Stops[opcode_]) != 0, 0)) \
        [[clang::musttail]] return BoundaryHandler<Debug>(ARGS);           \
    }                                                                      \
    [[clang::musttail]] return DISPATCH_TO(opcode_);                       \
  } while (0)
#define HANDLER_NAME(name) &op##name<Debug>

namespace {

#include "cpu6502/Opcodes.inc"

// The table, with each no-op opcode given its own instantiation.
template <int Debug, size_t... Opcodes>
void MakeTable(std::index_sequence<Opcodes...>) {
  constexpr THandler<Debug> named[256] = {DISPATCH_TABLE(HANDLER_NAME)};
  const std::array<uintptr_t, 256> made = {{reinterpret_cast<uintptr_t>(
      named[Opcodes] == &opNone<Debug> ? &opNone<Debug, Opcodes> : named[Opcodes])...}};
  for (unsigned op = 0; op < 256; ++op) LoopTables.Handlers[Debug][op] = made[op];
}

struct TTableMaker {
  TTableMaker() {
    MakeTable<0>(std::make_index_sequence<256>());
    MakeTable<1>(std::make_index_sequence<256>());
    MakeTable<2>(std::make_index_sequence<256>());
  }
} TableMaker;

template <int Debug>
HANDLER int64_t BoundaryHandler(PARAMS) {
  UNPACK_ARGS();
  AT_BOUNDARY();
  RELOAD_DEBUG();
  [[clang::musttail]] return DISPATCH_TO(BusFetch(pc));
}

// The end of an instruction that made watched accesses: the reports, with
// the record whole, then the rest of the body's end.
template <int Debug>
HANDLER int64_t ReportHandler(PARAMS) {
  UNPACK_ARGS();
  STORE_REGS();
  ReportQueued();
  LOAD_REGS();
  if (__builtin_expect(cycles <= 0, 0)) TO_BUDGET_END();
  NEXT();
}

template <int Debug>
HANDLER int64_t BudgetEndHandler(PARAMS) {
  UNPACK_ARGS();
  AT_BUDGET_END();
  RELOAD_DEBUG();
  NEXT();
}

// One form of the loop; returns QuitRun, or the budget to go on with in the
// other form.
template <int Debug>
[[gnu::noinline]] int64_t RunLoop(TCpuRegs& regs, int32_t cycles) {
  TByteReg a{}, x{}, y{}, cf{};
  uint32_t nz;
  uint16_t pc;
  const TLoopTables* const tables = &LoopTables;
  const uint8_t* flags = AttachedDebug->AddressFlags;
  LOAD_REGS();
  const uint32_t opcode = BusFetch(pc);
  if constexpr (Debug) {
    if (DebugStopsAt(DEBUG_FLAGS, pc, opcode)) return BoundaryHandler<Debug>(ARGS);
  }
  return DISPATCH_TO(opcode);
}

}  // namespace

#endif  // KAVOR_CPU_TAIL_CALLS

uint16_t CpuRun(TCpuRegs& regs) {
  int32_t cycles = Clamped(regs.CyclesLeft);
  for (;;) {
    const int form = WantedForm();
    if (form != 0) MakeOpcodeStops();
    const int64_t next = form == 0   ? RunLoop<0>(regs, cycles)
                         : form == 1 ? RunLoop<1>(regs, cycles)
                                     : RunLoop<2>(regs, cycles);
    if (next == QuitRun) return regs.PC;
    cycles = int32_t(next);
  }
}
