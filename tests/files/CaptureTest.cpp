// The window's captures without the window: the rewind ring, the WAV writer
// on a full disk, numbered capture files, session recordings and their key
// scripts. Machines run real frames through CpuRun on a few bytes of code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "files/CaptureFiles.h"
#include "files/ImageFiles.h"
#include "files/KeyScript.h"
#include "files/Session.h"
#include "files/Snapshot.h"
#include "machine/Rewind.h"
#include "tests/files/TempDir.h"
#include "tests/machine/MixingProgram.h"

namespace {

// What the frame callback does: the frame step, then the test's event step.
std::function<TCpuRequest()> EventStep;

}  // namespace

TCpuRequest FrameCallback() {
  TMachine::Current->FrameStep();
  return EventStep ? EventStep() : crQuit;
}

namespace {

// Typing "q" and "Q" in turns: a key-down, its character and a key-up every
// 7 frames, Up held now and then.
std::vector<TKeyEvent> SomeKeys(int64_t from, int64_t to) {
  std::vector<TKeyEvent> events;
  for (int64_t f = from; f < to; f += 7) {
    const bool capital = (f / 7) % 2 != 0;
    events.push_back({f, ekDown, 'Q', capital ? ssShift : TShiftState{0}, 0});
    events.push_back({f, ekChar, 0, 0, uint8_t(capital ? 'Q' : 'q')});
    if ((f / 7) % 5 != 0) events.push_back({f, ekUp, 0, 0, 0});
    else events.push_back({f, ekDown, vkUp, 0, 0});
  }
  return events;
}

class MachineRun : public ::testing::Test {
 protected:
  std::unique_ptr<TMachine> Owner = std::make_unique<TMachine>();
  TMachine& M = *Owner;

  MachineRun() {
    TMachine::Current = &M;
    M.Regs.CyclesLeft = M.Regs.CyclesPerFrame;
    M.ResetSound();
  }
  ~MachineRun() override {
    TMachine::Current = nullptr;
    EventStep = nullptr;
  }

