/*
 * Turns the text of the debugging options into breakpoints, watchpoints and a trace on a
 * TDebugger, and a stop into a message and an exit status. The options are kept as raw strings
 * until Setup, because the symbols must be loaded before any address can be resolved. During the
 * run two callbacks carry the results back: OnTrace formats and writes a line, and OnStop sets
 * Stopped. Finish then reads Stopped and TraceError, so it belongs after the run.
 */
#include "tools/HeadlessDebug.h"

#include <cerrno>
#include <charconv>
#include <span>

#include <fcntl.h>
#include <unistd.h>

#include "disasm/Disassembler.h"
#include "files/KeyScript.h"
#include "machine/FileIo.h"
#include "machine/Machine.h"

// The status 4 in this text repeats StoppedStatus from the header; change the two together.
const char* const DebugUsage = R"(  --symbols FILE  name addresses from FILE, a label file as ld65 -Ln writes it
                  (our firmware's is firmware.lbl beside the ROM images)
  --break ADDR    end the run before the instruction at ADDR runs, print the
                  registers as --regs does and exit with status 4; ADDR is
                  hexadecimal as the monitor writes it (F809 or $F809) or a
                  symbol (GETKEY, GETKEY+3); may be given more than once
  --watch RANGE[:r|w|rw]
                  end the run in the same way after an instruction reads (r),
                  writes (w) or does either (rw, the default) to RANGE, ADDR
                  or ADDR-ADDR; the keyboard rows $BFE0-$BFE7, the speaker
                  $BFE0 and the port $2000 count; may be given more than once
  --trace FILE    write one line to FILE for each instruction, before it
                  runs (see "Debugging headless" in the README)
  --trace-from ADDR|frame:N
                  start the trace at the first arrival at ADDR, or at the
                  first instruction after N frames (frame:0, the default, is
                  the start)
)";

namespace {

// srNone, or a value without a case, falls through to the plain "stop". Finish words srWatch
// itself, with the access that caused it.
const char* StopText(TStopReason reason) {
  switch (reason) {
    case srBreakpoint: return "breakpoint";
    case srWatch: return "watchpoint";
    case srBrk: return "BRK";
    case srUndocumented: return "undocumented opcode";
    case srStep: return "step";
    case srRunTo: return "run to";
    case srFrame: return "frame";
    case srBreakRequest: return "break";
    case srNone: break;
  }
  return "stop";
}

// Each text brings its own leading blank, so Finish can put it straight after the address; plain
// memory adds nothing.
const char* DeviceText(TDevice device) {
  switch (device) {
    case dvPort: return " (port $2000)";
    case dvKeyboard: return " (keyboard row)";
    case dvSpeaker: return " (speaker)";
    case dvRom: return " (ROM, write dropped)";
    case dvMemory: break;
  }
  return "";
}

const char* ParseProblem(TAddressParse parse) {
  switch (parse) {
    case apEmpty: return "an address is missing";
    case apBadNumber: return "not a hexadecimal address of 1 to 4 digits, nor a symbol";
    case apUnknownSymbol: return "unknown symbol";
    case apAmbiguousSymbol: return "the symbol names more than one address";
    case apPastEnd: return "the address lies past $FFFF";
    case apOk: break;
  }
  return "bad address";
}

// A file name for a message, control bytes written \xHH.
std::string Shown(const std::string& path) {
  // The first and last characters, the quote marks, are dropped, which relies on Quoted returning
  // at least two characters.
  const std::string quoted = Quoted(path);
  return quoted.substr(1, quoted.size() - 2);
}

constexpr char Hex[] = "0123456789ABCDEF";

char* PutHex2(char* p, uint8_t v) {
  p[0] = Hex[v >> 4];
  p[1] = Hex[v & 15];
  return p + 2;
}

// Writes five characters, such as "A=0F ", the blank included; TraceLine's reserve counts on that.
char* PutReg(char* p, char name, uint8_t v) {
  *p++ = name;
  *p++ = '=';
  p = PutHex2(p, v);
  *p++ = ' ';
  return p;
}

// Blanks up to column `width` of the field that started at `start`, and at
// least one.
char* PadTo(char* p, const char* start, size_t width) {
  // The next field starts width + 1 characters after start: with width 9, the 8 characters of "20
  // 09 F8" get two blanks. A field already that long still gets one, so fields never run together.
  do *p++ = ' ';
  while (size_t(p - start) < width + 1);
  return p;
}

}  // namespace

