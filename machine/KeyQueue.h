// The key queue between the host and the machine. Host key-downs, characters
// and key-ups wait here until the machine can take them, so that fast
// typing, quick taps and pasted text lose nothing; keys that come slowly
// reach the machine exactly when they would without it.
//
// How to drive it: give it the machine. While the machine runs, send every
// host key event to KeyDown, KeyPress and KeyUp here instead of the
// machine's own, and call EventStep once in each event step after a frame
// (after FrameStep). Each event goes on to the machine's KeyDown, KeyPress
// or KeyUp in order, as soon as nothing waits before it and the rules
// allow, at once where they do. The rules, counted in event steps:
//  - a character goes on once the one before it has had its frame and its
//    Shift frame, two event steps after it; a key-down waits for that too,
//    so Ctrl, Alt and the held keys never change under a character;
//  - a key the machine reads by its code (Backspace, Esc, the arrows) stays
//    down for at least one whole frame before a key-up or the key-down of
//    another key replaces it;
//  - in the event step in which such a key went up, no key-down or
//    character goes on, so two taps never merge into one hold.
// Run and Stop empty it (Clear).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/Machine.h"

// What the current (or last) paste has done.
struct TPasteState {
  bool Active = false;   // characters of the paste are still waiting
  bool Cancelled = false;
  size_t Total = 0;      // characters queued
  size_t Typed = 0;      // of them handed to the machine
  size_t Skipped = 0;    // characters the Kavor's keyboard cannot type
  size_t Refused = 0;    // characters left out because the queue was full
};

class TKeyQueue {
 public:
  static constexpr size_t Capacity = 65536;  // events
  // A paste leaves this many places free for the host's own keys.
  static constexpr size_t HostReserve = 1024;

  explicit TKeyQueue(TMachine& machine);

  // Host events. False when the queue is full and the event was dropped.
  bool KeyDown(uint16_t vk, TShiftState shift);
  bool KeyPress(uint8_t ch);
  // vk is the host key released, 0 for all of them; the machine's key-up
  // does not care which.
  bool KeyUp(uint16_t vk = 0);

  // The event step after a frame: hands on what the machine can take now.
  void EventStep();

  // Forgets every waiting event and the keys the host holds, and ends a
  // paste; the machine's key state is left alone.
  void Clear();

  // Forgets the keys the host holds (its window lost the keyboard).
  void ForgetHeldKeys() { HeldCount = 0; }
  // While on, every event waits, even where the rules would hand it on at
  // once; once it is off they go on as before, from the next EventStep or
  // event. For the debugger holding the machine inside a frame: a key typed
  // then reaches the machine between frames, as it would have had the
  // machine run on, never under a running frame.
  void HoldBack(bool on) { HeldBack = on; }
  bool HeldBackNow() const { return HeldBack; }
  // Keys wait, or the last character's frames are not over.
  bool Typing() const { return Count > 0 || Step < CharFrom; }
  // Typing, or the host holds a key: the time in which the machine should
  // run at its own speed.
  bool Busy() const { return Typing() || HeldCount > 0; }
  // The host holds a key down.
  bool HostHolds() const { return HeldCount > 0; }
  // The events waiting.
  size_t Waiting() const { return Count; }
  // Host events dropped because the queue was full.
  size_t Dropped() const { return DroppedEvents; }

  // Types text as pasted characters behind whatever waits: a newline (LF,
  // CR or CR LF) types Enter, a tab a space; characters the Kavor's
  // keyboard cannot type (no Windows-1250 code, or no key) are skipped and
  // counted. What does not fit in the queue is refused and counted. Each
  // character goes on with Ctrl and Alt released.
  const TPasteState& Paste(std::u32string_view text);
  // Drops the paste's waiting characters; the host's own keys stay queued.
  void CancelPaste();
  const TPasteState& PasteState() const { return PasteNow; }

  // Whether the machine's keyboard can type c as a pasted character: the
  // Windows-1250 code to type, or -1.
  static int PasteCode(char32_t c);

 private:
  enum TKind : uint8_t { kqDown, kqChar, kqUp };
  struct TEvent {
    TKind Kind;
    uint8_t Shift;  // kqDown
    uint8_t Char;   // kqChar
    bool Pasted;
    uint16_t Vk;    // kqDown, kqUp: the host key
  };

  bool Push(const TEvent& event, size_t limit);
  bool CanHand(const TEvent& event) const;
  void Hand(const TEvent& event);
  void Drain();
  void HostHolds(uint16_t vk);
  void HostReleases(uint16_t vk);

  TMachine& Machine;
  std::vector<TEvent> Ring;  // Capacity events, a ring from Head
  size_t Head = 0;
  size_t Count = 0;
  size_t DroppedEvents = 0;
  size_t PasteWaiting = 0;
  TPasteState PasteNow;
  bool Handing = false;       // inside a machine call (F5 may open a dialog)
  bool HeldBack = false;      // HoldBack

  int64_t Step = 0;           // event steps so far
  int64_t CharFrom = 0;       // the first step a character or key-down may go on
  int64_t ReleasedAt = -1;    // the step a code key went up
  int64_t CodeDownAt = -1;    // the step a code key went down

  uint16_t Held[8] = {};      // host keys held down
  int HeldCount = 0;
};
