// Google Benchmark cases for the CPU core over the flat benchmark bus.
//
// Workload: the ITER=1 workload image (workload-1.bin beside the program)
// from reset to its exit at $FFF0, memory restored before each run; reports
// emulated cycles per second. ShortBudget: the same with a budget of 100
// cycles, to show what the end-of-budget path costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/WorkloadBus.h"

namespace {

uint8_t Image[65536];
int64_t Cycles;

TCpuRequest ExitCheck() {
  Cycles += int64_t(BenchRegs.CyclesPerFrame) - BenchRegs.CyclesLeft;
  return BenchRegs.PC == WorkloadExit ? crQuit : crNone;
}

void RunWorkload(benchmark::State& state, int32_t budget) {
  int64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(BenchMem, Image, sizeof Image);
    BenchRegs = TCpuRegs{};
    BenchRegs.CyclesPerFrame = budget;
    CpuReset(BenchRegs);
    Cycles = 0;
    state.ResumeTiming();
    CpuRun(BenchRegs);
    total += Cycles;
  }
  if (WorkloadChecksum() != 0xACEAAA3Au) state.SkipWithError("wrong checksum");
  state.counters["emulated_cycles_per_s"] =
      benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void Workload(benchmark::State& state) { RunWorkload(state, 20000); }
void ShortBudget(benchmark::State& state) { RunWorkload(state, 100); }

BENCHMARK(Workload)->Unit(benchmark::kMillisecond);
BENCHMARK(ShortBudget)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argv[0];
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  const std::string error = LoadWorkload(dir + "/workload-1.bin");
  if (!error.empty()) {
    std::fprintf(stderr, "bench_cpu: %s\n", error.c_str());
    return 2;
  }
  std::memcpy(Image, BenchMem, sizeof Image);
  BenchCallback = ExitCheck;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
