// Memory snapshot files (.dmp): the 32-byte register record byte for byte,
// then Mem[$0000]..Mem[$FFFE]; 65567 bytes, no header. Shared by the window
// and the headless runner; no window code here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu6502/cpu6502.h"

inline constexpr int SnapshotMemBytes = 65535;
inline constexpr int SnapshotSize = 32 + SnapshotMemBytes;  // 65567

// The longest frame a loaded record may ask for: 50 frames of the machine's
// 20000 cycles. A longer one would hold the screen, the keys and Stop for
// minutes or hours between two frame callbacks. Budgets of 0 or less are
// run (the callback after every instruction).
inline constexpr int32_t MaxSnapshotBudget = 1000000;

// Creates (or replaces) path with regs and mem[0..$FFFE]. Returns "" on
// success, else the error text without a full stop; a failure leaves any old
// file of that name as it was.
std::string SaveSnapshot(const std::string& path, const TCpuRegs& regs, const uint8_t* mem);

// A whole snapshot file as read, not yet in the machine.
struct TSnapshotImage {
  std::vector<uint8_t> Bytes;  // SnapshotSize bytes once read
  int SystemError = 0;         // the system's error number behind a file error
  TCpuRegs Regs() const;
  // The longest budget the record runs before its next frame callback:
  // CyclesPerFrame, or the CyclesSaved an armed deferred request gives back
  // when that is longer (the machine runs on with it when the request ends).
  int32_t LongestBudget() const;
  // The record's budget can be run: MaxSnapshotBudget cycles or less.
  bool BudgetRunnable() const { return LongestBudget() <= MaxSnapshotBudget; }
  // Copies the record into regs and the memory block into mem[0..$FFFE];
  // mem[$FFFF] is never touched.
  void ApplyTo(TCpuRegs& regs, uint8_t* mem) const;
};

// Reads the first SnapshotSize bytes of path into image. Returns "" on
// success, else the error text without a full stop ("Read beyond end of
// file" for a shorter file). Nothing is checked but the length.
std::string ReadSnapshot(const std::string& path, TSnapshotImage& image);

// The refusal of a record whose budget cannot be run, without a full stop.
std::string DamagedBudgetText(int32_t budget);

// Reads path and, only when the whole file is there and its budget can be
// run, replaces regs and mem[0..$FFFE] with it. Returns "" on success, else
// the error text without a full stop; a failed load changes nothing.
std::string LoadSnapshot(const std::string& path, TCpuRegs& regs, uint8_t* mem);
