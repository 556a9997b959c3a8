/*
 * Turns keyboard input from one form into another: UTF-8 text into key events, script lines into
 * events and directives, events and key state back into script lines, and events into calls on a
 * machine or a key queue. ParseKeyScript strips comments and checks the order of lines, while
 * ParseLine reads the words of one line. The two Format functions write lines that ParseLine
 * accepts. The StateFields table ties the reading and the writing of the key state together.
 */
#include "files/KeyScript.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "machine/Win1250.h"

// Needs pos below text.size(). On success pos moves past the whole character; on -1 it stands just
// after the lead byte, so the caller goes on with the next byte and a loop always advances.
// Example: E2 82 AC starts with c = 2, becomes 0x82, then 0x20AC, which is not below min 0x800 and
// so is accepted.
int32_t NextUtf8(const std::string& text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int more;
  uint32_t c, min;
  if ((lead & 0xE0) == 0xC0) {
    more = 1, c = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, c = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, c = lead & 0x07u, min = 0x10000;
  } else {
    return -1;
  }
  size_t p = pos;
  for (int i = 0; i < more; ++i, ++p) {
    if (p >= text.size() || (static_cast<uint8_t>(text[p]) & 0xC0) != 0x80) return -1;
    c = c << 6 | (static_cast<uint8_t>(text[p]) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  pos = p;
  return static_cast<int32_t>(c);
}

// Upper and lower case share one key code, so 'a' and 'A' both give 65. A character outside these
// ranges gives 0, and in TypeText its ekChar event alone then tells what was typed.
uint16_t VirtualKeyOf(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint16_t>(ch - 'a' + 'A');
  if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ') return ch;
  if (ch == 13) return vkReturn;
  return 0;
}

std::u32string DecodeUtf8(const std::string& utf8) {
  std::u32string text;
  // Enough for any input, as a character takes at least one byte.
  text.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const int32_t c = NextUtf8(utf8, pos);
    text += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  }
  return text;
}

void TypeText(const std::string& utf8, std::vector<TKeyEvent>& events,
              std::vector<std::string>& warnings) {
  // The events all carry this one frame, so only their order in the vector tells which comes
  // first.
  const int64_t frame = 1;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const int32_t c = NextUtf8(utf8, pos);
    if (c < 0) {
      warnings.push_back("byte " + std::to_string(start) + " of the text is no UTF-8: skipped");
      continue;
    }
    // "\r\n" is one Enter.
    if (c == '\n' && start > 0 && utf8[start - 1] == '\r') continue;
    // A lone "\n", a lone "\r" and the "\r" of a pair come here as Enter.
    int code = (c == '\n' || c == '\r') ? 13 : UnicodeToWin1250(static_cast<char32_t>(c));
    if (code < 0) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      warnings.push_back(std::string("character ") + name + " has no Windows-1250 code: skipped");
      continue;
    }
    const auto ch = static_cast<uint8_t>(code);
    // Shift goes with the down event only; the char event already holds the finished character.
    const TShiftState shift = ShiftNeeded[ch] ? ssShift : 0;
    events.push_back({frame, ekDown, VirtualKeyOf(ch), shift, 0});
    events.push_back({frame, ekChar, 0, 0, ch});
    events.push_back({frame, ekUp, 0, 0, 0});
  }
}

// Makes control characters visible in messages, for example a tab as \x09. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 words readable.
std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (unsigned char c : word) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

// The word must be a number to its last character: "12x" fails because ptr stops at the x, and an
// empty word or an overflow fails through ec. A bare "0x" stays decimal and fails at its x. After
// false, value must not be used.
bool ParseNumber(const std::string& word, int64_t max, int64_t& value) {
  const char* first = word.data();
  const char* last = first + word.size();
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    first += 2;
    base = 16;
  }
  auto [ptr, ec] = std::from_chars(first, last, value, base);
  return ec == std::errc() && ptr == last && first != last && value >= 0 && value <= max;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The words of a state line: name, then value.
struct TStateField {
  const char* Name;
  // The largest value ParseLine lets through, so that the casts in SetStateField lose nothing.
  int64_t Max;
};
// The position in this table is the field's number in SetStateField's switch and in the values
// array of FormatKeyState; a change of order here must be made in both.
constexpr TStateField StateFields[] = {{"char", 255}, {"code", 0xFFFF}, {"ctrl", 1},    {"alt", 1},
                                       {"latch", 1},  {"graphics", 1},  {"speaker", 255}};

