// Scripted host key events for the headless runner: typed text and the
// timed event script of --keys, both turned into one list of events, each
// delivered in the event step after its frame.
//
// Script lines (one event a line, '#' starts a comment, blank lines skipped):
//   FRAME down VK [shift|ctrl|alt ...]   key-down of virtual-key code VK
//   FRAME char CODE                      character event, CODE 0-255 or 'c'
//   FRAME up                             key-up
// FRAME counts frames from 1; numbers are decimal or 0x hexadecimal; 'c' is
// one UTF-8 character with a Windows-1250 code.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "machine/Machine.h"

enum TKeyEventKind : uint8_t { ekDown, ekChar, ekUp };

struct TKeyEvent {
  int64_t Frame;  // delivered in the event step after this frame
  TKeyEventKind Kind;
  uint16_t Vk;        // ekDown
  TShiftState Shift;  // ekDown
  uint8_t Char;       // ekChar
};

// Frames between two typed characters: key down, Shift, two idle frames.
inline constexpr int64_t FramesPerTypedChar = 4;

// Parses a --keys script into events (appended in file order); a UTF-8
// byte-order mark at its start is skipped. Returns "" or "line N: what is
// wrong", with unprintable bytes of the quoted text written \xHH.
std::string ParseKeyScript(std::istream& in, std::vector<TKeyEvent>& events);

// Appends the events that type utf8 as the window's event pass would, one
// character every 4 frames from frame 1; a newline types Enter. Characters
// without a Windows-1250 code (and bytes that are no UTF-8) are skipped, each
// with a line in warnings.
void TypeText(const std::string& utf8, std::vector<TKeyEvent>& events,
              std::vector<std::string>& warnings);

// The virtual-key code a Windows keyboard gives with the character: capital
// letter, digit, Enter, space; 0 for the rest.
uint16_t VirtualKeyOf(uint8_t ch);

// Hands one event to the machine.
void DeliverEvent(TMachine& machine, const TKeyEvent& event);

// Decodes the UTF-8 sequence at text[pos], advancing pos; -1 for a malformed
// sequence (pos then moves past its first byte).
int32_t NextUtf8(const std::string& text, size_t& pos);
