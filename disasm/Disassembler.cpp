#include "disasm/Disassembler.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "disasm/Symbols.h"

namespace {

// The lengths of the addressing modes, in TAddrMode's order.
constexpr uint8_t ModeLength[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 1};
static_assert(sizeof(ModeLength) == amNone + 1);

struct TEntry {
  const char* Mnemonic;
  TAddrMode Mode;
};

constexpr TEntry Nop = {".byte", amNone};
#define ___ Nop
#define IMP(m) {m, amImplied}
#define ACC(m) {m, amAccumulator}
#define IMM(m) {m, amImmediate}
#define ZP(m) {m, amZeroPage}
#define ZPX(m) {m, amZeroPageX}
#define ZPY(m) {m, amZeroPageY}
#define ABS(m) {m, amAbsolute}
#define ABX(m) {m, amAbsoluteX}
#define ABY(m) {m, amAbsoluteY}
#define IND(m) {m, amIndirect}
#define IZX(m) {m, amIndirectX}
#define IZY(m) {m, amIndirectY}
#define REL(m) {m, amRelative}

// The documented instruction set: rows the high digit of the opcode, columns
// the low digit. Every other opcode runs in the core as a one-byte no-op.
constexpr TEntry Table[256] = {
    // 0          1            2       3    4           5           6           7    8          9            A          B    C           D           E           F
    IMP("brk"), IZX("ora"), ___, ___, ___,       ZP("ora"),  ZP("asl"),  ___, IMP("php"), IMM("ora"), ACC("asl"), ___, ___,       ABS("ora"), ABS("asl"), ___,  // 0
    REL("bpl"), IZY("ora"), ___, ___, ___,       ZPX("ora"), ZPX("asl"), ___, IMP("clc"), ABY("ora"), ___,        ___, ___,       ABX("ora"), ABX("asl"), ___,  // 1
    ABS("jsr"), IZX("and"), ___, ___, ZP("bit"), ZP("and"),  ZP("rol"),  ___, IMP("plp"), IMM("and"), ACC("rol"), ___, ABS("bit"), ABS("and"), ABS("rol"), ___,  // 2
    REL("bmi"), IZY("and"), ___, ___, ___,       ZPX("and"), ZPX("rol"), ___, IMP("sec"), ABY("and"), ___,        ___, ___,       ABX("and"), ABX("rol"), ___,  // 3
    IMP("rti"), IZX("eor"), ___, ___, ___,       ZP("eor"),  ZP("lsr"),  ___, IMP("pha"), IMM("eor"), ACC("lsr"), ___, ABS("jmp"), ABS("eor"), ABS("lsr"), ___,  // 4
    REL("bvc"), IZY("eor"), ___, ___, ___,       ZPX("eor"), ZPX("lsr"), ___, IMP("cli"), ABY("eor"), ___,        ___, ___,       ABX("eor"), ABX("lsr"), ___,  // 5
    IMP("rts"), IZX("adc"), ___, ___, ___,       ZP("adc"),  ZP("ror"),  ___, IMP("pla"), IMM("adc"), ACC("ror"), ___, IND("jmp"), ABS("adc"), ABS("ror"), ___,  // 6
    REL("bvs"), IZY("adc"), ___, ___, ___,       ZPX("adc"), ZPX("ror"), ___, IMP("sei"), ABY("adc"), ___,        ___, ___,       ABX("adc"), ABX("ror"), ___,  // 7
    ___,        IZX("sta"), ___, ___, ZP("sty"), ZP("sta"),  ZP("stx"),  ___, IMP("dey"), ___,        IMP("txa"), ___, ABS("sty"), ABS("sta"), ABS("stx"), ___,  // 8
    REL("bcc"), IZY("sta"), ___, ___, ZPX("sty"), ZPX("sta"), ZPY("stx"), ___, IMP("tya"), ABY("sta"), IMP("txs"), ___, ___,      ABX("sta"), ___,        ___,  // 9
    IMM("ldy"), IZX("lda"), IMM("ldx"), ___, ZP("ldy"), ZP("lda"), ZP("ldx"), ___, IMP("tay"), IMM("lda"), IMP("tax"), ___, ABS("ldy"), ABS("lda"), ABS("ldx"), ___,  // A
    REL("bcs"), IZY("lda"), ___, ___, ZPX("ldy"), ZPX("lda"), ZPY("ldx"), ___, IMP("clv"), ABY("lda"), IMP("tsx"), ___, ABX("ldy"), ABX("lda"), ABY("ldx"), ___,  // B
    IMM("cpy"), IZX("cmp"), ___, ___, ZP("cpy"), ZP("cmp"),  ZP("dec"),  ___, IMP("iny"), IMM("cmp"), IMP("dex"), ___, ABS("cpy"), ABS("cmp"), ABS("dec"), ___,  // C
    REL("bne"), IZY("cmp"), ___, ___, ___,       ZPX("cmp"), ZPX("dec"), ___, IMP("cld"), ABY("cmp"), ___,        ___, ___,       ABX("cmp"), ABX("dec"), ___,  // D
    IMM("cpx"), IZX("sbc"), ___, ___, ZP("cpx"), ZP("sbc"),  ZP("inc"),  ___, IMP("inx"), IMM("sbc"), IMP("nop"), ___, ABS("cpx"), ABS("sbc"), ABS("inc"), ___,  // E
    REL("beq"), IZY("sbc"), ___, ___, ___,       ZPX("sbc"), ZPX("inc"), ___, IMP("sed"), ABY("sbc"), ___,        ___, ___,       ABX("sbc"), ABX("inc"), ___,  // F
};

#undef ___
#undef IMP
#undef ACC
#undef IMM
#undef ZP
#undef ZPX
#undef ZPY
#undef ABS
#undef ABX
#undef ABY
#undef IND
#undef IZX
#undef IZY
#undef REL

struct TInfoTable {
  TOpcodeInfo Info[256];
  constexpr TInfoTable() : Info() {
    for (int i = 0; i < 256; ++i)
      Info[i] = {Table[i].Mnemonic, Table[i].Mode, ModeLength[Table[i].Mode]};
  }
};
constexpr TInfoTable Infos;

// An address operand: the symbol's name (or a name and a small offset,
// "TABLE+1"), or $ and hex digits. "a:" forces
// ca65 to the absolute form where it would choose zero page for a value
// below $0100.
std::string AddressText(uint16_t value, bool word, bool forceAbsolute, const TSymbols* symbols) {
  std::string text = forceAbsolute && value < 0x100 ? "a:" : "";
  if (std::string name = SymbolText(symbols, value); !name.empty()) return text + name;
  char digits[8];
  std::snprintf(digits, sizeof digits, word ? "$%04X" : "$%02X", value);
  return text + digits;
}

}  // namespace