void SetStateField(TKeyState& s, size_t field, int64_t v) {
  switch (field) {
    case 0: s.KeyChar = static_cast<uint8_t>(v); break;
    case 1: s.KeyCode = static_cast<uint16_t>(v); break;
    case 2: s.CtrlDown = v != 0; break;
    case 3: s.AltDown = v != 0; break;
    case 4: s.ShiftLatch = v != 0; break;
    case 5: s.GraphicsLock = v != 0; break;
    default: s.SpeakerLevel = static_cast<uint8_t>(v); break;
  }
}

// What one line holds besides an event.
enum TLineKind { lkEvent, lkSnapshot, lkState, lkEnd };

// One script line into an event or a directive; "" or the complaint.
std::string ParseLine(const std::string& line, TKeyEvent& event, TLineKind& lineKind, TKeyScript& script) {
  // Events go into event, but snapshot and state values are written to script at once, so a line
  // that fails halfway may leave some of them set.
  std::istringstream words(line);
  std::string frameWord, kind;
  words >> frameWord >> kind;
  // Read with the widest limit so that a number merely too large gets the message of the next
  // check instead of this one.
  if (!ParseNumber(frameWord, INT64_MAX, event.Frame))
    return "frame number expected (0 or more), not " + Quoted(frameWord);
  if (event.Frame > MaxScriptFrame)
    return "frame " + frameWord + " is past the last frame a script may name (" + std::to_string(MaxScriptFrame) +
           ")";
  kind = Lower(kind);
  event.Vk = 0;
  event.Shift = 0;
  event.Char = 0;
  lineKind = lkEvent;
  std::string word;
  if (kind == "snapshot" || kind == "state") {
    if (event.Frame != 0) return Quoted(kind) + " belongs to frame 0";
    if (kind == "snapshot") {
      int64_t crc;
      if (!(words >> word) || !ParseNumber(word, 0xFFFFFFFF, crc)) return "CRC-32 expected after \"snapshot\"";
      lineKind = lkSnapshot;
      script.SnapshotCrc = static_cast<uint32_t>(crc);
    } else {
      lineKind = lkState;
      // Fields may come in any order and be left out, and those not named keep the value
      // script.State already had. If a name is repeated, the last value wins.
      while (words >> word) {
        word = Lower(word);
        size_t field = 0;
        while (field < std::size(StateFields) && word != StateFields[field].Name) ++field;
        if (field == std::size(StateFields)) return "state field expected, not " + Quoted(word);
        int64_t v;
        std::string value;
        if (!(words >> value) || !ParseNumber(value, StateFields[field].Max, v))
          return "a number 0-" + std::to_string(StateFields[field].Max) + " expected after " + Quoted(word);
        SetStateField(script.State, field, v);
      }
      return "";
    }
  } else if (kind == "end") {
    lineKind = lkEnd;
  } else if (kind == "down") {
    event.Kind = ekDown;
    int64_t vk;
    if (!(words >> word) || !ParseNumber(word, 0xFFFF, vk))
      return "virtual-key code 0-65535 expected after \"down\"";
    event.Vk = static_cast<uint16_t>(vk);
    // This loop takes the rest of the line, so the check for extra words at the end is not needed
    // here.
    while (words >> word) {
      word = Lower(word);
      if (word == "shift") event.Shift |= ssShift;
      else if (word == "ctrl") event.Shift |= ssCtrl;
      else if (word == "alt") event.Shift |= ssAlt;
      else return "shift, ctrl or alt expected, not " + Quoted(word);
    }
    return "";
  } else if (kind == "char") {
    event.Kind = ekChar;
    if (!(words >> word)) return "character code or 'c' expected after \"char\"";
    // Tests for three bytes or more, not exactly three, because a character such as 'č' takes two
    // bytes between the quotes. A blank cannot be quoted, since the words are split at blanks; it
    // is written as char 32.
    if (word.size() >= 3 && word.front() == '\'' && word.back() == '\'') {
      const std::string inner = word.substr(1, word.size() - 2);
      size_t pos = 0;
      const int32_t c = NextUtf8(inner, pos);
      const int code = c < 0 ? -1 : UnicodeToWin1250(static_cast<char32_t>(c));
      // Bytes left after the first character mean that there was more than one, as in 'ab'.
      if (pos != inner.size() || code < 0)
        return "one character with a Windows-1250 code expected between the quotes";
      event.Char = static_cast<uint8_t>(code);
    } else {
      int64_t code;
      if (!ParseNumber(word, 255, code)) return "character code 0-255 or 'c' expected, not " + Quoted(word);
      event.Char = static_cast<uint8_t>(code);
    }
  } else if (kind == "up") {
    event.Kind = ekUp;
  } else {
    return "down, char, up, snapshot, state or end expected, not " + Quoted(kind);
  }
  // Catches leftovers after snapshot, end, char and up, such as "5 up now".
  if (words >> word) return "unexpected " + Quoted(word);
  return "";
}

}  // namespace

