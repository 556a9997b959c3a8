/*
 * Turns label lines into a two-way lookup between names and addresses, and turns typed text into
 * addresses. LoadFile reads bytes into memory and hands them to Load, which checks each line and
 * passes the good ones to Add. Add alone fills the four containers: Entries owns the pairs, and
 * the other three refer back to it by index or by spelling, so they must change together.
 * SymbolText goes from address to name through NameNear and NameAt; ParseRange and ParseAddress go
 * from name to address through Find.
 */
#include "disasm/Symbols.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <sstream>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that IsHexDigit accepted, since anything else falls through to the
// capital-letter case and gives a meaningless number. ParseHex tests first.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Hexadecimal digits only; false when there are none or the value passes limit.
bool ParseHex(std::string_view text, uint32_t limit, uint32_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
    value = value * 16 + uint32_t(HexValue(c));
    // Testing after each digit keeps the sum from overflowing however long the text is. "F809"
    // runs 15, 248, 3968, 63497; with the limit $FFFF a fifth digit after it fails here. On
    // failure value holds a partial result.
    if (value > limit) return false;
  }
  return true;
}

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@';
}

// What assemblers put in a name: letters, digits, '_', '@' for cheap local
// labels, '.' and ':' for scopes.
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == ':';
}

// A digit, '.' or ':' may not come first, so "9A" is no name; ParseAddress relies on this to tell
// a mistyped number from an unknown symbol.
bool IsName(std::string_view name) {
  return !name.empty() && IsNameStart(name[0]) && std::all_of(name.begin(), name.end(), IsNameChar);
}

bool IsCheapLocal(std::string_view name) { return !name.empty() && name[0] == '@'; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

// Splits a line at blanks into at most three words; false when it has more.
bool SplitWords(std::string_view line, std::string_view (&words)[3], int& count) {
  count = 0;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return true;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Reached only when a further word has begun, so trailing blanks after the third word do no
    // harm.
    if (count == 3) return false;
    words[count++] = line.substr(start, i - start);
  }
}

}  // namespace

bool TSymbols::Add(std::string_view name, uint16_t address) {
  const std::string key(name);
  auto& indices = ByName[key];
  bool clash = false;
  // One name may hold several addresses, so every index is compared before the pair counts as new.
  // A match leaves all containers unchanged.
  for (uint32_t i : indices) {
    if (Entries[i].second == address) return false;
    clash = true;
  }
  const uint32_t index = uint32_t(Entries.size());
  Entries.emplace_back(key, address);
  // Must run before the index is pushed: the list is empty only for a spelling's first address.
  // Listing a spelling twice would make Find call it ambiguous in the case-blind lookup.
  if (indices.empty()) ByFolded[Folded(name)].push_back(key);
  indices.push_back(index);
  if (ByAddress.empty()) ByAddress.assign(65536, -1);
  int32_t& named = ByAddress[address];
  // A cheap local label gives way to the first ordinary name at its address; an ordinary name is
  // never displaced.
  if (named < 0 || (IsCheapLocal(Entries[size_t(named)].first) && !IsCheapLocal(name)))
    named = int32_t(index);
  return !clash;
}

void TSymbols::Clear() {
  Entries.clear();
  ByName.clear();
  ByFolded.clear();
  ByAddress.clear();
}

// The pointer leads into Entries, so a later Add, which may move the strings, or Clear can leave
// it dangling.
const std::string* TSymbols::NameAt(uint16_t address) const {
  if (ByAddress.empty() || ByAddress[address] < 0) return nullptr;
  return &Entries[size_t(ByAddress[address])].first;
}

const std::string* TSymbols::NameNear(uint16_t address, unsigned maxOffset, uint16_t& offset) const {
  // Nearest first, so an address's own name wins with k = 0. From $0001 with maxOffset 3 only
  // $0001 and $0000 are tried.
  for (unsigned k = 0; k <= maxOffset && k <= address; ++k) {
    if (const std::string* name = NameAt(uint16_t(address - k))) {
      offset = uint16_t(k);
      return name;
    }
  }
  return nullptr;
}

