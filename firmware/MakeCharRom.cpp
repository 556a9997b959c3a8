// MakeCharRom: turns the glyph pictures of CharRom.txt into the 2048-byte
// character generator image CHRGEN.rom.
//
// Usage: MakeCharRom PICTURES OUTPUT. A glyph is a line "= $HH name" and
// eight lines of eight pixels ('#' lit, '.' dark); the leftmost pixel is
// bit 0 of the line's byte. '#' in the first column outside a picture starts
// a comment. Any fault in the pictures stops the tool with the line number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  std::cerr << file << ":" << line << ": " << what << "\n";
  std::exit(1);
}

// Reads "$HH" (one or two hex digits) from text; -1 when it is not that.
int ParseCode(const std::string& text) {
  if (text.size() < 2 || text.size() > 3 || text[0] != '$') return -1;
  int value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: MakeCharRom PICTURES OUTPUT\n";
    return 2;
  }
  const std::string inName = argv[1];
  std::ifstream in(inName);
  if (!in) {
    std::cerr << inName << ": cannot open\n";
    return 1;
  }
  uint8_t image[2048] = {};
  bool seen[256] = {};
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    if (text[0] != '=') Fail(inName, lineNo, "expected a glyph header \"= $HH name\"");
    size_t start = text.find_first_not_of(' ', 1);
    size_t end = start == std::string::npos ? start : text.find(' ', start);
    int code = start == std::string::npos ? -1 : ParseCode(text.substr(start, end - start));
    if (code < 0) Fail(inName, lineNo, "the header's code is not $00-$FF");
    if (seen[code]) Fail(inName, lineNo, "a second picture for this code");
    seen[code] = true;
    for (int k = 0; k < 8; ++k) {
      if (!std::getline(in, text)) Fail(inName, lineNo, "the picture ends before its eighth line");
      ++lineNo;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.size() != 8) Fail(inName, lineNo, "a picture line is not 8 pixels wide");
      uint8_t bits = 0;
      for (int b = 0; b < 8; ++b) {
        if (text[b] == '#')
          bits |= static_cast<uint8_t>(1u << b);
        else if (text[b] != '.')
          Fail(inName, lineNo, "a pixel is neither '#' nor '.'");
      }
      image[8 * code + k] = bits;
    }
  }
  const std::string outName = argv[2];
  std::FILE* out = std::fopen(outName.c_str(), "wb");
  if (!out || std::fwrite(image, 1, sizeof image, out) != sizeof image || std::fclose(out) != 0) {
    std::cerr << outName << ": cannot write\n";
    return 1;
  }
  return 0;
}
