#include "files/Snapshot.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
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

TCpuRegs TSnapshotImage::Regs() const {
  TCpuRegs regs;
  std::memcpy(&regs, Bytes.data(), sizeof regs);
  return regs;
}

int32_t TSnapshotImage::LongestBudget() const {
  const TCpuRegs regs = Regs();
  if (regs.IrqDeferred != 0 && regs.CyclesSaved > regs.CyclesPerFrame) return regs.CyclesSaved;
  return regs.CyclesPerFrame;
}

void TSnapshotImage::ApplyTo(TCpuRegs& regs, uint8_t* mem) const {
  std::memcpy(&regs, Bytes.data(), sizeof regs);
  std::memcpy(mem, Bytes.data() + sizeof regs, SnapshotMemBytes);
}

std::string ReadSnapshot(const std::string& path, TSnapshotImage& image) {
  image.Bytes.assign(SnapshotSize, 0);
  image.SystemError = 0;
  // Opened for reading and writing although nothing is written: a read-only
  // file is refused like one that cannot be written.
  TFileHandle file(::open(path.c_str(), O_RDWR | UserFileFlags));
  if (file.Get() < 0) {
    image.SystemError = errno;
    return FileErrorText(image.SystemError);
  }
  size_t got = 0;
  if (int err = ReadAll(file.Get(), image.Bytes.data(), image.Bytes.size(), got)) {
    image.SystemError = err;
    return FileErrorText(err);
  }
  if (got < image.Bytes.size()) return ReadBeyondEndText;
  return "";
}

std::string DamagedBudgetText(int32_t budget) {
  return "Damaged snapshot: its frame budget of " + std::to_string(budget) + " cycles is more than the " +
         std::to_string(MaxSnapshotBudget) + " the machine can run";
}

std::string LoadSnapshot(const std::string& path, TCpuRegs& regs, uint8_t* mem) {
  TSnapshotImage image;
  if (std::string error = ReadSnapshot(path, image); !error.empty()) return error;
  if (!image.BudgetRunnable()) return DamagedBudgetText(image.LongestBudget());
  image.ApplyTo(regs, mem);
  return "";
}
