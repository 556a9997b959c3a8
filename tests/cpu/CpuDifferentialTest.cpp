// The fast core against the plain reference model, on seeded random
// machines: random memory biased toward real instructions and awkward operand
// values, random registers, counters and budgets, and frame callbacks that
// answer crNone, crIrq, crNmi or odd values and sometimes reset or replace the
// record. Both run the same case; every bus operation, every record seen by
// the callback and the final memory must agree.
//
// KAVOR_CPU_DIFF_CASES raises the number of cases (default 2500);
// KAVOR_CPU_DIFF_SEED picks the first case's seed, so a failing case printed
// as "seed S" is rerun alone with KAVOR_CPU_DIFF_SEED=S KAVOR_CPU_DIFF_CASES=1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpu6502/cpu6502.h"
#include "tests/cpu/ReferenceCpu.h"
#include "tests/cpu/TestBus.h"

namespace {

// The documented opcodes, NOP included.
constexpr uint8_t Documented[] = {
    0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1, 0xA2, 0xA6, 0xB6, 0xAE, 0xBE, 0xA0,
    0xA4, 0xB4, 0xAC, 0xBC, 0x85, 0x95, 0x8D, 0x9D, 0x99, 0x81, 0x91, 0x86, 0x96, 0x8E,
    0x84, 0x94, 0x8C, 0xAA, 0xA8, 0x8A, 0x98, 0xBA, 0x9A, 0x48, 0x08, 0x68, 0x28, 0x4C,
    0x6C, 0x20, 0x60, 0x40, 0x00, 0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0, 0x18,
    0x38, 0x58, 0x78, 0xB8, 0xD8, 0xF8, 0xEA, 0x09, 0x05, 0x15, 0x0D, 0x1D, 0x19, 0x01,
    0x11, 0x29, 0x25, 0x35, 0x2D, 0x3D, 0x39, 0x21, 0x31, 0x49, 0x45, 0x55, 0x4D, 0x5D,
    0x59, 0x41, 0x51, 0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71, 0xE9, 0xE5, 0xF5,
    0xED, 0xFD, 0xF9, 0xE1, 0xF1, 0xC9, 0xC5, 0xD5, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1, 0xE0,
    0xE4, 0xEC, 0xC0, 0xC4, 0xCC, 0x24, 0x2C, 0x0A, 0x06, 0x16, 0x0E, 0x1E, 0x4A, 0x46,
    0x56, 0x4E, 0x5E, 0x2A, 0x26, 0x36, 0x2E, 0x3E, 0x6A, 0x66, 0x76, 0x6E, 0x7E, 0xE6,
    0xF6, 0xEE, 0xFE, 0xC6, 0xD6, 0xCE, 0xDE, 0xE8, 0xC8, 0xCA, 0x88,
};
static_assert(sizeof Documented == 151);

constexpr uint8_t Interesting[] = {0x00, 0x7F, 0x80, 0xFF, 0x01, 0xFE, 0x0F, 0x10, 0xF0, 0x99};

class TRandom {
 public:
  explicit TRandom(uint64_t seed) : Engine(seed) {}
  uint32_t Below(uint32_t n) { return uint32_t(Engine() % n); }
  int32_t Between(int32_t lo, int32_t hi) { return lo + int32_t(Below(uint32_t(hi - lo + 1))); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  uint8_t Byte() { return uint8_t(Engine()); }
  // A byte as a program or its data would hold it.
  uint8_t Biased() {
    const uint32_t roll = Below(100);
    if (roll < 45) return Documented[Below(sizeof Documented)];
    if (roll < 60) return Interesting[Below(sizeof Interesting)];
    if (roll < 70) return uint8_t(Below(10) << 4 | Below(10));  // two decimal digits
    if (roll < 75) return uint8_t(Below(16) << 4 | (10 + Below(6)));  // a non-decimal digit
    return Byte();
  }
  uint8_t Register() { return Chance(25) ? Interesting[Below(sizeof Interesting)] : Byte(); }

 private:
  std::mt19937_64 Engine;
};

// What one call of the frame callback does, the same in both runs.
struct TAction {
  uint8_t Answer;
  enum { akNothing, akReset, akReplace } Kind;
  TCpuRegs Replacement;                          // for akReplace
  std::vector<std::pair<uint16_t, uint8_t>> Pokes;  // for akReplace
};

// Everything one case starts from.
struct TCase {
  uint64_t Seed;
  TCpuRegs Regs;
  uint32_t RefuseFrom;
  enum { skRun, skResetFirst, skInterruptFirst } Start;
  uint8_t FirstRequest;
  std::vector<TAction> Actions;  // crQuit after the last
};

// What the callback saw.
struct TSeen {
  TCpuRegs Regs;
  uint64_t MemHash;
};

uint64_t Hash(const uint8_t* mem) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < 65536; i += 8) {
    uint64_t w;
    std::memcpy(&w, mem + i, 8);
    h = (h ^ w) * 1099511628211ull;
  }
  return h;
}

