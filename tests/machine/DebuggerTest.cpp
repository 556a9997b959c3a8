// The debugger's controller on the machine under the real core: each kind of
// stop, the run-control steps, the counters, and that a run with stops in it
// ends exactly as one without.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "machine/Debugger.h"
#include "machine/Machine.h"

namespace {

// What the frame callback does: the machine's frame step, a count, and an
// optional extra for the test; the run ends after Frames frames.
std::function<void()> FrameExtra;
int FramesRun = 0;
int FramesWanted = 1;
TMachine* Running = nullptr;

}  // namespace

TCpuRequest FrameCallback() {
  Running->FrameStep();
  ++FramesRun;
  if (FrameExtra) FrameExtra();
  return FramesRun >= FramesWanted ? crQuit : crNone;
}

namespace {

struct TAudioRecorder : TAudioOutput {
  std::vector<std::vector<uint8_t>> Blocks;
  void QueueBlock(const uint8_t* samples, int count) override { Blocks.emplace_back(samples, samples + count); }
};

// One stop as the test's OnStop saw it.
struct TStop {
  TStopReason Reason;
  uint16_t Pc;
  uint8_t S;
  bool operator==(const TStop&) const = default;
};

// A test program at $0200:
//   0200 LDA #$01      0202 JSR $0210     0205 LDX #$02     0207 STA $0300
//   020A INC $0301     020D JMP $0200
//   0210 INY           0211 JSR $0220     0214 RTS
//   0220 INX           0221 STA $BFE0     0224 RTS
constexpr uint8_t Program[] = {
    0xA9, 0x01, 0x20, 0x10, 0x02, 0xA2, 0x02, 0x8D, 0x00, 0x03, 0xEE, 0x01, 0x03, 0x4C, 0x00, 0x02,
};
constexpr uint8_t Sub1[] = {0xC8, 0x20, 0x20, 0x02, 0x60};
constexpr uint8_t Sub2[] = {0xE8, 0x8D, 0xE0, 0xBF, 0x60};
// LDA 2, JSR 6, INY 2, JSR 6, INX 2, STA 4, RTS 6, RTS 6, LDX 2, STA 4, INC 6, JMP 3.
constexpr int LoopCycles = 2 + 6 + 2 + 6 + 2 + 4 + 6 + 6 + 2 + 4 + 6 + 3;

class DebuggerTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMachine> Owner = std::make_unique<TMachine>();
  TMachine& M = *Owner;
  TAudioRecorder Audio;
  TDebugger D{M};
  std::vector<TStop> Stops;
  // What OnStop does at each stop, in order; past the end it continues.
  std::vector<std::function<void(TDebugger&)>> Actions;

  DebuggerTest() {
    TMachine::Current = &M;
    Running = &M;
    M.Audio = &Audio;
    FrameExtra = nullptr;
    FramesRun = 0;
    FramesWanted = 1;
    Load(0x0200, Program, sizeof Program);
    Load(0x0210, Sub1, sizeof Sub1);
    Load(0x0220, Sub2, sizeof Sub2);
    M.Mem[0xFFFC] = 0x00;
    M.Mem[0xFFFD] = 0x02;
    CpuReset(M.Regs);
    M.ResetSound();
    D.OnStop = [this](TDebugger& d) {
      Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
      if (Stops.size() <= Actions.size()) Actions[Stops.size() - 1](d);
      return true;
    };
  }
  ~DebuggerTest() override {
    D.Detach();
    TMachine::Current = nullptr;
    Running = nullptr;
    FrameExtra = nullptr;
  }

  void Load(uint16_t at, const uint8_t* bytes, size_t n) { std::copy(bytes, bytes + n, M.Mem + at); }

  void Run(int frames) {
    FramesWanted = frames;
    D.Attach();
    CpuRun(M.Regs);
  }
};

