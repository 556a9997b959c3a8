// Runs the CPU workload once and prints emulated cycles, instructions,
// emulated MHz, host seconds and the checksum.
//
// Usage: bench_workload [--timed-only] [--armed] [image]   (default:
// workload.bin beside the program, the ITER=64 build). --armed runs the core's
// checking loop: a debugger attached with one breakpoint the workload never
// reaches.
//
// The timed run is the emulator's own setting: a budget of 20000 cycles and a
// frame callback that answers crQuit once PC has reached the workload's exit
// ($FFF0). The callback only sees PC at a budget end, so the timed run also
// executes the exit's "JMP $FFF0" (3 cycles each) until that budget is spent.
// A second, untimed run with a budget of 0 calls the callback after every
// instruction and stops at the first arrival at $FFF0: it counts the
// instructions and cycles exactly, and the timed run's surplus over it is
// the JMP loop (reported, and a multiple of 3). The MHz figure divides the
// cycles the timed run really executed, loop included, by its host time, so
// counting slows nothing that is timed.
//
// Under valgrind --tool=callgrind --collect-atstart=no only the timed CpuRun
// is collected (client requests toggle collection around it); divide the
// collected Ir by the "timed-run instructions" printed by a normal run (the
// workload's instructions plus the exit loop's JMPs, one per 3 cycles).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/WorkloadBus.h"

namespace {

constexpr int32_t FrameCycles = 20000;

int64_t Cycles;        // cycles executed, summed at each budget end
int64_t Instructions;  // instructions, counted only in the counting run

// The emulator's per-frame callback, reduced to the exit check.
TCpuRequest TimedFrame() {
  Cycles += int64_t(BenchRegs.CyclesPerFrame) - BenchRegs.CyclesLeft;
  return BenchRegs.PC == WorkloadExit ? crQuit : crNone;
}

// Called after every instruction (budget 0): each leaves -cycles in CyclesLeft.
TCpuRequest CountingStep() {
  Cycles -= BenchRegs.CyclesLeft;
  ++Instructions;
  return BenchRegs.PC == WorkloadExit ? crQuit : crNone;
}

// A debugger that stops nothing; its one breakpoint lies on the byte after
// the exit's JMP, which never runs.
class TNeverHit : public TCpuDebug {
 public:
  bool AtBoundary(TCpuRegs&, TCpuBoundary) override { return true; }
  void Watched(uint16_t, uint16_t, uint8_t, bool) override {}
};

void StartRun(int32_t budget) {
  BenchRegs = TCpuRegs{};
  BenchRegs.CyclesPerFrame = budget;
  Cycles = 0;
  Instructions = 0;
  CpuReset(BenchRegs);
}

std::string DefaultImage(const char* argv0) {
  std::string dir = argv0;
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/workload.bin";
}

}  // namespace

int main(int argc, char** argv) {
  bool timedOnly = false;
  bool armed = false;
  std::string image;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timed-only") == 0) timedOnly = true;
    else if (std::strcmp(argv[i], "--armed") == 0) armed = true;
    else image = argv[i];
  }
  static TNeverHit neverHit;
  if (armed) {
    neverHit.AddressFlags[WorkloadExit + 3] = dfBreak;
    neverHit.Armed = true;
    CpuAttachDebug(&neverHit);
  }
  if (image.empty()) image = DefaultImage(argv[0]);

  std::string error = LoadWorkload(image);
  if (!error.empty()) {
    std::fprintf(stderr, "bench_workload: %s\n", error.c_str());
    return 2;
  }
  BenchCallback = TimedFrame;
  StartRun(FrameCycles);
  const auto t0 = std::chrono::steady_clock::now();
  CALLGRIND_TOGGLE_COLLECT;
  CpuRun(BenchRegs);
  CALLGRIND_TOGGLE_COLLECT;
  const auto t1 = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  const int64_t timedCycles = Cycles;
  const uint32_t checksum = WorkloadChecksum();
  const unsigned failures = BenchMem[WorkloadResult + 4];

  std::printf("host seconds      %.6f\n", seconds);
  std::printf("emulated MHz      %.1f\n", double(timedCycles) / seconds / 1e6);
  std::printf("checksum          $%08X\n", checksum);
  std::printf("self-check fails  %u\n", failures);
  if (timedOnly) {
    std::printf("cycles (timed, exit loop included)  %lld\n", (long long)timedCycles);
    return failures == 0 ? 0 : 1;
  }

  error = LoadWorkload(image);
  if (!error.empty()) {
    std::fprintf(stderr, "bench_workload: %s\n", error.c_str());
    return 2;
  }
  BenchCallback = CountingStep;
  StartRun(0);
  CpuRun(BenchRegs);
  std::printf("emulated cycles   %lld\n", (long long)Cycles);
  std::printf("instructions      %lld\n", (long long)Instructions);
  const int64_t loopCycles = timedCycles - Cycles;
  std::printf("exit loop cycles  %lld (in the timed run)\n", (long long)loopCycles);
  std::printf("timed-run instructions  %lld\n", (long long)(Instructions + loopCycles / 3));
  const bool same = WorkloadChecksum() == checksum;
  if (!same) std::printf("counting run checksum differs: $%08X\n", WorkloadChecksum());
  return failures == 0 && same ? 0 : 1;
}
