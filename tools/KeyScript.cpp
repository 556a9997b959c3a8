/*
 * Typed text and timed script lines both become entries in one TKeyEvent vector, which
 * DeliverEvent later plays into the key queue one at a time. TypeText and the quoted form of a
 * script's char line share the same path: NextUtf8 yields a code point, then UnicodeToWin1250
 * turns it into the byte the event carries. Bad input is treated differently on the two routes:
 * typing skips the character with a warning and goes on, while a script stops at its first bad
 * line. Nothing here sorts events or waits for a frame, so the caller must compare Frame itself
 * before delivering.
 */
#include "tools/KeyScript.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "machine/Win1250.h"

int32_t NextUtf8(const std::string& text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int more;
  uint32_t c, min;
  if ((lead & 0xE0) == 0xC0) {
    // min is the smallest value that needs this length. The bytes C0 AF would give 0x2F, below
    // 0x80, and are refused.
    more = 1, c = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, c = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, c = lead & 0x07u, min = 0x10000;
  } else {
    // A stray continuation byte (80 to BF) or a lead of F8 and above ends here, with pos already
    // past it.
    return -1;
  }
  // Works on a copy, so a failure leaves pos just after the lead byte and the following bytes are
  // read afresh: C4 41 gives -1, then 'A'.
  size_t p = pos;
  for (int i = 0; i < more; ++i, ++p) {
    if (p >= text.size() || (static_cast<uint8_t>(text[p]) & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six bits: C4 8D starts with 4, and 4 << 6 | 0x0D is U+010D.
    c = c << 6 | (static_cast<uint8_t>(text[p]) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  pos = p;
  return static_cast<int32_t>(c);
}

// Both cases of a letter share the capital's code, so 'a' and 'A' give 65; the character event
// keeps them apart.
uint16_t VirtualKeyOf(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint16_t>(ch - 'a' + 'A');
  if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ') return ch;
  if (ch == 13) return vkReturn;
  return 0;
}

std::u32string DecodeUtf8(const std::string& utf8) {
  std::u32string text;
  // The byte count is an upper bound, as every step consumes at least one byte.
  text.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const int32_t c = NextUtf8(utf8, pos);
    text += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  }
  return text;
}

void TypeText(const std::string& utf8, std::vector<TKeyEvent>& events,
              std::vector<std::string>& warnings) {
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
    int code = (c == '\n' || c == '\r') ? 13 : UnicodeToWin1250(static_cast<char32_t>(c));
    if (code < 0) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      warnings.push_back(std::string("character ") + name + " has no Windows-1250 code: skipped");
      continue;
    }
    const auto ch = static_cast<uint8_t>(code);
    const TShiftState shift = ShiftNeeded[ch] ? ssShift : 0;
    events.push_back({frame, ekDown, VirtualKeyOf(ch), shift, 0});
    events.push_back({frame, ekChar, 0, 0, ch});
    events.push_back({frame, ekUp, 0, 0, 0});
  }
}

namespace {

// The whole word must be the number: "12x" fails because ptr stops before last, and a bare "0x" is
// read as decimal and fails the same way. The error code is tested first because from_chars leaves
// value unset on failure.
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
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One script line into an event; "" or the complaint.
std::string ParseLine(const std::string& line, TKeyEvent& event) {
  std::istringstream words(line);
  std::string frameWord, kind;
  words >> frameWord >> kind;
  // A missing word leaves frameWord empty, which ParseNumber also refuses.
  if (!ParseNumber(frameWord, INT64_MAX / 2, event.Frame) || event.Frame < 1)
    return "frame number expected (1 or more), not \"" + frameWord + "\"";
  kind = Lower(kind);
  event.Vk = 0;
  event.Shift = 0;
  event.Char = 0;
  std::string word;
  if (kind == "down") {
    event.Kind = ekDown;
    int64_t vk;
    if (!(words >> word) || !ParseNumber(word, 0xFFFF, vk))
      return "virtual-key code 0-65535 expected after \"down\"";
    event.Vk = static_cast<uint16_t>(vk);
    while (words >> word) {
      word = Lower(word);
      if (word == "shift") event.Shift |= ssShift;
      else if (word == "ctrl") event.Shift |= ssCtrl;
      else if (word == "alt") event.Shift |= ssAlt;
      else return "shift, ctrl or alt expected, not \"" + word + "\"";
    }
    return "";
  }
  if (kind == "char") {
    event.Kind = ekChar;
    if (!(words >> word)) return "character code or 'c' expected after \"char\"";
    if (word.size() >= 3 && word.front() == '\'' && word.back() == '\'') {
      const std::string inner = word.substr(1, word.size() - 2);
      size_t pos = 0;
      const int32_t c = NextUtf8(inner, pos);
      const int code = c < 0 ? -1 : UnicodeToWin1250(static_cast<char32_t>(c));
      // 'ab' fails because pos stops at 1 of 2 bytes.
      if (pos != inner.size() || code < 0)
        return "one character with a Windows-1250 code expected between the quotes";
      event.Char = static_cast<uint8_t>(code);
    } else {
      int64_t code;
      if (!ParseNumber(word, 255, code)) return "character code 0-255 or 'c' expected, not \"" + word + "\"";
      event.Char = static_cast<uint8_t>(code);
    }
  } else if (kind == "up") {
    event.Kind = ekUp;
  } else {
    return "down, char or up expected, not \"" + kind + "\"";
  }
  // Only char and up lines get here; down has already consumed its words as shift names.
  if (words >> word) return "unexpected \"" + word + "\"";
  return "";
}

}  // namespace

// Events from lines before a failing one stay in the vector.
std::string ParseKeyScript(std::istream& in, std::vector<TKeyEvent>& events) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A quoted '#' is a character, not a comment.
    size_t hash = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
        // Together with the loop's own step this passes the closing quote: in "5 char '#' # x" the
        // cut falls at index 11, not 8.
        i += 2;
        continue;
      }
      if (line[i] == '#') {
        hash = i;
        break;
      }
    }
    if (hash != std::string::npos) line.erase(hash);
    // Skipped lines still count in number, so messages match the file's own line numbers.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    TKeyEvent event{};
    const std::string failure = ParseLine(line, event);
    if (!failure.empty()) return "line " + std::to_string(number) + ": " + failure;
    events.push_back(event);
  }
  return "";
}

void DeliverEvent(TKeyQueue& keys, const TKeyEvent& event) {
  switch (event.Kind) {
    case ekDown: keys.KeyDown(event.Vk, event.Shift); break;
    case ekChar: keys.KeyPress(event.Char); break;
    case ekUp: keys.KeyUp(0); break;
  }
}
