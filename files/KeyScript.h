// Scripted host key events for the headless runner and the window's session
// recordings: typed text and the timed event script of --keys, both turned
// into one list of events, each handed over in the event step after its
// frame: to the key queue, or for a recorded session straight to the
// machine, which received them so.
//
// Script lines (one a line, '#' starts a comment, blank lines skipped):
//   FRAME down VK [shift|ctrl|alt ...]   key-down of virtual-key code VK
//   FRAME char CODE                      character event, CODE 0-255 or 'c'
//   FRAME up                             key-up
//   0 snapshot CRC                       the CRC-32 of the snapshot the
//                                        script starts from
//   0 state NAME VALUE ...               the key and speaker state beside
//                                        that snapshot: char, code, ctrl,
//                                        alt, latch, graphics, speaker
//   FRAME end                            the recording's length: no event
//                                        may follow
// FRAME counts the frames run; events of frame 0 come before the first
// frame. Frames never go backwards from one line to the next. Numbers are
// decimal or 0x hexadecimal; 'c' is one UTF-8 character with a Windows-1250
// code.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "machine/KeyQueue.h"
#include "machine/Machine.h"

// A parsed script.
struct TKeyScript {
  std::vector<TKeyEvent> Events;  // in frame order, then file order
  bool HasSnapshot = false;
  uint32_t SnapshotCrc = 0;
  bool HasState = false;
  TKeyState State;
  int64_t EndFrame = -1;  // the "end" line's frame; -1 when there is none
};

// The last frame a script may name, 2^31: the machine runs about 52 frames
// a second, so this is more than a year of running.
inline constexpr int64_t MaxScriptFrame = int64_t(1) << 31;

// Parses a --keys script (events appended in file order); a UTF-8
// byte-order mark at its start is skipped. Returns "" or "line N: what is
// wrong", with unprintable bytes of the quoted text written \xHH.
std::string ParseKeyScript(std::istream& in, TKeyScript& script);

// One event as a script line, without the newline: "12 down 65 shift".
std::string FormatKeyEvent(const TKeyEvent& event);
// The state line of a script, without the newline.
std::string FormatKeyState(const TKeyState& state);

// Appends the events that type utf8 as a fast typist would, every key's
// key-down, character and key-up at frame 1: the key queue spaces them out.
// A newline types Enter. Characters without a Windows-1250 code (and bytes
// that are no UTF-8) are skipped, each with a line in warnings.
void TypeText(const std::string& utf8, std::vector<TKeyEvent>& events,
              std::vector<std::string>& warnings);

// The virtual-key code a Windows keyboard gives with the character: capital
// letter, digit, Enter, space; 0 for the rest.
uint16_t VirtualKeyOf(uint8_t ch);

// Hands one event to the machine.
void DeliverEvent(TMachine& machine, const TKeyEvent& event);
// Hands one event to the key queue.
void DeliverEvent(TKeyQueue& keys, const TKeyEvent& event);

// Decodes the UTF-8 sequence at text[pos], advancing pos; -1 for a malformed
// sequence (pos then moves past its first byte).
int32_t NextUtf8(const std::string& text, size_t& pos);

// text between double quotes, for a message: bytes that would not show, or
// would cut the message short (a NUL), are written \xHH.
std::string Quoted(const std::string& text);

// The characters of utf8; each malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);