// value() is called only once the name has matched, so an argument that is not ours consumes
// nothing after it. A repeated --break or --watch adds to its list, while for the other options
// the last value wins.
bool TakeDebugOption(const std::string& arg, const std::function<std::string()>& value, TDebugOptions& options) {
  if (arg == "--symbols") {
    options.Symbols = value();
  } else if (arg == "--break") {
    options.Breaks.push_back(value());
  } else if (arg == "--watch") {
    options.Watches.push_back(value());
  } else if (arg == "--trace") {
    options.Trace = value();
  } else if (arg == "--trace-from") {
    options.TraceFrom = value();
  } else {
    return false;
  }
  return true;
}

std::string ParseWatch(const std::string& text, const TSymbols* symbols, TWatchpoint& watch) {
  std::string range = text;
  watch.Kind = wkRead | wkWrite;
  // The last colon splits off the kind: "BFE0-BFE7:w" gives the range "BFE0-BFE7" and wkWrite. An
  // empty kind, as in "BFE0:", is refused rather than taken as rw.
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    const std::string kind = text.substr(colon + 1);
    if (kind == "r") {
      watch.Kind = wkRead;
    } else if (kind == "w") {
      watch.Kind = wkWrite;
    } else if (kind == "rw" || kind == "wr") {
      watch.Kind = wkRead | wkWrite;
    } else {
      return "the kind after ':' must be r, w or rw";
    }
    range = text.substr(0, colon);
  }
  const TAddressParse parse = ParseRange(range, symbols, watch.First, watch.Last);
  if (parse != apOk) {
    // "BFE0:r:w": the range ends in a kind of its own.
    const size_t second = range.rfind(':');
    if (second != std::string::npos) {
      const std::string kind = range.substr(second + 1);
      if (kind == "r" || kind == "w" || kind == "rw" || kind == "wr")
        return "one kind after ':', r, w or rw, not " + Quoted(kind + ":" + text.substr(colon + 1));
    }
    return std::string("malformed range: ") + ParseProblem(parse);
  }
  return "";
}

std::string TraceLine(uint64_t frame, const TCpuRegs& regs, const uint8_t* mem, const TSymbols* symbols) {
  // The span has a fixed extent, so mem must point to the whole 64 KB address space.
  const TInstruction in = Disassemble(regs.PC, std::span<const uint8_t, 65536>(mem, 65536), symbols);
  char buf[160];
  char* p = buf;
  // FRAME: at least six digits.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, frame);
  (void)ec;
  // Frame 42 becomes "000042"; a number longer than six digits is written in full and shifts the
  // rest of the line.
  for (ptrdiff_t n = end - digits; n < 6; ++n) *p++ = '0';
  for (const char* d = digits; d < end; ++d) *p++ = *d;
  *p++ = ' ';
  p = PutHex2(p, uint8_t(regs.PC >> 8));
  p = PutHex2(p, uint8_t(regs.PC));
  *p++ = ' ';
  *p++ = ' ';
  const char* field = p;
  for (int k = 0; k < in.Length; ++k) {
    if (k > 0) *p++ = ' ';
    p = PutHex2(p, in.Bytes[k]);
  }
  p = PadTo(p, field, 9);
  field = p;
  // Holds back 64 bytes for what follows the text: at least one blank, five registers of 5
  // characters, "CL=", the cycle count and the newline. With a six-digit frame p is 23 characters
  // in, so the text may take 73; anything longer is cut.
  const size_t room = sizeof buf - 64 - size_t(p - buf);
  const size_t n = in.Text.size() < room ? in.Text.size() : room;
  for (size_t k = 0; k < n; ++k) *p++ = in.Text[k];
  p = PadTo(p, field, 20);
  p = PutReg(p, 'A', regs.A);
  p = PutReg(p, 'X', regs.X);
  p = PutReg(p, 'Y', regs.Y);
  p = PutReg(p, 'S', regs.S);
  p = PutReg(p, 'P', regs.P);
  *p++ = 'C';
  *p++ = 'L';
  *p++ = '=';
  // The limit stops one byte short of the buffer's end to leave room for the newline.
  p = std::to_chars(p, buf + sizeof buf - 1, regs.CyclesLeft).ptr;
  *p++ = '\n';
  return std::string(buf, p);
}

