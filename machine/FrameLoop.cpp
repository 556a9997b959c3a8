// The per-frame order shared by every front end: frame step, event step,
// pacing, the rewind history and the routes of sound and key events.
#include "machine/FrameLoop.h"

#include <algorithm>

void TRealTimeSound::Frame(const TMachine& m, TAudioOutput& out) {
  // Frame k ends at sample k * 418.95: 418 or 419 samples each, none lost.
  constexpr uint64_t PerFrameMilli = uint64_t{SampleRate} * FrameMs;  // samples per 1000 frames
  const int n = static_cast<int>((Frames + 1) * PerFrameMilli / 1000 - Frames * PerFrameMilli / 1000);
  ++Frames;
  // The level the frame began with: the one it ends with, flipped once for
  // each flip in it.
  uint8_t level = (m.FlipCount & 1) ? static_cast<uint8_t>(m.SpeakerLevel ^ 0xFF) : m.SpeakerLevel;
  const int64_t cycles = m.Regs.CyclesPerFrame;
  const int kept = std::min(m.FlipCount, TMachine::MaxFlips);
  int next = 0;
  for (int j = 0; j < n; ++j) {
    // Sample j shows the level at its cycle of the frame, after every flip
    // up to there; a budget of 0 or less has all its flips at the start.
    const int64_t at = cycles > 0 ? j * cycles / n : 0;
    while (next < kept && cycles - int64_t{m.FlipLeft[next]} <= at) {
      level ^= 0xFF;
      ++next;
    }
    Block[j] = level;
  }
  out.QueueBlock(Block, n);
}

TFrameLoop::TFrameLoop(TMachine& machine, TKeyQueue& keys) : Machine(machine), Keys(keys) {
  Sound.Owner = this;
  KeyLog.Owner = this;
  Machine.Audio = &Sound;
  Machine.KeyLog = &KeyLog;
}

void TFrameLoop::TSoundRoute::QueueBlock(const uint8_t* samples, int count) {
  // The recordings get every block, muted or not.
  if (Blocks) Blocks->QueueBlock(samples, count);
  if (RealTime) Converter.Frame(Owner->Machine, *RealTime);
  const bool muted = Owner->Muted();
  if (Speaker && !muted) Speaker->QueueBlock(samples, count);
  // Going quiet, the speaker pauses as after a frame without sound.
  else if (Speaker && !WasMuted) Speaker->QueueBlock(samples, 0);
  WasMuted = muted;
}

void TFrameLoop::RecordRealTime(TAudioOutput* out) {
  Sound.RealTime = out;
  Sound.Converter.Restart();
}

void TFrameLoop::TKeyLogRoute::KeyEvent(const TKeyEvent& event) {
  Owner->Ring.KeyEvent(event);
  if (Session) Session->KeyEvent(event);
}

uint32_t TFrameLoop::PaceDelay(uint32_t now, uint32_t lastFrameEnd, bool paced) {
  // Unsigned: a clock that went backwards gives a huge elapsed time, no sleep.
  const uint32_t elapsed = now - lastFrameEnd;
  return (paced && elapsed < FramePeriodMs) ? FramePeriodMs - elapsed : 0;
}

bool TFrameLoop::FrameDue(uint32_t now) {
  constexpr uint32_t MaxBehind = 4 * FramePeriodMs;
  if (!Paced()) {
    DueAt = now;
    return true;
  }
  const int32_t early = static_cast<int32_t>(DueAt - now);
  if (early > 0) {
    // A due time far ahead is a clock that went back: start afresh.
    if (static_cast<uint32_t>(early) <= MaxBehind) return false;
    DueAt = now;
  }
  if (now - DueAt > MaxBehind) DueAt = now;
  DueAt += FramePeriodMs;
  return true;
}

void TFrameLoop::Start(uint32_t now) {
  Paused = Rewinding = AdvanceOne = false;
  Ring.Clear();
  RunMs = 0;
  LastFrameEnd = DueAt = now;
  FrameEndRegs = Machine.Regs;
  InFrame = false;
}

void TFrameLoop::FrameStep() {
  InFrame = true;
  Machine.FrameStep();
}

void TFrameLoop::EventStep() { Keys.EventStep(); }

void TFrameLoop::EndEventStep(uint32_t now) {
  RunMs += std::min(now - LastFrameEnd, MaxFrameMs);
  AdvanceOne = false;
  if (KeepHistory) Ring.Capture(Machine, RunMs);
  FrameEndRegs = Machine.Regs;
  LastFrameEnd = now;
  InFrame = false;
}

TCpuRequest TFrameLoop::OneFrame(uint32_t now) {
  FrameStep();
  EventStep();
  EndEventStep(now);
  return crQuit;
}

void TFrameLoop::Stopped() {
  Paused = Rewinding = AdvanceOne = false;
  Ring.Clear();
  FrameEndRegs = Machine.Regs;
  InFrame = false;
}

void TFrameLoop::RegsReplaced() {
  if (!InFrame) Machine.Regs.CyclesLeft = Machine.Regs.CyclesPerFrame;
  FrameEndRegs = Machine.Regs;
}

bool TFrameLoop::StepBack() {
  if (!Ring.StepBack(Machine, RunMs)) return false;
  if (Keys.PasteState().Active) Keys.CancelPaste();
  RunMs = Ring.TimeOf(Ring.Count() - 1);
  RegsReplaced();
  return true;
}
