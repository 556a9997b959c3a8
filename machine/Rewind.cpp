// The rewind ring: whole machine states every Interval frames, the oldest
// overwritten once the ring is full.
#include "machine/Rewind.h"

#include <cstring>

void SaveMachineState(const TMachine& m, TMachineState& s) {
  s.Regs = m.Regs;
  std::memcpy(s.Mem, m.Mem, sizeof s.Mem);
  s.Keys = KeyStateOf(m);
  s.SoundMark = m.SoundMark;
  s.FrameCount = m.FrameCount;
}

void RestoreMachineState(const TMachineState& s, TMachine& m) {
  m.Regs = s.Regs;
  std::memcpy(m.Mem, s.Mem, sizeof s.Mem);
  ApplyKeyState(s.Keys, m);
  m.SoundMark = s.SoundMark;
  // A saved state holds no samples or flips, so the abandoned frame's must go.
  m.SoundLen = 0;
  m.FlipCount = 0;
  m.FrameCount = s.FrameCount;
}

TStateRing::TStateRing(int slots, int64_t interval, int64_t minGapMs)
    : Capacity(slots < 1 ? 1 : slots),
      Every(interval < 1 ? 1 : interval),
      Gap(minGapMs < 0 ? 0 : minGapMs),
      Slots(static_cast<size_t>(Capacity)) {}

bool TStateRing::Capture(const TMachine& m, int64_t ms) {
  if (Used > 0 && (m.FrameCount - FrameOf(Used - 1) < Every || ms - TimeOf(Used - 1) < Gap)) return false;
  if (Used == Capacity) {
    // Dropping the oldest state turns its place into Slot(Used): with 64 slots, First 0 and Used
    // 64 become 1 and 63, and (1 + 63) % 64 is slot 0, whose memory is reused.
    First = (First + 1) % Capacity;
    --Used;
  }
  TSlot& slot = Slot(Used);
  if (!slot.State) slot.State = std::make_unique<TMachineState>();
  SaveMachineState(m, *slot.State);
  slot.TimeMs = ms;
  slot.Events.clear();
  ++Used;
  return true;
}

void TStateRing::KeyEvent(const TKeyEvent& event) {
  if (Used == 0) return;
  std::vector<TKeyEvent>& events = Slot(Used - 1).Events;
  if (events.size() < MaxEventsPerSlot) events.push_back(event);
}

int TStateRing::StepTarget(const TMachine& m, int64_t ms) const {
  // Newest first: with Every 50, Gap 0, states at frames 100 and 150 and the machine at 170, frame
  // 150 is above 120, so index 0 is returned.
  for (int i = Used - 1; i >= 0; --i)
    if (FrameOf(i) <= m.FrameCount - Every && TimeOf(i) <= ms - Gap) return i;
  // The fallback ignores both distances but needs a strictly older frame, so the state just
  // captured does not count.
  return Used > 0 && FrameOf(0) < m.FrameCount ? 0 : -1;
}

bool TStateRing::StepBack(TMachine& m, int64_t ms) {
  const int target = StepTarget(m, ms);
  if (target < 0) return false;
  RestoreMachineState(*Slot(target).State, m);
  // The restored state stays as the newest, so Capture measures its next interval from it.
  Used = target + 1;
  Slot(target).Events.clear();
  return true;
}

void TStateRing::Clear() {
  First = 0;
  Used = 0;
}

size_t TStateRing::MemoryBytes() const {
  size_t bytes = 0;
  for (const TSlot& slot : Slots) {
    if (slot.State) bytes += sizeof(TMachineState);
    bytes += slot.Events.capacity() * sizeof(TKeyEvent);
  }
  return bytes;
}