  // Runs until frame `to`, delivering the events of each frame after it and
  // calling atBoundary first at every boundary.
  void RunTo(int64_t to, const std::vector<TKeyEvent>& events, const std::function<void()>& atBoundary = {}) {
    size_t next = 0;
    while (next < events.size() && events[next].Frame < M.FrameCount) ++next;
    auto step = [&] {
      if (atBoundary) atBoundary();
      while (next < events.size() && events[next].Frame == M.FrameCount) DeliverEvent(M, events[next++]);
    };
    step();
    if (M.FrameCount >= to) return;
    // As the core does after each frame callback: a fresh budget.
    M.Regs.CyclesLeft = M.Regs.CyclesPerFrame;
    EventStep = [&] {
      step();
      return M.FrameCount >= to ? crQuit : crNone;
    };
    CpuRun(M.Regs);
    EventStep = nullptr;
  }
};

void ExpectSameMachine(const TMachine& a, const TMachine& b) {
  EXPECT_EQ(std::memcmp(&a.Regs, &b.Regs, sizeof a.Regs), 0);
  EXPECT_EQ(std::memcmp(a.Mem, b.Mem, sizeof a.Mem), 0);
  EXPECT_EQ(a.KeyCode, b.KeyCode);
  EXPECT_EQ(a.ShiftLatch, b.ShiftLatch);
  EXPECT_EQ(a.SpeakerLevel, b.SpeakerLevel);
  EXPECT_EQ(a.FrameCount, b.FrameCount);
}

// --- rewind ring --------------------------------------------------------------

using RewindTest = MachineRun;

TEST_F(RewindTest, KeepsAStateEveryIntervalAndForgetsTheOldest) {
  LoadMixingProgram(M);
  TStateRing ring(4, 10);
  RunTo(75, {}, [&] { ring.Capture(M); });
  // States at 0, 10, ... 70: the ring holds the last four.
  ASSERT_EQ(ring.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.FrameOf(i), 40 + 10 * i);
}

TEST_F(RewindTest, WithNoOlderStateNothingChanges) {
  LoadMixingProgram(M);
  TStateRing ring;
  const uint8_t before = M.Mem[0x20];
  EXPECT_FALSE(ring.CanStepBack(M));
  EXPECT_FALSE(ring.StepBack(M));  // empty
  ring.Capture(M);
  EXPECT_FALSE(ring.CanStepBack(M));
  EXPECT_FALSE(ring.StepBack(M));  // only the present
  EXPECT_EQ(M.Mem[0x20], before);
  EXPECT_EQ(M.FrameCount, 0);
  RunTo(20, {});
  // Less than an interval of history: back to the oldest state there is.
  EXPECT_TRUE(ring.StepBack(M));
  EXPECT_EQ(M.FrameCount, 0);
  EXPECT_EQ(M.Regs.PC, 0x0400);
}

TEST_F(RewindTest, EachStepGoesBackAtLeastAnIntervalAndForgetsTheNewer) {
  LoadMixingProgram(M);
  TStateRing ring(64, 50);
  RunTo(170, SomeKeys(1, 170), [&] { ring.Capture(M); });
  ASSERT_EQ(ring.Count(), 4);  // 0, 50, 100, 150
  ASSERT_TRUE(ring.StepBack(M));
  EXPECT_EQ(M.FrameCount, 100);  // 170 - 50 = 120: the newest at or before
  EXPECT_EQ(ring.Count(), 3);
  ASSERT_TRUE(ring.StepBack(M));
  EXPECT_EQ(M.FrameCount, 50);
  ASSERT_TRUE(ring.StepBack(M));
  EXPECT_EQ(M.FrameCount, 0);
  EXPECT_FALSE(ring.StepBack(M));
  EXPECT_EQ(M.FrameCount, 0);
}

TEST_F(RewindTest, RunningOnWithTheSameKeysGivesTheSameMachine) {
  LoadMixingProgram(M);
  TStateRing ring(64, 50);
  M.KeyLog = &ring;
  const std::vector<TKeyEvent> keys = SomeKeys(1, 400);
  RunTo(400, keys, [&] { ring.Capture(M); });
  auto first = std::make_unique<TMachine>(M);
  // The ring's own record of the keys from the state at frame 250 on.
  int slot = 0;
  while (ring.FrameOf(slot) != 250) ++slot;
  std::vector<TKeyEvent> kept;
  for (int i = slot; i < ring.Count(); ++i)
    kept.insert(kept.end(), ring.EventsOf(i).begin(), ring.EventsOf(i).end());
  ASSERT_FALSE(kept.empty());
  ASSERT_TRUE(ring.StepBack(M));  // 400 - 50: 350
  ASSERT_TRUE(ring.StepBack(M));
  ASSERT_TRUE(ring.StepBack(M));
  ASSERT_EQ(M.FrameCount, 250);
  EXPECT_NE(std::memcmp(M.Mem, first->Mem, sizeof M.Mem), 0);
  M.KeyLog = nullptr;
  RunTo(400, kept);
  ExpectSameMachine(M, *first);
}

TEST_F(RewindTest, MemoryStaysFlatAndUnder16MiB) {
  LoadMixingProgram(M);
  TStateRing ring;
  M.KeyLog = &ring;
  RunTo(4000, SomeKeys(1, 4000), [&] { ring.Capture(M); });
  const size_t full = ring.MemoryBytes();
  EXPECT_EQ(ring.Count(), TStateRing::DefaultSlots);
  RunTo(12000, SomeKeys(4000, 12000), [&] { ring.Capture(M); });
  EXPECT_EQ(ring.MemoryBytes(), full);
  EXPECT_LE(full, size_t{16} << 20);
  // 64 states of 50 frames: a minute of paced frames of 19 ms.
  EXPECT_GE(ring.Count() * ring.Interval() * 19, 60000);
}

// --- WAV writer ---------------------------------------------------------------

// The file size limit stands in for a full disk: writes past it fail with
// EFBIG, "Disk full", and the file keeps what fitted.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit limit = Old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() { setrlimit(RLIMIT_FSIZE, &Old); }

