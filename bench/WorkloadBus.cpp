/*
 * Backs the CPU core's bus with one plain array, so fetches, reads and writes all reach the same
 * bytes without side effects.
 */
#include "bench/WorkloadBus.h"

#include <cstdio>

uint8_t BenchMem[65536];
TCpuRegs BenchRegs;
TCpuRequest (*BenchCallback)() = nullptr;

uint8_t BusFetch(uint16_t address) { return BenchMem[address]; }
uint8_t BusRead(uint16_t address) { return BenchMem[address]; }
void BusWrite(uint16_t address, uint8_t value) { BenchMem[address] = value; }
TCpuRequest FrameCallback() { return BenchCallback(); }

std::string LoadWorkload(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "cannot open " + path;
  const size_t got = std::fread(BenchMem, 1, sizeof BenchMem, f);
  std::fclose(f);
  // A short file has already overwritten the start of BenchMem by now.
  if (got != sizeof BenchMem) return path + " is not a 64 KiB image";
  return "";
}

uint32_t WorkloadChecksum() {
  // Widening first keeps a top byte of $80 or more out of int's sign bit; bytes 3A AA EA AC give
  // $ACEAAA3A.
  return uint32_t(BenchMem[WorkloadResult]) | uint32_t(BenchMem[WorkloadResult + 1]) << 8 |
         uint32_t(BenchMem[WorkloadResult + 2]) << 16 | uint32_t(BenchMem[WorkloadResult + 3]) << 24;
}
