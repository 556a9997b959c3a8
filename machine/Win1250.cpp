/*
 * Converts single characters between Windows-1250 and Unicode through two tables, filled together
 * from iconv on the first call of either function and only read afterwards.
 */
#include "machine/Win1250.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace {

struct TTables {
  std::array<char32_t, 256> ToUnicode{};
  std::unordered_map<char32_t, uint8_t> FromUnicode;

  TTables() {
    // The code page is ASCII below 128, with or without iconv.
    for (char32_t b = 0; b < 128; ++b) {
      ToUnicode[b] = b;
      FromUnicode.emplace(b, static_cast<uint8_t>(b));
    }
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    // Without the converter the upper half stays 0 in ToUnicode, and its characters give -1 in the
    // other direction.
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[8] = {};
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(out);
      size_t inleft = 1, outleft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
      // A byte without exactly one UTF-32 character is left out of both tables, so it too reads as
      // 0.
      if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) ||
          sizeof out - outleft != 4)
        continue;
      // Little-endian: byte 138 comes out as 60 01 00 00 in hex, which makes U+0160.
      char32_t u = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t{out[3]} << 24);
      ToUnicode[static_cast<size_t>(b)] = u;
      FromUnicode.emplace(u, static_cast<uint8_t>(b));
    }
    iconv_close(cd);
  }
};

const TTables& Tables() {
  static const TTables tables;
  return tables;
}

}  // namespace

int UnicodeToWin1250(char32_t c) {
  if (c == 0) return 0;
  const auto& t = Tables().FromUnicode;
  auto it = t.find(c);
  return it == t.end() ? -1 : it->second;
}

char32_t Win1250ToUnicode(uint8_t b) { return Tables().ToUnicode[b]; }
