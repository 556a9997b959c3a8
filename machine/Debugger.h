// The debugger's controller: breakpoints, watchpoints, stepping, the reason
// the machine stopped and the cycle counters, shared by the window's debugger
// and kavor-headless. No Qt here.
//
// How to drive it: own one TDebugger beside the machine and Attach() it (the
// core then consults it; with nothing set it costs nothing). Set breakpoints,
// watchpoints and options at any time: while the machine is stopped, from the
// frame callback's event pass or between runs. When the machine reaches a
// stop, OnStop is called at that instruction boundary with the record whole,
// from inside CpuRun; the window runs its own event loop there until the user
// picks how to go on (Continue, StepInto, StepOver, StepOut, RunTo,
// FrameAdvance) and then returns true; returning false ends the run (CpuRun
// returns at once, the instruction at PC not run), as the headless runner
// does. Without an OnStop a stop ends the run.
//
// Going on after a stop runs exactly as if the machine had never stopped: the
// same cycle counts, the same speaker samples.
//
// A run-control call made while the machine is not stopped (before CpuRun,
// or from the frame callback while it runs) starts counting at the next
// boundary the core reaches: StepInto before CpuRun stops after the first
// instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cpu6502/cpu6502.h"

class TMachine;

// What a watchpoint looks at: bits, so wkRead | wkWrite watches both.
constexpr uint8_t wkRead = 1;
constexpr uint8_t wkWrite = 2;

struct TWatchpoint {
  uint16_t First = 0;
  uint16_t Last = 0;  // inclusive; Last >= First
  uint8_t Kind = wkRead | wkWrite;
  bool operator==(const TWatchpoint&) const = default;
};

// Why the machine is stopped.
enum TStopReason : uint8_t {
  srNone,         // not stopped
  srBreakpoint,   // PC reached a breakpoint
  srWatch,        // a watched access; see Hit()
  srBrk,          // a BRK is next (break on BRK)
  srUndocumented, // an opcode without an instruction is next (break on those)
  srStep,         // StepInto, StepOver or StepOut is done
  srRunTo,        // PC reached the RunTo address
  srFrame,        // FrameAdvance: the first instruction of the new frame is next
  srBreakRequest, // Break() was called
};

// What a watched access reached.
enum TDevice : uint8_t {
  dvMemory,    // plain memory
  dvPort,      // $2000 on read: the port that always reads 0
  dvKeyboard,  // $BFE0-$BFE7 on read: a keyboard row
  dvSpeaker,   // $BFE0 on write: the speaker toggled, memory kept its byte
  dvRom,       // $F800-$FFFF on write: the write was dropped
};

// One watched access.
struct TWatchHit {
  uint16_t Pc = 0;       // the instruction that made it
  uint16_t Address = 0;
  uint8_t Value = 0;     // read: what the bus gave; write: the byte written
  bool Write = false;
  TDevice Device = dvMemory;
};

class TDebugger : public TCpuDebug {
 public:
  explicit TDebugger(TMachine& machine);
  ~TDebugger() override;  // detaches itself

  // Makes the core consult this debugger (CpuAttachDebug); Detach undoes it.
  void Attach();
  void Detach();

  // --- breakpoints: an instruction's address ------------------------------
  void SetBreakpoint(uint16_t address, bool on = true);
  bool IsBreakpoint(uint16_t address) const;
  // Every breakpoint, in address order.
  std::vector<uint16_t> Breakpoints() const;
  void ClearBreakpoints();

  // --- watchpoints: data reads and/or writes of a range --------------------
  // Adds one (First and Last are swapped when given the wrong way round);
  // one that is already there is not added twice.
  void AddWatchpoint(const TWatchpoint& watch);
  // Removes the watchpoint at index (of Watchpoints()); out of range: nothing.
  void RemoveWatchpoint(size_t index);
  const std::vector<TWatchpoint>& Watchpoints() const { return Watches; }
  void ClearWatchpoints();

  // --- options --------------------------------------------------------------
  // Stop before a BRK runs.
  void SetBreakOnBrk(bool on);
  bool BreakOnBrk() const { return BrkStop; }
  // Stop before an opcode without an instruction runs (the core runs those as
  // one-byte no-ops; NOP $EA itself is not one of them): a program that has
  // run away into data.
  void SetBreakOnUndocumented(bool on);
  bool BreakOnUndocumented() const { return UndocumentedStop; }

  // --- run control ------------------------------------------------------------
  // Runs on until something stops it.
  void Continue();
  // Runs one instruction.
  void StepInto();
  // Runs one instruction; a JSR (or BRK) runs until it has returned to the
  // instruction after it at the same stack depth.
  void StepOver();
  // Runs until an RTS or RTI has left the current routine (one executed with
  // S at or above its value now).
  void StepOut();
  // Runs until PC reaches address (breakpoints still stop it on the way).
  void RunTo(uint16_t address);
  // Runs until the next frame begins: stops before its first instruction.
  void FrameAdvance();
  // Stops at the next boundary (an instruction's or the end of the budget).
  void Break();

