// The debugger's controller. The core calls AtBoundary where the tables this
// class keeps (TCpuDebug's AddressFlags and OpcodeFlags, EveryBoundary) ask
// for it; this class decides there whether the machine stops, and keeps the
// core's checking loop armed only while something could stop it.
#include "machine/Debugger.h"

#include <algorithm>

#include "machine/Machine.h"

namespace {

// Bits of OpcodeFlags.
constexpr uint8_t ofBrk = 1;           // break on BRK
constexpr uint8_t ofUndocumented = 2;  // break on opcodes without an instruction
constexpr uint8_t ofReturn = 4;        // StepOut watches RTS and RTI

constexpr uint8_t opBrk = 0x00;
constexpr uint8_t opJsr = 0x20;
constexpr uint8_t opRti = 0x40;
constexpr uint8_t opRts = 0x60;
constexpr uint8_t opNop = 0xEA;

bool IsUndocumented(uint8_t opcode) { return CpuIsNoOp(opcode) && opcode != opNop; }

// S at or above s0 on the 8-bit stack: the routine that began at s0 has not
// pushed further (a JSR or an interrupt inside it leaves S below).
bool StackAtOrAbove(uint8_t s, uint8_t s0) { return uint8_t(s - s0) < 0x80; }

TDevice DeviceOf(uint16_t address, bool write) {
  if (write) {
    if (address > 0xF7FF) return dvRom;
    if (address == 0xBFE0) return dvSpeaker;
  } else {
    if (address == 0x2000) return dvPort;
    if ((address & 0xFFF8) == 0xBFE0) return dvKeyboard;
  }
  return dvMemory;
}

}  // namespace

TDebugger::TDebugger(TMachine& machine) : Machine(machine) {}

TDebugger::~TDebugger() { Detach(); }

void TDebugger::Attach() {
  CpuAttachDebug(this);
  FrameCount = 0;
  Counted = 0;
  Anchor(Machine.Regs);
  StopwatchBase = 0;
}

void TDebugger::Detach() {
  if (CpuAttachedDebug() == this) CpuAttachDebug(nullptr);
}

// ---- breakpoints ----------------------------------------------------------------

void TDebugger::SetBreakpoint(uint16_t address, bool on) {
  const bool was = (AddressFlags[address] & dfBreak) != 0;
  if (was == on) return;
  if (on) {
    AddressFlags[address] |= dfBreak;
    ++BreakpointCount;
  } else {
    AddressFlags[address] &= uint8_t(~dfBreak);
    --BreakpointCount;
  }
  Rearm();
}

bool TDebugger::IsBreakpoint(uint16_t address) const { return (AddressFlags[address] & dfBreak) != 0; }

std::vector<uint16_t> TDebugger::Breakpoints() const {
  std::vector<uint16_t> list;
  list.reserve(BreakpointCount);
  for (uint32_t a = 0; a < 65536; ++a)
    if (AddressFlags[a] & dfBreak) list.push_back(uint16_t(a));
  return list;
}

void TDebugger::ClearBreakpoints() {
  for (uint8_t& f : AddressFlags) f &= uint8_t(~dfBreak);
  BreakpointCount = 0;
  Rearm();
}

// ---- watchpoints ----------------------------------------------------------------

void TDebugger::AddWatchpoint(const TWatchpoint& watch) {
  TWatchpoint w = watch;
  if (w.Last < w.First) std::swap(w.First, w.Last);
  w.Kind &= wkRead | wkWrite;
  if (w.Kind == 0 || std::find(Watches.begin(), Watches.end(), w) != Watches.end()) return;
  Watches.push_back(w);
  // Adding only sets bits: thousands of watchpoints stay cheap to add.
  const uint8_t bits = uint8_t(((w.Kind & wkRead) ? dfRead : 0) | ((w.Kind & wkWrite) ? dfWrite : 0));
  for (uint32_t a = w.First; a <= w.Last; ++a) AddressFlags[a] |= bits;
  Rearm();
}

void TDebugger::RemoveWatchpoint(size_t index) {
  if (index >= Watches.size()) return;
  Watches.erase(Watches.begin() + std::ptrdiff_t(index));
  SetWatchFlags();
}

void TDebugger::ClearWatchpoints() {
  Watches.clear();
  SetWatchFlags();
}

void TDebugger::SetWatchFlags() {
  for (uint8_t& f : AddressFlags) f &= uint8_t(~(dfRead | dfWrite));
  for (const TWatchpoint& w : Watches) {
    const uint8_t bits = uint8_t(((w.Kind & wkRead) ? dfRead : 0) | ((w.Kind & wkWrite) ? dfWrite : 0));
    for (uint32_t a = w.First; a <= w.Last; ++a) AddressFlags[a] |= bits;
  }
  Rearm();
}

// ---- options --------------------------------------------------------------------

void TDebugger::SetBreakOnBrk(bool on) {
  BrkStop = on;
  SetOpcodeFlags();
}

