// Speaker flips turned into samples timed by CyclesLeft, one block a frame.
#include <climits>

#include "MachineFixture.h"

namespace {

class SpeakerTest : public MachineTest {
 protected:
  SpeakerTest() { M.ResetSound(); }
  // A write to $BFE0 by an instruction that leaves CyclesLeft at `left`.
  void FlipAt(int32_t left) {
    M.Regs.CyclesLeft = left;
    BusWrite(0xBFE0, 0);
  }
  std::vector<uint8_t> Samples() const { return {M.SoundBuf, M.SoundBuf + M.SoundLen}; }
};

TEST_F(SpeakerTest, EachFlipEmitsTheLevelHeldSinceTheLastOne) {
  M.Regs.CyclesPerFrame = 20000;
  M.ResetSound();
  EXPECT_EQ(M.SoundMark, 20000);
  FlipAt(19000);  // 1000 cycles: 20 full periods plus the flip
  EXPECT_EQ(Samples(), std::vector<uint8_t>(21, 0x00));
  EXPECT_EQ(M.SoundMark, 19000);
  EXPECT_EQ(M.SpeakerLevel, 0xFF);
  FlipAt(18970);  // 30 cycles later
  EXPECT_EQ(M.SoundLen, 22);
  EXPECT_EQ(M.SoundBuf[21], 0xFF);
  FlipAt(18870);  // 100 cycles apart: 3 samples each
  FlipAt(18770);
  std::vector<uint8_t> expected(21, 0x00);
  expected.push_back(0xFF);
  expected.insert(expected.end(), 3, 0x00);
  expected.insert(expected.end(), 3, 0xFF);
  EXPECT_EQ(Samples(), expected);
}

TEST_F(SpeakerTest, SampleCountsTruncateTowardZero) {
  struct Case {
    int32_t Cycles;  // SoundMark minus the new CyclesLeft
    int Samples;
  };
  const Case cases[] = {
      {0, 1},   {1, 1},   {49, 1},  {50, 2},  {99, 2},  {100, 3},
      {-1, 1},  {-49, 1}, {-50, 0}, {-51, 0}, {-1000, 0},
  };
  for (const Case& c : cases) {
    M.SoundLen = 0;
    M.SoundMark = 10000;
    FlipAt(10000 - c.Cycles);
    EXPECT_EQ(M.SoundLen, c.Samples) << c.Cycles;
    EXPECT_EQ(M.SoundMark, 10000 - c.Cycles) << c.Cycles;
  }
}

TEST_F(SpeakerTest, FlushHandsOverOneBlockAFrameEvenAnEmptyOne) {
  M.Regs.CyclesPerFrame = 1234;
  M.FlushSound();
  ASSERT_EQ(Audio.Blocks.size(), 1u);
  EXPECT_TRUE(Audio.Blocks[0].empty());
  EXPECT_EQ(M.SoundMark, 1234);
  FlipAt(1234 - 100);
  M.FlushSound();
  ASSERT_EQ(Audio.Blocks.size(), 2u);
  EXPECT_EQ(Audio.Blocks[1], std::vector<uint8_t>(3, 0x00));
  EXPECT_EQ(M.SoundLen, 0);
  EXPECT_EQ(M.SoundMark, 1234);
  M.Audio = nullptr;  // no output: the block is discarded
  FlipAt(1000);
  M.FlushSound();
  EXPECT_EQ(M.SoundLen, 0);
  EXPECT_EQ(Audio.Blocks.size(), 2u);
}

TEST_F(SpeakerTest, ResetSoundStartsLowAtTheFrameStart) {
  FlipAt(19000);
  M.Regs.CyclesPerFrame = 5000;
  M.ResetSound();
  EXPECT_EQ(M.SpeakerLevel, 0);
  EXPECT_EQ(M.SoundMark, 5000);
  EXPECT_EQ(M.SoundLen, 0);
}

TEST_F(SpeakerTest, TheBufferNeverOverflows) {
  // A snapshot can ask for a budget of 2^31 - 1 cycles: one flip then spans
  // far more than 20000 samples, and the difference exceeds 32 bits.
  M.Regs.CyclesPerFrame = INT32_MAX;
  M.ResetSound();
  FlipAt(INT32_MIN);
  EXPECT_EQ(M.SoundLen, TMachine::SoundBufSize);
  FlipAt(INT32_MIN);
  EXPECT_EQ(M.SoundLen, TMachine::SoundBufSize);
  EXPECT_EQ(M.SoundBuf[TMachine::SoundBufSize - 1], 0x00);
  M.FlushSound();
  ASSERT_EQ(Audio.Blocks.size(), 1u);
  EXPECT_EQ(Audio.Blocks[0].size(), size_t{TMachine::SoundBufSize});

  // Close to full, a flip fills the rest and drops what does not fit.
  M.SoundLen = TMachine::SoundBufSize - 10;
  M.SoundMark = 5000;
  FlipAt(4000);
  EXPECT_EQ(M.SoundLen, TMachine::SoundBufSize);
}

}  // namespace
