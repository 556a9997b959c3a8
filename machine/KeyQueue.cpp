#include "machine/KeyQueue.h"

#include <algorithm>

#include "machine/Win1250.h"

TKeyQueue::TKeyQueue(TMachine& machine) : Machine(machine), Ring(Capacity) {}

bool TKeyQueue::KeyDown(uint16_t vk, TShiftState shift) {
  HostHolds(vk);
  return Push({kqDown, shift, 0, false, vk}, Capacity);
}

bool TKeyQueue::KeyPress(uint8_t ch) { return Push({kqChar, 0, ch, false, 0}, Capacity); }

bool TKeyQueue::KeyUp(uint16_t vk) {
  HostReleases(vk);
  return Push({kqUp, 0, 0, false, vk}, Capacity);
}

void TKeyQueue::EventStep() {
  ++Step;
  Drain();
}

void TKeyQueue::Clear() {
  Head = Count = PasteWaiting = 0;
  PasteNow.Active = false;
  HeldCount = 0;
  CharFrom = Step;
  ReleasedAt = CodeDownAt = -1;
}

bool TKeyQueue::Push(const TEvent& event, size_t limit) {
  if (Count >= limit) {
    if (!event.Pasted) ++DroppedEvents;
    return false;
  }
  Ring[(Head + Count) % Capacity] = event;
  ++Count;
  if (event.Pasted) ++PasteWaiting;
  Drain();
  return true;
}

bool TKeyQueue::CanHand(const TEvent& event) const {
  // A key the machine reads by its code went down in this step: it has not
  // had its frame yet.
  const bool codeKeyFresh = CodeDownAt == Step && TMachine::CodeIsKey(Machine.KeyCode);
  switch (event.Kind) {
    case kqChar:
      return Step >= CharFrom && ReleasedAt != Step;
    case kqDown:
      return Step >= CharFrom && ReleasedAt != Step && !(codeKeyFresh && event.Vk != Machine.KeyCode);
    case kqUp:
      return !codeKeyFresh;
  }
  return true;
}

void TKeyQueue::Hand(const TEvent& event) {
  switch (event.Kind) {
    case kqChar:
      CharFrom = Step + 2;
      if (event.Pasted) {
        ++PasteNow.Typed;
        // The machine keeps Ctrl and Alt down after their key-up until the
        // next key-down: behind a Ctrl+C or Ctrl+L every pasted character
        // would come as Ctrl with the last key's code. A paste types as a
        // person would, with both released: a key-down of no key.
        if (Machine.CtrlDown || Machine.AltDown) Machine.KeyDown(0, 0);
      }
      Machine.KeyPress(event.Char);
      break;
    case kqDown:
      if (TMachine::CodeIsKey(event.Vk)) CodeDownAt = Step;
      Machine.KeyDown(event.Vk, event.Shift);
      break;
    case kqUp:
      if (TMachine::CodeIsKey(Machine.KeyCode)) ReleasedAt = Step;
      Machine.KeyUp();
      break;
  }
}

void TKeyQueue::Drain() {
  // A machine call may run a nested event loop (F5 opens a file dialog):
  // what arrives meanwhile waits for this loop, in order.
  if (Handing || HeldBack) return;
  Handing = true;
  while (Count > 0 && CanHand(Ring[Head])) {
    const TEvent event = Ring[Head];
    Head = (Head + 1) % Capacity;
    --Count;
    if (event.Pasted) --PasteWaiting;
    Hand(event);
  }
  Handing = false;
  if (PasteWaiting == 0) PasteNow.Active = false;
}

void TKeyQueue::HostHolds(uint16_t vk) {
  for (int i = 0; i < HeldCount; ++i)
    if (Held[i] == vk) return;
  if (HeldCount < static_cast<int>(std::size(Held))) Held[HeldCount++] = vk;
}

void TKeyQueue::HostReleases(uint16_t vk) {
  for (int i = 0; i < HeldCount; ++i)
    if (Held[i] == vk) {
      Held[i] = Held[--HeldCount];
      return;
    }
  // All keys, or one we never saw go down: nothing is known to be held.
  HeldCount = 0;
}

int TKeyQueue::PasteCode(char32_t c) {
  if (c == U'\n' || c == U'\r') return 13;
  if (c == U'\t') return ' ';
  const int code = UnicodeToWin1250(c);
  return code >= 0 && TMachine::CharIsKey(static_cast<uint8_t>(code)) ? code : -1;
}

const TPasteState& TKeyQueue::Paste(std::u32string_view text) {
  if (!PasteNow.Active) PasteNow = TPasteState{};
  char32_t previous = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // CR LF is one Enter.
    const bool secondHalf = c == U'\n' && previous == U'\r';
    previous = c;
    if (secondHalf) continue;
    const int code = PasteCode(c);
    if (code < 0) {
      ++PasteNow.Skipped;
      continue;
    }
    PasteNow.Active = true;
    if (!Push({kqChar, 0, static_cast<uint8_t>(code), true, 0}, Capacity - HostReserve)) {
      // The rest is refused, but only what would have been typed: the
      // characters the keyboard cannot type count as skipped, and the LF
      // of a CR LF as nothing.
      for (size_t k = i; k < text.size(); ++k) {
        if (text[k] == U'\n' && k > 0 && text[k - 1] == U'\r') continue;
        ++(PasteCode(text[k]) < 0 ? PasteNow.Skipped : PasteNow.Refused);
      }
      break;
    }
    ++PasteNow.Total;
  }
  if (PasteWaiting == 0) PasteNow.Active = false;
  return PasteNow;
}

void TKeyQueue::CancelPaste() {
  if (PasteWaiting == 0) return;
  // Keep the host's own events, in their order.
  size_t kept = 0;
  for (size_t i = 0; i < Count; ++i) {
    const TEvent& event = Ring[(Head + i) % Capacity];
    if (!event.Pasted) Ring[(Head + kept++) % Capacity] = event;
  }
  Count = kept;
  PasteWaiting = 0;
  PasteNow.Active = false;
  PasteNow.Cancelled = true;
  Drain();
}
