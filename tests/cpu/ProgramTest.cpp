// Whole programs, assembled with ca65/ld65 during the build, run through
// CpuRun and a frame callback: a small program of our own and the ITER=1
// build of the benchmark workload.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cpu6502/cpu6502.h"
#include "tests/cpu/TestBus.h"

namespace {

void LoadImage(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr) << path;
  const size_t got = std::fread(TestBus::Mem, 1, sizeof TestBus::Mem, f);
  std::fclose(f);
  ASSERT_EQ(got, sizeof TestBus::Mem) << path;
}

TEST(ProgramTest, SmallProgramComputesItsTablesAndCountsInterrupts) {
  TestBus::Clear();
  LoadImage(KAVOR_TEST_PROGRAM);
  TCpuRegs regs{};
  TestBus::Regs = &regs;
  regs.CyclesPerFrame = 1000;
  CpuReset(regs);
  int frames = 0;
  TestBus::Callback = [&] {
    ++frames;
    if (frames > 1000) return crQuit;  // runaway guard
    return TestBus::Mem[0x0321] == 0xAA ? crQuit : crIrq;
  };
  CpuRun(regs);
  const uint8_t fib[13] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
  EXPECT_EQ(std::memcmp(TestBus::Mem + 0x0300, fib, sizeof fib), 0);
  EXPECT_EQ(TestBus::Mem[0x0320], 0x05);
  EXPECT_EQ(TestBus::Mem[0x0321], 0xAA);
  EXPECT_EQ(TestBus::Mem[0x0322], 3);
  EXPECT_EQ(TestBus::Mem[0x0323], 0xFF);  // every push pulled again
  EXPECT_LT(frames, 10);
  TestBus::Regs = nullptr;
}

TEST(ProgramTest, WorkloadGivesItsChecksumAndInstructionCount) {
  TestBus::Clear();
  LoadImage(KAVOR_TEST_WORKLOAD);
  TCpuRegs regs{};
  TestBus::Regs = &regs;
  regs.CyclesPerFrame = 0;  // a callback after every instruction
  CpuReset(regs);
  long long instructions = 0;
  TestBus::Callback = [&] {
    ++instructions;
    if (regs.PC == 0xFFF3) return crQuit;  // TRAP: the core went wrong
    return regs.PC == 0xFFF0 ? crQuit : crNone;
  };
  CpuRun(regs);
  EXPECT_EQ(regs.PC, 0xFFF0);
  const uint32_t checksum = TestBus::Mem[0x200] | TestBus::Mem[0x201] << 8 | TestBus::Mem[0x202] << 16 |
                            uint32_t(TestBus::Mem[0x203]) << 24;
  EXPECT_EQ(checksum, 0xACEAAA3Au);
  EXPECT_EQ(TestBus::Mem[0x204], 0);  // self-check failures
  EXPECT_EQ(TestBus::Mem[0x205], 1);  // iterations
  EXPECT_EQ(instructions, 924258);
  TestBus::Regs = nullptr;
}

}  // namespace