THeadlessDebug::THeadlessDebug(TMachine& machine) : Machine(machine), Debugger(machine) {}

// Detaches before closing, so the trace callback is not left attached to a closed file. This also
// runs after Finish, and after a Setup that returned before Attach, so Detach has to accept both.
THeadlessDebug::~THeadlessDebug() {
  Debugger.Detach();
  if (TraceFile) std::fclose(TraceFile);
}

int THeadlessDebug::Setup(const TDebugOptions& options) {
  // Any() ignores TraceFrom, so it is tested here as well; otherwise --trace-from alone would be
  // dropped silently instead of reaching the "needs --trace" message.
  if (!options.Any() && options.TraceFrom.empty()) return 0;
  if (!options.Symbols.empty()) {
    const TSymbolLoad load = Symbols.LoadFile(options.Symbols);
    if (!load.Opened) {
      std::fprintf(stderr, "kavor-headless: cannot read %s: %s.\n", Shown(options.Symbols).c_str(),
                   SystemErrorText(load.Error).c_str());
      return 1;
    }
    for (const TSymbolWarning& w : load.Warnings)
      std::fprintf(stderr, "kavor-headless: %s: %s\n", Shown(options.Symbols).c_str(), WarningText(w).c_str());
    if (load.MoreWarnings > 0)
      std::fprintf(stderr, "kavor-headless: %s: %zu more warnings\n", Shown(options.Symbols).c_str(), load.MoreWarnings);
    HaveSymbols = true;
  }
  // A null pointer stands for "no symbol file" here, in WriteTrace and in Finish.
  const TSymbols* symbols = HaveSymbols ? &Symbols : nullptr;
  auto bad = [](const std::string& message) {
    std::fprintf(stderr, "kavor-headless: %s\nTry 'kavor-headless --help'.\n", message.c_str());
    return 2;
  };

  for (const std::string& text : options.Breaks) {
    uint16_t address = 0;
    const TAddressParse parse = ParseAddress(text, symbols, address);
    if (parse != apOk) return bad("--break " + Quoted(text) + ": " + ParseProblem(parse));
    Debugger.SetBreakpoint(address);
  }
  for (const std::string& text : options.Watches) {
    TWatchpoint watch;
    const std::string problem = ParseWatch(text, symbols, watch);
    if (!problem.empty()) return bad("--watch " + Quoted(text) + ": " + problem);
    Debugger.AddWatchpoint(watch);
  }

  uint16_t traceAddress = 0;
  bool traceAtAddress = false;
  uint64_t traceFrame = 0;
  if (!options.TraceFrom.empty()) {
    if (options.Trace.empty()) return bad("--trace-from needs --trace");
    const std::string& from = options.TraceFrom;
    if (from.rfind("frame:", 0) == 0) {
      const char* first = from.data() + 6;
      const char* last = from.data() + from.size();
      const auto [ptr, ec] = std::from_chars(first, last, traceFrame);
      // from_chars stops at the first character that is not a digit, so "frame:12x" is caught by
      // ptr != last; a sign, a blank or a number too large for 64 bits fails as well.
      if (ec != std::errc() || ptr != last || first == last)
        return bad("--trace-from " + Quoted(from) + ": frame:N needs a whole number 0 or more");
    } else {
      const TAddressParse parse = ParseAddress(from, symbols, traceAddress);
      if (parse != apOk) return bad("--trace-from " + Quoted(from) + ": " + ParseProblem(parse));
      traceAtAddress = true;
    }
  }

  // Opened only after every address has been accepted, because O_TRUNC empties an existing file
  // and a mistyped option should not cost the user an old trace.
  if (!options.Trace.empty()) {
    TracePath = options.Trace;
    // Opened without waiting: a named pipe that nothing reads is an error,
    // not a wait for ever. Writing then waits for the reader as a pipe does.
    const int fd = ::open(TracePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | UserFileFlags, 0666);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      // Back to blocking writes: left non-blocking, a full pipe would fail with EAGAIN whenever
      // the reader fell behind.
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      TraceFile = ::fdopen(fd, "wb");
      if (!TraceFile) ::close(fd);
    }
    if (!TraceFile) {
      // Saved at once, since the calls that build and print the message may change errno.
      const int err = errno;
      std::fprintf(stderr, "kavor-headless: cannot write %s: %s.\n", Shown(TracePath).c_str(),
                   err == ENXIO ? "nothing reads from the named pipe" : SystemErrorText(err).c_str());
      return 1;
    }
    TraceBuffer.resize(1 << 20);
    // setvbuf must come before any other use of the stream, and the stream keeps using this memory
    // until fclose. TraceBuffer is therefore a member and must not be resized while the file is
    // open.
    std::setvbuf(TraceFile, TraceBuffer.data(), _IOFBF, TraceBuffer.size());
    Debugger.OnTrace = [this](const TCpuRegs& regs) { return WriteTrace(regs); };
  }

  Debugger.OnStop = [this](TDebugger&) {
    Stopped = true;
    return false;
  };
  Debugger.Attach();
  if (TraceFile) {
    if (traceAtAddress) {
      Debugger.StartTraceAt(traceAddress);
    } else {
      // Without --trace-from, traceFrame is still 0 and the trace covers the run from its start.
      Debugger.StartTraceAtFrame(traceFrame);
    }
  }
  return 0;
}

