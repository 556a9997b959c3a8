#include "frontend/Snapshot.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

#include "machine/FileIo.h"

static_assert(sizeof(TCpuRegs) == 32, "the register block is the record byte for byte");

namespace {

// Writes all of buf, going on after interrupted and short writes. Returns 0 or
// the system's error number; a device that takes nothing counts as full.
int WriteAll(int fd, const uint8_t* buf, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, buf, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    buf += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

// Reads up to count bytes into buf, stopping only at the end of the file.
// Stores the number of bytes placed in got. Returns 0 or the error number.
int ReadAll(int fd, uint8_t* buf, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buf + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

// O_NONBLOCK changes nothing for a regular file; for a pipe or a terminal
// chosen by mistake it turns an endless wait into an error message.
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

std::string SaveSnapshot(const std::string& path, const TCpuRegs& regs, const uint8_t* mem) {
  TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | OpenFlags, 0666));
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
  TFileHandle file(::open(path.c_str(), O_RDWR | OpenFlags));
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
