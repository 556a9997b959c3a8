// libFuzzer target for the CPU core: runs CpuRun from a fuzzed register
// record and memory, with fuzzed callback answers (any byte) and actions
// inside the callback (reset, record replaced as a snapshot load would).
//
// Input: 32 bytes of register record (any CyclesPerFrame, CyclesLeft,
// PendingRequest, IrqDeferred, CyclesSaved), 16 answer bytes, 16 action
// bytes, then memory, repeated to fill 64 KiB. Work per input is bounded by
// counting bus operations: past the limit the bus jumps back out of the core
// with longjmp (the core holds nothing that needs unwinding), and after 64
// callbacks the callback answers crQuit.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu6502/cpu6502.h"

namespace {

constexpr size_t AnswerCount = 16;
constexpr size_t ActionCount = 16;
constexpr size_t HeaderSize = sizeof(TCpuRegs) + AnswerCount + ActionCount;
constexpr uint32_t BusLimit = 200000;
constexpr int CallbackLimit = 64;

uint8_t Mem[65536];
TCpuRegs Regs;
TCpuRegs Loaded;
uint8_t Answers[AnswerCount];
uint8_t Actions[ActionCount];
uint32_t BusCount;
int Callbacks;
std::jmp_buf Escape;

void Count() {
  if (++BusCount > BusLimit) std::longjmp(Escape, 1);
}

}  // namespace

uint8_t BusFetch(uint16_t address) {
  Count();
  return Mem[address];
}

uint8_t BusRead(uint16_t address) {
  Count();
  return Mem[address];
}

void BusWrite(uint16_t address, uint8_t value) {
  Count();
  // Like the Kavor: the top of memory is ROM and refuses writes.
  if (address < 0xF800) Mem[address] = value;
}

TCpuRequest FrameCallback() {
  const size_t i = size_t(Callbacks++);
  if (Callbacks > CallbackLimit) return crQuit;
  switch (Actions[i % ActionCount] & 3) {
    case 1:
      CpuReset(Regs);
      break;
    case 2:
      Regs = Loaded;
      break;
    default:
      break;
  }
  return TCpuRequest(Answers[i % AnswerCount]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeaderSize) return 0;
  std::memcpy(&Loaded, data, sizeof Loaded);
  std::memcpy(Answers, data + sizeof(TCpuRegs), AnswerCount);
  std::memcpy(Actions, data + sizeof(TCpuRegs) + AnswerCount, ActionCount);
  const uint8_t* image = data + HeaderSize;
  const size_t imageSize = size - HeaderSize;
  for (size_t a = 0; a < sizeof Mem; ++a) Mem[a] = imageSize ? image[a % imageSize] : 0;
  Regs = Loaded;
  BusCount = 0;
  Callbacks = 0;
  if (setjmp(Escape) == 0) {
    const uint16_t pc = CpuRun(Regs);
    if (pc != Regs.PC) __builtin_trap();
  }
  // Whatever the run did, the record's one-bit fields keep their range.
  if (Regs.IrqDeferred > 1 && Loaded.IrqDeferred <= 1) __builtin_trap();
  return 0;
}