TEST_F(DebuggerTest, ABreakpointStopsBeforeItsInstructionWithTheRecordWhole) {
  D.SetBreakpoint(0x0207);
  int64_t since = -1;
  int32_t left = 0;
  Actions = {[&](TDebugger& d) {
    d.SetBreakpoint(0x0207, false);
    since = d.CyclesSinceFrameStart();
    left = M.Regs.CyclesLeft;
  }};
  Run(1);
  ASSERT_EQ(Stops.size(), 1u);
  EXPECT_EQ(Stops[0], (TStop{srBreakpoint, 0x0207, 0xFF}));
  // The first pass: LDA, JSR, INY, JSR, INX, STA, RTS, RTS, LDX ran.
  EXPECT_EQ(since, 2 + 6 + 2 + 6 + 2 + 4 + 6 + 6 + 2);
  EXPECT_EQ(left, 20000 - since);
  EXPECT_EQ(M.Regs.X, 0x02);
}

TEST_F(DebuggerTest, EndingTheRunAtAStopLeavesTheInstructionUnrun) {
  D.SetBreakpoint(0x0207);
  D.OnStop = [](TDebugger&) { return false; };
  Run(5);
  EXPECT_EQ(M.Regs.PC, 0x0207);
  EXPECT_EQ(M.Mem[0x0300], 0xFF);  // the STA did not run
  EXPECT_EQ(M.Regs.X, 0x02);
  EXPECT_EQ(D.StopReason(), srBreakpoint);
  EXPECT_EQ(FramesRun, 0);
}

