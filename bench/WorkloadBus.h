// The benchmark machine: a flat 64 KiB RAM with no devices, and a frame
// callback that each benchmark program points at its own handler.
//
// How to drive it: LoadWorkload(path) fills BenchMem from an assembled image
// (file offset N is address N), set BenchCallback, set up BenchRegs and call
// CpuReset(BenchRegs) and CpuRun(BenchRegs). The bus functions the core calls
// are defined over BenchMem, so link-time optimisation inlines them into the
// core's loop.
#pragma once

#include <cstdint>
#include <string>

#include "cpu6502/cpu6502.h"

// The whole address space of the benchmark machine.
extern uint8_t BenchMem[65536];
// The one register record the benchmarks run.
extern TCpuRegs BenchRegs;
// What FrameCallback answers with; set before CpuRun.
extern TCpuRequest (*BenchCallback)();

// The workload stops at the opcode fetch of its "JMP EXIT" here.
constexpr uint16_t WorkloadExit = 0xFFF0;
// Checksum and self-check failures the workload leaves at $0200.
constexpr uint16_t WorkloadResult = 0x0200;

// Loads a 64 KiB image into BenchMem; returns "" or what went wrong.
std::string LoadWorkload(const std::string& path);
// The 32-bit little-endian checksum at $0200.
uint32_t WorkloadChecksum();