 private:
  rlimit Old{};
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(WavWriter, IsAValidFileFromTheStartAndCountsItsSamplesOnClose) {
  TTempDir dir;
  TWavWriter wav;
  ASSERT_EQ(wav.Open(dir.File("a.wav")), "");
  std::vector<uint8_t> bytes = ReadBytes(dir.File("a.wav"));
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(Le32(bytes, 40), 0u);
  EXPECT_EQ(Le32(bytes, 4), 36u);
  const std::vector<uint8_t> block(30000, 0xFF);
  wav.QueueBlock(block.data(), 300);
  wav.QueueBlock(nullptr, 0);
  wav.QueueBlock(block.data(), 30000);
  EXPECT_EQ(wav.Samples(), 30300u);
  EXPECT_EQ(wav.Close(), "");
  bytes = ReadBytes(dir.File("a.wav"));
  ASSERT_EQ(bytes.size(), 44u + 30300);
  EXPECT_EQ(Le32(bytes, 40), 30300u);
  EXPECT_EQ(Le32(bytes, 4), 36u + 30300);
}

TEST(WavWriter, AFullDiskKeepsAValidFileOfWhatWasWritten) {
  TTempDir dir;
  TWavWriter wav;
  ASSERT_EQ(wav.Open(dir.File("a.wav")), "");
  const std::vector<uint8_t> block(400, 0x80);
  {
    FullDisk full(44 + 20000);
    for (int i = 0; i < 200; ++i) wav.QueueBlock(block.data(), 400);
    EXPECT_TRUE(wav.Failed());
    EXPECT_FALSE(wav.IsOpen());
  }
  EXPECT_EQ(wav.Close(), "Disk full");
  const std::vector<uint8_t> bytes = ReadBytes(dir.File("a.wav"));
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_GT(bytes.size(), 44u + 16000);  // the blocks written before the disk filled
  EXPECT_LE(bytes.size(), 44u + 20000);
}

// --- numbered capture files ---------------------------------------------------

TEST(CaptureFiles, TakeTheFirstNumberFreeForEveryExtension) {
  TTempDir dir;
  WriteText(dir.File("shot-001.png"), "old");
  WriteText(dir.File("shot-001.keys"), "old");
  WriteText(dir.File("shot-002.dmp"), "old");
  std::vector<std::string> paths;
  std::vector<int> fds;
  ASSERT_EQ(CreateNumberedFiles(dir.Path(), "shot-", {".png"}, paths, fds), "");
  EXPECT_EQ(paths, std::vector<std::string>{dir.File("shot-002.png")});
  for (int fd : fds) close(fd);
  // 001 and 002 each have one of the pair already.
  ASSERT_EQ(CreateNumberedFiles(dir.Path(), "shot-", {".keys", ".dmp"}, paths, fds), "");
  EXPECT_EQ(paths, (std::vector<std::string>{dir.File("shot-003.keys"), dir.File("shot-003.dmp")}));
  for (int fd : fds) close(fd);
  EXPECT_EQ(ReadText(dir.File("shot-001.png")), "old");
  EXPECT_EQ(ReadText(dir.File("shot-002.dmp")), "old");
  EXPECT_EQ(ReadText(dir.File("shot-001.keys")), "old");
  EXPECT_FALSE(FileExists(dir.File("shot-002.keys")));
}

TEST(CaptureFiles, AnUnwritableDirectoryIsReportedAndLeavesNothing) {
  TTempDir dir;
  WriteText(dir.File("plain"), "a file where a directory should be");
  std::vector<std::string> paths;
  std::vector<int> fds;
  EXPECT_EQ(CreateNumberedFiles(dir.File("plain/"), "x-", {".a", ".b"}, paths, fds), "File not found");
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(fds.empty());
}

// --- key scripts --------------------------------------------------------------

TEST(KeyScriptLines, FormattedEventsAndStatesParseBack) {
  const TKeyEvent events[] = {
      {0, ekDown, 120, 0, 0},          {0, ekChar, 0, 0, 0x9E},          {3, ekDown, 65, ssShift | ssCtrl | ssAlt, 0},
      {3, ekUp, 0, 0, 0},              {9, ekDown, 0xFFFF, ssAlt, 0},    {9, ekChar, 0, 0, '#'},
  };
  TKeyState state;
  state.KeyChar = 'Q';
  state.KeyCode = 38;
  state.AltDown = true;
  state.ShiftLatch = true;
  state.GraphicsLock = true;
  state.SpeakerLevel = 0xFF;
  std::string text = FormatKeyState(state) + "\n";
  for (const TKeyEvent& e : events) text += FormatKeyEvent(e) + "\n";
  text += "12 end\n";
  std::istringstream in(text);
  TKeyScript script;
  ASSERT_EQ(ParseKeyScript(in, script), "") << text;
  ASSERT_EQ(script.Events.size(), std::size(events));
  for (size_t i = 0; i < std::size(events); ++i) {
    EXPECT_EQ(script.Events[i].Frame, events[i].Frame) << i;
    EXPECT_EQ(script.Events[i].Kind, events[i].Kind) << i;
    EXPECT_EQ(script.Events[i].Vk, events[i].Vk) << i;
    EXPECT_EQ(script.Events[i].Shift, events[i].Shift) << i;
    EXPECT_EQ(script.Events[i].Char, events[i].Char) << i;
  }
  ASSERT_TRUE(script.HasState);
  const TKeyState& got = script.State;
  EXPECT_EQ(got.KeyChar, 'Q');
  EXPECT_EQ(got.KeyCode, 38);
  EXPECT_FALSE(got.CtrlDown);
  EXPECT_TRUE(got.AltDown && got.ShiftLatch && got.GraphicsLock);
  EXPECT_EQ(got.SpeakerLevel, 0xFF);
  EXPECT_EQ(script.EndFrame, 12);
  EXPECT_FALSE(script.HasSnapshot);
}

TEST(KeyScriptLines, RecordingLinesInTheWrongPlaceAreRefused) {
  struct Case {
    const char* Text;
    const char* Failure;
  } cases[] = {
      {"5 up\n3 up\n", "line 2: frame 3 comes after frame 5: frames must not go backwards"},
      {"5 end\n6 up\n", "line 2: nothing may follow the \"end\" line"},
      {"5 up\n4 end\n", "line 2: frame 4 comes after frame 5: frames must not go backwards"},
      {"1 snapshot 0x12\n", "line 1: \"snapshot\" belongs to frame 0"},
      {"0 snapshot\n", "line 1: CRC-32 expected after \"snapshot\""},
      {"0 state speaker 256\n", "line 1: a number 0-255 expected after \"speaker\""},
      {"0 state colour 1\n", "line 1: state field expected, not \"colour\""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.Text);
    TKeyScript script;
    EXPECT_EQ(ParseKeyScript(in, script), c.Failure) << c.Text;
  }
}

// --- session recorder ---------------------------------------------------------

using SessionTest = MachineRun;

TEST_F(SessionTest, RecordsTheSnapshotAndEveryEventFromItsFrame) {
  TTempDir dir;
  LoadMixingProgram(M);
  RunTo(10, {});
  M.KeyDown(vkUp, 0);  // held when the recording starts
  M.GraphicsLock = true;
  TSessionRecorder session;
  ASSERT_EQ(session.Start(dir.Path(), M), "");
  EXPECT_EQ(session.ScriptPath(), dir.File("Kavor-sesija-001.keys"));
  EXPECT_EQ(session.SnapshotPath(), dir.File("Kavor-sesija-001.dmp"));
  std::vector<uint8_t> snapshot = ReadBytes(session.SnapshotPath());
  ASSERT_EQ(snapshot.size(), size_t(SnapshotSize));
  M.KeyLog = &session;
  M.KeyPress('a');  // still frame 0 of the recording
  RunTo(13, {{12, ekDown, 'B', ssShift, 0}, {12, ekUp, 0, 0, 0}});
  EXPECT_EQ(session.Stop(M), "");
  M.KeyLog = nullptr;

  std::istringstream in(ReadText(session.ScriptPath()));
  TKeyScript script;
  ASSERT_EQ(ParseKeyScript(in, script), "");
  ASSERT_TRUE(script.HasSnapshot);
  EXPECT_EQ(script.SnapshotCrc, Crc32(snapshot.data(), snapshot.size()));
  ASSERT_TRUE(script.HasState);
  EXPECT_EQ(script.State.KeyCode, vkUp);
  EXPECT_TRUE(script.State.GraphicsLock);
  ASSERT_EQ(script.Events.size(), 3u);
  EXPECT_EQ(script.Events[0].Frame, 0);
  EXPECT_EQ(script.Events[0].Char, 'a');
  EXPECT_EQ(script.Events[1].Frame, 2);
  EXPECT_EQ(script.Events[1].Vk, 'B');
  EXPECT_EQ(script.EndFrame, 3);
  // A second recording takes the next number.
  TSessionRecorder again;
  ASSERT_EQ(again.Start(dir.Path(), M), "");
  EXPECT_EQ(again.ScriptPath(), dir.File("Kavor-sesija-002.keys"));
  EXPECT_EQ(again.Stop(M), "");
}

TEST_F(SessionTest, AFullDiskEndsTheRecordingWithAValidScript) {
  TTempDir dir;
  TSessionRecorder session;
  ASSERT_EQ(session.Start(dir.Path(), M), "");
  const size_t start = ReadText(session.ScriptPath()).size();
  {
    FullDisk full(start + 100);
    for (int i = 0; i < 50; ++i) session.KeyEvent({M.FrameCount + i, ekDown, 65, ssShift, 0});
    EXPECT_FALSE(session.Recording());
  }
  EXPECT_EQ(session.Failure(), "Disk full");
  EXPECT_EQ(session.Stop(M), "Disk full");
  const std::string text = ReadText(session.ScriptPath());
  EXPECT_LE(text.size(), start + 100);
  EXPECT_EQ(text.back(), '\n');
  std::istringstream in(text);
  TKeyScript script;
  EXPECT_EQ(ParseKeyScript(in, script), "");
  EXPECT_GT(script.Events.size(), 3u);
}

TEST_F(SessionTest, AnUnwritableDirectoryStartsNothing) {
  TTempDir dir;
  WriteText(dir.File("plain"), "");
  TSessionRecorder session;
  EXPECT_EQ(session.Start(dir.File("plain/"), M), "File not found");
  EXPECT_FALSE(session.Recording());
  session.KeyEvent({0, ekUp, 0, 0, 0});
  EXPECT_EQ(session.Stop(M), "");
}

}  // namespace
