// A test program shared by the frame loop and capture tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/Machine.h"

// loop: LDA $BFE1 / EOR $20 / STA $20 / INC $21 / STA $BFE0 / JMP loop at
// $0400: what it keeps depends on every keyboard row it read, and it clicks.
inline void LoadMixingProgram(TMachine& m) {
  const uint8_t code[] = {0xAD, 0xE1, 0xBF, 0x45, 0x20, 0x85, 0x20, 0xE6, 0x21,
                          0x8D, 0xE0, 0xBF, 0x4C, 0x00, 0x04};
  std::memcpy(m.Mem + 0x0400, code, sizeof code);
  m.Regs.PC = 0x0400;
}
