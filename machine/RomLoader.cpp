// The firmware: seven 2048-byte images read from files beside the program,
// straight into the arrays (the write guard of $F800-$FFFF does not apply).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/FileIo.h"
#include "machine/Machine.h"

namespace {

constexpr int RomSize = 2048;

// Reads the first 2048 bytes of path into dest. The bytes delivered before
// a failure stay in place. Returns "" or the failure's text.
std::string LoadImage(const std::string& path, uint8_t* dest) {
  // Opened for reading and writing although only read: a read-only image
  // fails as "File access denied".
  TFileHandle file(open(path.c_str(), O_RDWR | UserFileFlags));
  if (file.Get() < 0) return FileErrorText(errno);
  size_t got = 0;
  if (int err = ReadAll(file.Get(), dest, RomSize, got)) return FileErrorText(err);
  return got < RomSize ? ReadBeyondEndText : "";
}

}  // namespace

void TMachine::LoadRoms(const std::string& dir, TErrorReport& errors) {
  struct TImage {
    const char* Name;
    uint8_t* Dest;
  };
  const TImage images[] = {
      {"CHRGEN.rom", CharRom},       {"BAS01.rom", Mem + 0xC000}, {"BAS02.rom", Mem + 0xC800},
      {"BAS03.rom", Mem + 0xD000},   {"BAS04.rom", Mem + 0xD800}, {"EXMD.rom", Mem + 0xF000},
      {"Velmon.rom", Mem + 0xF800},
  };
  std::fill_n(Mem, sizeof Mem, uint8_t{0xFF});
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const TImage& image : images) {
    const std::string failure = LoadImage(prefix + image.Name, image.Dest);
    if (!failure.empty()) {
      // The images after a failing one are not read; their areas keep $FF.
      errors.ReportError(failure);
      return;
    }
  }
}