bool THeadlessDebug::WriteTrace(const TCpuRegs& regs) {
  const std::string line = TraceLine(Debugger.Frames(), regs, Machine.Mem, HaveSymbols ? &Symbols : nullptr);
  if (std::fwrite(line.data(), 1, line.size(), TraceFile) == line.size()) return true;
  // EIO fills in when errno is unset, because Finish takes a TraceError of 0 to mean that nothing
  // failed.
  TraceError = errno != 0 ? errno : EIO;
  return false;
}

int THeadlessDebug::Finish() {
  int status = 0;
  if (TraceFile) {
    // With a 1 MB buffer, a full disk or a closed pipe may show up only at this flush or at the
    // close, so both are checked. An error met earlier is kept, as it is the one that explains the
    // failure.
    if (TraceError == 0 && (std::fflush(TraceFile) != 0 || std::ferror(TraceFile))) TraceError = errno != 0 ? errno : EIO;
    if (std::fclose(TraceFile) != 0 && TraceError == 0) TraceError = errno != 0 ? errno : EIO;
    // Cleared so that the destructor does not close the file a second time.
    TraceFile = nullptr;
    if (TraceError != 0) {
      std::fprintf(stderr, "kavor-headless: cannot write %s: %s.\n", Shown(TracePath).c_str(),
                   TraceError == EPIPE ? "the reader of the pipe went away" : SystemErrorText(TraceError).c_str());
      status = 1;
    }
  }
  Debugger.Detach();
  if (!Stopped) return status;

  const TCpuRegs& r = Machine.Regs;
  const std::string name = SymbolText(HaveSymbols ? &Symbols : nullptr, r.PC);
  const std::string at = name.empty() ? std::string() : " (" + name + ")";
  // A watchpoint ends the run after the access, so two addresses are given: a three-byte read at
  // F809 that goes straight on is reported as the instruction at F809, stopped at F80C.
  if (Debugger.StopReason() == srWatch) {
    const TWatchHit& h = Debugger.Hit();
    std::fprintf(stderr, "kavor-headless: watchpoint: the instruction at %04X %s %04X%s: %02X; stopped at %04X%s\n",
                 h.Pc, h.Write ? "wrote to" : "read", h.Address, DeviceText(h.Device), h.Value, r.PC, at.c_str());
  } else {
    std::fprintf(stderr, "kavor-headless: %s at %04X%s\n", StopText(Debugger.StopReason()), r.PC, at.c_str());
  }
  // A failed trace outranks the stop: the stop is still printed, but the status is 1, not 4.
  return status != 0 ? status : StoppedStatus;
}
