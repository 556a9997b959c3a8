// The shared frame order: pacing decisions, frames run one CpuRun at a time
// as a host that cannot block runs them, the fast paste, rewind states in
// the user's time, and the sound in real time.
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "MachineFixture.h"
#include "MixingProgram.h"
#include "machine/FrameLoop.h"

namespace {

// What the frame callback does besides the loop's steps.
std::function<TCpuRequest()> CallbackBody;

}  // namespace

TCpuRequest FrameCallback() { return CallbackBody ? CallbackBody() : crQuit; }

namespace {

// The mixing program with a frame budget of 20000 cycles.
void LoadMixingProgramAndBudget(TMachine& m) {
  LoadMixingProgram(m);
  m.Regs.CyclesPerFrame = 20000;
  m.Regs.CyclesLeft = 20000;
}

class FrameLoopTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMachine> Owner = std::make_unique<TMachine>();
  TMachine& M = *Owner;
  TKeyQueue Keys{M};
  TFrameLoop Loop{M, Keys};
  TAudioRecorder Speaker, Blocks;
  uint32_t Now = 5000;
  uint32_t MsPerFrame = 19;
  // Host events between two frames, by the number of the frame before.
  std::function<void(int64_t)> HostEvents;

  FrameLoopTest() {
    TMachine::Current = &M;
    LoadMixingProgramAndBudget(M);
    M.ResetSound();
    Loop.Sound.Speaker = &Speaker;
    Loop.Sound.Blocks = &Blocks;
    Loop.Start(Now);
    CallbackBody = [this] { return Loop.OneFrame(Now += MsPerFrame); };
  }
  ~FrameLoopTest() override {
    CallbackBody = nullptr;
    TMachine::Current = nullptr;
  }

  // Runs frames as a host that cannot block does: one CpuRun each, its
  // events between them.
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
      const int64_t before = M.FrameCount;
      CpuRun(M.Regs);
      ASSERT_EQ(M.FrameCount, before + 1);
      if (HostEvents) HostEvents(M.FrameCount);
    }
  }
};

// --- pacing -------------------------------------------------------------------

