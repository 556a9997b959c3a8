#include "files/Snapshot.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

#include "machine/FileIo.h"

static_assert(sizeof(TCpuRegs) == 32, "the register block is the record byte for byte");

std::string SaveSnapshot(const std::string& path, const TCpuRegs& regs, const uint8_t* mem) {
  // Written beside the old file and renamed over it: a full disk or a size
  // limit leaves the snapshot it would replace untouched.
  if (int err = ReplaceFile(path, {{&regs, sizeof regs}, {mem, SnapshotMemBytes}})) return FileErrorText(err);
  return "";
}

std::string LoadSnapshot(const std::string& path, TCpuRegs& regs, uint8_t* mem) {
  // Opened for reading and writing although nothing is written: a read-only
  // file is refused like one that cannot be written.
  TFileHandle file(::open(path.c_str(), O_RDWR | UserFileFlags));
  if (file.Get() < 0) return FileErrorText(errno);
  size_t got = 0;
  // The record is read in place: a short file leaves its first bytes loaded.
  if (int err = ReadAll(file.Get(), reinterpret_cast<uint8_t*>(&regs), sizeof regs, got))
    return FileErrorText(err);
  if (got < sizeof regs) return ReadBeyondEndText;
  if (int err = ReadAll(file.Get(), mem, SnapshotMemBytes, got)) return FileErrorText(err);
  if (got < static_cast<size_t>(SnapshotMemBytes)) return ReadBeyondEndText;
  return "";
}
