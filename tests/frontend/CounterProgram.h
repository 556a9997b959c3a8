// Tiny programs for the window tests that must see the machine run: one
// counts in a 16-bit word at $10, forever, from the reset vector; the other
// echoes the Q key.
#pragma once

#include <cstddef>

#include "machine/Machine.h"

// $0400: INC $10 / BNE +3 / INC $11 / JMP $0400, and the reset vector to it.
inline void LoadCounterProgram(TMachine& m) {
  const uint8_t code[] = {0xEE, 0x10, 0x00, 0xD0, 0x03, 0xEE, 0x11, 0x00, 0x4C, 0x00, 0x04};
  for (size_t i = 0; i < sizeof code; ++i) m.Mem[0x0400 + i] = code[i];
  m.Mem[0xFFFC] = 0x00;
  m.Mem[0xFFFD] = 0x04;
}

// The counter's value.
inline int CounterValue(const TMachine& m) { return m.Mem[0x10] | m.Mem[0x11] << 8; }

// $F000: LDA $BFE1 / CMP #$DF / BNE $F000 / LDA #$51 / STA $B00F /
//        JMP $F000: echoes the Q key into the top-left screen cell.
inline void LoadEchoProgram(TMachine& m) {
  const uint8_t code[] = {0xAD, 0xE1, 0xBF, 0xC9, 0xDF, 0xD0, 0xF9, 0xA9,
                          0x51, 0x8D, 0x0F, 0xB0, 0x4C, 0x00, 0xF0};
  for (size_t i = 0; i < sizeof code; ++i) m.Mem[0xF000 + i] = code[i];
  m.Mem[0xFFFC] = 0x00;
  m.Mem[0xFFFD] = 0xF0;
}
