// The firmware: seven 2048-byte images read from files beside the program,
// straight into the arrays (the write guard of $F800-$FFFF does not apply).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "machine/FileIo.h"
#include "machine/Machine.h"

namespace {

constexpr int RomSize = 2048;

// Reads the first 2048 bytes of path into dest. The bytes delivered before
// a failure stay in place. Returns "" or the failure's text.
std::string LoadImage(const std::string& path, uint8_t* dest, TMachine::TRomAccess access) {
  // Opened for reading and writing although only read, unless the folder is
  // the system's: a read-only image beside the program fails as "File access
  // denied".
  const int mode = access == TMachine::raReadOnly ? O_RDONLY : O_RDWR;
  TFileHandle file(open(path.c_str(), mode | UserFileFlags));
  if (file.Get() < 0) return FileErrorText(errno);
  size_t got = 0;
  if (int err = ReadAll(file.Get(), dest, RomSize, got)) return FileErrorText(err);
  return got < RomSize ? ReadBeyondEndText : "";
}

}  // namespace

void TMachine::LoadRoms(const std::string& dir, TErrorReport& errors, TRomAccess access) {
  // Where each of RomFiles goes.
  uint8_t* const dests[] = {CharRom,      Mem + 0xC000, Mem + 0xC800, Mem + 0xD000,
                            Mem + 0xD800, Mem + 0xF000, Mem + 0xF800};
  static_assert(std::size(dests) == std::size(RomFiles));
  std::fill_n(Mem, sizeof Mem, uint8_t{0xFF});
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (size_t i = 0; i < std::size(RomFiles); ++i) {
    const std::string failure = LoadImage(prefix + RomFiles[i], dests[i], access);
    if (!failure.empty()) {
      // The images after a failing one are not read; their areas keep $FF.
      errors.ReportFileError(prefix + RomFiles[i], failure);
      return;
    }
  }
}
