#include "files/Snapshot.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

#include "machine/FileIo.h"

static_assert(sizeof(TCpuRegs) == 32, "the register block is the record byte for byte");

std::string SaveSnapshot(const std::string& path, const TCpuRegs& regs, const uint8_t* mem) {
  TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | UserFileFlags, 0666));
  if (file.Get() < 0) return FileErrorText(errno);
  if (int err = WriteAll(file.Get(), reinterpret_cast<const uint8_t*>(&regs), sizeof regs))
    return FileErrorText(err);
  if (int err = WriteAll(file.Get(), mem, SnapshotMemBytes)) return FileErrorText(err);
  // A full disk on a network file system may only show when the file closes.
  if (int err = file.Close()) return FileErrorText(err);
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
