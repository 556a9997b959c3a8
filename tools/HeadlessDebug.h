// The headless runner's debugging options: symbols, breakpoints, watchpoints
// and the instruction trace, on the machine's TDebugger.
//
// How to drive it: hand each argument to TakeDebugOption while parsing; once
// the machine is reset (and a snapshot loaded), Setup resolves the addresses,
// opens the trace and attaches the debugger (nothing is attached when no
// option was given, so a plain run pays nothing). After CpuRun, Finish says
// whether a breakpoint or watchpoint ended the run and closes the trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disasm/Symbols.h"
#include "machine/Debugger.h"

class TMachine;

// The exit status of a run that a breakpoint or watchpoint ended.
constexpr int StoppedStatus = 4;

struct TDebugOptions {
  std::string Symbols;
  std::vector<std::string> Breaks;
  std::vector<std::string> Watches;
  std::string Trace;
  std::string TraceFrom;
  bool Any() const { return !Symbols.empty() || !Breaks.empty() || !Watches.empty() || !Trace.empty(); }
};

// The option lines of the usage text.
extern const char* const DebugUsage;

// Takes arg if it is one of the debugging options, reading its value with
// value(); false for any other argument.
bool TakeDebugOption(const std::string& arg, const std::function<std::string()>& value, TDebugOptions& options);

// A watch argument, RANGE[:r|w|rw]; "" or what is wrong with it.
std::string ParseWatch(const std::string& text, const TSymbols* symbols, TWatchpoint& watch);

// One trace line for the instruction at regs.PC, before it runs, newline
// included: frame, address, bytes, instruction, A X Y S P and CyclesLeft.
std::string TraceLine(uint64_t frame, const TCpuRegs& regs, const uint8_t* mem, const TSymbols* symbols);

class THeadlessDebug {
 public:
  explicit THeadlessDebug(TMachine& machine);
  ~THeadlessDebug();

  // Resolves the options and attaches the debugger. Returns 0, or the exit
  // status after reporting the failure: 2 for a bad address, range or
  // --trace-from, 1 for a file that cannot be read or written.
  int Setup(const TDebugOptions& options);
  // After the run: reports a stop and closes the trace. Returns 0, 1 when the
  // trace could not be written (reported), or StoppedStatus.
  int Finish();

 private:
  bool WriteTrace(const TCpuRegs& regs);

  TMachine& Machine;
  TDebugger Debugger;
  TSymbols Symbols;
  bool HaveSymbols = false;
  std::FILE* TraceFile = nullptr;
  std::string TracePath;
  std::vector<char> TraceBuffer;
  int TraceError = 0;
  bool Stopped = false;
};