// With TABLE at $1000 and no other symbol, $1002 gives "TABLE+2" and $1004 gives an empty string,
// on which the disassembler falls back to hexadecimal digits.
std::string SymbolText(const TSymbols* symbols, uint16_t address) {
  uint16_t offset = 0;
  const std::string* name = symbols ? symbols->NameNear(address, MaxSymbolOffset, offset) : nullptr;
  if (!name) return {};
  return offset ? *name + "+" + std::to_string(offset) : *name;
}

TSymbolFind TSymbols::Find(std::string_view name, uint16_t& address) const {
  const std::vector<uint32_t>* indices = nullptr;
  if (auto it = ByName.find(std::string(name)); it != ByName.end()) {
    indices = &it->second;
  } else if (auto f = ByFolded.find(Folded(name)); f != ByFolded.end()) {
    // Two spellings such as "Loop" and "LOOP" make "loop" ambiguous, even if they share an
    // address. Here, as on every result but sfFound, address is left untouched.
    if (f->second.size() > 1) return sfAmbiguous;
    indices = &ByName.at(f->second.front());
  } else {
    return sfUnknown;
  }
  if (indices->size() > 1) return sfAmbiguous;
  address = Entries[indices->front()].second;
  return sfFound;
}

TSymbolLoad TSymbols::LoadFile(const std::string& path) {
  // Read whole first, so that a read error (a directory opens, then fails
  // to read) leaves the symbols held as they were. Opened without waiting,
  // then read as a pipe is, up to its writer's end.
  TSymbolLoad failed;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    failed.Error = errno;
    return failed;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK was wanted for the open alone. Left on, a read from a pipe whose writer is slow
  // would fail with EAGAIN instead of waiting.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  char buf[65536];
  // One byte past the limit tells Load that the file goes on; a line as
  // long as MaxSymbolFileLine ends the reading as well.
  size_t lineStart = 0;
  while (text.size() <= MaxSymbolFileBytes && text.size() - lineStart < MaxSymbolFileLine) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, MaxSymbolFileBytes + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      failed.Error = errno;
      ::close(fd);
      return failed;
    }
    if (n == 0) break;
    // Only the last line feed of the block matters, as it begins the line still unfinished. The
    // sum needs text's size from before the append.
    if (const void* lf = ::memrchr(buf, '\n', size_t(n)))
      lineStart = text.size() + size_t(static_cast<const char*>(lf) - buf) + 1;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  std::istringstream in(std::move(text));
  return Load(in);
}

TSymbolLoad TSymbols::Load(std::istream& in) {
  TSymbolLoad result;
  result.Opened = true;
  auto warn = [&result](size_t line, TSymbolProblem problem) {
    if (result.Warnings.size() < MaxSymbolWarnings)
      result.Warnings.push_back({line, problem});
    else
      ++result.MoreWarnings;
  };
  std::string line;
  size_t number = 0;
  size_t bytes = 0;
  // Reads one line of at most MaxSymbolLine characters; a longer one is
  // read to its end without being kept, up to MaxSymbolFileLine. False at
  // the end of the stream.
  auto readLine = [&in, &line, &bytes](size_t& length) {
    line.clear();
    length = 0;
    std::streambuf* buf = in.rdbuf();
    int c = buf->sbumpc();
    // End of stream counts only before the first character, so a last line without a line feed is
    // still delivered, and a final line feed adds no empty line.
    if (c == std::char_traits<char>::eof()) return false;
    while (c != std::char_traits<char>::eof() && c != '\n' && length < MaxSymbolFileLine) {
      if (line.size() < MaxSymbolLine) line.push_back(char(c));
      ++length;
      c = buf->sbumpc();
    }
    bytes += length + (c == '\n' ? 1 : 0);
    return true;
  };
  size_t length = 0;
  while (readLine(length)) {
    ++number;
    if (length >= MaxSymbolFileLine || bytes > MaxSymbolFileBytes) {
      warn(number, spNotLabelFile);
      break;
    }
    if (length > MaxSymbolLine) {
      warn(number, spLineTooLong);
      continue;
    }
    std::string_view words[3];
    int count = 0;
    const bool fits = SplitWords(line, words, count);
    if (fits && (count == 0 || words[0][0] == ';' || words[0][0] == '#')) continue;
    if (!fits || count != 3 || words[0] != "al") {
      warn(number, spNotLabel);
      continue;
    }
    std::string_view where = words[1];
    // "C:F800" becomes "F800". A bare "C:" is kept whole and then fails as a bad address.
    if (where.size() > 2 && (where[0] == 'C' || where[0] == 'c') && where[1] == ':') where.remove_prefix(2);
    uint32_t address = 0;
    if (where.size() > 8 || !ParseHex(where, 0xFFFF, address)) {
      warn(number, spBadAddress);
      continue;
    }
    std::string_view name = words[2];
    if (!name.empty() && name[0] == '.') name.remove_prefix(1);
    if (!IsName(name)) {
      warn(number, spBadName);
      continue;
    }
    // Entries includes symbols from earlier loads, so the limit covers the whole table and not one
    // file.
    if (Entries.size() >= MaxSymbols) {
      warn(number, spTooMany);
      break;
    }
    const size_t before = Entries.size();
    // Add also returns false for a pair already held; the growth of Entries tells a name at a
    // second address from that harmless repeat.
    if (!Add(name, uint16_t(address)) && Entries.size() > before && !IsCheapLocal(name))
      warn(number, spDuplicate);
    result.Added += Entries.size() - before;
  }
  return result;
}

