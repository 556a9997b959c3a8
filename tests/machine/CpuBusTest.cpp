// The machine under the real CPU core: what instructions do at the ports.
#include "MachineFixture.h"

namespace {

class CpuBusTest : public MachineTest {
 protected:
  // Runs the code placed at $0200 for `cycles` cycles (the stub frame
  // callback ends the run at the first budget end).
  void RunCode(std::initializer_list<uint8_t> code, int32_t cycles) {
    std::copy(code.begin(), code.end(), M.Mem + 0x0200);
    M.Mem[0xFFFC] = 0x00;
    M.Mem[0xFFFD] = 0x02;
    M.Regs.CyclesPerFrame = cycles;
    CpuReset(M.Regs);
    M.ResetSound();
    CpuRun(M.Regs);
  }
};

TEST_F(CpuBusTest, ReadModifyWriteOnTheSpeakerPortFlipsOnce) {
  M.Mem[0xBFE0] = 0x12;
  RunCode({0xEE, 0xE0, 0xBF}, 6);  // INC $BFE0
  EXPECT_EQ(M.SpeakerLevel, 0xFF);
  EXPECT_EQ(M.SoundLen, 1);  // 6 cycles: the flip's own sample
  EXPECT_EQ(M.Mem[0xBFE0], 0xFF);  // the read stored the row byte; the write did not store
}

TEST_F(CpuBusTest, FlipsAreTimedAfterTheWritingInstruction) {
  // STA $BFE0 (4 cycles), then 24 NOPs (48 cycles), STA $BFE0 again.
  std::vector<uint8_t> code = {0x8D, 0xE0, 0xBF};
  code.insert(code.end(), 24, 0xEA);
  code.insert(code.end(), {0x8D, 0xE0, 0xBF});
  std::copy(code.begin(), code.end(), M.Mem + 0x0200);
  M.Mem[0xFFFC] = 0x00;
  M.Mem[0xFFFD] = 0x02;
  M.Regs.CyclesPerFrame = 56;
  CpuReset(M.Regs);
  M.ResetSound();
  CpuRun(M.Regs);
  // First flip 4 cycles in: 1 sample of $00; the second 52 cycles later: 2
  // samples of $FF.
  EXPECT_EQ(std::vector<uint8_t>(M.SoundBuf, M.SoundBuf + M.SoundLen), (std::vector<uint8_t>{0x00, 0xFF, 0xFF}));
}

TEST_F(CpuBusTest, TheProcessorCannotWriteTheTopImageOrReadPort2000) {
  M.Mem[0x2000] = 0x55;
  M.Mem[0xF900] = 0x66;
  // LDA $2000; STA $0300; LDA #$99; STA $F900; STA $F7FF
  RunCode({0xAD, 0x00, 0x20, 0x8D, 0x00, 0x03, 0xA9, 0x99, 0x8D, 0x00, 0xF9, 0x8D, 0xFF, 0xF7}, 18);
  EXPECT_EQ(M.Mem[0x0300], 0x00);
  EXPECT_EQ(M.Mem[0xF900], 0x66);
  EXPECT_EQ(M.Mem[0xF7FF], 0x99);
}

}  // namespace
