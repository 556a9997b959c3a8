// The BASIC program held in the Kavor's memory as text: what the firmware's
// LIST prints, one program line a text line, never wrapped at the row's
// end, in UTF-8 with each character as the screen shows it (the Croatian
// letters as themselves).
//
// The program lies from $2001: each line its length (header and end
// included), its number (low, high), the text with the keywords as tokens
// ($80 up, the firmware's own table, read from its source at build time)
// and each number as $01 and five bytes of floating point, and a 0. A
// length of 0 ends the program. The lister walks it as LIST does and stops
// at the first line that does not read well, keeping the lines before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TBasicListing {
  enum TState {
    lsWhole,       // every line read well (Lines may be 0: no program)
    lsNoProgram,   // the bytes at $2001 are not a program line
    lsDamaged,     // lines read well up to DamagedAt, which does not
  };
  TState State = lsWhole;
  std::string Text;       // UTF-8, each line ending with "\n"
  size_t Lines = 0;       // the lines in Text
  uint16_t LastLine = 0;  // the number of the last line in Text
  uint16_t DamagedAt = 0; // lsNoProgram, lsDamaged: the address of the line that does not read
};

// The program in mem (the 64 KiB address space).
TBasicListing ListBasicProgram(const uint8_t* mem);

// What LIST prints for the number stored as these five bytes (an exponent,
// 0 for zero, else 128 + the power of two, then 32 bits of mantissa whose
// top bit holds the sign): its digits as the firmware's number printer
// writes them, without the sign, which LIST leaves out.
std::string BasicNumberText(const uint8_t* bytes);

// Writes text (a listing's) to path, replacing the file in one step: on a
// full disk or in a folder that cannot be written the old file stays whole.
// Returns "" or the machine's file error text.
std::string SaveBasicText(const std::string& path, const std::string& text);

// The most of a program's text file that is read for typing in: far more
// than the key queue takes at once.
inline constexpr size_t MaxBasicText = size_t{1} << 20;
// Reads the file at path into text, at most MaxBasicText bytes (cut tells
// whether there was more). Returns "" or the machine's file error text.
std::string ReadBasicText(const std::string& path, std::string& text, bool& cut);

// The firmware's keywords, token $80 first.
std::string_view BasicKeyword(uint8_t token);
// The number of keywords: tokens $80 to $80 + count - 1.
int BasicKeywordCount();
