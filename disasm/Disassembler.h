// The 6502 disassembler: one instruction at a time, in ca65's syntax.
//
// How to drive it: call Disassemble with an address and either a 64 KiB
// memory image or a function that reads one byte (give it a reader without
// side effects, such as the machine's BusFetch, so that looking at $BFE0 or
// $2000 changes nothing). The result holds the instruction's length, its
// bytes and its text. Pass a TSymbols to name the addresses in operands.
//
// The text assembles with ca65 to the same bytes: mnemonics in small letters,
// hexadecimal in capitals ("lda #$4F", "sta $B00F,x", "bne $F80C"), an
// absolute operand below $0100 forced with "a:" ("lda a:$0012"), and every
// opcode the core runs as a one-byte no-op shown as ".byte $xx". BRK is one
// byte, as ca65 writes it; the core skips the byte after it when it runs.
// The module needs only the standard library.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TSymbols;

// Addressing modes, as the operand is written.
enum TAddrMode : uint8_t {
  amImplied,      // clc
  amAccumulator,  // asl a
  amImmediate,    // lda #$12
  amZeroPage,     // lda $12
  amZeroPageX,    // lda $12,x
  amZeroPageY,    // ldx $12,y
  amAbsolute,     // lda $1234
  amAbsoluteX,    // lda $1234,x
  amAbsoluteY,    // lda $1234,y
  amIndirect,     // jmp ($1234)
  amIndirectX,    // lda ($12,x)
  amIndirectY,    // lda ($12),y
  amRelative,     // bne $1234 (the target)
  amNone,         // an opcode the core runs as a one-byte no-op: .byte $xx
};

// What one opcode is: its mnemonic ("lda"; ".byte" for a no-op opcode), its
// addressing mode and its length in bytes (1 to 3).
struct TOpcodeInfo {
  const char* Mnemonic;
  TAddrMode Mode;
  uint8_t Length;
};

// The table entry of an opcode.
const TOpcodeInfo& OpcodeInfo(uint8_t opcode);
// True for the 151 opcodes of the documented instruction set, NOP included.
bool IsDocumented(uint8_t opcode);

// One disassembled instruction.
struct TInstruction {
  uint16_t Address = 0;     // where it starts
  uint8_t Length = 1;       // 1 to 3 bytes; the bytes wrap from $FFFF to $0000
  uint8_t Bytes[3] = {};    // Bytes[0] the opcode; those past Length are 0
  TAddrMode Mode = amNone;
  // The operand: the byte or word after the opcode, or a branch's target.
  uint16_t Operand = 0;
  std::string Text;         // "lda #$4F", "jsr GETKEY", ".byte $02"
};

// Reads one byte of the address space.
using TReadByte = std::function<uint8_t(uint16_t)>;

// Disassembles the instruction at address, naming operand addresses from
// symbols when given.
TInstruction Disassemble(uint16_t address, const TReadByte& read, const TSymbols* symbols = nullptr);
TInstruction Disassemble(uint16_t address, std::span<const uint8_t, 65536> memory,
                         const TSymbols* symbols = nullptr);
// Disassembles from the instruction's bytes (as many as its length needs).
TInstruction DisassembleBytes(uint16_t address, const uint8_t bytes[3], const TSymbols* symbols = nullptr);

// The bytes in hexadecimal, separated by blanks: "20 09 F8".
std::string FormatBytes(const TInstruction& instruction);

// The byte at address shown as data: ".byte $xx", one byte long.
TInstruction DataByte(uint16_t address, uint8_t value);

// `count` lines of a listing from start. Each pinned address begins a line:
// an instruction that would run over one is shown byte by byte as data up
// to it (the way into it was not code, or not from here).
std::vector<TInstruction> ListingLines(uint16_t start, int count, std::span<const uint8_t, 65536> memory,
                                       std::span<const uint16_t> pins, const TSymbols* symbols = nullptr);

// Where a listing of `before` instructions leading up to `address` should
// start. Code cannot be read backwards for certain; this picks, from a few
// more instructions back, the start whose instructions run into `address`
// exactly and read most like code (fewest no-op opcodes), and keeps the last
// `before` of them; address - before when no start lines up.
uint16_t ListingStart(uint16_t address, int before, const TReadByte& read);
