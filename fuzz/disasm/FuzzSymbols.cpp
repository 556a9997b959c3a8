// libFuzzer target for the label file reader and the address parser: any
// bytes as a label file, then the same bytes, line by line, as addresses and
// ranges typed by the user. Every symbol read must be found again both ways.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "disasm/Disassembler.h"
#include "disasm/Symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  TSymbols symbols;
  const TSymbolLoad load = symbols.Load(in);
  if (load.Warnings.size() > MaxSymbolWarnings) __builtin_trap();
  for (const auto& [name, address] : symbols.All()) {
    if (symbols.NameAt(address) == nullptr) __builtin_trap();
    uint16_t found = 0;
    if (symbols.Find(name, found) == sfUnknown) __builtin_trap();
  }
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    uint16_t a = 0, b = 0;
    ParseAddress(line, &symbols, a);
    ParseRange(line, &symbols, a, b);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The disassembler over the input as memory, with the symbols read.
  uint8_t bytes[3] = {};
  for (size_t i = 0; i < size && i < 4096; ++i) {
    for (int k = 0; k < 3; ++k) bytes[k] = i + k < size ? data[i + k] : 0;
    const TInstruction instruction = DisassembleBytes(uint16_t(i), bytes, &symbols);
    if (instruction.Length < 1 || instruction.Length > 3 || instruction.Text.empty()) __builtin_trap();
  }
  return 0;
}
