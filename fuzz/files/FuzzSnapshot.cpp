// The snapshot loader on fuzzed files: exactly the bytes the file holds are
// placed, the rest and Mem[$FFFF] keep their contents, and only a file of
// the full length loads without a message.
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
  if (whole ? !message.empty() : message != ReadBeyondEndText) std::abort();
  const auto* r = reinterpret_cast<const uint8_t*>(&regs);
  size_t inRegs = std::min<size_t>(size, 32);
  size_t inMem = size > 32 ? std::min<size_t>(size - 32, SnapshotMemBytes) : 0;
  if (std::memcmp(r, data, inRegs) != 0) std::abort();
  if (std::memcmp(r + inRegs, reinterpret_cast<const uint8_t*>(&marks) + inRegs, 32 - inRegs) != 0)
    std::abort();
  if (inMem > 0 && std::memcmp(mem.data(), data + 32, inMem) != 0) std::abort();
  if (!std::all_of(mem.begin() + static_cast<long>(inMem), mem.end(),
                   [](uint8_t b) { return b == 0xA5; }))
    std::abort();

  // What was loaded saves back to the same bytes.
  static const std::string copy = FuzzTempPath("Copy.dmp");
  if (!SaveSnapshot(copy, regs, mem.data()).empty()) std::abort();
  std::string saved = FuzzReadFile(copy);
  if (saved.size() != static_cast<size_t>(SnapshotSize)) std::abort();
  if (std::memcmp(saved.data(), data, std::min<size_t>(size, SnapshotSize)) != 0) std::abort();
  return 0;
}
