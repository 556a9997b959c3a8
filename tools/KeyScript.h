// Scripted host key events for the headless runner: typed text and the
// timed event script of --keys, both turned into one list of events, each
// handed to the key queue in the event step after its frame.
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

#include "machine/KeyQueue.h"
#include "machine/Machine.h"

enum TKeyEventKind : uint8_t { ekDown, ekChar, ekUp };

struct TKeyEvent {
  int64_t Frame;  // delivered in the event step after this frame
  TKeyEventKind Kind;
  uint16_t Vk;        // ekDown
  TShiftState Shift;  // ekDown
  uint8_t Char;       // ekChar
};

// Parses a --keys script into events (appended in file order). Returns "" or
// "line N: what is wrong".
std::string ParseKeyScript(std::istream& in, std::vector<TKeyEvent>& events);

// Appends the events that type utf8 as a fast typist would, every key's
// key-down, character and key-up at frame 1: the key queue spaces them out.
// A newline types Enter. Characters without a Windows-1250 code (and bytes
// that are no UTF-8) are skipped, each with a line in warnings.
void TypeText(const std::string& utf8, std::vector<TKeyEvent>& events,
              std::vector<std::string>& warnings);

// The virtual-key code a Windows keyboard gives with the character: capital
// letter, digit, Enter, space; 0 for the rest.
uint16_t VirtualKeyOf(uint8_t ch);

// Hands one event to the key queue.
void DeliverEvent(TKeyQueue& keys, const TKeyEvent& event);

// Decodes the UTF-8 sequence at text[pos], advancing pos; -1 for a malformed
// sequence (pos then moves past its first byte).
int32_t NextUtf8(const std::string& text, size_t& pos);

// The characters of utf8; each malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);