  // --- state ------------------------------------------------------------------
  // True while OnStop runs.
  bool IsStopped() const { return Stopped; }
  // Why the machine stopped last (kept after it goes on until the next stop;
  // srNone before the first).
  TStopReason StopReason() const { return Reason; }
  // True when the last stop was at the end of a budget (the frame callback
  // is next) rather than before an instruction.
  bool StoppedAtFrameEnd() const { return AtFrameEnd; }
  // The first watched access of the instruction behind the last srWatch stop.
  const TWatchHit& Hit() const { return LastHit; }

  // --- counters -----------------------------------------------------------------
  // Cycles the current frame has run, as the record tells it (the budget
  // less CyclesLeft): 0 after a CpuReset, a loaded snapshot's own count; at a
  // stop at the end of a budget, the whole budget with its overrun.
  int64_t CyclesSinceFrameStart() const;
  // Cycles the machine has run since the last ResetStopwatch (or Attach).
  // A record reset or replaced (see RecordReplaced) runs none: the count
  // goes on from where it was.
  int64_t Stopwatch() const;
  void ResetStopwatch();
  // Call after the record was reset or replaced outside the core's own
  // work (CpuReset before or during a run, a snapshot loaded, a state
  // restored): the counters go on from the new record, so that its
  // CyclesLeft does not count as cycles run. The end of each budget and the
  // end of each stop make the same fresh start by themselves; called there
  // as well, it changes nothing.
  void RecordReplaced();
  // Frames completed since Attach (frame callbacks made).
  uint64_t Frames() const { return FrameCount; }
  // The byte the program last read from keyboard row $BFE0 + row.
  uint8_t LastRowRead(int row) const;
  // The speaker's level: 0 or 255.
  uint8_t SpeakerLevel() const;

  // --- hooks --------------------------------------------------------------------
  // Called at a stop (see the top of this file).
  std::function<bool(TDebugger&)> OnStop;
  // The trace: called before each instruction runs while tracing, with the
  // record whole; returns false to end the run. Setting it does not start
  // tracing: StartTrace does.
  std::function<bool(const TCpuRegs&)> OnTrace;
  // Traces from the next instruction on; from the first instruction at
  // address; from the first instruction of the frame after `frames` frames
  // have completed (0: the first frame). StopTrace ends it.
  void StartTrace();
  void StartTraceAt(uint16_t address);
  void StartTraceAtFrame(uint64_t frames);
  void StopTrace();
  bool Tracing() const { return TraceOn; }

  // The core's side (TCpuDebug).
  bool AtBoundary(TCpuRegs& regs, TCpuBoundary where) override;
  void Watched(uint16_t pc, uint16_t address, uint8_t value, bool write) override;
  void FrameEnd(const TCpuRegs& regs) override;
  void FrameBegin(const TCpuRegs& regs) override;

 private:
  enum TMode : uint8_t { mdRun, mdStepInto, mdStepOver, mdStepOut, mdRunTo, mdFrame, mdBreak };

  void SetMode(TMode mode, uint16_t address = 0);
  void BeginMode(const TCpuRegs& regs);
  void SetTempFlags();
  void SetOpcodeFlags();
  void SetWatchFlags();
  void Rearm();
  bool Stop(TCpuRegs& regs, TStopReason reason, TCpuBoundary where);
  bool Trace(const TCpuRegs& regs);
  int64_t SinceFrameStart(const TCpuRegs& regs) const;
  // Adds the cycles run since the anchor to Counted and moves the anchor to
  // now; Anchor only moves it (the record was replaced meanwhile).
  void CountCycles(const TCpuRegs& regs);
  void Anchor(const TCpuRegs& regs);
  int64_t CyclesRun() const;

  TMachine& Machine;
  std::vector<TWatchpoint> Watches;
  uint32_t BreakpointCount = 0;
  bool BrkStop = false;
  bool UndocumentedStop = false;

  TMode Mode = mdRun;
  bool ModePending = false;   // the mode begins at the next instruction boundary
  uint16_t ModeAddress = 0;   // RunTo's address, StepOver's return address
  bool ModeUsesAddress = false;
  uint8_t ModeStack = 0;      // S when StepOver or StepOut began
  bool OutArmed = false;      // StepOut: the returning RTS/RTI is running
  bool FrameStarting = false; // FrameAdvance: the new frame has begun
  std::vector<uint16_t> TempAddresses;  // where dfTemp is set

  bool Stopped = false;
  TCpuRegs* StoppedRegs = nullptr;  // the record while OnStop runs
  TStopReason Reason = srNone;
  bool AtFrameEnd = false;
  bool HitPending = false;
  TWatchHit LastHit;

  bool TraceOn = false;
  bool TraceAtAddress = false;
  uint16_t TraceAddress = 0;
  bool TraceAtFrame = false;
  uint64_t TraceFrame = 0;

  // The cycles run are counted from CyclesLeft, which only the core moves
  // between the points where this class looks at it: the budget ends, the
  // stops, and RecordReplaced.
  uint64_t FrameCount = 0;
  int64_t Counted = 0;        // cycles run since Attach, up to the anchor
  int64_t AnchorSince = 0;    // SinceFrameStart of the record at the anchor
  int64_t StopwatchBase = 0;  // CyclesRun at the last ResetStopwatch
};
