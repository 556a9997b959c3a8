// Memory snapshot files (.dmp): the 32-byte register record byte for byte,
// then Mem[$0000]..Mem[$FFFE]; 65567 bytes, no header. Shared by the window
// and the headless runner; no window code here.
#pragma once

#include <cstdint>
#include <string>

#include "cpu6502/cpu6502.h"

inline constexpr int SnapshotMemBytes = 65535;
inline constexpr int SnapshotSize = 32 + SnapshotMemBytes;  // 65567

// Creates (or replaces) path with regs and mem[0..$FFFE]. Returns "" on
// success, else the error text without a full stop; a failure leaves any old
// file of that name as it was.
std::string SaveSnapshot(const std::string& path, const TCpuRegs& regs, const uint8_t* mem);

// Reads path into regs, then mem[0..$FFFE]; mem[$FFFF] is never touched.
// Returns "" on success, else the error text without a full stop; on a short
// file the bytes it held are in place and the rest keeps its contents.
std::string LoadSnapshot(const std::string& path, TCpuRegs& regs, uint8_t* mem);
