#include "machine/ScreenText.h"

#include "machine/Machine.h"

const char32_t ScreenCodeText[256] = {
#include "ScreenText.inc"
};

namespace {

// Where the firmware keeps its blinking cursor: SCRP ($EA, two bytes) the
// screen address of the cursor's row, CURCOL ($0201) its column, UNDER
// ($0203) the code the cursor glyph stands on, CURVIS ($0204) non-zero while
// the glyph is on the screen.
constexpr uint16_t CursorRowPtr = 0x00EA;
constexpr uint16_t CursorColumn = 0x0201;
constexpr uint16_t CodeUnder = 0x0203;
constexpr uint16_t CursorShown = 0x0204;
constexpr uint8_t CursorGlyph = 0x7F;

// The screen address the cursor glyph covers, or -1 when none is shown.
int CursorCell(const uint8_t* mem) {
  if (mem[CursorShown] == 0 || mem[CursorColumn] >= 48) return -1;
  const int cell = (mem[CursorRowPtr] | mem[CursorRowPtr + 1] << 8) + mem[CursorColumn];
  const int offset = cell - TMachine::ScreenBase;
  // Only a glyph that really stands in a shown cell: other firmware may keep
  // other things at these addresses.
  if (offset < 0 || offset >= 64 * 16 || offset % 64 >= 48 || mem[cell] != CursorGlyph) return -1;
  return cell;
}

}  // namespace

std::u32string ScreenText(const uint8_t* mem) {
  std::u32string text;
  text.reserve(16 * 49);
  // The character under the cursor belongs to the text in either phase of
  // the blink.
  const int cursor = CursorCell(mem);
  for (int row = 0; row < 16; ++row) {
    const size_t start = text.size();
    for (int column = 0; column < 48; ++column) {
      const int cell = TMachine::ScreenBase + 64 * row + column;
      text += ScreenCodeText[cell == cursor ? mem[CodeUnder] : mem[cell]];
    }
    const size_t last = text.find_last_not_of(U' ');
    text.resize(last == std::u32string::npos || last < start ? start : last + 1);
    text += U'\n';
  }
  return text;
}

bool ScreenCanShow(char32_t c) {
  if (c == U' ') return false;
  for (char32_t shown : ScreenCodeText)
    if (shown == c) return true;
  return false;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