const TOpcodeInfo& OpcodeInfo(uint8_t opcode) { return Infos.Info[opcode]; }

bool IsDocumented(uint8_t opcode) { return Infos.Info[opcode].Mode != amNone; }

TInstruction DisassembleBytes(uint16_t address, const uint8_t bytes[3], const TSymbols* symbols) {
  const TOpcodeInfo& info = Infos.Info[bytes[0]];
  TInstruction in;
  in.Address = address;
  in.Length = info.Length;
  in.Mode = info.Mode;
  for (int i = 0; i < in.Length; ++i) in.Bytes[i] = bytes[i];
  const uint8_t lo = in.Bytes[1];
  const uint16_t word = uint16_t(lo | in.Bytes[2] << 8);
  // jmp and jsr have no zero-page form: ca65 needs no "a:" for them.
  const bool hasZeroPageForm = info.Mnemonic[0] != 'j';
  std::string operand;
  switch (info.Mode) {
    case amImplied: break;
    case amAccumulator: operand = "a"; break;
    case amImmediate: {
      char digits[8];
      std::snprintf(digits, sizeof digits, "#$%02X", lo);
      operand = digits;
      in.Operand = lo;
      break;
    }
    case amZeroPage: operand = AddressText(lo, false, false, symbols); break;
    case amZeroPageX: operand = AddressText(lo, false, false, symbols) + ",x"; break;
    case amZeroPageY: operand = AddressText(lo, false, false, symbols) + ",y"; break;
    case amAbsolute: operand = AddressText(word, true, hasZeroPageForm, symbols); break;
    case amAbsoluteX: operand = AddressText(word, true, true, symbols) + ",x"; break;
    case amAbsoluteY: operand = AddressText(word, true, true, symbols) + ",y"; break;
    case amIndirect: operand = "(" + AddressText(word, true, false, symbols) + ")"; break;
    case amIndirectX: operand = "(" + AddressText(lo, false, false, symbols) + ",x)"; break;
    case amIndirectY: operand = "(" + AddressText(lo, false, false, symbols) + "),y"; break;
    case amRelative: {
      const uint16_t target = uint16_t(address + 2 + int8_t(lo));
      operand = AddressText(target, true, false, symbols);
      in.Operand = target;
      break;
    }
    case amNone: {
      char digits[8];
      std::snprintf(digits, sizeof digits, "$%02X", bytes[0]);
      operand = digits;
      break;
    }
  }
  if (info.Mode != amImmediate && info.Mode != amRelative)
    in.Operand = in.Length == 3 ? word : in.Length == 2 ? lo : 0;
  in.Text = info.Mnemonic;
  if (!operand.empty()) in.Text += ' ' + operand;
  return in;
}

