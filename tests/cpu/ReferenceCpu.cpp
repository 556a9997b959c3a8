/*
 * Runs 6502 machine code one instruction at a time, in a plain form whose steps can be followed by
 * eye. Reset loads the registers and the start address, and Run then loops: fetch an opcode,
 * charge its cycles, let Execute carry it out, and when the budget is spent ask Bus.Frame what to
 * do next. All methods share the register block R, so the order in which they touch PC, S and P is
 * part of the result. Memory goes through Bus: Fetch for opcodes, operand bytes, zero-page
 * pointers and stack pulls, Read for data, jump pointers and vectors, Write for stores and pushes.
 * CyclesPerFrame must be set before Reset, which copies it into the running budget.
 */
#include "tests/cpu/ReferenceCpu.h"

namespace {
// Bit masks into R.P. fC must stay bit 0, because Adc, Sbc, Rol and Ror use R.P & fC directly as
// the number 0 or 1.
constexpr uint8_t fN = 0x80, fV = 0x40, fU = 0x20, fB = 0x10, fD = 0x08, fI = 0x04,
                  fZ = 0x02, fC = 0x01;
}  // namespace

// Rows are the opcode's high digit, columns its low digit.
const uint8_t TReferenceCpu::Cycles[256] = {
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

void TReferenceCpu::Reset() {
  R.Y = 0;
  R.X = 0;
  R.A = 0;
  // 0x22 is fU | fZ: interrupts start enabled and decimal mode off.
  R.P = 0x22;
  R.S = 0xFF;
  const uint8_t lo = Bus.Read(0xFFFC);
  const uint8_t hi = Bus.Read(0xFFFD);
  R.PC = uint16_t(hi << 8 | lo);
  R.CyclesLeft = R.CyclesPerFrame;
  R.PendingRequest = crNone;
  // CyclesSaved needs no reset, since it is read only while IrqDeferred is set and ArmDeferred
  // writes both together.
  R.IrqDeferred = 0;
}

// Returns only on crQuit, with PC at the next instruction to run. The budget is tested after an
// instruction, so at least one runs between callbacks; with CyclesPerFrame 0 the callback comes
// after each instruction.
uint16_t TReferenceCpu::Run() {
  for (;;) {
    const uint8_t opcode = FetchPc();
    // Charged before Execute so that ArmDeferred sees what is left after the current instruction:
    // with 10 left, a CLI (2 cycles) saves 8. A taken branch adds its extra cycle later, in
    // Branch.
    R.CyclesLeft -= Cycles[opcode];
    Execute(opcode);
    if (R.CyclesLeft > 0) continue;
    uint8_t request;
    // The budget ran out because ArmDeferred cut it to 1, not because the frame ended, so the
    // pending request is delivered and Bus.Frame is not called. PendingRequest is read but not
    // cleared here.
    if (R.IrqDeferred != 0) {
      request = R.PendingRequest;
      // Puts the saved budget back, less the one instruction run since. With 8 saved and a 2-cycle
      // instruction, CyclesLeft is 1 - 2 = -1, and -1 + 8 - 1 = 6, the same as 8 - 2.
      R.CyclesLeft = R.CyclesLeft + R.CyclesSaved - 1;
      R.IrqDeferred = 0;
    } else {
      request = Bus.Frame();
      // The budget is replaced, not topped up: an overshoot of 3 cycles is dropped, and the next
      // frame still gets the full CyclesPerFrame.
      R.CyclesLeft = R.CyclesPerFrame;
    }
    // Tested before Interrupt, so quitting leaves the stack and PC untouched.
    if (request == crQuit) return R.PC;
    if (request == crNone) continue;
    Interrupt(request);
  }
}

void TReferenceCpu::Interrupt(uint8_t request) {
  const bool nmi = request == crNmi;
  const bool irq = request == crIrq && (R.P & fI) == 0;
  if (!nmi && !irq) return;
  // Taken from the budget Run has just set, so a frame of 1000 has 993 left for the handler's
  // first instruction.
  R.CyclesLeft -= 7;
  Push(uint8_t(R.PC >> 8));
  Push(uint8_t(R.PC & 0xFF));
  Push(uint8_t(R.P & ~fB));
  R.P = uint8_t(R.P & ~fD);
  uint16_t vector = 0xFFFA;
  if (irq) {
    R.P |= fI;
    vector = 0xFFFE;
  }
  const uint8_t lo = Bus.Read(vector);
  const uint8_t hi = Bus.Read(uint16_t(vector + 1));
  R.PC = uint16_t(hi << 8 | lo);
}

// Moves PC past the byte it returns, wrapping from 0xFFFF to 0. Each call consumes one byte of the
// instruction stream.
uint8_t TReferenceCpu::FetchPc() {
  const uint8_t b = Bus.Fetch(R.PC);
  R.PC = uint16_t(R.PC + 1);
  return b;
}

// Turns the operand into an effective address and leaves PC after the operand. Because it consumes
// those bytes, call it once per instruction and keep the result. Crossing a page while indexing
// adds no cycle.
uint16_t TReferenceCpu::Address(TMode mode) {
  switch (mode) {
    case amZp:
      return FetchPc();
    case amZpX:
      // The cast to 8 bits keeps the sum in page zero: operand 0xF0 with X = 0x20 gives 0x10, not
      // 0x110.
      return uint8_t(FetchPc() + R.X);
    case amZpY:
      return uint8_t(FetchPc() + R.Y);
    case amAbs: {
      const uint8_t lo = FetchPc();
      const uint8_t hi = FetchPc();
      return uint16_t(hi << 8 | lo);
    }
    case amAbsX: {
      const uint8_t lo = FetchPc();
      const uint8_t hi = FetchPc();
      // The index is added to the full 16-bit address, so a carry reaches the high byte: 0x20F0
      // with X = 0x20 gives 0x2110.
      return uint16_t((hi << 8 | lo) + R.X);
    }
    case amAbsY: {
      const uint8_t lo = FetchPc();
      const uint8_t hi = FetchPc();
      return uint16_t((hi << 8 | lo) + R.Y);
    }
    case amIndX: {
      const uint16_t q = uint8_t(FetchPc() + R.X);
      const uint8_t lo = Bus.Fetch(q);
      const uint8_t hi = Bus.Fetch(uint16_t(q + 1));  // $FF takes $0100
      return uint16_t(hi << 8 | lo);
    }
    case amIndY: {
      // Y is added after the pointer is read, not to the pointer's own address. With operand 0x10,
      // bytes 0xF0 and 0x20 at 0x10 and 0x11, and Y = 0x20, the result is 0x2110.
      const uint16_t q = FetchPc();
      const uint8_t lo = Bus.Fetch(q);
      const uint8_t hi = Bus.Fetch(uint16_t(q + 1));
      return uint16_t((hi << 8 | lo) + R.Y);
    }
    // An immediate operand has no address. Load handles this mode before calling here; arriving
    // with it would return 0 without moving PC.
    case amImm:
      break;
  }
  return 0;
}

uint8_t TReferenceCpu::Load(TMode mode) {
  if (mode == amImm) return FetchPc();
  return Bus.Read(Address(mode));
}

// Stores first, then decrements, so S names the next free slot. S wraps within page 1: a push at S
// = 0 writes 0x0100 and leaves S = 0xFF.
void TReferenceCpu::Push(uint8_t value) {
  Bus.Write(uint16_t(0x0100 + R.S), value);
  R.S = uint8_t(R.S - 1);
}

// The mirror of Push: increments first, then reads, with the same wrap from 0xFF to 0.
uint8_t TReferenceCpu::Pull() {
  R.S = uint8_t(R.S + 1);
  return Bus.Fetch(uint16_t(0x0100 + R.S));
}

void TReferenceCpu::SetNZ(uint8_t value) {
  uint8_t nz = 0;
  if (value == 0) nz = fZ;
  if (value >= 128) nz = fN;
  // 0x7D clears N and Z and keeps the other six bits. At most one of the two comes back: 0 gives
  // Z, 0x80 gives N, 0x01 neither.
  R.P = uint8_t((R.P & 0x7D) | nz);
}

void TReferenceCpu::SetFlag(uint8_t flag, bool on) {
  if (on)
    R.P |= flag;
  else
    R.P = uint8_t(R.P & ~flag);
}

void TReferenceCpu::ArmDeferred() {
  // A CLI or PLP that spends the budget leaves the end to the frame callback:
  // arming there would save a spent count, and an interrupt handler that
  // opens with CLI would then re-arm after every entry and never reach the
  // callback again.
  if (R.CyclesLeft <= 0) return;
  R.IrqDeferred = 1;
  R.CyclesSaved = R.CyclesLeft;
  R.CyclesLeft = 1;
}

// On entry PC is at the offset byte. When the branch is not taken, that byte is stepped over
// without being read.
void TReferenceCpu::Branch(bool taken) {
  if (!taken) {
    R.PC = uint16_t(R.PC + 1);
    return;
  }
  const int8_t d = int8_t(Bus.Fetch(R.PC));
  // The offset counts from the instruction after the branch. For a branch at 0x1000, PC is 0x1001
  // and an offset byte of 0xFE is -2, so the target is 0x1001 + 1 - 2 = 0x1000, the branch itself.
  R.PC = uint16_t(R.PC + 1 + d);
  R.CyclesLeft -= 1;
}

// The carry is copied before SetFlag can change it. The decimal path updates A and C only; N, V
// and Z keep their earlier values.
void TReferenceCpu::Adc(uint8_t m) {
  const int a = R.A, c = R.P & fC;
  if (R.P & fD) {
    // Adds digit by digit, with 6 skipping the codes above 9. For 0x58 + 0x46 with carry 1, lo =
    // 15 becomes 21 and hi = 9 becomes 10, then 16; A is 0x05 with C set, for 105.
    int lo = (a & 0x0F) + (m & 0x0F) + c;
    int hi = (a >> 4) + (m >> 4);
    if (lo > 9) {
      lo += 6;
      hi += 1;
    }
    if (hi > 9) hi += 6;
    R.A = uint8_t(((hi << 4) | (lo & 0x0F)) & 0xFF);
    SetFlag(fC, hi > 15);
    return;
  }
  const int s = a + m + c;
  const uint8_t r = uint8_t(s & 0xFF);
  SetFlag(fC, s > 255);
  // V is set when both inputs have the same sign and the result has the other: 0x50 + 0x50 = 0xA0
  // sets V, yet C stays clear because 160 fits in a byte.
  SetFlag(fV, ((~(a ^ m)) & (a ^ r) & 0x80) != 0);
  SetNZ(r);
  R.A = r;
}

// C works as an inverted borrow: set means nothing extra is taken off. As in Adc, the decimal path
// leaves N, V and Z alone.
void TReferenceCpu::Sbc(uint8_t m) {
  const int a = R.A, c = R.P & fC;
  if (R.P & fD) {
    // A negative digit wraps to a byte with bit 4 set, which marks the borrow. For 0x42 - 0x15
    // with C set, lo is 2 - 5 = 0xFD, corrected to 0xF7; bit 4 is still set, so hi is 4 - 1 - 1 =
    // 2 and A is 0x27.
    uint8_t lo = uint8_t((a & 0x0F) - (m & 0x0F) - (1 - c));
    if (lo & 0x10) lo = uint8_t(lo - 6);
    const int b = (lo & 0x10) ? 1 : 0;
    uint8_t hi = uint8_t((a >> 4) - (m >> 4) - b);
    if (hi & 0x10) hi = uint8_t(hi - 6);
    R.A = uint8_t((hi << 4) | (lo & 0x0F));
    // A borrow out of the high digit leaves hi above 15, so C is cleared: 0x10 - 0x20 makes hi
    // 0xF9 and A 0x90.
    SetFlag(fC, hi <= 15);
    return;
  }
  const int s = a - m - (1 - c);
  const uint8_t r = uint8_t(s & 0xFF);
  SetFlag(fC, s >= 0);
  // Overflow needs inputs of different sign and a result whose sign differs from A: 0x80 - 0x01 =
  // 0x7F sets V.
  SetFlag(fV, ((a ^ m) & (a ^ r) & 0x80) != 0);
  SetNZ(r);
  R.A = r;
}

// A subtraction that keeps only the flags. It ignores the incoming carry and decimal mode, and
// leaves V alone. Comparing 0x10 with 0x20 clears C and sets N from 0xF0.
void TReferenceCpu::Compare(uint8_t q, uint8_t m) {
  SetFlag(fC, q >= m);
  SetNZ(uint8_t((q - m) & 0xFF));
}

// N and V copy bits 7 and 6 of the operand, while only Z depends on A. With A = 0x3F and operand
// 0xC0 all three are set.
void TReferenceCpu::Bit(uint8_t m) {
  SetFlag(fN, (m & 0x80) != 0);
  SetFlag(fV, (m & 0x40) != 0);
  SetFlag(fZ, (R.A & m) == 0);
}

uint8_t TReferenceCpu::Asl(uint8_t old) {
  const uint8_t r = uint8_t(old << 1);
  SetFlag(fC, (old & 0x80) != 0);
  SetNZ(r);
  return r;
}

uint8_t TReferenceCpu::Lsr(uint8_t old) {
  const uint8_t r = uint8_t(old >> 1);
  SetFlag(fC, (old & 0x01) != 0);
  SetNZ(r);
  return r;
}

uint8_t TReferenceCpu::Rol(uint8_t old) {
  // Built before C is overwritten, since the old carry enters at bit 0 while the old bit 7 leaves
  // into C. 0x80 with C clear gives 0x00 with C and Z set.
  const uint8_t r = uint8_t((old << 1) | (R.P & fC));
  SetFlag(fC, (old & 0x80) != 0);
  SetNZ(r);
  return r;
}

uint8_t TReferenceCpu::Ror(uint8_t old) {
  // The old carry enters at bit 7, so it too must be read before SetFlag: 0x01 with C set gives
  // 0x80 with C still set.
  const uint8_t r = uint8_t((old >> 1) | ((R.P & fC) << 7));
  SetFlag(fC, (old & 0x01) != 0);
  SetNZ(r);
  return r;
}

// Read-modify-write on one memory cell. The address is worked out once and reused for the write,
// as a second Address call would consume bytes of the next instruction. op returns the new value
// and sets the flags itself.
template <typename TOp>
void TReferenceCpu::Modify(TMode mode, TOp op) {
  const uint16_t ea = Address(mode);
  const uint8_t old = Bus.Read(ea);
  Bus.Write(ea, op(old));
}

// Runs one instruction whose opcode Run has already fetched and charged; PC is at the first
// operand byte. Each case must consume its own operand bytes, or the next fetch would take them
// for opcodes.
void TReferenceCpu::Execute(uint8_t opcode) {
  const auto ora = [&](uint8_t m) { R.A |= m; SetNZ(R.A); };
  const auto and_ = [&](uint8_t m) { R.A &= m; SetNZ(R.A); };
  const auto eor = [&](uint8_t m) { R.A ^= m; SetNZ(R.A); };
  const auto asl = [&](uint8_t v) { return Asl(v); };
  const auto lsr = [&](uint8_t v) { return Lsr(v); };
  const auto rol = [&](uint8_t v) { return Rol(v); };
  const auto ror = [&](uint8_t v) { return Ror(v); };
  // inc and dec set N and Z but leave C alone, so a multi-byte loop can step its counter without
  // losing the carry.
  const auto inc = [&](uint8_t v) { const uint8_t r = uint8_t(v + 1); SetNZ(r); return r; };
  const auto dec = [&](uint8_t v) { const uint8_t r = uint8_t(v - 1); SetNZ(r); return r; };

  switch (opcode) {
    // Loads.
    case 0xA9: R.A = Load(amImm); SetNZ(R.A); break;
    case 0xA5: R.A = Load(amZp); SetNZ(R.A); break;
    case 0xB5: R.A = Load(amZpX); SetNZ(R.A); break;
    case 0xAD: R.A = Load(amAbs); SetNZ(R.A); break;
    case 0xBD: R.A = Load(amAbsX); SetNZ(R.A); break;
    case 0xB9: R.A = Load(amAbsY); SetNZ(R.A); break;
    case 0xA1: R.A = Load(amIndX); SetNZ(R.A); break;
    case 0xB1: R.A = Load(amIndY); SetNZ(R.A); break;
    case 0xA2: R.X = Load(amImm); SetNZ(R.X); break;
    case 0xA6: R.X = Load(amZp); SetNZ(R.X); break;
    case 0xB6: R.X = Load(amZpY); SetNZ(R.X); break;
    case 0xAE: R.X = Load(amAbs); SetNZ(R.X); break;
    case 0xBE: R.X = Load(amAbsY); SetNZ(R.X); break;
    case 0xA0: R.Y = Load(amImm); SetNZ(R.Y); break;
    case 0xA4: R.Y = Load(amZp); SetNZ(R.Y); break;
    case 0xB4: R.Y = Load(amZpX); SetNZ(R.Y); break;
    case 0xAC: R.Y = Load(amAbs); SetNZ(R.Y); break;
    case 0xBC: R.Y = Load(amAbsX); SetNZ(R.Y); break;

    // Stores.
    case 0x85: Bus.Write(Address(amZp), R.A); break;
    case 0x95: Bus.Write(Address(amZpX), R.A); break;
    case 0x8D: Bus.Write(Address(amAbs), R.A); break;
    case 0x9D: Bus.Write(Address(amAbsX), R.A); break;
    case 0x99: Bus.Write(Address(amAbsY), R.A); break;
    case 0x81: Bus.Write(Address(amIndX), R.A); break;
    case 0x91: Bus.Write(Address(amIndY), R.A); break;
    case 0x86: Bus.Write(Address(amZp), R.X); break;
    case 0x96: Bus.Write(Address(amZpY), R.X); break;
    case 0x8E: Bus.Write(Address(amAbs), R.X); break;
    case 0x84: Bus.Write(Address(amZp), R.Y); break;
    case 0x94: Bus.Write(Address(amZpX), R.Y); break;
    case 0x8C: Bus.Write(Address(amAbs), R.Y); break;

    // Transfers.
    case 0xAA: R.X = R.A; SetNZ(R.X); break;
    case 0xA8: R.Y = R.A; SetNZ(R.Y); break;
    case 0x8A: R.A = R.X; SetNZ(R.A); break;
    case 0x98: R.A = R.Y; SetNZ(R.A); break;
    case 0xBA: R.X = R.S; SetNZ(R.X); break;
    // Unlike the other transfers, this one changes no flags.
    case 0x9A: R.S = R.X; break;

    // Stack.
    case 0x48: Push(R.A); break;
    case 0x08: Push(R.P); break;
    case 0x68: R.A = Pull(); SetNZ(R.A); break;
    case 0x28: {
      const uint8_t v = Pull();
      if (R.PendingRequest != 0 && (R.P & fI) != 0 && (v & fI) == 0) ArmDeferred();
      R.P = uint8_t(v | fU);
      break;
    }

    // Jumps, calls, returns.
    case 0x4C: R.PC = Address(amAbs); break;
    case 0x6C: {
      const uint16_t t = Address(amAbs);
      const uint8_t lo = Bus.Read(t);
      const uint8_t hi = Bus.Read(uint16_t(t + 1));
      R.PC = uint16_t(hi << 8 | lo);
      break;
    }
    case 0x20: {
      const uint8_t lo = FetchPc();
      // Read without moving PC, so the address pushed is that of the last operand byte. A call at
      // 0x8000 pushes 0x8002, and RTS adds 1 to resume at 0x8003.
      const uint8_t hi = Bus.Fetch(R.PC);
      Push(uint8_t(R.PC >> 8));
      Push(uint8_t(R.PC & 0xFF));
      R.PC = uint16_t(hi << 8 | lo);
      break;
    }
    case 0x60: {
      const uint8_t lo = Pull();
      const uint8_t hi = Pull();
      R.PC = uint16_t((hi << 8 | lo) + 1);
      break;
    }
    // Pulls in the reverse order of Interrupt and BRK: P, low byte, high byte. No 1 is added,
    // because they push the exact address to resume at. Unlike PLP, it does not arm the deferral.
    case 0x40: {
      R.P = uint8_t(Pull() | fU);
      const uint8_t lo = Pull();
      const uint8_t hi = Pull();
      R.PC = uint16_t(hi << 8 | lo);
      break;
    }
    case 0x00: {
      // Skips the byte after the opcode, so a BRK at 0x8000 returns to 0x8002.
      R.PC = uint16_t(R.PC + 1);
      Push(uint8_t(R.PC >> 8));
      Push(uint8_t(R.PC & 0xFF));
      Push(uint8_t(R.P | fB));
      R.P |= fI;
      R.P = uint8_t(R.P & ~fD);
      const uint8_t lo = Bus.Read(0xFFFE);
      const uint8_t hi = Bus.Read(0xFFFF);
      R.PC = uint16_t(hi << 8 | lo);
      break;
    }

    // Branches.
    case 0x10: Branch((R.P & fN) == 0); break;
    case 0x30: Branch((R.P & fN) != 0); break;
    case 0x50: Branch((R.P & fV) == 0); break;
    case 0x70: Branch((R.P & fV) != 0); break;
    case 0x90: Branch((R.P & fC) == 0); break;
    case 0xB0: Branch((R.P & fC) != 0); break;
    case 0xD0: Branch((R.P & fZ) == 0); break;
    case 0xF0: Branch((R.P & fZ) != 0); break;

    // Flags.
    case 0x18: SetFlag(fC, false); break;
    case 0x38: SetFlag(fC, true); break;
    case 0xB8: SetFlag(fV, false); break;
    case 0xD8: SetFlag(fD, false); break;
    case 0xF8: SetFlag(fD, true); break;
    case 0x78: SetFlag(fI, true); break;
    case 0x58:
      if (R.PendingRequest != 0 && (R.P & fI) != 0) ArmDeferred();
      SetFlag(fI, false);
      break;

    // Logic.
    case 0x09: ora(Load(amImm)); break;
    case 0x05: ora(Load(amZp)); break;
    case 0x15: ora(Load(amZpX)); break;
    case 0x0D: ora(Load(amAbs)); break;
    case 0x1D: ora(Load(amAbsX)); break;
    case 0x19: ora(Load(amAbsY)); break;
    case 0x01: ora(Load(amIndX)); break;
    case 0x11: ora(Load(amIndY)); break;
    case 0x29: and_(Load(amImm)); break;
    case 0x25: and_(Load(amZp)); break;
    case 0x35: and_(Load(amZpX)); break;
    case 0x2D: and_(Load(amAbs)); break;
    case 0x3D: and_(Load(amAbsX)); break;
    case 0x39: and_(Load(amAbsY)); break;
    case 0x21: and_(Load(amIndX)); break;
    case 0x31: and_(Load(amIndY)); break;
    case 0x49: eor(Load(amImm)); break;
    case 0x45: eor(Load(amZp)); break;
    case 0x55: eor(Load(amZpX)); break;
    case 0x4D: eor(Load(amAbs)); break;
    case 0x5D: eor(Load(amAbsX)); break;
    case 0x59: eor(Load(amAbsY)); break;
    case 0x41: eor(Load(amIndX)); break;
    case 0x51: eor(Load(amIndY)); break;

    // Arithmetic.
    case 0x69: Adc(Load(amImm)); break;
    case 0x65: Adc(Load(amZp)); break;
    case 0x75: Adc(Load(amZpX)); break;
    case 0x6D: Adc(Load(amAbs)); break;
    case 0x7D: Adc(Load(amAbsX)); break;
    case 0x79: Adc(Load(amAbsY)); break;
    case 0x61: Adc(Load(amIndX)); break;
    case 0x71: Adc(Load(amIndY)); break;
    case 0xE9: Sbc(Load(amImm)); break;
    case 0xE5: Sbc(Load(amZp)); break;
    case 0xF5: Sbc(Load(amZpX)); break;
    case 0xED: Sbc(Load(amAbs)); break;
    case 0xFD: Sbc(Load(amAbsX)); break;
    case 0xF9: Sbc(Load(amAbsY)); break;
    case 0xE1: Sbc(Load(amIndX)); break;
    case 0xF1: Sbc(Load(amIndY)); break;

    // Compares and BIT.
    case 0xC9: Compare(R.A, Load(amImm)); break;
    case 0xC5: Compare(R.A, Load(amZp)); break;
    case 0xD5: Compare(R.A, Load(amZpX)); break;
    case 0xCD: Compare(R.A, Load(amAbs)); break;
    case 0xDD: Compare(R.A, Load(amAbsX)); break;
    case 0xD9: Compare(R.A, Load(amAbsY)); break;
    case 0xC1: Compare(R.A, Load(amIndX)); break;
    case 0xD1: Compare(R.A, Load(amIndY)); break;
    case 0xE0: Compare(R.X, Load(amImm)); break;
    case 0xE4: Compare(R.X, Load(amZp)); break;
    case 0xEC: Compare(R.X, Load(amAbs)); break;
    case 0xC0: Compare(R.Y, Load(amImm)); break;
    case 0xC4: Compare(R.Y, Load(amZp)); break;
    case 0xCC: Compare(R.Y, Load(amAbs)); break;
    case 0x24: Bit(Load(amZp)); break;
    case 0x2C: Bit(Load(amAbs)); break;

    // Shifts and rotates.
    case 0x0A: R.A = Asl(R.A); break;
    case 0x06: Modify(amZp, asl); break;
    case 0x16: Modify(amZpX, asl); break;
    case 0x0E: Modify(amAbs, asl); break;
    case 0x1E: Modify(amAbsX, asl); break;
    case 0x4A: R.A = Lsr(R.A); break;
    case 0x46: Modify(amZp, lsr); break;
    case 0x56: Modify(amZpX, lsr); break;
    case 0x4E: Modify(amAbs, lsr); break;
    case 0x5E: Modify(amAbsX, lsr); break;
    case 0x2A: R.A = Rol(R.A); break;
    case 0x26: Modify(amZp, rol); break;
    case 0x36: Modify(amZpX, rol); break;
    case 0x2E: Modify(amAbs, rol); break;
    case 0x3E: Modify(amAbsX, rol); break;
    case 0x6A: R.A = Ror(R.A); break;
    case 0x66: Modify(amZp, ror); break;
    case 0x76: Modify(amZpX, ror); break;
    case 0x6E: Modify(amAbs, ror); break;
    case 0x7E: Modify(amAbsX, ror); break;

    // Increments and decrements.
    case 0xE6: Modify(amZp, inc); break;
    case 0xF6: Modify(amZpX, inc); break;
    case 0xEE: Modify(amAbs, inc); break;
    case 0xFE: Modify(amAbsX, inc); break;
    case 0xC6: Modify(amZp, dec); break;
    case 0xD6: Modify(amZpX, dec); break;
    case 0xCE: Modify(amAbs, dec); break;
    case 0xDE: Modify(amAbsX, dec); break;
    case 0xE8: R.X = uint8_t(R.X + 1); SetNZ(R.X); break;
    case 0xC8: R.Y = uint8_t(R.Y + 1); SetNZ(R.Y); break;
    case 0xCA: R.X = uint8_t(R.X - 1); SetNZ(R.X); break;
    case 0x88: R.Y = uint8_t(R.Y - 1); SetNZ(R.Y); break;

    // NOP ($EA) and every undocumented opcode: the fetch and the charge only.
    default:
      // PC stays just past the opcode, so bytes meant as operands of an undocumented opcode run as
      // instructions. The charge still comes from the table: 0x03 costs 8.
      break;
  }
}