TCpuRegs RandomRegs(TRandom& rnd, uint16_t pc) {
  TCpuRegs r{};
  r.A = rnd.Register();
  r.X = rnd.Register();
  r.Y = rnd.Register();
  r.S = rnd.Register();
  r.P = rnd.Chance(40) ? uint8_t((rnd.Byte() | flagU) & ~flagB) : rnd.Byte();
  r.PC = pc;
  const uint32_t budget = rnd.Below(100);
  r.CyclesPerFrame = budget < 30 ? rnd.Between(-3, 12) : budget < 75 ? rnd.Between(13, 200) : rnd.Between(201, 1500);
  r.CyclesLeft = rnd.Between(-3, std::max(r.CyclesPerFrame, 1) + 3);
  const uint8_t requests[] = {crIrq, crNmi, crQuit, 4, 0x80, 0xFF};
  r.PendingRequest = rnd.Chance(50) ? uint8_t(crNone) : requests[rnd.Below(sizeof requests)];
  const uint32_t deferred = rnd.Below(100);
  r.IrqDeferred = deferred < 80 ? 0 : deferred < 95 ? 1 : rnd.Byte();
  r.CyclesSaved = rnd.Between(-20, 300);
  r.Reserved1 = rnd.Byte();
  r.Reserved2 = uint16_t(rnd.Byte() << 8 | rnd.Byte());
  r.Reserved3 = rnd.Byte();
  return r;
}

uint8_t RandomAnswer(TRandom& rnd) {
  const uint32_t roll = rnd.Below(100);
  if (roll < 40) return crNone;
  if (roll < 65) return crIrq;
  if (roll < 85) return crNmi;
  return uint8_t(rnd.Between(4, 255));
}

// The pristine image every case starts from, and the pages a case rewrites.
class CpuDifferentialTest : public ::testing::Test {
 protected:
  static inline uint8_t Master[65536];
  uint8_t Image[65536];

  static void SetUpTestSuite() {
    TRandom rnd(0x4B41564F52ull);
    for (auto& b : Master) b = rnd.Biased();
  }

  // Builds case `seed` into Image and returns how it starts.
  TCase MakeCase(uint64_t seed) {
    TRandom rnd(seed);
    TCase c{};
    c.Seed = seed;
    std::memcpy(Image, Master, sizeof Image);
    // Zero page, stack, the vectors and a few pages of code get fresh bytes.
    uint16_t pages[4];
    for (auto& p : pages) p = uint16_t(rnd.Below(256) << 8);
    for (int i = 0; i < 256; ++i) {
      Image[i] = rnd.Biased();
      Image[0x100 + i] = rnd.Biased();
      for (uint16_t p : pages) Image[p + i] = rnd.Biased();
    }
    for (int v = 0xFFFA; v <= 0xFFFF; ++v) Image[v] = rnd.Chance(50) ? rnd.Byte() : uint8_t(pages[rnd.Below(4)] >> 8);
    // JMP ($xxFF) and pointers at $FF now and then.
    for (int k = rnd.Below(4); k > 0; --k) {
      const uint16_t at = uint16_t(pages[rnd.Below(4)] + rnd.Below(253));
      Image[at] = 0x6C;
      Image[at + 1] = 0xFF;
      Image[at + 2] = rnd.Byte();
    }
    for (int k = rnd.Below(4); k > 0; --k) {
      const uint8_t ops[] = {0xA1, 0xB1, 0x81, 0x91, 0x61, 0xF1, 0x21, 0xD1};
      const uint16_t at = uint16_t(pages[rnd.Below(4)] + rnd.Below(254));
      Image[at] = ops[rnd.Below(sizeof ops)];
      Image[at + 1] = 0xFF;
    }
    const uint16_t pc = uint16_t(pages[0] + rnd.Below(256));
    c.Regs = RandomRegs(rnd, pc);
    const uint32_t refuse = rnd.Below(100);
    c.RefuseFrom = refuse < 60 ? 65536 : refuse < 90 ? 0xF800 : rnd.Below(65536);
    const uint32_t start = rnd.Below(100);
    c.Start = start < 80 ? TCase::skRun : start < 90 ? TCase::skResetFirst : TCase::skInterruptFirst;
    c.FirstRequest = rnd.Chance(70) ? uint8_t(1 + rnd.Below(2)) : rnd.Byte();
    for (int k = rnd.Between(0, 8); k > 0; --k) {
      TAction a{};
      a.Answer = RandomAnswer(rnd);
      const uint32_t kind = rnd.Below(100);
      a.Kind = kind < 85 ? TAction::akNothing : kind < 92 ? TAction::akReset : TAction::akReplace;
      if (a.Kind == TAction::akReplace) {
        a.Replacement = RandomRegs(rnd, uint16_t(pages[rnd.Below(4)] + rnd.Below(256)));
        for (int n = rnd.Between(1, 16); n > 0; --n) a.Pokes.emplace_back(uint16_t(rnd.Below(65536)), rnd.Biased());
      }
      c.Actions.push_back(a);
    }
    return c;
  }
};

