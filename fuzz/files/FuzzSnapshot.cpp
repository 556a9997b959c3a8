// The snapshot loader on fuzzed files: a whole file whose budget can be run
// is placed byte for byte, Mem[$FFFF] kept; any other file gives a message
// and changes nothing at all.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/Snapshot.h"
#include "machine/FileIo.h"
#include "fuzz/files/FuzzTempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzTempPath("Kavor.dmp");
  FuzzWriteFile(path, data, size);
  TCpuRegs regs;
  std::memset(&regs, 0x5A, sizeof regs);
  const TCpuRegs marks = regs;
  std::vector<uint8_t> mem(65536, 0xA5);
  std::string message = LoadSnapshot(path, regs, mem.data());

  const bool whole = size >= static_cast<size_t>(SnapshotSize);
  int32_t budget = 0;
  if (size >= 12) std::memcpy(&budget, data + 8, sizeof budget);
  // An armed deferred request gives its saved count back as the budget.
  int32_t savedCount = 0;
  if (size >= 24) std::memcpy(&savedCount, data + 20, sizeof savedCount);
  if (size >= 18 && data[17] != 0 && savedCount > budget) budget = savedCount;
  const bool runnable = budget <= MaxSnapshotBudget;
  const auto* r = reinterpret_cast<const uint8_t*>(&regs);
  if (!whole || !runnable) {
    const std::string expected = whole ? DamagedBudgetText(budget) : std::string(ReadBeyondEndText);
    if (message != expected) std::abort();
    if (std::memcmp(r, &marks, sizeof regs) != 0) std::abort();
    if (!std::all_of(mem.begin(), mem.end(), [](uint8_t b) { return b == 0xA5; })) std::abort();
    return 0;
  }
  if (!message.empty()) std::abort();
  if (std::memcmp(r, data, 32) != 0 || std::memcmp(mem.data(), data + 32, SnapshotMemBytes) != 0) std::abort();
  if (mem[0xFFFF] != 0xA5) std::abort();

  // What was loaded saves back to the same bytes.
  static const std::string copy = FuzzTempPath("Copy.dmp");
  if (!SaveSnapshot(copy, regs, mem.data()).empty()) std::abort();
  std::string saved = FuzzReadFile(copy);
  if (saved.size() != static_cast<size_t>(SnapshotSize)) std::abort();
  if (std::memcmp(saved.data(), data, std::min<size_t>(size, SnapshotSize)) != 0) std::abort();
  return 0;
}
