// A tiny program for the window tests that must see the machine run: it
// counts in a 16-bit word at $10, forever, from the reset vector.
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