// One run of a case: the same driver for the core and the model.
struct TRun {
  std::vector<TBusAccess> Log;
  std::vector<TSeen> Seen;
  TCpuRegs Regs{};
  uint16_t Returned = 0;
  uint8_t Mem[65536];
};

// The model's bus: a plain array like TestBus, logging the same way.
class TModelBus : public TRefBus {
 public:
  uint8_t* Mem = nullptr;
  uint32_t RefuseFrom = 65536;
  TCpuRegs* Regs = nullptr;
  std::vector<TBusAccess>* Log = nullptr;
  std::function<uint8_t()> Callback;

  uint8_t Fetch(uint16_t address) override {
    Log->push_back({bkFetch, address, Mem[address], Regs->CyclesLeft});
    return Mem[address];
  }
  uint8_t Read(uint16_t address) override {
    Log->push_back({bkRead, address, Mem[address], Regs->CyclesLeft});
    return Mem[address];
  }
  void Write(uint16_t address, uint8_t value) override {
    Log->push_back({bkWrite, address, value, Regs->CyclesLeft});
    if (address < RefuseFrom) Mem[address] = value;
  }
  uint8_t Frame() override { return Callback(); }
};

// The callback both runs share: note what is seen, act, answer.
uint8_t Answer(const TCase& c, size_t& calls, TCpuRegs& regs, uint8_t* mem, std::vector<TSeen>& seen,
               const std::function<void()>& reset) {
  seen.push_back({regs, Hash(mem)});
  if (calls >= c.Actions.size()) return crQuit;
  const TAction& a = c.Actions[calls++];
  if (a.Kind == TAction::akReset) reset();
  if (a.Kind == TAction::akReplace) {
    regs = a.Replacement;
    for (auto [at, b] : a.Pokes) mem[at] = b;
  }
  return a.Answer;
}

// The forms of the core's run loop the cases run against: the plain loop, and
// the checking loop with a debugger attached that stops nothing. It looks
// before every instruction and at every access; its checks must not change a
// single bus operation.
enum TLoopForm {
  lfPlain,          // no debugger attached
  lfArmedIdle,      // the checking loop with nothing set
  lfEveryBoundary,  // called at every boundary, instruction and budget end
  lfEverything,     // every address a breakpoint and watched both ways
  lfSwitching,      // armed and disarmed at random boundaries and frames
};
constexpr TLoopForm LoopForms[] = {lfPlain, lfArmedIdle, lfEveryBoundary, lfEverything, lfSwitching};
constexpr const char* LoopFormNames[] = {"plain", "armed idle", "every boundary", "everything", "switching"};

class TIdleDebug : public TCpuDebug {
 public:
  TLoopForm Form = lfPlain;
  uint64_t State = 1;
  uint64_t Boundaries = 0;

