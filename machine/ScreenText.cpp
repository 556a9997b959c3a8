#include "machine/ScreenText.h"

#include "machine/Machine.h"

const char32_t ScreenCodeText[256] = {
#include "ScreenText.inc"
};

std::u32string ScreenText(const uint8_t* mem) {
  std::u32string text;
  text.reserve(16 * 49);
  for (int row = 0; row < 16; ++row) {
    const size_t start = text.size();
    for (int column = 0; column < 48; ++column)
      text += ScreenCodeText[mem[TMachine::ScreenBase + 64 * row + column]];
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
