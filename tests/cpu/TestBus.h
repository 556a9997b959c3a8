// A plain 64 KiB array as the CPU's bus, for the core's tests.
//
// How to drive it: call TestBus::Clear(), write bytes into TestBus::Mem, point
// TestBus::Regs at the record under test and set TestBus::Callback to what
// FrameCallback should do. With Logging on, every bus operation is recorded
// with its kind, address, byte and the record's CyclesLeft at that moment.
// Writes at or above RefuseFrom are refused (logged, memory unchanged).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cpu6502/cpu6502.h"

enum TBusKind : char { bkFetch = 'F', bkRead = 'R', bkWrite = 'W' };

struct TBusAccess {
  TBusKind Kind;
  uint16_t Address;
  uint8_t Value;
  int32_t CyclesLeft;  // the record's CyclesLeft when the access happened
  bool operator==(const TBusAccess&) const = default;
};

namespace TestBus {
extern uint8_t Mem[65536];
extern bool Logging;
extern std::vector<TBusAccess> Log;
extern uint32_t RefuseFrom;  // 65536 refuses nothing
extern TCpuRegs* Regs;
extern std::function<TCpuRequest()> Callback;
extern int CallbackCount;

// Zeroes memory, empties the log, refuses nothing, forgets the callback.
void Clear();
// The logged accesses of one kind, in order.
std::vector<TBusAccess> Accesses(TBusKind kind);
}  // namespace TestBus