  bool Flip() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return (State >> 61) == 0;  // one time in eight
  }
  bool AtBoundary(TCpuRegs& regs, TCpuBoundary where) override {
    ++Boundaries;
    // The checking loop fetched the opcode to decide on the stop and fetches
    // it again after the stop (the stop may change PC or memory): the first
    // fetch is not the program's.
    if (where == cbInstruction && !TestBus::Log.empty() && TestBus::Log.back().Kind == bkFetch &&
        TestBus::Log.back().Address == regs.PC)
      TestBus::Log.pop_back();
    if (Form == lfSwitching && Flip()) Armed = !Armed;
    return true;
  }
  void Watched(uint16_t, uint16_t, uint8_t, bool) override {}
  void FrameBegin(const TCpuRegs&) override {
    if (Form == lfSwitching && Flip()) Armed = !Armed;
  }
};

void RunCore(const TCase& c, const uint8_t* image, TRun& out, TLoopForm form) {
  auto debug = std::make_unique<TIdleDebug>();
  debug->Form = form;
  debug->State = c.Seed;
  debug->Armed = form != lfPlain;
  debug->EveryBoundary = form == lfEveryBoundary;
  if (form == lfEverything) std::fill(std::begin(debug->AddressFlags), std::end(debug->AddressFlags), uint8_t(dfBreak | dfRead | dfWrite));
  if (form == lfSwitching)
    for (auto& f : debug->AddressFlags) f = debug->Flip() ? dfBreak : 0;
  CpuAttachDebug(form == lfPlain ? nullptr : debug.get());
  TestBus::Clear();
  std::memcpy(TestBus::Mem, image, sizeof TestBus::Mem);
  TestBus::RefuseFrom = c.RefuseFrom;
  TCpuRegs regs = c.Regs;
  TestBus::Regs = &regs;
  size_t calls = 0;
  TestBus::Callback = [&] {
    return TCpuRequest(Answer(c, calls, regs, TestBus::Mem, out.Seen, [&] { CpuReset(regs); }));
  };
  TestBus::Logging = true;
  TestBus::Log.reserve(8192);
  if (c.Start == TCase::skResetFirst) CpuReset(regs);
  if (c.Start == TCase::skInterruptFirst) CpuInterrupt(regs, c.FirstRequest);
  out.Returned = CpuRun(regs);
  CpuAttachDebug(nullptr);
  TestBus::Logging = false;
  out.Log = std::move(TestBus::Log);
  TestBus::Log.clear();
  out.Regs = regs;
  std::memcpy(out.Mem, TestBus::Mem, sizeof out.Mem);
  TestBus::Regs = nullptr;
  TestBus::Callback = nullptr;
}

void RunModel(const TCase& c, const uint8_t* image, TRun& out) {
  std::memcpy(out.Mem, image, sizeof out.Mem);
  TCpuRegs regs = c.Regs;
  TModelBus bus;
  bus.Mem = out.Mem;
  bus.RefuseFrom = c.RefuseFrom;
  bus.Regs = &regs;
  bus.Log = &out.Log;
  out.Log.reserve(8192);
  TReferenceCpu cpu(regs, bus);
  size_t calls = 0;
  bus.Callback = [&] { return Answer(c, calls, regs, out.Mem, out.Seen, [&] { cpu.Reset(); }); };
  if (c.Start == TCase::skResetFirst) cpu.Reset();
  if (c.Start == TCase::skInterruptFirst) cpu.Interrupt(c.FirstRequest);
  out.Returned = cpu.Run();
  out.Regs = regs;
}

std::string RegsText(const TCpuRegs& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "A=%02X X=%02X Y=%02X S=%02X P=%02X PC=%04X CyclesPerFrame=%d CyclesLeft=%d "
                "PendingRequest=%u IrqDeferred=%u CyclesSaved=%d Reserved=%02X/%04X/%02X",
                r.A, r.X, r.Y, r.S, r.P, r.PC, r.CyclesPerFrame, r.CyclesLeft, r.PendingRequest,
                r.IrqDeferred, r.CyclesSaved, r.Reserved1, r.Reserved2, r.Reserved3);
  return buf;
}

bool SameRegs(const TCpuRegs& a, const TCpuRegs& b) {
  return a.A == b.A && a.X == b.X && a.Y == b.Y && a.S == b.S && a.P == b.P && a.PC == b.PC &&
         a.CyclesPerFrame == b.CyclesPerFrame && a.CyclesLeft == b.CyclesLeft &&
         a.PendingRequest == b.PendingRequest && a.IrqDeferred == b.IrqDeferred &&
         a.CyclesSaved == b.CyclesSaved && a.Reserved1 == b.Reserved1 && a.Reserved2 == b.Reserved2 &&
         a.Reserved3 == b.Reserved3;
}