TEST_F(DebuggerTest, RunControlStepsStopWhereTheyShould) {
  struct TCase {
    const char* Name;
    std::vector<std::function<void(TDebugger&)>> Actions;  // the first runs at the breakpoint $0202
    std::vector<TStop> Expected;                           // after the breakpoint's own stop
  };
  const TCase cases[] = {
      {"step into a JSR", {[](TDebugger& d) { d.StepInto(); }}, {{srStep, 0x0210, 0xFD}}},
      {"step over a JSR", {[](TDebugger& d) { d.StepOver(); }}, {{srStep, 0x0205, 0xFF}}},
      {"step over a plain instruction is a step",
       {[](TDebugger& d) { d.StepInto(); }, [](TDebugger& d) { d.StepInto(); }, [](TDebugger& d) { d.StepOver(); }},
       {{srStep, 0x0210, 0xFD}, {srStep, 0x0211, 0xFD}, {srStep, 0x0214, 0xFD}}},
      {"step out of a routine past a nested one",
       {[](TDebugger& d) { d.StepInto(); }, [](TDebugger& d) { d.StepOut(); }},
       {{srStep, 0x0210, 0xFD}, {srStep, 0x0205, 0xFF}}},
      {"step out started on the RTS itself",
       {[](TDebugger& d) { d.RunTo(0x0214); }, [](TDebugger& d) { d.StepOut(); }},
       {{srRunTo, 0x0214, 0xFD}, {srStep, 0x0205, 0xFF}}},
      {"run to an address", {[](TDebugger& d) { d.RunTo(0x0221); }}, {{srRunTo, 0x0221, 0xFB}}},
      {"a breakpoint on the way ends a step over",
       {[](TDebugger& d) {
         d.SetBreakpoint(0x0220);
         d.StepOver();
       }},
       {{srBreakpoint, 0x0220, 0xFB}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stops.clear();
    CpuReset(M.Regs);
    D.ClearBreakpoints();
    D.Continue();
    D.SetBreakpoint(0x0202);
    Actions = c.Actions;
    // The breakpoint goes at its first stop, so that later passes do not stop.
    auto first = Actions[0];
    Actions[0] = [first](TDebugger& d) {
      d.SetBreakpoint(0x0202, false);
      first(d);
    };
    // After the listed stops, end the run.
    const size_t want = c.Expected.size() + 1;
    D.OnStop = [this, want](TDebugger& d) {
      Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
      if (Stops.size() > want) return false;
      if (Stops.size() <= Actions.size()) Actions[Stops.size() - 1](d);
      return Stops.size() < want;
    };
    Run(1);
    std::vector<TStop> expected = {{srBreakpoint, 0x0202, 0xFF}};
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_EQ(Stops, expected);
  }
}

TEST_F(DebuggerTest, AStepAskedBeforeTheRunStopsAfterTheFirstInstruction) {
  D.StepInto();
  D.OnStop = [this](TDebugger& d) {
    Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
    return false;
  };
  Run(1);
  EXPECT_EQ(Stops, (std::vector<TStop>{{srStep, 0x0202, 0xFF}}));
  EXPECT_EQ(M.Regs.A, 0x01);
}

TEST_F(DebuggerTest, FrameAdvanceStopsBeforeTheNewFramesFirstInstruction) {
  D.SetBreakpoint(0x0207);
  Actions = {[](TDebugger& d) {
               d.SetBreakpoint(0x0207, false);
               d.FrameAdvance();
             },
             [](TDebugger& d) {
               EXPECT_EQ(d.CyclesSinceFrameStart(), 0);
               EXPECT_EQ(d.Frames(), 1u);
               EXPECT_EQ(FramesRun, 1);
               d.FrameAdvance();
             }};
  M.Regs.CyclesPerFrame = 1000;
  CpuReset(M.Regs);
  Run(3);
  ASSERT_EQ(Stops.size(), 3u);
  EXPECT_EQ(Stops[1].Reason, srFrame);
  EXPECT_EQ(Stops[2].Reason, srFrame);
  EXPECT_EQ(FramesRun, 3);
}

// A program of one instruction and then the test loop, at $0240.
struct TWatchCase {
  const char* Name;
  std::vector<uint8_t> Code;
  TWatchpoint Watch;
  bool Stops;
  TWatchHit Hit;
  uint16_t StopPc;
};

TEST_F(DebuggerTest, WatchpointsStopAfterTheAccessAndNameTheDevice) {
  const TWatchCase cases[] = {
      {"write to memory", {0xA9, 0x42, 0x8D, 0x00, 0x03}, {0x0300, 0x0300, wkWrite}, true,
       {0x0242, 0x0300, 0x42, true, dvMemory}, 0x0245},
      {"a read-only watch ignores writes", {0xA9, 0x42, 0x8D, 0x00, 0x03}, {0x0300, 0x0300, wkRead}, false, {}, 0},
      {"a range, written in its middle", {0xA9, 0x42, 0x8D, 0x05, 0x03}, {0x0310, 0x0300, wkWrite}, true,
       {0x0242, 0x0305, 0x42, true, dvMemory}, 0x0245},
      {"a keyboard row read", {0xEA, 0xEA, 0xAD, 0xE1, 0xBF}, {0xBFE0, 0xBFE7, wkRead}, true,
       {0x0242, 0xBFE1, 0xDF, false, dvKeyboard}, 0x0245},
      {"the speaker written", {0xEA, 0xEA, 0x8D, 0xE0, 0xBF}, {0xBFE0, 0xBFE0, wkRead | wkWrite}, true,
       {0x0242, 0xBFE0, 0x00, true, dvSpeaker}, 0x0245},
      {"port $2000 read", {0xEA, 0xEA, 0xAD, 0x00, 0x20}, {0x2000, 0x2000, wkRead}, true,
       {0x0242, 0x2000, 0x00, false, dvPort}, 0x0245},
      {"a write the ROM drops", {0xA9, 0x42, 0x8D, 0x00, 0xF9}, {0xF900, 0xF900, wkWrite}, true,
       {0x0242, 0xF900, 0x42, true, dvRom}, 0x0245},
      {"a stack pull", {0xA9, 0x42, 0x48, 0x68, 0xEA}, {0x01FF, 0x01FF, wkRead}, true,
       {0x0243, 0x01FF, 0x42, false, dvMemory}, 0x0244},
      {"a stack push", {0xA9, 0x42, 0x48, 0x68, 0xEA}, {0x01FF, 0x01FF, wkWrite}, true,
       {0x0242, 0x01FF, 0x42, true, dvMemory}, 0x0243},
      {"a pointer byte of (zp),Y", {0xB1, 0x80, 0xEA, 0xEA, 0xEA}, {0x0081, 0x0081, wkRead}, true,
       {0x0240, 0x0081, 0x03, false, dvMemory}, 0x0242},
  };
  for (const TWatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stops.clear();
    D.ClearWatchpoints();
    std::copy(c.Code.begin(), c.Code.end(), M.Mem + 0x0240);
    M.Mem[0x0245] = 0x4C;  // JMP $0200
    M.Mem[0x0246] = 0x00;
    M.Mem[0x0247] = 0x02;
    M.Mem[0x0080] = 0x00;
    M.Mem[0x0081] = 0x03;
    M.KeyChar = 'q';  // row $BFE1 reads $DF
    CpuReset(M.Regs);
    M.Regs.PC = 0x0240;
    D.AddWatchpoint(c.Watch);
    D.OnStop = [this](TDebugger& d) {
      Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
      return false;
    };
    FramesRun = 0;
    // The test loop's own STA $BFE0 and stack use come later than the case's access.
    Run(1);
    if (!c.Stops) {
      EXPECT_TRUE(Stops.empty() || Stops[0].Pc < 0x0240 || Stops[0].Pc > 0x0245);
      continue;
    }
    ASSERT_EQ(Stops.size(), 1u);
    EXPECT_EQ(Stops[0].Reason, srWatch);
    EXPECT_EQ(Stops[0].Pc, c.StopPc);
    const TWatchHit& h = D.Hit();
    EXPECT_EQ(h.Pc, c.Hit.Pc);
    EXPECT_EQ(h.Address, c.Hit.Address);
    EXPECT_EQ(h.Value, c.Hit.Value);
    EXPECT_EQ(h.Write, c.Hit.Write);
    EXPECT_EQ(h.Device, c.Hit.Device);
  }
}

TEST_F(DebuggerTest, AWatchedAccessThatSpendsTheBudgetStopsBeforeTheFrameCallback) {
  // STA $0300 is the instruction that ends the 17-cycle budget.
  D.AddWatchpoint({0x0300, 0x0300, wkWrite});
  M.Regs.CyclesPerFrame = 2 + 6 + 2 + 6 + 2 + 4 + 6 + 6 + 2 + 4;
  CpuReset(M.Regs);
  D.OnStop = [this](TDebugger& d) {
    Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
    EXPECT_TRUE(d.StoppedAtFrameEnd());
    EXPECT_EQ(M.Regs.CyclesLeft, 0);
    EXPECT_EQ(d.CyclesSinceFrameStart(), M.Regs.CyclesPerFrame);
    EXPECT_EQ(FramesRun, 0);
    return true;
  };
  Run(1);
  EXPECT_EQ(Stops, (std::vector<TStop>{{srWatch, 0x020A, 0xFF}}));
  EXPECT_EQ(FramesRun, 1);
}

TEST_F(DebuggerTest, BreakOnBrkAndOnUndocumentedOpcodesIsOptional) {
  struct TCase {
    uint8_t Opcode;
    bool Brk, Undocumented;
    TStopReason Expected;
  };
  const TCase cases[] = {
      {0x00, true, false, srBrk},   {0x00, false, true, srNone},          {0x02, false, true, srUndocumented},
      {0xFF, false, true, srUndocumented}, {0x02, true, false, srNone}, {0xEA, true, true, srNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(c.Opcode));
    Stops.clear();
    M.Mem[0x0240] = c.Opcode;
    M.Mem[0x0241] = 0xEA;
    M.Mem[0x0242] = 0x4C;  // JMP $0242
    M.Mem[0x0243] = 0x42;
    M.Mem[0x0244] = 0x02;
    M.Mem[0xFFFE] = 0x42;  // BRK lands on the JMP too
    M.Mem[0xFFFF] = 0x02;
    CpuReset(M.Regs);
    M.Regs.PC = 0x0240;
    D.SetBreakOnBrk(c.Brk);
    D.SetBreakOnUndocumented(c.Undocumented);
    D.OnStop = [this](TDebugger& d) {
      Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
      return false;
    };
    Run(1);
    if (c.Expected == srNone) {
      EXPECT_TRUE(Stops.empty());
    } else {
      EXPECT_EQ(Stops, (std::vector<TStop>{{c.Expected, 0x0240, 0xFF}}));
    }
  }
}

TEST_F(DebuggerTest, RegistersChangedAtAStopAreWhatRunsOn) {
  // Stopped at LDX #$02: skip it, and store another A.
  D.SetBreakpoint(0x0205);
  Actions = {[this](TDebugger& d) {
    d.SetBreakpoint(0x0205, false);
    M.Regs.A = 0x99;
    M.Regs.PC = 0x0207;
    d.StepInto();
  }};
  D.OnStop = [this](TDebugger& d) {
    Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
    if (Stops.size() == 1) {
      Actions[0](d);
      return true;
    }
    return false;
  };
  Run(1);
  EXPECT_EQ(M.Mem[0x0300], 0x99);
  EXPECT_EQ(M.Regs.X, 0x01);
  EXPECT_EQ(M.Regs.PC, 0x020A);
}

TEST_F(DebuggerTest, ABreakAskedFromTheFrameCallbackStopsAtTheNewFramesStart) {
  M.Regs.CyclesPerFrame = 500;
  CpuReset(M.Regs);
  FrameExtra = [this] {
    if (FramesRun == 2) D.Break();
  };
  int64_t since = -1;
  D.OnStop = [&](TDebugger& d) {
    Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
    since = d.CyclesSinceFrameStart();
    return false;
  };
  Run(10);
  ASSERT_EQ(Stops.size(), 1u);
  EXPECT_EQ(Stops[0].Reason, srBreakRequest);
  EXPECT_EQ(FramesRun, 2);
  EXPECT_EQ(since, 0);
}

// With breakpoints only, the core skips its look at data accesses; a
// watchpoint added while it runs so (from the frame callback or at a stop)
// must still stop at the next access, and one removed must stop nothing.
TEST_F(DebuggerTest, AWatchpointAddedWhileRunningWithBreakpointsOnlyStops) {
  struct Case {
    const char* Name;
    bool FromStop;
  };
  for (const Case c : {Case{"from the frame callback", false}, Case{"at a stop", true}}) {
    SCOPED_TRACE(c.Name);
    Stops.clear();
    FramesRun = 0;
    M.Regs.CyclesPerFrame = 500;
    CpuReset(M.Regs);
    D.ClearWatchpoints();
    D.SetBreakpoint(0x2000);  // never reached
    if (c.FromStop) D.SetBreakpoint(0x0205);
    FrameExtra = [this, c] {
      if (!c.FromStop && FramesRun == 2) D.AddWatchpoint({0x0300, 0x0300, wkWrite});
    };
    D.OnStop = [this](TDebugger& d) {
      Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
      if (d.StopReason() == srBreakpoint) {
        d.SetBreakpoint(0x0205, false);
        d.AddWatchpoint({0x0300, 0x0300, wkWrite});
        return true;
      }
      return false;
    };
    Run(10);
    ASSERT_FALSE(Stops.empty());
    EXPECT_EQ(Stops.back(), (TStop{srWatch, 0x020A, 0xFF}));
    EXPECT_EQ(FramesRun, c.FromStop ? 0 : 2);
    EXPECT_EQ(D.Hit().Address, 0x0300);
  }
  // Removed again at a stop: the run goes on to its end.
  Stops.clear();
  FramesRun = 0;
  FrameExtra = nullptr;
  CpuReset(M.Regs);
  D.OnStop = [this](TDebugger& d) {
    Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
    d.ClearWatchpoints();
    return true;
  };
  Run(3);
  EXPECT_EQ(Stops.size(), 1u);
  EXPECT_EQ(FramesRun, 3);
}

TEST_F(DebuggerTest, AnyRegisterValuesSetAtAStopAreSafeToRunOn) {
  // Step into the keyboard rows and the port, with budgets and counters at
  // their extremes; the run must go on without fault.
  const TCpuRegs wild[] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0xBFE0, INT32_MIN, INT32_MIN, 0xFF, 1, {}, INT32_MAX, 0xFF, 0, 0xFFFF, 0xFF, {}},
      {0x00, 0x00, 0x00, 0x00, 0xFF, 0, 0x2000, 0, INT32_MAX, crQuit, 0, {}, INT32_MIN, 0, 0, 0, 0, {}},
      {0x12, 0x34, 0x56, 0x78, 0x01, 0, 0xFFFF, INT32_MAX, -1, crNmi, 0, {}, 0, 0, 0, 0, 0, {}},
  };
  for (const TCpuRegs& w : wild) {
    SCOPED_TRACE(testing::Message() << "PC " << w.PC);
    Stops.clear();
    CpuReset(M.Regs);
    M.Regs.CyclesPerFrame = 20000;
    CpuReset(M.Regs);
    D.SetBreakpoint(0x0207);
    int steps = 0;
    D.OnStop = [&](TDebugger& d) {
      Stops.push_back({d.StopReason(), M.Regs.PC, M.Regs.S});
      if (Stops.size() == 1) {
        d.SetBreakpoint(0x0207, false);
        M.Regs = w;
      }
      (void)d.CyclesSinceFrameStart();
      (void)d.Stopwatch();
      d.StepInto();
      return ++steps < 50;
    };
    FramesRun = 0;
    Run(3);
    EXPECT_GE(Stops.size(), 2u);
    EXPECT_EQ(Stops[1].Pc, uint16_t(w.PC + 1));  // the rows and the port run as one-byte no-ops here
  }
}

