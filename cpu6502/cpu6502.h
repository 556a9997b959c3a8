// The 6502 core of the Kavor.
//
// How to drive it: keep one TCpuRegs, set CyclesPerFrame (20000 on the Kavor),
// call CpuReset, then CpuRun. CpuRun executes instructions against the cycle
// budget and calls FrameCallback each time the budget is spent; it returns
// when the callback answers crQuit. The core owns no memory: it reaches the
// address space only through the four free functions declared at the bottom,
// which the program linking the core defines (the emulator forwards them to
// its machine, a test to a plain array).
//
// The core allocates nothing, throws nothing and accepts every opcode byte
// and every register value. It keeps no register value of its own across a
// call of FrameCallback, so the callback may reset or replace the record.
//
// A debugger may be attached (TCpuDebug, at the end of this file): it is
// optional, and a program that has none defines nothing more.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The answer of the frame callback. Any other byte value is accepted and
// ignored by CpuInterrupt.
enum TCpuRequest : uint8_t {
  crNone = 0,  // continue
  crIrq = 1,   // request a maskable interrupt
  crNmi = 2,   // request a non-maskable interrupt
  crQuit = 3,  // leave the run loop
};

// The register record. Its byte image is the 32-byte register block of a
// snapshot file, so the field order, widths and the filler bytes between
// fields (natural alignment) are fixed.
struct TCpuRegs {
  uint8_t A;
  uint8_t P;
  uint8_t X;
  uint8_t Y;
  uint8_t S;
  uint8_t Filler1;
  uint16_t PC;
  int32_t CyclesPerFrame;  // budget between two frame callbacks
  int32_t CyclesLeft;      // counts down; zero or below ends the budget
  uint8_t PendingRequest;  // what the deferred-interrupt path acts on
  uint8_t IrqDeferred;     // 1 while the deferred-interrupt path is armed
  uint8_t Filler2[2];
  int32_t CyclesSaved;     // CyclesLeft saved while the path is armed
  uint8_t Reserved1;
  uint8_t Filler3;
  uint16_t Reserved2;
  uint8_t Reserved3;
  uint8_t Filler4[3];
};

static_assert(std::endian::native == std::endian::little,
              "the snapshot register block is the little-endian record");
static_assert(sizeof(TCpuRegs) == 32);
static_assert(offsetof(TCpuRegs, A) == 0);
static_assert(offsetof(TCpuRegs, P) == 1);
static_assert(offsetof(TCpuRegs, X) == 2);
static_assert(offsetof(TCpuRegs, Y) == 3);
static_assert(offsetof(TCpuRegs, S) == 4);
static_assert(offsetof(TCpuRegs, PC) == 6);
static_assert(offsetof(TCpuRegs, CyclesPerFrame) == 8);
static_assert(offsetof(TCpuRegs, CyclesLeft) == 12);
static_assert(offsetof(TCpuRegs, PendingRequest) == 16);
static_assert(offsetof(TCpuRegs, IrqDeferred) == 17);
static_assert(offsetof(TCpuRegs, CyclesSaved) == 20);
static_assert(offsetof(TCpuRegs, Reserved1) == 24);
static_assert(offsetof(TCpuRegs, Reserved2) == 26);
static_assert(offsetof(TCpuRegs, Reserved3) == 28);

// Status register bits.
constexpr uint8_t flagN = 0x80;
constexpr uint8_t flagV = 0x40;
constexpr uint8_t flagU = 0x20;  // unused, reads as 1 after a reset
constexpr uint8_t flagB = 0x10;
constexpr uint8_t flagD = 0x08;
constexpr uint8_t flagI = 0x04;
constexpr uint8_t flagZ = 0x02;
constexpr uint8_t flagC = 0x01;

// Base cycles charged per opcode, before the instruction runs.
extern const uint8_t CycleTable[256];
// N and Z bits for each byte value: $02 for 0, $80 for 128..255, else 0.
extern const uint8_t NZTable[256];

// Puts the processor into its reset state and loads PC from $FFFC/$FFFD.
void CpuReset(TCpuRegs& regs);
// Runs until FrameCallback (or a deferred request) answers crQuit; returns PC.
uint16_t CpuRun(TCpuRegs& regs);
// Enters an interrupt for crNmi, or for crIrq while I is clear; else nothing.
void CpuInterrupt(TCpuRegs& regs, uint8_t request);