// CyclesLeft is current in the core's record only at writes.
bool SameAccess(const TBusAccess& a, const TBusAccess& b) {
  return a.Kind == b.Kind && a.Address == b.Address && a.Value == b.Value &&
         (a.Kind != bkWrite || a.CyclesLeft == b.CyclesLeft);
}

std::string AccessText(const TBusAccess& a) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c %04X %02X", char(a.Kind), a.Address, a.Value);
  std::string s = buf;
  if (a.Kind == bkWrite) s += " left " + std::to_string(a.CyclesLeft);
  return s;
}

// The first disagreement between core and model, or "".
std::string Compare(const TCase& c, const TRun& core, const TRun& model) {
  std::ostringstream out;
  out << "seed " << c.Seed << ", start " << RegsText(c.Regs) << ", refuse from " << c.RefuseFrom << "\n";
  const size_t n = std::min(core.Log.size(), model.Log.size());
  size_t i = 0;
  while (i < n && SameAccess(core.Log[i], model.Log[i])) ++i;
  if (i < n || core.Log.size() != model.Log.size()) {
    out << "bus operation " << i << " differs (core " << core.Log.size() << " operations, model "
        << model.Log.size() << ")\n";
    for (size_t k = i >= 12 ? i - 12 : 0; k < std::min(i + 3, std::max(core.Log.size(), model.Log.size())); ++k) {
      out << (k == i ? " > " : "   ") << "core "
          << (k < core.Log.size() ? AccessText(core.Log[k]) : std::string("-")) << "   model "
          << (k < model.Log.size() ? AccessText(model.Log[k]) : std::string("-")) << "\n";
    }
    return out.str();
  }
  for (size_t k = 0; k < std::max(core.Seen.size(), model.Seen.size()); ++k) {
    if (k >= core.Seen.size() || k >= model.Seen.size()) {
      out << "callback count differs: core " << core.Seen.size() << ", model " << model.Seen.size() << "\n";
      return out.str();
    }
    if (!SameRegs(core.Seen[k].Regs, model.Seen[k].Regs) || core.Seen[k].MemHash != model.Seen[k].MemHash) {
      out << "callback " << k << " saw\n  core  " << RegsText(core.Seen[k].Regs) << "\n  model "
          << RegsText(model.Seen[k].Regs) << "\n  memory "
          << (core.Seen[k].MemHash == model.Seen[k].MemHash ? "same" : "differs") << "\n";
      return out.str();
    }
  }
  if (!SameRegs(core.Regs, model.Regs) || core.Returned != model.Returned) {
    out << "at the end\n  core  " << RegsText(core.Regs) << " returned " << core.Returned << "\n  model "
        << RegsText(model.Regs) << " returned " << model.Returned << "\n";
    return out.str();
  }
  if (std::memcmp(core.Mem, model.Mem, sizeof core.Mem) != 0) {
    size_t at = 0;
    while (core.Mem[at] == model.Mem[at]) ++at;
    out << "memory differs at the end from $" << std::hex << at << "\n";
    return out.str();
  }
  return "";
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

TEST_F(CpuDifferentialTest, CoreAgreesWithTheReferenceModelOnRandomMachines) {
  const uint64_t cases = EnvNumber("KAVOR_CPU_DIFF_CASES", 2500);
  const uint64_t first = EnvNumber("KAVOR_CPU_DIFF_SEED", 1);
  auto core = std::make_unique<TRun>();
  auto model = std::make_unique<TRun>();
  int failures = 0;
  uint64_t instructions = 0;
  for (uint64_t k = 0; k < cases && failures < 5; ++k) {
    const TCase c = MakeCase(first + k);
    model->Log.clear();
    model->Seen.clear();
    RunModel(c, Image, *model);
    for (const auto& a : model->Log) instructions += a.Kind == bkFetch;
    for (TLoopForm form : LoopForms) {
      core->Log.clear();
      core->Seen.clear();
      RunCore(c, Image, *core, form);
      const std::string diff = Compare(c, *core, *model);
      if (!diff.empty()) {
        ++failures;
        ADD_FAILURE() << "loop form " << LoopFormNames[form] << ", " << diff;
      }
    }
  }
  std::printf("%llu cases, %llu bus fetches in the model\n", (unsigned long long)cases,
              (unsigned long long)instructions);
}

}  // namespace