TInstruction Disassemble(uint16_t address, const TReadByte& read, const TSymbols* symbols) {
  uint8_t bytes[3] = {read(address), 0, 0};
  const uint8_t length = Infos.Info[bytes[0]].Length;
  for (int i = 1; i < length; ++i) bytes[i] = read(uint16_t(address + i));
  return DisassembleBytes(address, bytes, symbols);
}

TInstruction Disassemble(uint16_t address, std::span<const uint8_t, 65536> memory, const TSymbols* symbols) {
  const uint8_t bytes[3] = {memory[address], memory[uint16_t(address + 1)], memory[uint16_t(address + 2)]};
  return DisassembleBytes(address, bytes, symbols);
}

std::string FormatBytes(const TInstruction& instruction) {
  std::string text;
  for (int i = 0; i < instruction.Length; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", instruction.Bytes[i]);
    text += digits;
  }
  return text;
}

TInstruction DataByte(uint16_t address, uint8_t value) {
  TInstruction in;
  in.Address = address;
  in.Bytes[0] = value;
  char text[12];
  std::snprintf(text, sizeof text, ".byte $%02X", value);
  in.Text = text;
  return in;
}

std::vector<TInstruction> ListingLines(uint16_t start, int count, std::span<const uint8_t, 65536> memory,
                                       std::span<const uint16_t> pins, const TSymbols* symbols) {
  std::vector<TInstruction> lines;
  uint16_t at = start;
  for (int i = 0; i < count; ++i) {
    const uint8_t length = Infos.Info[memory[at]].Length;
    const bool overruns = std::any_of(pins.begin(), pins.end(), [at, length](uint16_t pin) {
      const uint16_t ahead = uint16_t(pin - at);
      return ahead > 0 && ahead < length;
    });
    lines.push_back(overruns ? DataByte(at, memory[at]) : Disassemble(at, memory, symbols));
    at = uint16_t(at + lines.back().Length);
  }
  return lines;
}

uint16_t ListingStart(uint16_t address, int before, const TReadByte& read) {
  if (before <= 0) return address;
  // Look further back than asked: the way into the lines asked for is
  // surer when it is the tail of a longer run of code.
  const int deep = before + 8;
  const int span = 3 * deep;
  std::vector<uint8_t> length(size_t(span) + 1);
  std::vector<uint8_t> documented(size_t(span) + 1);
  for (int d = 1; d <= span; ++d) {
    const uint8_t opcode = read(uint16_t(address - d));
    length[size_t(d)] = Infos.Info[opcode].Length;
    documented[size_t(d)] = IsDocumented(opcode);
  }
  // For each distance d before address, the chain of instructions read from
  // there: how many it takes to reach address exactly (at most `deep`), and
  // how many of them are no-op opcodes. One that steps over address, or
  // needs more than `deep`, does not count.
  struct TChain {
    int Count = -1;
    int Odd = 0;
  };
  std::vector<TChain> chain(size_t(span) + 1);
  chain[0].Count = 0;
  // Each line counts for the chain, a no-op opcode twice against it; then
  // fewer of those; then the nearer start.
  auto score = [](const TChain& c) { return c.Count - 2 * c.Odd; };
  int chosen = 0;
  for (int d = 1; d <= span; ++d) {
    const TChain& next = chain[size_t(d - std::min<int>(d, length[size_t(d)]))];
    if (length[size_t(d)] > d || next.Count < 0 || next.Count >= deep) continue;
    TChain& c = chain[size_t(d)];
    c = {next.Count + 1, next.Odd + !documented[size_t(d)]};
    const TChain& best = chain[size_t(chosen)];
    if (chosen == 0 || score(c) > score(best) || (score(c) == score(best) && c.Odd < best.Odd)) chosen = d;
  }
  if (chosen == 0) return uint16_t(address - before);
  // Walk the chosen chain forward and keep its last `before` lines.
  std::vector<int> starts;
  for (int d = chosen; d > 0; d -= length[size_t(d)]) starts.push_back(d);
  const size_t skip = starts.size() > size_t(before) ? starts.size() - size_t(before) : 0;
  return uint16_t(address - starts[skip]);
}
