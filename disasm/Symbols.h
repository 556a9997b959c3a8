// Symbols: names for addresses, read from the VICE label files that ld65
// writes with -Ln, one label a line:
//
//   al 00F800 .RESET        (ld65)
//   al C:F800 .RESET        (VICE)
//
// How to drive it: Load a file (or a stream) into a TSymbols, then ask
// NameAt(address) for the disassembly and Find(name) for a breakpoint typed
// by name; ParseAddress turns what a user types ("F809", "$F809", "GETKEY",
// "GETKEY+3") into an address.
//
// A bad line never stops the reading: it gives a warning with its line
// number and the reading goes on. Blank lines and lines starting with ';' or
// '#' are skipped silently. A name listed again at the same address is one
// symbol (ld65 lists exports twice); a name at two addresses keeps both, so
// that both addresses are named, and Find reports it ambiguous. Cheap local
// labels ("@loop", many of one name in a file) are expected to repeat and
// give no warning. The module needs only the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What was wrong with a line of a label file.
enum TSymbolProblem : uint8_t {
  spNotLabel,      // not of the form "al ADDRESS NAME"
  spBadAddress,    // the address is not hexadecimal or lies above $FFFF
  spBadName,       // the name holds characters no assembler name holds
  spDuplicate,     // the name was given before at another address
  spLineTooLong,   // longer than MaxSymbolLine characters; skipped
  spTooMany,       // MaxSymbols reached: the rest of the file is not read
  spNotLabelFile,  // a line of MaxSymbolFileLine characters, or a file of
                   // MaxSymbolFileBytes: no label file; the rest is not read
};

struct TSymbolWarning {
  size_t Line;  // counting from 1
  TSymbolProblem Problem;
};

// What loading a file gave.
struct TSymbolLoad {
  bool Opened = false;                  // false when the file could not be read
  int Error = 0;                        // then the system's error number
  size_t Added = 0;                     // new symbols
  std::vector<TSymbolWarning> Warnings;  // the first MaxSymbolWarnings
  size_t MoreWarnings = 0;              // warnings past those
};

// The answer of a name lookup.
enum TSymbolFind : uint8_t {
  sfFound,
  sfUnknown,
  sfAmbiguous,  // the name stands for more than one address
};

// The answer of ParseAddress.
enum TAddressParse : uint8_t {
  apOk,
  apEmpty,            // nothing typed
  apBadNumber,        // not a hexadecimal address of 1 to 4 digits, nor a name
  apUnknownSymbol,    // looks like a name, but there is no such symbol
  apAmbiguousSymbol,  // the name stands for more than one address
  apPastEnd,          // a symbol's address and its offset pass $FFFF
};

inline constexpr size_t MaxSymbolLine = 1024;
inline constexpr size_t MaxSymbols = size_t(1) << 17;
inline constexpr size_t MaxSymbolWarnings = 20;
// Where reading stops: no label file has a line or a size of this.
inline constexpr size_t MaxSymbolFileLine = 65536;
inline constexpr size_t MaxSymbolFileBytes = size_t(64) << 20;
// How far past a symbol an address is still named after it ("TABLE+3").
inline constexpr unsigned MaxSymbolOffset = 3;
static_assert(MaxSymbolOffset <= 9, "the offset is written as one digit");

class TSymbols {
 public:
  // Adds the labels of a file to those held. The file is opened without
  // waiting (a named pipe with no writer is empty); a directory or a read
  // error gives Opened false and changes nothing.
  TSymbolLoad LoadFile(const std::string& path);
  // Adds the labels of a stream to those held.
  TSymbolLoad Load(std::istream& in);
  // Adds one symbol; false when the name is taken at another address (both
  // are kept) or the pair is already held (nothing changes).
  bool Add(std::string_view name, uint16_t address);
  // Forgets every symbol.
  void Clear();

  // The name of an address, or nullptr. Of several names, the first given
  // that is not a cheap local label, else the first given.
  const std::string* NameAt(uint16_t address) const;
  // The name of address, else of the nearest named address at most
  // maxOffset below it (never wrapping below $0000), with how far below in
  // offset (0 for the address's own name); nullptr when there is none.
  // The second byte of a word named TABLE is TABLE+1.
  const std::string* NameNear(uint16_t address, unsigned maxOffset, uint16_t& offset) const;
  // The address of a name. The exact spelling first; else a name that
  // differs only in the case of its letters, if there is only one such.
  TSymbolFind Find(std::string_view name, uint16_t& address) const;
  // Every (name, address) pair, in the order given.
  const std::vector<std::pair<std::string, uint16_t>>& All() const { return Entries; }
  size_t Size() const { return Entries.size(); }
  bool Empty() const { return Entries.empty(); }

 private:
  // The pairs in the order given.
  std::vector<std::pair<std::string, uint16_t>> Entries;
  // Name to the indices of its pairs in Entries.
  std::unordered_map<std::string, std::vector<uint32_t>> ByName;
  // Small-letter name to the names spelt so, for the case-blind lookup.
  std::unordered_map<std::string, std::vector<std::string>> ByFolded;
  // Address to the index in Entries of its name; -1 for none. Empty until
  // the first symbol.
  std::vector<int32_t> ByAddress;
};

// The name of address as the disassembler and the debugger write it:
// "GETKEY", or "TABLE+1" up to MaxSymbolOffset past a symbol where the
// address has none of its own (a one-digit offset: ca65 reads it in
// decimal, ParseAddress in hexadecimal, the same number); empty when it has
// neither. symbols may be nullptr.
std::string SymbolText(const TSymbols* symbols, uint16_t address);

// The warning's text in English: "line 12: not a label line".
std::string WarningText(const TSymbolWarning& warning);

// Reads an address as the monitor writes it, "F809" or "$F809", or a symbol,
// optionally followed by "+" and a hexadecimal offset ("GETKEY+3"; a sum
// past $FFFF is apPastEnd). Without a "$", a known symbol (ambiguous or not) wins
// over a hexadecimal reading of the same letters ("ADD").
// Blanks around the text are ignored. symbols may be nullptr.
TAddressParse ParseAddress(std::string_view text, const TSymbols* symbols, uint16_t& address);

// Reads a range of addresses, "ADDR" or "ADDR-ADDR", each as ParseAddress
// reads it; a range given high to low is turned round. On an error, which
// side failed is the first that did.
TAddressParse ParseRange(std::string_view text, const TSymbols* symbols, uint16_t& first, uint16_t& last);
