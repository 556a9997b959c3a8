// A plain reference model of the Kavor's 6502, for checking the fast core.
//
// How to drive it: implement TRefBus over some memory, give a TReferenceCpu
// the record and the bus, then call Reset, Run or Interrupt exactly as one
// would call CpuReset, CpuRun and CpuInterrupt. The model keeps every flag
// whole in the record's P, holds no register outside the record and runs one
// switch case per opcode, so each rule can be read off one line; it is slow
// on purpose and has no use outside the tests.
#pragma once

#include <cstdint>

#include "cpu6502/cpu6502.h"

// The model's way to memory and to the frame callback.
class TRefBus {
 public:
  virtual ~TRefBus() = default;
  // The plain read: opcodes, operand bytes, (zp,X)/(zp),Y pointers, pulls.
  virtual uint8_t Fetch(uint16_t address) = 0;
  // The device-aware read: data operands, JMP (ind) pointers, vectors.
  virtual uint8_t Read(uint16_t address) = 0;
  // Stores, read-modify-write results and pushes.
  virtual void Write(uint16_t address, uint8_t value) = 0;
  // The end of a cycle budget.
  virtual uint8_t Frame() = 0;
};

class TReferenceCpu {
 public:
  TReferenceCpu(TCpuRegs& regs, TRefBus& bus) : R(regs), Bus(bus) {}

  // Reset state, PC from $FFFC/$FFFD, a fresh budget, no pending request.
  void Reset();
  // Runs until the frame callback or the deferred path answers crQuit.
  uint16_t Run();
  // Takes crNmi, or crIrq while I is clear; ignores every other request.
  void Interrupt(uint8_t request);

  // The base cycles of each opcode, kept apart from the core's CycleTable
  // so that a slip in either shows as a disagreement.
  static const uint8_t Cycles[256];

 private:
  enum TMode { amImm, amZp, amZpX, amZpY, amAbs, amAbsX, amAbsY, amIndX, amIndY };

  TCpuRegs& R;
  TRefBus& Bus;

  void Execute(uint8_t opcode);
  uint8_t FetchPc();
  uint16_t Address(TMode mode);
  uint8_t Load(TMode mode);
  void Push(uint8_t value);
  uint8_t Pull();
  void SetNZ(uint8_t value);
  void SetFlag(uint8_t flag, bool on);
  void ArmDeferred();
  void Branch(bool taken);
  void Adc(uint8_t m);
  void Sbc(uint8_t m);
  void Compare(uint8_t q, uint8_t m);
  void Bit(uint8_t m);
  uint8_t Asl(uint8_t old);
  uint8_t Lsr(uint8_t old);
  uint8_t Rol(uint8_t old);
  uint8_t Ror(uint8_t old);
  template <typename TOp>
  void Modify(TMode mode, TOp op);
};