TEST(PaceDelay, SleepsTheRestOf19MsWhenPaced) {
  struct Case {
    const char* Name;
    uint32_t Now, Last;
    bool Paced;
    uint32_t Sleep;
  };
  const Case cases[] = {
      {"5 ms frame", 1005, 1000, true, 14},
      {"0 ms frame", 1000, 1000, true, 19},
      {"18 ms frame", 1018, 1000, true, 1},
      {"19 ms frame", 1019, 1000, true, 0},
      {"40 ms frame", 1040, 1000, true, 0},
      {"unpaced", 1005, 1000, false, 0},
      {"clock went backwards", 999, 1000, true, 0},
      {"clock wrapped", 3, 0xFFFFFFFE, true, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(TFrameLoop::PaceDelay(c.Now, c.Last, c.Paced), c.Sleep) << c.Name;
}

TEST_F(FrameLoopTest, PacedAndMutedFollowTheSettingWarpKeysAndPaste) {
  struct Case {
    const char* Name;
    int32_t Throttle;
    bool Warp;
    bool Typed, Held, Pasted;
    bool Paced, Muted;
  };
  const Case cases[] = {
      {"paced setting", 1, false, false, false, false, true, false},
      {"unpaced setting", 0, false, false, false, false, false, false},
      {"other setting values are unpaced", 2, false, false, false, false, false, false},
      {"warp", 1, true, false, false, false, false, true},
      {"typing slows an unpaced machine", 0, false, true, false, false, true, false},
      {"typing slows a warp", 1, true, true, false, false, true, true},
      {"a held key slows it", 0, false, false, true, false, true, false},
      {"a paste runs a paced machine unpaced and muted", 1, false, false, false, true, false, true},
      {"a paste with a key held runs paced", 1, false, false, true, true, true, false},
      {"a paste with a key held in warp", 1, true, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    Keys.Clear();
    Loop.Throttle = c.Throttle;
    Loop.Warp = c.Warp;
    if (c.Typed) Keys.KeyPress('a');
    if (c.Held) Keys.KeyDown('Q', 0);
    if (c.Pasted) Keys.Paste(U"PRINT 1\n");
    EXPECT_EQ(Loop.Paced(), c.Paced) << c.Name;
    EXPECT_EQ(Loop.Muted(), c.Muted) << c.Name;
  }
}

TEST_F(FrameLoopTest, FramesAreDueEvery19MsOnAverageAndNeverCatchUpFar) {
  Loop.Throttle = 1;
  // An animation frame every 16 ms for two seconds: 2000 / 19 frames due.
  int run = 0;
  for (uint32_t t = 0; t < 2000; t += 16)
    while (Loop.FrameDue(Now + t)) ++run;
  EXPECT_NEAR(run, 2000 / 19, 2);
  // A host that stalled for a second runs a few frames, not fifty.
  int after = 0;
  while (Loop.FrameDue(Now + 3000)) ++after;
  EXPECT_LE(after, 5);
  EXPECT_GE(after, 1);
  // A clock that went back is not a reason to stop.
  EXPECT_TRUE(Loop.FrameDue(Now));
  Loop.Throttle = 0;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(Loop.FrameDue(Now));
}

// --- frames one CpuRun at a time ------------------------------------------------

// The same keys after the same frames give the same machine whether the
// core runs one frame a call, the keys between calls, or all of them in one
// call, the keys in its event steps.
TEST_F(FrameLoopTest, OneFrameACallEqualsOneLongRun) {
  auto keys = [this](int64_t frame) {
    if (frame % 5 == 1) Keys.KeyDown('Q', frame % 10 == 1 ? ssShift : 0);
    if (frame % 5 == 1) Keys.KeyPress(frame % 10 == 1 ? 'Q' : 'q');
    if (frame % 5 == 3) Keys.KeyUp('Q');
  };
  HostEvents = keys;
  RunFrames(200);
  auto oneByOne = std::make_unique<TMachine>(M);

  auto other = std::make_unique<TMachine>();
  TMachine& m = *other;
  TKeyQueue q{m};
  TFrameLoop loop{m, q};
  TMachine::Current = &m;
  LoadMixingProgramAndBudget(m);
  m.ResetSound();
  loop.Start(0);
  CallbackBody = [&] {
    loop.FrameStep();
    loop.EventStep();
    const int64_t f = m.FrameCount;
    if (f % 5 == 1) q.KeyDown('Q', f % 10 == 1 ? ssShift : 0);
    if (f % 5 == 1) q.KeyPress(f % 10 == 1 ? 'Q' : 'q');
    if (f % 5 == 3) q.KeyUp('Q');
    loop.EndEventStep(0);
    return m.FrameCount < 200 ? crNone : crQuit;
  };
  CpuRun(m.Regs);
  EXPECT_EQ(m.FrameCount, 200);
  EXPECT_EQ(std::memcmp(m.Mem, oneByOne->Mem, sizeof m.Mem), 0);
  EXPECT_EQ(std::memcmp(&m.Regs, &oneByOne->Regs, sizeof m.Regs), 0);
  EXPECT_EQ(std::memcmp(&loop.FrameEndRegs, &Loop.FrameEndRegs, sizeof m.Regs), 0);
}

// A snapshot taken between two calls holds the registers of the frame's
// end, as one taken inside the callback does; a record put back between
// calls runs a whole frame next.
TEST_F(FrameLoopTest, BetweenFramesTheRecordIsTheCallbacksAndAReplacedOneGetsAFreshBudget) {
  RunFrames(3);
  EXPECT_LE(Loop.FrameEndRegs.CyclesLeft, 0);
  EXPECT_EQ(M.Regs.CyclesLeft, M.Regs.CyclesPerFrame);
  const TCpuRegs saved = Loop.FrameEndRegs;
  RunFrames(2);
  M.Regs = saved;
  Loop.RegsReplaced();
  EXPECT_EQ(M.Regs.CyclesLeft, M.Regs.CyclesPerFrame);
  const uint8_t before = M.Mem[0x21];
  RunFrames(1);
  // A whole frame of 22-cycle rounds ran, not a frame of nothing.
  EXPECT_GE(static_cast<uint8_t>(M.Mem[0x21] - before), 20000 / 22 % 256 - 1);
}

// A loaded record whose deferred request is quit ends the CpuRun without a
// frame: the host sees the frame count stand still.
TEST_F(FrameLoopTest, ARecordThatAsksToQuitEndsTheCallWithoutAFrame) {
  RunFrames(2);
  M.Regs.IrqDeferred = 1;
  M.Regs.PendingRequest = crQuit;
  M.Regs.CyclesSaved = 100;
  M.Regs.CyclesLeft = 10;
  Loop.RegsReplaced();
  CpuRun(M.Regs);
  EXPECT_EQ(M.FrameCount, 2);
}

// --- the fast paste --------------------------------------------------------------

TEST_F(FrameLoopTest, APasteRunsUnpacedAndMutedThenTheSettingReturns) {
  Loop.Throttle = 1;
  RunFrames(2);
  const size_t heard = Speaker.Blocks.size();
  Keys.Paste(U"10 PRINT 1\n20 GOTO 10\n");
  const size_t chars = Keys.PasteState().Total;
  std::vector<bool> paced;
  const int64_t start = M.FrameCount;
  while (Keys.PasteState().Active) {
    paced.push_back(Loop.Paced());
    RunFrames(1);
    ASSERT_LT(M.FrameCount - start, 1000);
  }
  // Two emulated frames a character, as when paced: the first went on at
  // once, each other one two event steps after the one before.
  EXPECT_EQ(static_cast<size_t>(M.FrameCount - start), 2 * (chars - 1));
  for (bool p : paced) EXPECT_FALSE(p);
  // The speaker heard one empty block as the paste began, then nothing;
  // the recording every frame.
  ASSERT_EQ(Speaker.Blocks.size(), heard + 1);
  EXPECT_TRUE(Speaker.Blocks.back().empty());
  EXPECT_EQ(Blocks.Blocks.size(), static_cast<size_t>(M.FrameCount));
  // The last character's frames are paced again, and the sound is back.
  EXPECT_TRUE(Loop.Paced());
  RunFrames(1);
  EXPECT_EQ(Speaker.Blocks.size(), heard + 2);
  EXPECT_FALSE(Speaker.Blocks.back().empty());
}

TEST_F(FrameLoopTest, AKeyHeldDuringAPasteRunsItPacedAndAudible) {
  Loop.Throttle = 1;
  Keys.Paste(U"ABCDEFGH");
  RunFrames(2);
  EXPECT_FALSE(Loop.Paced());
  Keys.KeyDown(vkLeft, 0);
  EXPECT_TRUE(Loop.Paced());
  EXPECT_FALSE(Loop.Muted());
  const size_t heard = Speaker.Blocks.size();
  RunFrames(2);
  EXPECT_EQ(Speaker.Blocks.size(), heard + 2);
  Keys.KeyUp(vkLeft);
  EXPECT_FALSE(Loop.Paced());
}

// --- rewind ----------------------------------------------------------------------

TEST_F(FrameLoopTest, UnpacedStatesAreASecondOfTheUsersTimeApart) {
  Loop.Throttle = 0;
  MsPerFrame = 1;  // a thousand frames a second
  RunFrames(3500);
  ASSERT_EQ(Loop.Ring.Count(), 4);
  for (int i = 1; i < Loop.Ring.Count(); ++i) {
    EXPECT_GE(Loop.Ring.TimeOf(i) - Loop.Ring.TimeOf(i - 1), 1000);
    EXPECT_GE(Loop.Ring.FrameOf(i) - Loop.Ring.FrameOf(i - 1), 1000);
  }
  // A step goes back a second or more of the user's time, not 50 frames.
  const int64_t frame = M.FrameCount;
  ASSERT_TRUE(Loop.StepBack());
  EXPECT_GE(frame - M.FrameCount, 1000);
  EXPECT_LE(frame - M.FrameCount, 2000);
  EXPECT_EQ(Loop.RunMs, Loop.Ring.TimeOf(Loop.Ring.Count() - 1));
  // The record put back runs a whole frame next.
  EXPECT_EQ(M.Regs.CyclesLeft, M.Regs.CyclesPerFrame);
  RunFrames(1);
}

// A step back in the middle of a paste: the machine went back to before the
// characters it had taken, and the paste went on typing the rest into it,
// so a pasted program lost its first lines while the count said it was all
// typed. The paste ends there, cancelled; keys typed behind it stay.
TEST_F(FrameLoopTest, AStepBackEndsAPasteUnderWay) {
  Loop.Throttle = 1;
  RunFrames(120);
  std::u32string text;
  for (int i = 0; i < 200; ++i) text += U"10 PRINT 1\n";
  Keys.Paste(text);
  RunFrames(30);
  ASSERT_TRUE(Keys.PasteState().Active);
  ASSERT_TRUE(Loop.StepBack());
  EXPECT_FALSE(Keys.PasteState().Active);
  EXPECT_TRUE(Keys.PasteState().Cancelled);
  EXPECT_LT(Keys.PasteState().Typed, Keys.PasteState().Total);
  // With no paste under way a step back leaves the queue alone.
  RunFrames(120);
  Keys.Paste(U"ab");
  RunFrames(10);
  ASSERT_FALSE(Keys.PasteState().Active);
  ASSERT_TRUE(Loop.StepBack());
  EXPECT_FALSE(Keys.PasteState().Cancelled);
  EXPECT_EQ(Keys.PasteState().Typed, 2u);
}

TEST_F(FrameLoopTest, PacedStatesStayAbout50FramesApart) {
  Loop.Throttle = 1;
  MsPerFrame = 19;
  RunFrames(400);
  ASSERT_GE(Loop.Ring.Count(), 7);
  for (int i = 1; i < Loop.Ring.Count(); ++i) {
    const int64_t gap = Loop.Ring.FrameOf(i) - Loop.Ring.FrameOf(i - 1);
    EXPECT_GE(gap, 50);
    EXPECT_LE(gap, 53);
  }
}

TEST_F(FrameLoopTest, AMachineHeldForAMinuteCountsAFrameOfTheUsersTime) {
  Loop.Throttle = 0;
  MsPerFrame = 1;
  // A pause of a minute after frame 10: the state after it still waits
  // for a second of running.
  HostEvents = [this](int64_t frame) {
    if (frame == 10) Now += 60000;
  };
  RunFrames(700);
  EXPECT_EQ(Loop.Ring.Count(), 1);
  EXPECT_EQ(Loop.RunMs, 699 + TFrameLoop::MaxFrameMs);
  RunFrames(100);
  EXPECT_EQ(Loop.Ring.Count(), 2);
}

// --- sound in real time ----------------------------------------------------------

TEST(RealTimeSound, EachFrameIs19MsOfSamples) {
  auto m = std::make_unique<TMachine>();
  TAudioRecorder out;
  TRealTimeSound sound;
  m->Regs.CyclesPerFrame = 20000;
  for (int i = 0; i < 100; ++i) sound.Frame(*m, out);
  size_t total = 0;
  for (const auto& b : out.Blocks) {
    EXPECT_TRUE(b.size() == 418 || b.size() == 419);
    total += b.size();
  }
  // 100 frames of 19 ms at 22050 Hz, exactly.
  EXPECT_EQ(total, 41895u);
}

TEST(RealTimeSound, FlipsArePlacedAtTheirCyclesAndSilenceKeepsTheLevel) {
  auto m = std::make_unique<TMachine>();
  TAudioRecorder out;
  TRealTimeSound sound;
  m->Regs.CyclesPerFrame = 20000;
  // Flips a quarter and three quarters through the frame: low, high, low.
  m->FlipCount = 2;
  m->FlipLeft[0] = 15000;
  m->FlipLeft[1] = 5000;
  m->SpeakerLevel = 0;
  sound.Frame(*m, out);
  // A frame without flips holds the level it ends with.
  m->FlipCount = 1;
  m->FlipLeft[0] = 10000;
  m->SpeakerLevel = 0xFF;
  sound.Frame(*m, out);
  m->FlipCount = 0;
  sound.Frame(*m, out);
  ASSERT_EQ(out.Blocks.size(), 3u);
  const std::vector<uint8_t>& first = out.Blocks[0];
  const int n = static_cast<int>(first.size());
  for (int j = 0; j < n; ++j) {
    const bool high = j * 20000 / n >= 5000 && j * 20000 / n < 15000;
    ASSERT_EQ(first[j], high ? 0xFF : 0x00) << j;
  }
  const std::vector<uint8_t>& second = out.Blocks[1];
  EXPECT_EQ(second.front(), 0x00);
  EXPECT_EQ(second.back(), 0xFF);
  EXPECT_EQ(std::count(second.begin(), second.end(), 0xFF), static_cast<long>(second.size() / 2));
  for (uint8_t s : out.Blocks[2]) ASSERT_EQ(s, 0xFF);
}

}  // namespace