std::string WarningText(const TSymbolWarning& warning) {
  const char* text = "";
  switch (warning.Problem) {
    case spNotLabel: text = "not a label line (al ADDRESS NAME)"; break;
    case spBadAddress: text = "the address is not hexadecimal $0000-$FFFF"; break;
    case spBadName: text = "not a symbol name"; break;
    case spDuplicate: text = "the name was given before at another address"; break;
    case spLineTooLong: text = "line too long, skipped"; break;
    case spTooMany: text = "too many symbols, the rest of the file is not read"; break;
    case spNotLabelFile: text = "a line or the file too long for a label file, the rest is not read"; break;
  }
  return "line " + std::to_string(warning.Line) + ": " + text;
}

TAddressParse ParseAddress(std::string_view text, const TSymbols* symbols, uint16_t& address) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return apEmpty;
  uint32_t offset = 0;
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view digits = text.substr(plus + 1);
    while (!digits.empty() && IsBlank(digits.front())) digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '$') digits.remove_prefix(1);
    // The offset is hexadecimal with or without "$": "GETKEY+10" adds 16. A second '+' lands in
    // digits and fails here.
    if (!ParseHex(digits, 0xFFFF, offset)) return apBadNumber;
    text = text.substr(0, plus);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return apBadNumber;
  }
  uint32_t value = 0;
  if (text.front() == '$') {
    if (text.size() > 5 || !ParseHex(text.substr(1), 0xFFFF, value)) return apBadNumber;
  } else {
    uint16_t found = 0;
    const TSymbolFind f = symbols ? symbols->Find(text, found) : sfUnknown;
    if (f == sfFound) {
      value = found;
    } else if (f == sfAmbiguous) {
      return apAmbiguousSymbol;
    } else if (text.size() <= 4 && ParseHex(text, 0xFFFF, value)) {
      // a plain hexadecimal address
    } else {
      return IsName(text) ? apUnknownSymbol : apBadNumber;
    }
  }
  // Both parts are at most $FFFF, so the 32-bit sum cannot wrap: $FFFF+1 gives $10000 and is
  // caught.
  if (value + offset > 0xFFFF) return apPastEnd;
  address = uint16_t(value + offset);
  return apOk;
}

TAddressParse ParseRange(std::string_view text, const TSymbols* symbols, uint16_t& first, uint16_t& last) {
  const size_t dash = text.find('-');
  uint16_t a = 0, b = 0;
  TAddressParse result = ParseAddress(text.substr(0, dash), symbols, a);
  // An empty side is an error only beside a dash: "-F800" gives apBadNumber, while blank text
  // stays apEmpty.
  if (result != apOk) return dash != std::string_view::npos && result == apEmpty ? apBadNumber : result;
  b = a;
  if (dash != std::string_view::npos) {
    result = ParseAddress(text.substr(dash + 1), symbols, b);
    if (result != apOk) return result == apEmpty ? apBadNumber : result;
  }
  // Written only once both sides have parsed, so an error leaves the caller's values alone.
  // "F900-F800" gives $F800 and $F900; a single address gives the same value twice.
  first = std::min(a, b);
  last = std::max(a, b);
  return apOk;
}