// Stops at the first bad line; events from the lines before it stay in script.
std::string ParseKeyScript(std::istream& in, TKeyScript& script) {
  std::string line;
  int64_t lastFrame = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    // A byte-order mark that an editor put in front of the file is no text.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    // A quoted '#' is a character, not a comment.
    size_t hash = std::string::npos;
    // In "5 char '#' # note" the scan meets a quote with another two places on, skips all three
    // characters and cuts at the second '#'.
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
        i += 2;
        continue;
      }
      if (line[i] == '#') {
        hash = i;
        break;
      }
    }
    if (hash != std::string::npos) line.erase(hash);
    // getline leaves the "\r" of a "\r\n" line end; it counts as blank here and when ParseLine
    // splits the words.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    TKeyEvent event{};
    TLineKind kind;
    std::string failure = ParseLine(line, event, kind, script);
    const std::string at = "line " + std::to_string(number) + ": ";
    if (!failure.empty()) return at + failure;
    // EndFrame is negative until an end line is met. Blank and comment lines have been passed over
    // by now, so they may still follow it.
    if (script.EndFrame >= 0) return at + "nothing may follow the \"end\" line";
    // Equal frames are allowed. As state and snapshot lines must name frame 0, they cannot follow
    // a line with a later frame.
    if (event.Frame < lastFrame)
      return at + "frame " + std::to_string(event.Frame) + " comes after frame " + std::to_string(lastFrame) +
             ": frames must not go backwards";
    lastFrame = event.Frame;
    // The directives' flags are set only here, after the whole line has passed its checks.
    switch (kind) {
      case lkEvent: script.Events.push_back(event); break;
      case lkSnapshot: script.HasSnapshot = true; break;
      case lkState: script.HasState = true; break;
      case lkEnd: script.EndFrame = event.Frame; break;
    }
  }
  return "";
}

// Frame 12 with key 65 and Shift gives "12 down 65 shift". Characters are written as codes, so a
// blank, a quote or '#' needs no special form.
std::string FormatKeyEvent(const TKeyEvent& event) {
  std::string line = std::to_string(event.Frame);
  switch (event.Kind) {
    case ekDown:
      line += " down " + std::to_string(event.Vk);
      if (event.Shift & ssShift) line += " shift";
      if (event.Shift & ssCtrl) line += " ctrl";
      if (event.Shift & ssAlt) line += " alt";
      break;
    case ekChar: line += " char " + std::to_string(event.Char); break;
    case ekUp: line += " up"; break;
  }
  return line;
}

std::string FormatKeyState(const TKeyState& s) {
  // In the order of StateFields, whose names are paired with these values by index.
  const int64_t values[] = {s.KeyChar, s.KeyCode, s.CtrlDown, s.AltDown, s.ShiftLatch, s.GraphicsLock, s.SpeakerLevel};
  std::string line = "0 state";
  for (size_t i = 0; i < std::size(StateFields); ++i)
    line += std::string(" ") + StateFields[i].Name + " " + std::to_string(values[i]);
  return line;
}

// The event's frame is not looked at: the caller must deliver it at the right time.
void DeliverEvent(TMachine& machine, const TKeyEvent& event) {
  switch (event.Kind) {
    case ekDown: machine.KeyDown(event.Vk, event.Shift); break;
    case ekChar: machine.KeyPress(event.Char); break;
    case ekUp: machine.KeyUp(); break;
  }
}

void DeliverEvent(TKeyQueue& keys, const TKeyEvent& event) {
  switch (event.Kind) {
    case ekDown: keys.KeyDown(event.Vk, event.Shift); break;
    case ekChar: keys.KeyPress(event.Char); break;
    // Up events made by TypeText or ParseLine carry no key code, so 0 is passed.
    case ekUp: keys.KeyUp(0); break;
  }
}
