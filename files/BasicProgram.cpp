#include "files/BasicProgram.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "machine/FileIo.h"
#include "machine/ScreenText.h"

namespace {

const char* const Keywords[] = {
#include "BasicKeywords.inc"
};
constexpr int KeywordCount = sizeof Keywords / sizeof *Keywords;

constexpr uint32_t ProgramStart = 0x2001;
constexpr uint32_t ProgramEnd = 0xB00F;  // the screen: the program lies below it
constexpr uint8_t NumberToken = 0x01;

// The firmware's floating-point accumulator and its second operand: an
// exponent (0 for zero, else 128 + the power of two), a 40-bit mantissa
// (32 bits and the rounding byte below them, normalised with its top bit
// set) and a sign byte of which only bit 7 counts. The operations below do
// what the firmware's do, bit for bit, so that the digits come out as its
// number printer writes them.
struct TFloat {
  uint8_t Exp = 0;
  uint64_t Mant = 0;  // bits 39-8 the four mantissa bytes, 7-0 the rounding byte
  uint8_t Sign = 0;
};
constexpr uint64_t Mask40 = (uint64_t{1} << 40) - 1;

// Five stored bytes as the firmware loads them: the sign bit replaced by the
// mantissa's top bit, an empty rounding byte.
TFloat Load(const uint8_t* b) {
  TFloat f;
  f.Exp = b[0];
  f.Sign = b[1];
  f.Mant = uint64_t{uint8_t(b[1] | 0x80)} << 32 | uint64_t{b[2]} << 24 | uint64_t{b[3]} << 16 |
           uint64_t{b[4]} << 8;
  return f;
}

// Zero keeps the mantissa's bytes but its rounding byte.
void SetZero(TFloat& f) {
  f.Exp = 0;
  f.Sign = 0;
  f.Mant &= ~uint64_t{0xFF};
}

// The rounding byte's top bit rounds the 32 bits up; it is cleared.
void Round(TFloat& f) {
  if (f.Mant & 0x80) {
    uint64_t top = (f.Mant >> 8) + 1;
    if (top >> 32) {  // all ones became zero: 1.0 of the next power
      top = uint64_t{0x80} << 24;
      ++f.Exp;
    }
    f.Mant = top << 8;
  }
  f.Mant &= ~uint64_t{0xFF};
}

// Shifts the mantissa up until its top bit is set: whole bytes while the
// top byte is zero (at most four, each only while the exponent stays above
// 8), then bits; an exponent that runs out makes zero.
void Normalize(TFloat& f) {
  int bytes = 5;
  while ((f.Mant >> 32) == 0) {
    if (--bytes == 0 || f.Exp <= 8) return SetZero(f);
    f.Exp -= 8;
    f.Mant = (f.Mant << 8) & Mask40;
  }
  while (!(f.Mant >> 39)) {
    if (--f.Exp == 0) return SetZero(f);
    f.Mant = (f.Mant << 1) & Mask40;
  }
}

// fac = arg + fac. The smaller operand is shifted down into the rounding
// byte, the bits below it lost; one more than 40 places apart, it counts
// for nothing.
void Add(TFloat& fac, TFloat arg) {
  if (arg.Exp == 0) return;
  if (fac.Exp == 0) {
    fac = arg;
    return;
  }
  int apart = fac.Exp - arg.Exp;
  if (apart < 0) {
    std::swap(fac, arg);
    apart = -apart;
  }
  if (apart >= 41) return;
  arg.Mant >>= apart;
  if (!((fac.Sign ^ arg.Sign) & 0x80)) {
    uint64_t sum = fac.Mant + arg.Mant;
    if (sum >> 40) {
      sum >>= 1;
      ++fac.Exp;
    }
    fac.Mant = sum;
    return;
  }
  if (fac.Mant >= arg.Mant) {
    fac.Mant -= arg.Mant;
  } else {
    fac.Sign ^= 0xFF;
    fac.Mant = arg.Mant - fac.Mant;
  }
  Normalize(fac);
}

// fac = arg / fac, fac not zero: 40 quotient bits by restoring division of
// the 32-bit mantissas, the dividend's rounding byte shifted in below.
void Divide(TFloat& fac, TFloat arg) {
  if (arg.Exp == 0) return SetZero(fac);
  Round(fac);
  const uint8_t sign = fac.Sign ^ arg.Sign;
  const int exp = arg.Exp + 129 - fac.Exp;
  if (exp <= 0 || exp > 255) return SetZero(fac);  // (too large is an error, never met here)
  const uint32_t divisor = static_cast<uint32_t>(fac.Mant >> 8);
  uint32_t rest = static_cast<uint32_t>(arg.Mant >> 8);
  uint8_t low = static_cast<uint8_t>(arg.Mant);
  bool over = false;  // the remainder's 33rd bit
  uint64_t quotient = 0;
  for (int bit = 0; bit < 40; ++bit) {
    const bool take = rest >= divisor || over;
    if (take) rest -= divisor;
    quotient = quotient << 1 | (take ? 1 : 0);
    over = rest >> 31;
    rest = rest << 1 | low >> 7;
    low = static_cast<uint8_t>(low << 1);
  }
  fac.Exp = static_cast<uint8_t>(exp);
  fac.Sign = sign;
  fac.Mant = quotient;
  Normalize(fac);
}

// fac = 10 * fac: four times itself plus itself, doubled.
void Times10(TFloat& fac) {
  if (fac.Exp == 0) return;
  const TFloat arg = fac;
  fac.Exp += 2;
  Add(fac, arg);
  ++fac.Exp;
}

// fac = fac / 10.
void Over10(TFloat& fac) {
  static const uint8_t Ten[5] = {0x84, 0x20, 0x00, 0x00, 0x00};
  const TFloat arg = fac;
  fac = Load(Ten);
  Divide(fac, arg);
}

// Compares the constant k with fac rounded (fac itself stays): -1, 0, 1 as
// k is less, equal, greater.
int CompareWith(const uint8_t* k, TFloat fac) {
  const TFloat arg = Load(k);
  Round(fac);
  int result;
  if ((arg.Sign ^ fac.Sign) & 0x80) {
    result = 1;
  } else if (arg.Exp != fac.Exp) {
    result = arg.Exp > fac.Exp ? 1 : -1;
  } else if (arg.Exp == 0) {
    return 0;
  } else {
    const uint32_t a = static_cast<uint32_t>(arg.Mant >> 8), b = static_cast<uint32_t>(fac.Mant >> 8);
    if (a == b) return 0;
    result = a > b ? 1 : -1;
  }
  return arg.Sign & 0x80 ? -result : result;
}

// The number printer without its sign: up to nine significant digits with
// a point where needed (.05, 1.5, 123456789), or d.ddddE+nn outside
// 0.01 to 999999999.
std::string NumberText(TFloat fac) {
  if (fac.Exp == 0) return "0";
  static const uint8_t OneE9[5] = {0x9E, 0x6E, 0x6B, 0x28, 0x00};
  static const uint8_t OneE8[5] = {0x9B, 0x3E, 0xBC, 0x20, 0x00};
  static const uint8_t Half[5] = {0x80, 0x00, 0x00, 0x00, 0x00};
  fac.Sign = 0;
  int8_t dexp = 0;
  Round(fac);
  while (CompareWith(OneE9, fac) <= 0) {
    Over10(fac);
    ++dexp;
  }
  while (CompareWith(OneE8, fac) > 0) {
    Times10(fac);
    --dexp;
  }
  Add(fac, Load(Half));
  // The whole part as 32 bits, toward zero.
  uint32_t whole = 0;
  if (fac.Exp >= 129 && fac.Exp <= 160) whole = static_cast<uint32_t>(fac.Mant >> 8) >> (160 - fac.Exp);
  char digits[10];
  digits[0] = '0';  // before them, for .0ddd
  for (int i = 9; i >= 1; --i) {
    digits[i] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  if (whole & 0xFF) {  // 1E9 after rounding: nine zeros and a 1 left over
    digits[1] = '1';
    ++dexp;
  }
  int count = 9;  // the significant digits end before count
  while (count > 0 && digits[count] == '0') --count;
  ++count;
  const int8_t first = static_cast<int8_t>(dexp + 8);  // the power of ten of the first digit
  uint8_t point = static_cast<uint8_t>(first + 2);     // the digit the point goes before
  const bool withExponent = point >= 11;
  if (withExponent) point = 2;
  std::string text;
  for (int i = point == 0 ? 0 : 1; i < count || i < point; ++i) {
    if (i == point) text += '.';
    text += digits[i];
  }
  if (withExponent) {
    const int e = first < 0 ? -first : first;
    text += 'E';
    text += first < 0 ? '-' : '+';
    text += static_cast<char>('0' + e / 10);
    text += static_cast<char>('0' + e % 10);
  }
  return text;
}

// The line at p as LIST prints it into line, or false when it does not
// read well: a length too short or past the program's room, no 0 at its
// end or one before it, a number not above the line before, a stored
// number that runs into the end.
bool ReadLine(const uint8_t* mem, uint32_t p, uint32_t after, std::u32string& line, uint16_t& number) {
  const uint32_t length = mem[p];
  if (length < 4 || p + length >= ProgramEnd || mem[p + length - 1] != 0) return false;
  number = static_cast<uint16_t>(mem[p + 1] | mem[p + 2] << 8);
  if (number <= after) return false;
  TFloat n;
  n.Exp = 144;
  n.Mant = uint64_t{number} << 24;
  Normalize(n);
  for (char c : NumberText(n)) line += static_cast<char32_t>(c);
  line += U' ';
  // raw is 2 after REM (the rest of the line as it is), 1 after DATA and
  // LIST (up to a ':'), as the firmware's tokenizer keeps their text;
  // within quotes all is as it is.
  int raw = 0;
  bool quoted = false;
  uint32_t i = 3;
  for (; i < length; ++i) {
    const uint8_t b = mem[p + i];
    if (b == 0) break;
    if (b == '"') {
      quoted = !quoted;
    } else if (!quoted && raw == 1 && b == ':') {
      raw = 0;
    } else if (!quoted && raw == 0 && b == NumberToken) {
      if (i + 5 >= length - 1) return false;
      for (char c : NumberText(Load(mem + p + i + 1))) line += static_cast<char32_t>(c);
      i += 5;
      continue;
    } else if (!quoted && raw == 0 && b >= 0x80 && b < 0x80 + KeywordCount) {
      const std::string_view word = Keywords[b - 0x80];
      for (char c : word) line += static_cast<char32_t>(c);
      raw = word == "REM" ? 2 : word == "DATA" || word == "LIST" ? 1 : 0;
      continue;
    }
    line += ScreenCodeText[b];
  }
  if (i != length - 1) return false;
  // As the screen copies it: no blanks at the end.
  while (!line.empty() && line.back() == U' ') line.pop_back();
  return true;
}

}  // namespace

std::string BasicNumberText(const uint8_t* bytes) { return NumberText(Load(bytes)); }

std::string_view BasicKeyword(uint8_t token) {
  return token >= 0x80 && token < 0x80 + KeywordCount ? Keywords[token - 0x80] : std::string_view();
}

int BasicKeywordCount() { return KeywordCount; }

TBasicListing ListBasicProgram(const uint8_t* mem) {
  TBasicListing listing;
  std::u32string text;
  uint32_t p = ProgramStart;
  uint16_t last = 0;
  while (mem[p] != 0) {
    std::u32string line;
    uint16_t number = 0;
    if (!ReadLine(mem, p, last, line, number)) {
      listing.State = listing.Lines == 0 ? TBasicListing::lsNoProgram : TBasicListing::lsDamaged;
      listing.DamagedAt = static_cast<uint16_t>(p);
      break;
    }
    text += line;
    text += U'\n';
    ++listing.Lines;
    last = listing.LastLine = number;
    p += mem[p];
  }
  listing.Text = EncodeUtf8(text);
  return listing;
}

std::string SaveBasicText(const std::string& path, const std::string& text) {
  const int err = ReplaceFile(path, {{text.data(), text.size()}});
  return err ? FileErrorText(err) : "";
}

std::string ReadBasicText(const std::string& path, std::string& text, bool& cut) {
  text.clear();
  cut = false;
  TFileHandle file(::open(path.c_str(), O_RDONLY | UserFileFlags));
  if (file.Get() < 0) return FileErrorText(errno);
  std::string bytes(MaxBasicText + 1, '\0');
  size_t got = 0;
  if (const int err = ReadAll(file.Get(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), got))
    return FileErrorText(err);
  cut = got > MaxBasicText;
  bytes.resize(cut ? MaxBasicText : got);
  text = std::move(bytes);
  return "";
}