void TDebugger::SetBreakOnUndocumented(bool on) {
  UndocumentedStop = on;
  SetOpcodeFlags();
}

void TDebugger::SetOpcodeFlags() {
  for (unsigned op = 0; op < 256; ++op) {
    uint8_t f = 0;
    if (BrkStop && op == opBrk) f |= ofBrk;
    if (UndocumentedStop && IsUndocumented(uint8_t(op))) f |= ofUndocumented;
    if (Mode == mdStepOut && !ModePending && (op == opRts || op == opRti)) f |= ofReturn;
    OpcodeFlags[op] = f;
  }
  Rearm();
}

// ---- run control -----------------------------------------------------------------

void TDebugger::Continue() { SetMode(mdRun); }
void TDebugger::StepInto() { SetMode(mdStepInto); }
void TDebugger::StepOver() { SetMode(mdStepOver); }
void TDebugger::StepOut() { SetMode(mdStepOut); }
void TDebugger::RunTo(uint16_t address) { SetMode(mdRunTo, address); }
void TDebugger::FrameAdvance() { SetMode(mdFrame); }

void TDebugger::Break() {
  if (!Stopped) SetMode(mdBreak);
}

void TDebugger::SetMode(TMode mode, uint16_t address) {
  Mode = mode;
  ModeAddress = address;
  ModeUsesAddress = mode == mdRunTo;
  OutArmed = false;
  FrameStarting = false;
  // The steps look at the instruction they start from. Stopped before an
  // instruction, that is the one at PC now; otherwise it is the first one
  // the core reaches.
  const bool needsStart = mode == mdStepInto || mode == mdStepOver || mode == mdStepOut;
  ModePending = false;
  if (needsStart && Stopped && !AtFrameEnd && StoppedRegs != nullptr) {
    BeginMode(*StoppedRegs);
    return;
  }
  ModePending = needsStart;
  SetTempFlags();
  SetOpcodeFlags();
}

void TDebugger::BeginMode(const TCpuRegs& regs) {
  ModePending = false;
  const uint8_t opcode = BusFetch(regs.PC);
  if (Mode == mdStepOver) {
    if (opcode == opJsr || opcode == opBrk) {
      // JSR returns to the byte after its operand, BRK's RTI past its padding byte.
      ModeAddress = uint16_t(regs.PC + (opcode == opJsr ? 3 : 2));
      ModeUsesAddress = true;
      ModeStack = regs.S;
    } else {
      Mode = mdStepInto;
    }
  } else if (Mode == mdStepOut) {
    ModeStack = regs.S;
    // Started on the return itself: it runs next, without a check.
    OutArmed = opcode == opRts || opcode == opRti;
  }
  SetTempFlags();
  SetOpcodeFlags();
}

void TDebugger::SetTempFlags() {
  for (uint16_t a : TempAddresses) AddressFlags[a] &= uint8_t(~dfTemp);
  TempAddresses.clear();
  if (Mode != mdRun && ModeUsesAddress && !ModePending) TempAddresses.push_back(ModeAddress);
  if (TraceAtAddress) TempAddresses.push_back(TraceAddress);
  for (uint16_t a : TempAddresses) AddressFlags[a] |= dfTemp;
  Rearm();
}

void TDebugger::Rearm() {
  EveryBoundary = TraceOn || HitPending || ModePending || Mode == mdBreak || Mode == mdStepInto || OutArmed ||
                  FrameStarting;
  // A frame advance or a trace from a frame waits in the plain loop: the core
  // reports frames there too, and FrameBegin arms.
  Armed = EveryBoundary || BreakpointCount > 0 || !Watches.empty() || BrkStop || UndocumentedStop ||
          !TempAddresses.empty() || (Mode != mdRun && Mode != mdFrame);
  // Without a watchpoint the checking loop need not look at data accesses.
  AccessesWatched = !Watches.empty();
}

// ---- the core's side ----------------------------------------------------------------

bool TDebugger::Stop(TCpuRegs& regs, TStopReason reason, TCpuBoundary where) {
  CountCycles(regs);
  Reason = reason;
  AtFrameEnd = where == cbFrameEnd;
  HitPending = false;
  // A stop ends whatever run control was going on.
  Mode = mdRun;
  ModePending = false;
  OutArmed = false;
  FrameStarting = false;
  SetTempFlags();
  SetOpcodeFlags();
  if (!OnStop) return false;
  Stopped = true;
  StoppedRegs = &regs;
  const bool goOn = OnStop(*this);
  Stopped = false;
  StoppedRegs = nullptr;
  // A Reset or a snapshot loaded while stopped runs no cycles.
  Anchor(regs);
  return goOn;
}

bool TDebugger::Trace(const TCpuRegs& regs) {
  if (!TraceOn || !OnTrace) return true;
  return OnTrace(regs);
}