// Supplied by the program that links the core.
// The plain read: instruction bytes, the (zp,X)/(zp),Y pointers, stack pulls.
uint8_t BusFetch(uint16_t address);
// The device-aware read: data operands, JMP (ind) pointers, the vectors.
uint8_t BusRead(uint16_t address);
// Every write: stores, read-modify-write results, stack pushes.
void BusWrite(uint16_t address, uint8_t value);
// Called at the end of each cycle budget.
TCpuRequest FrameCallback();

// ---- Debugging (optional) --------------------------------------------------
//
// A program that never calls CpuAttachDebug runs the plain loop and needs to
// define nothing beyond the four functions above. With a TCpuDebug attached
// and Armed, CpuRun runs a second form of the same loop (the same instruction
// bodies) that looks at the tables below before every instruction and at
// every data access, and calls the virtual operations at instruction
// boundaries. CpuRun changes form only at a boundary: an Armed set while the
// machine runs (in the frame callback, say) takes effect when the callback
// returns, an Armed cleared in AtBoundary takes effect at once.

// Bits of TCpuDebug::AddressFlags.
constexpr uint8_t dfBreak = 0x01;  // call AtBoundary before the instruction at this address
constexpr uint8_t dfTemp = 0x02;   // the same, for the debugger's own one-shot stops
constexpr uint8_t dfRead = 0x04;   // report data reads of this address
constexpr uint8_t dfWrite = 0x08;  // report writes to this address

// Where AtBoundary is called.
enum TCpuBoundary : uint8_t {
  cbInstruction = 0,  // the instruction at PC runs when AtBoundary returns true
  cbFrameEnd = 1,     // the budget is spent: the end-of-budget check (frame
                      // callback or deferred request) comes next, then the
                      // instruction at the PC it leaves
};

class TCpuDebug {
 public:
  virtual ~TCpuDebug() = default;

  // Per address: dfBreak and dfTemp stop before the instruction there;
  // dfRead and dfWrite report accesses through Watched.
  uint8_t AddressFlags[65536]{};
  // Per opcode: nonzero calls AtBoundary before every instruction with it.
  uint8_t OpcodeFlags[256]{};
  // Calls AtBoundary at every boundary of either kind (stepping, tracing,
  // and the stop after a watched access).
  bool EveryBoundary = false;
  // The checking loop runs only while this is set.
  bool Armed = false;
  // Whether any address may carry dfRead or dfWrite. A debugger that has no
  // watched address may clear it: the checking loop then leaves out its look
  // at every data access (and Watched is not called). Like Armed, a change
  // takes effect where the core next looks at Armed.
  bool AccessesWatched = true;

  // At an instruction boundary with the record whole (every register,
  // CyclesLeft and the deferred-interrupt fields stored): the record may be
  // read, changed or replaced, memory too, and the caller may run its own
  // event loop here. Returns false to make CpuRun return PC at once (the
  // instruction at PC has not run), true to go on from the record as it is
  // now; when PC was changed, the instruction at the new PC runs next
  // without another check.
  virtual bool AtBoundary(TCpuRegs& regs, TCpuBoundary where) = 0;
  // A data access of an address with dfRead or dfWrite, made by the
  // instruction at pc: reads through BusRead (value: what it returned) and the
  // (zp,X)/(zp),Y pointer bytes and stack pulls; writes through BusWrite
  // (value: the byte written; the bus may have refused it or given it to a
  // device). Called while the instruction runs or, in the core's tail-call
  // build, once it is done, before the end-of-budget check and the next
  // boundary; either way once per access, in their order. The record may not
  // be whole here: set EveryBoundary to stop once the instruction is done.
  virtual void Watched(uint16_t pc, uint16_t address, uint8_t value, bool write) = 0;
  // The end of a budget, just before FrameCallback is called (in either form
  // of the loop, whenever a TCpuDebug is attached): CyclesLeft holds what the
  // budget's last instruction left. Not called for the deferred-request path.
  virtual void FrameEnd(const TCpuRegs& regs) { (void)regs; }
  // After FrameCallback, with the new budget loaded (and before any
  // interrupt it asked for is entered).
  virtual void FrameBegin(const TCpuRegs& regs) { (void)regs; }
};

// True for NOP ($EA) and every opcode without an instruction, which the core
// runs as a one-byte no-op.
bool CpuIsNoOp(uint8_t opcode);

// Attaches (or with nullptr detaches) the debugger CpuRun consults. Only
// between runs or from inside the frame callback or AtBoundary.
void CpuAttachDebug(TCpuDebug* debug);
// The attached debugger, or nullptr.
TCpuDebug* CpuAttachedDebug();
