// The rewind history: the machine's whole state kept every few frames in a
// ring of fixed size, with the key events that reached the machine after
// each state.
//
// How to drive it: at every frame boundary (after FrameStep) call Capture;
// hand every key event to KeyEvent (TMachine::KeyLog); StepBack puts the
// machine back to an earlier state and forgets the newer ones, so that the
// run goes on from there. A ring with a gap in milliseconds also keeps its
// states that far apart in the user's time, given to Capture and StepBack
// (the run's own clock, which stands still while the machine holds), so
// that a step goes back by the user's seconds however fast frames run. Memory is taken as the ring fills and then reused:
// it stays flat however long the machine runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Machine.h"

// Everything a frame boundary holds that the next frames depend on: the
// processor, the whole address space, the keyboard and speaker state and the
// frame count. The character generator is left out: it only changes while
// the machine is stopped.
struct TMachineState {
  TCpuRegs Regs;
  uint8_t Mem[65536];
  TKeyState Keys;  // with the speaker's level
  int32_t SoundMark;
  int64_t FrameCount;
};

// Copies the machine's state at a frame boundary (its sound buffer is empty).
void SaveMachineState(const TMachine& m, TMachineState& state);
// Puts a saved state back; the sound buffer is emptied.
void RestoreMachineState(const TMachineState& state, TMachine& m);

class TStateRing : public TKeyLog {
 public:
  static constexpr int DefaultSlots = 64;        // 64 x 50 frames: about 61 s paced
  static constexpr int64_t DefaultInterval = 50;  // frames between two states, about 1 s
  static constexpr size_t MaxEventsPerSlot = 4096;

  explicit TStateRing(int slots = DefaultSlots, int64_t interval = DefaultInterval, int64_t minGapMs = 0);

  // At a frame boundary, ms the user's time: keeps the machine's state when
  // the ring is empty, or Interval frames and the gap have both passed since
  // the newest state. True when it kept one.
  bool Capture(const TMachine& m, int64_t ms = 0);
  // Keeps an event with the newest state (up to MaxEventsPerSlot of them).
  void KeyEvent(const TKeyEvent& event) override;
  // Goes back about one interval: restores the newest state at least
  // Interval frames older than the machine's frame and the gap older than
  // ms, or else the oldest state older than the machine's frame, and
  // forgets every newer state and its events. False, with the machine
  // untouched, when there is no older state.
  bool StepBack(TMachine& m, int64_t ms = 0);
  // Whether StepBack would find an older state.
  bool CanStepBack(const TMachine& m, int64_t ms = 0) const { return StepTarget(m, ms) >= 0; }
  // Forgets every state (the memory stays for reuse).
  void Clear();

  int Count() const { return Used; }
  int64_t Interval() const { return Every; }
  int64_t GapMs() const { return Gap; }
  // The frame of state i, 0 the oldest, and the user's time it was kept at.
  int64_t FrameOf(int i) const { return Slot(i).State->FrameCount; }
  int64_t TimeOf(int i) const { return Slot(i).TimeMs; }
  // The events that followed state i, in order.
  const std::vector<TKeyEvent>& EventsOf(int i) const { return Slot(i).Events; }
  // Bytes held for the states and their events.
  size_t MemoryBytes() const;

 private:
  struct TSlot {
    std::unique_ptr<TMachineState> State;
    int64_t TimeMs = 0;
    std::vector<TKeyEvent> Events;
  };
  // The state StepBack goes to, or -1.
  int StepTarget(const TMachine& m, int64_t ms) const;
  TSlot& Slot(int i) { return Slots[static_cast<size_t>((First + i) % Capacity)]; }
  const TSlot& Slot(int i) const { return Slots[static_cast<size_t>((First + i) % Capacity)]; }

  int Capacity;
  int64_t Every;
  int64_t Gap;
  std::vector<TSlot> Slots;
  int First = 0;  // the oldest state's slot
  int Used = 0;
};
