// One host key event as the machine receives it, with the frame it arrives
// after, and the interface that is told of each one (a session recording, the
// rewind history).
#pragma once

#include <cstdint>

// The modifiers held with a key-down, as a set of bits.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssCtrl = 2;
constexpr TShiftState ssAlt = 4;

enum TKeyEventKind : uint8_t { ekDown, ekChar, ekUp };

struct TKeyEvent {
  int64_t Frame;  // delivered in the event step after this frame
  TKeyEventKind Kind;
  uint16_t Vk;        // ekDown
  TShiftState Shift;  // ekDown
  uint8_t Char;       // ekChar
};

// Told of every event that reaches the machine, before the machine acts on it.
class TKeyLog {
 public:
  virtual ~TKeyLog() = default;
  virtual void KeyEvent(const TKeyEvent& event) = 0;
};