bool TDebugger::AtBoundary(TCpuRegs& regs, TCpuBoundary where) {
  // A watched access or a break request stops at the first boundary after it.
  if (HitPending || Mode == mdBreak) {
    if (!Stop(regs, HitPending ? srWatch : srBreakRequest, where)) return false;
    return where == cbInstruction ? Trace(regs) : true;
  }
  if (where != cbInstruction) return true;

  const uint16_t pc = regs.PC;
  const uint8_t opcode = BusFetch(pc);
  if (TraceAtAddress && pc == TraceAddress) {
    TraceAtAddress = false;
    TraceOn = true;
    SetTempFlags();
  }
  if (ModePending) {
    BeginMode(regs);
    return Trace(regs);
  }

  TStopReason reason = srNone;
  switch (Mode) {
    case mdStepInto:
      reason = srStep;
      break;
    case mdStepOver:
      if (pc == ModeAddress && StackAtOrAbove(regs.S, ModeStack)) reason = srStep;
      break;
    case mdStepOut:
      if (OutArmed) {
        reason = srStep;
      } else if ((opcode == opRts || opcode == opRti) && StackAtOrAbove(regs.S, ModeStack)) {
        OutArmed = true;
        Rearm();
      }
      break;
    case mdRunTo:
      if (pc == ModeAddress) reason = srRunTo;
      break;
    case mdFrame:
      if (FrameStarting) reason = srFrame;
      break;
    case mdRun:
    case mdBreak:
      break;
  }
  if (reason == srNone && (AddressFlags[pc] & dfBreak)) reason = srBreakpoint;
  if (reason == srNone && (OpcodeFlags[opcode] & ofBrk)) reason = srBrk;
  if (reason == srNone && (OpcodeFlags[opcode] & ofUndocumented)) reason = srUndocumented;
  if (reason != srNone && !Stop(regs, reason, where)) return false;
  return Trace(regs);
}

void TDebugger::Watched(uint16_t pc, uint16_t address, uint8_t value, bool write) {
  if (!HitPending) LastHit = TWatchHit{pc, address, value, write, DeviceOf(address, write)};
  HitPending = true;
  Rearm();
}

void TDebugger::FrameEnd(const TCpuRegs& regs) {
  CountCycles(regs);
  ++FrameCount;
}

void TDebugger::FrameBegin(const TCpuRegs& regs) {
  // The new budget, whatever the frame callback did to the record.
  Anchor(regs);
  if (Mode == mdFrame) FrameStarting = true;
  if (TraceAtFrame && FrameCount >= TraceFrame) {
    TraceAtFrame = false;
    TraceOn = true;
  }
  Rearm();
}

// ---- trace ------------------------------------------------------------------------

void TDebugger::StartTrace() {
  TraceAtAddress = TraceAtFrame = false;
  TraceOn = true;
  SetTempFlags();
}

void TDebugger::StartTraceAt(uint16_t address) {
  TraceOn = TraceAtFrame = false;
  TraceAtAddress = true;
  TraceAddress = address;
  SetTempFlags();
}

void TDebugger::StartTraceAtFrame(uint64_t frames) {
  TraceOn = TraceAtAddress = false;
  TraceAtFrame = frames > FrameCount;
  TraceOn = !TraceAtFrame;
  TraceFrame = frames;
  SetTempFlags();
}

void TDebugger::StopTrace() {
  TraceOn = TraceAtAddress = TraceAtFrame = false;
  SetTempFlags();
}

// ---- counters -----------------------------------------------------------------------

int64_t TDebugger::SinceFrameStart(const TCpuRegs& regs) const {
  // While the deferred-interrupt path is armed the budget's count waits in
  // CyclesSaved and CyclesLeft counts one instruction from 1.
  int64_t left = regs.CyclesLeft;
  if (regs.IrqDeferred != 0) left = int64_t(regs.CyclesSaved) + regs.CyclesLeft - 1;
  return int64_t(regs.CyclesPerFrame) - left;
}

void TDebugger::CountCycles(const TCpuRegs& regs) {
  const int64_t since = SinceFrameStart(regs);
  Counted += since - AnchorSince;
  AnchorSince = since;
}

void TDebugger::Anchor(const TCpuRegs& regs) { AnchorSince = SinceFrameStart(regs); }

void TDebugger::RecordReplaced() { Anchor(Machine.Regs); }

int64_t TDebugger::CyclesRun() const { return Counted + SinceFrameStart(Machine.Regs) - AnchorSince; }

int64_t TDebugger::CyclesSinceFrameStart() const { return SinceFrameStart(Machine.Regs); }

int64_t TDebugger::Stopwatch() const { return CyclesRun() - StopwatchBase; }

void TDebugger::ResetStopwatch() { StopwatchBase = CyclesRun(); }

uint8_t TDebugger::LastRowRead(int row) const { return Machine.RowsRead[row & 7]; }

uint8_t TDebugger::SpeakerLevel() const { return Machine.SpeakerLevel; }
