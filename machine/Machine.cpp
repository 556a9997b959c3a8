// The machine as a whole: its start-up state, the per-frame work and the free
// bus functions through which the CPU core reaches it. The bus functions sit
// beside the constructor so that every program with a machine links them.
#include "machine/Machine.h"

#include <algorithm>

TMachine* TMachine::Current = nullptr;

TMachine::TMachine() {
  std::fill_n(Mem, sizeof Mem, uint8_t{0xFF});
  Regs.CyclesPerFrame = 20000;
}

void TMachine::FrameStep() {
  LatchShift();
  RenderScreen();
  FlushSound();
  ++FrameCount;
}

uint8_t BusFetch(uint16_t address) { return TMachine::Current->BusFetch(address); }
uint8_t BusRead(uint16_t address) { return TMachine::Current->BusRead(address); }
void BusWrite(uint16_t address, uint8_t value) { TMachine::Current->BusWrite(address, value); }
