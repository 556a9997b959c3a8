// MakeCharRom: turns the glyph pictures of CharRom.txt into the 2048-byte
// character generator image CHRGEN.rom, or into the emulator's table of the
// Unicode character each screen code copies as.
//
// Usage: MakeCharRom PICTURES OUTPUT        writes the image
//        MakeCharRom --text PICTURES OUTPUT writes the table, 256 C++ char32_t
//                                           initialisers, code $00 first
// A glyph is a line "= $HH TEXT name" and eight lines of eight pixels ('#'
// lit, '.' dark); the leftmost pixel is bit 0 of the line's byte. TEXT is
// U+XXXX or '-' (copies as a space). '#' in the first column outside a
// picture starts a comment. Any fault in the pictures stops the tool with
// the line number, so does a text that disagrees with its glyph: a visible
// character on a blank glyph, or a space on a lit one.
#include <algorithm>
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

// The value of the hex digits of text[first..]; -1 when one is no digit.
long ParseHex(const std::string& text, size_t first) {
  if (first >= text.size()) return -1;
  long value = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                               : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Reads "$HH" (one or two hex digits); -1 when it is not that.
int ParseCode(const std::string& text) {
  if (text.size() < 2 || text.size() > 3 || text[0] != '$') return -1;
  return static_cast<int>(ParseHex(text, 1));
}

// Reads "U+XXXX" (four to six digits, at most U+10FFFF, no surrogate) or
// "-" (a space); -1 when it is neither.
long ParseText(const std::string& text) {
  if (text == "-") return ' ';
  if (text.size() < 6 || text.size() > 8 || text[0] != 'U' || text[1] != '+') return -1;
  const long c = ParseHex(text, 2);
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return c;
}

// The next word of text from pos on, moving pos past it.
std::string NextWord(const std::string& text, size_t& pos) {
  const size_t start = text.find_first_not_of(' ', pos);
  if (start == std::string::npos) {
    pos = text.size();
    return "";
  }
  const size_t end = std::min(text.find(' ', start), text.size());
  pos = end;
  return text.substr(start, end - start);
}

}  // namespace

int main(int argc, char** argv) {
  const bool textTable = argc == 4 && std::string(argv[1]) == "--text";
  if (argc != 3 && !textTable) {
    std::cerr << "usage: MakeCharRom [--text] PICTURES OUTPUT\n";
    return 2;
  }
  const std::string inName = argv[textTable ? 2 : 1];
  const std::string outName = argv[textTable ? 3 : 2];
  std::ifstream in(inName);
  if (!in) {
    std::cerr << inName << ": cannot open\n";
    return 1;
  }
  uint8_t image[2048] = {};
  long texts[256];
  for (long& t : texts) t = ' ';
  bool seen[256] = {};
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    if (text[0] != '=') Fail(inName, lineNo, "expected a glyph header \"= $HH TEXT name\"");
    const int headerLine = lineNo;
    size_t pos = 1;
    const int code = ParseCode(NextWord(text, pos));
    if (code < 0) Fail(inName, lineNo, "the header's code is not $00-$FF");
    if (seen[code]) Fail(inName, lineNo, "a second picture for this code");
    seen[code] = true;
    const std::string textWord = NextWord(text, pos);
    texts[code] = ParseText(textWord);
    if (texts[code] < 0) Fail(inName, lineNo, "the header's text is not U+XXXX or '-'");
    bool lit = false;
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
      lit = lit || bits != 0;
    }
    // What looks blank copies as a space, and a space looks blank; a lit
    // glyph without a character of its own says so with '-'.
    const bool space = texts[code] == ' ';
    if (!lit && !space) Fail(inName, headerLine, "a blank glyph whose text is not U+0020");
    if (lit && space && textWord != "-") Fail(inName, headerLine, "a lit glyph whose text is U+0020 (use '-')");
  }
  std::FILE* out = std::fopen(outName.c_str(), "wb");
  bool written = out != nullptr;
  if (written && textTable) {
    std::fprintf(out, "// Written by MakeCharRom from CharRom.txt: the text of each screen code.\n");
    for (int code = 0; code < 256; ++code)
      std::fprintf(out, "0x%04lX,%s", texts[code], code % 8 == 7 ? "\n" : " ");
    written = std::ferror(out) == 0;
  } else if (written) {
    written = std::fwrite(image, 1, sizeof image, out) == sizeof image;
  }
  if (out && std::fclose(out) != 0) written = false;
  if (!written) {
    std::cerr << outName << ": cannot write\n";
    return 1;
  }
  return 0;
}
