/*
 * Serves the CPU's fetches, reads and writes from one array, noting each access before it takes
 * effect. The state is global and outlives a test, so Clear comes first. Clear leaves Regs alone,
 * so a test must point it at its own record before logging.
 */
#include "tests/cpu/TestBus.h"

#include <cstring>

namespace TestBus {
uint8_t Mem[65536];
bool Logging = false;
std::vector<TBusAccess> Log;
uint32_t RefuseFrom = 65536;
TCpuRegs* Regs = nullptr;
std::function<TCpuRequest()> Callback;
int CallbackCount = 0;

void Clear() {
  std::memset(Mem, 0, sizeof Mem);
  Logging = false;
  Log.clear();
  RefuseFrom = 65536;
  Callback = nullptr;
  CallbackCount = 0;
}

std::vector<TBusAccess> Accesses(TBusKind kind) {
  std::vector<TBusAccess> out;
  for (const auto& a : Log)
    if (a.Kind == kind) out.push_back(a);
  return out;
}

namespace {
void Note(TBusKind kind, uint16_t address, uint8_t value) {
  if (Logging) Log.push_back({kind, address, value, Regs ? Regs->CyclesLeft : 0});
}
}  // namespace
}  // namespace TestBus

uint8_t BusFetch(uint16_t address) {
  TestBus::Note(bkFetch, address, TestBus::Mem[address]);
  return TestBus::Mem[address];
}

uint8_t BusRead(uint16_t address) {
  TestBus::Note(bkRead, address, TestBus::Mem[address]);
  return TestBus::Mem[address];
}

void BusWrite(uint16_t address, uint8_t value) {
  TestBus::Note(bkWrite, address, value);
  // RefuseFrom is wider than an address, so 65536 lies above $FFFF and lets each store through.
  if (address < TestBus::RefuseFrom) TestBus::Mem[address] = value;
}

TCpuRequest FrameCallback() {
  ++TestBus::CallbackCount;
  return TestBus::Callback ? TestBus::Callback() : crQuit;
}