TEST_F(DebuggerTest, TheStopwatchCountsAcrossFrames) {
  // Each pass round the loop takes LoopCycles; stops at $0207 come one pass
  // apart, across budget ends too.
  M.Regs.CyclesPerFrame = 100;
  CpuReset(M.Regs);
  D.SetBreakpoint(0x0207);
  std::vector<int64_t> laps;
  int64_t frames = 0;
  D.OnStop = [&](TDebugger& d) {
    laps.push_back(d.Stopwatch());
    d.ResetStopwatch();
    frames = int64_t(d.Frames());
    return laps.size() < 12;
  };
  Run(100);
  ASSERT_EQ(laps.size(), 12u);
  for (size_t i = 1; i < laps.size(); ++i) EXPECT_EQ(laps[i], LoopCycles) << "lap " << i;
  EXPECT_GE(frames, 5);
}

// The stopwatch counts cycles run, never the budget a record brings: a
// record reset or replaced at a stop, in the frame callback or between runs
// leaves the laps at $0207 one pass round the loop each. Each case does its
// replacement at the second stop and keeps the program where it was, so
// that only the budget changes.
TEST_F(DebuggerTest, TheStopwatchKeepsCountingWhenTheRecordIsReplaced) {
  // A reset that keeps the program's place: the budget starts again.
  auto resetInPlace = [](TCpuRegs& regs) {
    const TCpuRegs was = regs;
    CpuReset(regs);
    regs.A = was.A, regs.X = was.X, regs.Y = was.Y, regs.S = was.S, regs.P = was.P, regs.PC = was.PC;
  };
  struct TCase {
    const char* Name;
    std::function<void(TDebugger&)> AtSecondStop;
    bool InCallback;  // the replacement waits for the next frame callback
  };
  const TCase cases[] = {
      {"a reset at a stop", [&](TDebugger&) { resetInPlace(M.Regs); }, false},
      {"a reset at a stop, told", [&](TDebugger& d) { resetInPlace(M.Regs); d.RecordReplaced(); }, false},
      {"a snapshot of this boundary with another budget loaded at a stop",
       [&](TDebugger&) {
         TCpuRegs loaded = M.Regs;
         loaded.CyclesLeft = 7;
         loaded.CyclesPerFrame = 300;
         M.Regs = loaded;
       },
       false},
      {"a reset in the frame callback", [&](TDebugger&) { resetInPlace(M.Regs); }, true},
      {"a budget of another size loaded in the frame callback",
       [&](TDebugger&) {
         M.Regs.CyclesPerFrame = 77;
         M.Regs.CyclesLeft = 5;
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    M.Regs = TCpuRegs{};
    M.Regs.CyclesPerFrame = 100;
    CpuReset(M.Regs);
    FramesRun = 0;
    FrameExtra = nullptr;
    D.ClearBreakpoints();
    D.SetBreakpoint(0x0207);
    std::vector<int64_t> laps;
    bool replaceInCallback = false;
    D.OnStop = [&](TDebugger& d) {
      laps.push_back(d.Stopwatch());
      d.ResetStopwatch();
      if (laps.size() == 2) {
        if (c.InCallback)
          replaceInCallback = true;
        else
          c.AtSecondStop(d);
      }
      return laps.size() < 8;
    };
    FrameExtra = [&] {
      if (!replaceInCallback) return;
      replaceInCallback = false;
      c.AtSecondStop(D);
    };
    Run(1000);
    ASSERT_EQ(laps.size(), 8u);
    for (size_t i = 1; i < laps.size(); ++i) EXPECT_EQ(laps[i], LoopCycles) << "lap " << i;
  }
}

// The window attaches its debugger long before the first Run, and every Run
// resets the processor: the stopwatch starts at 0 and keeps counting from
// one run to the next.
TEST_F(DebuggerTest, TheStopwatchIsRightAcrossRunsThatResetTheProcessor) {
  constexpr int ToFirstStop = 2 + 6 + 2 + 6 + 2 + 4 + 6 + 6 + 2;  // $0200 to $0207
  M.Regs = TCpuRegs{};
  M.Regs.CyclesPerFrame = 20000;  // and CyclesLeft 0: a budget spent
  D.Attach();
  EXPECT_EQ(D.Stopwatch(), 0);
  D.SetBreakpoint(0x0207);
  std::vector<int64_t> watch, since;
  D.OnStop = [&](TDebugger& d) {
    watch.push_back(d.Stopwatch());
    since.push_back(d.CyclesSinceFrameStart());
    return false;
  };
  for (int run = 0; run < 2; ++run) {
    CpuReset(M.Regs);
    D.RecordReplaced();
    EXPECT_EQ(D.CyclesSinceFrameStart(), 0);
    FramesRun = 0;
    FramesWanted = 1000;
    CpuRun(M.Regs);
  }
  ASSERT_EQ(watch.size(), 2u);
  EXPECT_EQ(watch[0], ToFirstStop);
  EXPECT_EQ(watch[1], 2 * ToFirstStop);
  EXPECT_EQ(since, (std::vector<int64_t>{ToFirstStop, ToFirstStop}));
  // A snapshot loaded between runs keeps the stopwatch and shows its own
  // frame's count.
  M.Regs.CyclesLeft = 12345;
  D.RecordReplaced();
  EXPECT_EQ(D.Stopwatch(), 2 * ToFirstStop);
  EXPECT_EQ(D.CyclesSinceFrameStart(), 20000 - 12345);
}

TEST_F(DebuggerTest, TheKeyboardRowsLastReadAndTheSpeakerLevelShow) {
  M.KeyChar = 'e';  // row $BFE3 bit 5
  M.Mem[0x0240] = 0xAD;  // LDA $BFE3
  M.Mem[0x0241] = 0xE3;
  M.Mem[0x0242] = 0xBF;
  M.Mem[0x0243] = 0x8D;  // STA $BFE0
  M.Mem[0x0244] = 0xE0;
  M.Mem[0x0245] = 0xBF;
  M.Mem[0x0246] = 0xEA;
  CpuReset(M.Regs);
  M.Regs.PC = 0x0240;
  D.RunTo(0x0246);
  D.OnStop = [](TDebugger& d) {
    EXPECT_EQ(d.LastRowRead(3), 0xDF);
    EXPECT_EQ(d.LastRowRead(2), 0xFF);
    EXPECT_EQ(d.SpeakerLevel(), 0xFF);
    return false;
  };
  Run(1);
  EXPECT_EQ(D.StopReason(), srRunTo);
}

TEST_F(DebuggerTest, TheTraceStartsAtItsAddressOrFrameAndCanEndTheRun) {
  std::vector<uint16_t> pcs;
  D.OnTrace = [&](const TCpuRegs& r) {
    pcs.push_back(r.PC);
    return pcs.size() < 5;
  };
  D.StartTraceAt(0x0220);
  Run(1);
  EXPECT_EQ(pcs, (std::vector<uint16_t>{0x0220, 0x0221, 0x0224, 0x0214, 0x0205}));
  // The instruction whose line ended the run has not run.
  EXPECT_EQ(M.Regs.PC, 0x0205);
  EXPECT_EQ(M.Regs.X, 0x01);

  pcs.clear();
  CpuReset(M.Regs);
  M.Regs.CyclesPerFrame = 50;
  CpuReset(M.Regs);
  int64_t since = -1;
  D.Attach();
  D.OnTrace = [&](const TCpuRegs&) {
    if (since < 0) since = D.CyclesSinceFrameStart();
    return false;
  };
  D.StartTraceAtFrame(2);
  FramesRun = 0;
  FramesWanted = 10;
  CpuRun(M.Regs);
  EXPECT_EQ(FramesRun, 2);
  EXPECT_EQ(since, 0);
}

TEST_F(DebuggerTest, ThousandsOfBreakpointsAndWatchpoints) {
  for (uint32_t a = 0; a < 65536; a += 3) D.SetBreakpoint(uint16_t(a));
  for (uint32_t a = 0x4000; a < 0x8000; a += 4) D.AddWatchpoint({uint16_t(a), uint16_t(a + 1), wkWrite});
  EXPECT_EQ(D.Breakpoints().size(), 21846u);
  EXPECT_EQ(D.Watchpoints().size(), 4096u);
  D.SetBreakpoint(3);  // already set
  D.SetBreakpoint(4, false);  // never set
  EXPECT_EQ(D.Breakpoints().size(), 21846u);
  D.RemoveWatchpoint(0);
  D.RemoveWatchpoint(99999);
  EXPECT_EQ(D.Watchpoints().size(), 4095u);
  D.ClearBreakpoints();
  D.ClearWatchpoints();
  EXPECT_TRUE(D.Breakpoints().empty());
  EXPECT_FALSE(D.Armed);
}

// The whole point of stopping inside a frame: going on must not change a
// cycle or a sample. Each case runs four frames of the speaker loop with
// stops of one kind, against a run without the debugger.
TEST_F(DebuggerTest, ResumingRunsExactlyAsIfItNeverStopped) {
  const std::vector<uint8_t> startMem(M.Mem, M.Mem + 65536);
  FramesWanted = 4;
  M.Regs.CyclesPerFrame = 2000;
  CpuReset(M.Regs);
  M.ResetSound();
  CpuRun(M.Regs);
  const TCpuRegs plainRegs = M.Regs;
  const auto plainBlocks = Audio.Blocks;
  const std::vector<uint8_t> plainMem(M.Mem, M.Mem + 65536);
  ASSERT_EQ(plainBlocks.size(), 4u);

  struct TCase {
    const char* Name;
    std::function<void(TDebugger&)> Setup;
    std::function<void(TDebugger&)> AtStop;
  };
  const TCase cases[] = {
      {"a breakpoint hit on every pass", [](TDebugger& d) { d.SetBreakpoint(0x0221); }, [](TDebugger&) {}},
      {"stepping every instruction", [](TDebugger& d) { d.StepInto(); }, [](TDebugger& d) { d.StepInto(); }},
      {"a watch on the speaker", [](TDebugger& d) { d.AddWatchpoint({0xBFE0, 0xBFE0, wkWrite}); },
       [](TDebugger&) {}},
      {"frame advance", [](TDebugger& d) { d.FrameAdvance(); }, [](TDebugger& d) { d.FrameAdvance(); }},
      {"step over and out in turn", [](TDebugger& d) { d.StepOver(); },
       [n = 0](TDebugger& d) mutable {
         if (++n % 2) {
           d.StepOut();
         } else {
           d.StepOver();
         }
       }},
      {"a trace", [](TDebugger& d) { d.StartTrace(); }, [](TDebugger&) {}},
      {"arming from the frame callback, disarming at the stop",
       [](TDebugger& d) {
         FrameExtra = [&d] {
           if (FramesRun == 2) d.SetBreakpoint(0x0210);
         };
       },
       [](TDebugger& d) { d.ClearBreakpoints(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Audio.Blocks.clear();
    FramesRun = 0;
    FrameExtra = nullptr;
    std::copy(startMem.begin(), startMem.end(), M.Mem);
    M.Regs = TCpuRegs{};
    M.Regs.CyclesPerFrame = 2000;
    CpuReset(M.Regs);
    M.ResetSound();
    D.ClearBreakpoints();
    D.ClearWatchpoints();
    D.StopTrace();
    D.Continue();
    int stops = 0;
    D.OnStop = [&](TDebugger& d) {
      ++stops;
      d.Continue();
      c.AtStop(d);
      return true;
    };
    D.OnTrace = [&](const TCpuRegs&) {
      ++stops;
      return true;
    };
    D.Attach();
    c.Setup(D);
    FramesWanted = 4;
    CpuRun(M.Regs);
    EXPECT_GT(stops, 0);
    EXPECT_EQ(Audio.Blocks, plainBlocks);
    EXPECT_EQ(0, std::memcmp(&M.Regs, &plainRegs, sizeof plainRegs));
    EXPECT_TRUE(std::equal(plainMem.begin(), plainMem.end(), M.Mem));
  }
}

}  // namespace
