// kavor-headless: runs the Kavor without a window and without pacing, for a
// given number of frames, with scripted key events, and writes what it ends
// with (screen codes, picture, sound, registers, a snapshot).
//
// The run is the window's: LoadRoms, CpuReset, ResetSound, then CpuRun, whose
// frame callback goes through the window's frame order (machine/FrameLoop.h),
// unpaced and without rewind states, delivers this frame's events and counts
// the frames.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <iostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/BasicProgram.h"
#include "files/Paths.h"
#include "files/Snapshot.h"
#include "machine/FileIo.h"
#include "machine/FrameLoop.h"
#include "machine/KeyQueue.h"
#include "machine/Machine.h"
#include "files/ImageFiles.h"
#include "files/KeyScript.h"
#include "machine/ScreenText.h"
#include "tools/HeadlessDebug.h"

namespace {

constexpr const char* Usage = R"(Usage: kavor-headless [options]
Runs the Kavor without a window and without pacing.

  --roms DIR      ROM images from DIR (default: this program's directory
                  when the images are there, else the installed folder
                  ../share/kavor/roms from it, opened read-only)
  --frames N      run N frames of the cycle budget (default 100; 0 runs no
                  instruction); raised when typed text or the key script
                  needs more, see below
  --type TEXT     type UTF-8 TEXT as a fast typist would: each character's
                  key-down, character and key-up go into the key queue in
                  the event step after frame 1, and the queue hands on one
                  character every 2 frames (its key for a frame, its Shift
                  the next); a newline types Enter; characters without a
                  Windows-1250 code are reported and skipped
  --paste FILE    type the UTF-8 text of FILE as the window's paste does,
                  after --type's text: a newline (LF, CR or CR LF) types
                  Enter, a tab a space; characters the Kavor's keyboard
                  cannot type are skipped, and what does not fit in the
                  queue (65536 events) is refused; both counted on stderr.
                  The file is read only as far as the queue can take it.
                  With --type or --paste the run lasts until the text is
                  typed and 2 frames more (100 with --list), at least N
                  frames
  --keys FILE     deliver the timed events of FILE, one a line:
                    FRAME down VK [shift|ctrl|alt ...]   key-down
                    FRAME char CODE                      character, 0-255 or 'c'
                    FRAME up                             key-up
                  '#' starts a comment. Events of frame F go into the key
                  queue in the event step after frame F, in file order
                  (after the typed text's); the run lasts at least until the
                  last event's frame. Numbers are decimal or 0x hex. The
                  queue hands each event on at once, unless it holds it
                  back: a character or a key-down until 2 frames after the
                  character before it; the key-up, or another key's down,
                  of Backspace, Esc or an arrow until it has been down a
                  whole frame; a character or key-down behind the up of
                  such a key until the next frame; and every event behind
                  one held back.
                  Events still held when the run ends are not delivered.
                  Events of frame 0 come before the first frame; frames must
                  not go backwards. A session recorded in the window adds
                  three lines, and its events go to the machine as recorded,
                  not through the queue:
                    0 snapshot CRC            the --load file it starts from
                                              (its CRC-32; another file is
                                              refused)
                    0 state NAME VALUE ...    key state and speaker level
                                              beside the snapshot
                    FRAME end                 the recording's length
                  A script with an "end" line runs exactly --frames N frames
                  (events after frame N are not delivered), so a replay can
                  stop at any frame of the recording, such as the frame of
                  an F6 in it. A byte-order mark at the start is skipped;
                  a named pipe is read until its writer closes it (none: no
                  events). Frames go up to 2147483648 (2^31); a script
                  larger than 64 MiB is refused.
  --record-frames run exactly the frames up to the --keys script's "end"
                  line (instead of --frames), so that a recorded session
                  ends where its recording stopped
  --until-text TEXT
                  end the run at the first frame whose screen, as
                  --screen-text shows it, holds the UTF-8 TEXT (within a
                  row, so at most 48 characters), and print that frame's
                  number; exit status 3 when the run ends without it
  --screen        print the 16 x 48 screen codes at the end, one line a row:
                  printable ASCII as itself, a backslash as \\, others \xHH
  --screen-text   print the screen at the end as UTF-8 text, as the window's
                  "Kopiraj ekran" copies it: letters as themselves, box
                  drawing and quarter blocks as their Unicode characters,
                  other codes as spaces, trailing blanks trimmed
  --png FILE      write the final 384 x 128 picture as a PNG file
  --wav FILE      write every frame's sound block as the machine makes it,
                  22050 Hz 8-bit mono: the samples up to the frame's last
                  flip of the speaker, nothing for a silent frame
  --audio FILE    write the sound as it plays in real time, as the window's
                  "Snimi zvuk" records it: each frame 19 ms of samples
                  (22050 Hz 8-bit mono), each flip at its cycle, the
                  silences kept
  --load FILE     load a snapshot (.dmp) after the reset and run on from it;
                  a file shorter than 65567 bytes, or one whose frame budget
                  is over 1000000 cycles, is refused (status 1)
  --save FILE     save a snapshot (.dmp) at the end, as the window saves one
                  in the event step after the last frame
  --list FILE     write the BASIC program in memory at the end (with --load
                  and --frames 0, the snapshot's) as UTF-8 text, as LIST
                  shows it:
                  one program line a text line, never wrapped, Croatian
                  letters as themselves; the file is replaced in one step.
                  A damaged program is written up to its first line that
                  does not read well, and stderr says where; with no program
                  the file is empty, and stderr says so. After typed or
                  pasted text the run goes on 100 frames more, so that
                  BASIC has stored the last line (a line put before a
                  full program's first takes it 40 frames to move the rest)
  --regs          print the registers at the end
@DEBUG@
  --help          show this text

File names may not be empty. When standard error is a terminal, a run shows
its progress there once a second (frames done, frames per second).

Exit status: 0 when the run completed (ROM image errors are reported and the
run goes on, as in the window), 1 when a file could not be read or written,
2 for bad arguments, 3 when --until-text's text did not show, 4 when a
breakpoint or watchpoint ended the run, 5 when the program asked to quit
before the last frame (a loaded snapshot whose deferred request is quit; the
outputs are still written, from the state it quit in).
)";

struct TOptions {
  std::string RomDir;
  int64_t Frames = 100;
  bool HaveFrames = false;
  bool RecordFrames = false;
  bool HaveType = false;
  std::string Type;
  std::string Keys;
  std::string Paste;
  bool HaveUntil = false;
  std::u32string Until;
  bool Screen = false;
  bool ScreenTextOut = false;
  std::string Png;
  std::string Wav;
  std::string Audio;
  std::string Load;
  std::string Save;
  std::string List;
  bool Regs = false;
  TDebugOptions Debug;
};

[[noreturn]] void BadArguments(const std::string& message) {
  std::fprintf(stderr, "kavor-headless: %s\nTry 'kavor-headless --help'.\n", message.c_str());
  std::exit(2);
}

std::string Hex(char32_t c) {
  char text[12];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(c));
  return text;
}

// A file name for a message, control bytes written \xHH.
std::string Shown(const std::string& path) {
  const std::string quoted = Quoted(path);
  return quoted.substr(1, quoted.size() - 2);
}

[[noreturn]] void FileFailure(const std::string& what, const std::string& path, const std::string& text) {
  std::fprintf(stderr, "kavor-headless: %s %s: %s.\n", what.c_str(), Shown(path).c_str(), text.c_str());
  std::exit(1);
}

// The text --until-text waits for: characters the screen can show, and not
// only blanks.
std::u32string UntilText(const std::string& utf8) {
  if (utf8.empty()) BadArguments("--until-text needs a text to wait for, not an empty one");
  const std::u32string text = DecodeUtf8(utf8);
  bool visible = false;
  for (char32_t c : text) {
    if (c != U' ' && !ScreenCanShow(c))
      BadArguments("--until-text: " + Quoted(utf8) + " holds a character the screen never shows (" +
                   (c < 0x20 || c == 0x7F ? "a control character" : "U+" + Hex(c)) + ")");
    visible = visible || c != U' ';
  }
  if (!visible) BadArguments("--until-text needs a text with more than blanks");
  // The text is looked for within one row.
  if (text.size() > 48)
    BadArguments("--until-text: " + Quoted(utf8) + " is " + std::to_string(text.size()) +
                 " characters long, longer than a row of the screen (48)");
  return text;
}

TOptions ParseArguments(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) BadArguments(arg + " needs a value");
      return argv[++i];
    };
    // A file or directory name; an empty one is a mistake, not "none".
    auto name = [&]() -> std::string {
      std::string v = value();
      if (v.empty()) BadArguments(arg + " needs a file name, not \"\"");
      return v;
    };
    if (arg == "--help" || arg == "-h") {
      // The debugging options' lines stand in for their marker.
      std::string usage = Usage;
      const std::string marker = "@DEBUG@\n";
      usage.replace(usage.find(marker), marker.size(), DebugUsage);
      std::fputs(usage.c_str(), stdout);
      std::exit(0);
    } else if (arg == "--roms") {
      options.RomDir = name();
    } else if (arg == "--frames") {
      const std::string v = value();
      options.HaveFrames = true;
      auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), options.Frames);
      if (ec != std::errc() || ptr != v.data() + v.size() || v.empty() || options.Frames < 0)
        BadArguments("--frames needs a whole number 0 or more, not " + Quoted(v));
    } else if (arg == "--type") {
      options.HaveType = true;
      options.Type += value();
    } else if (arg == "--keys") {
      options.Keys = name();
    } else if (arg == "--record-frames") {
      options.RecordFrames = true;
    } else if (arg == "--paste") {
      options.Paste = name();
    } else if (arg == "--until-text") {
      options.HaveUntil = true;
      options.Until = UntilText(value());
    } else if (arg == "--screen") {
      options.Screen = true;
    } else if (arg == "--screen-text") {
      options.ScreenTextOut = true;
    } else if (arg == "--png") {
      options.Png = name();
    } else if (arg == "--wav") {
      options.Wav = name();
    } else if (arg == "--audio") {
      options.Audio = name();
    } else if (arg == "--load") {
      options.Load = name();
    } else if (arg == "--save") {
      options.Save = name();
    } else if (arg == "--list") {
      options.List = name();
    } else if (arg == "--regs") {
      options.Regs = true;
    } else if (TakeDebugOption(arg, value, options.Debug)) {
    } else {
      BadArguments("unknown argument " + Quoted(arg));
    }
  }
  if (options.RecordFrames && options.HaveFrames) BadArguments("--frames and --record-frames exclude each other");
  if (options.RecordFrames && options.Keys.empty()) BadArguments("--record-frames needs --keys");
  return options;
}

// ROM image failures: the window's text, after the image's name.
struct TStderrReport : TErrorReport {
  void ReportError(const std::string& message) override { std::fprintf(stderr, "%s.\n", message.c_str()); }
  void ReportFileError(const std::string& path, const std::string& message) override {
    std::fprintf(stderr, "kavor-headless: %s: %s.\n", Shown(path).c_str(), message.c_str());
  }
};

// What the frame callback works on.
struct TRun {
  TMachine* Machine = nullptr;
  TKeyQueue* Keys = nullptr;
  TFrameLoop* Loop = nullptr;
  const std::vector<TKeyEvent>* Events = nullptr;  // sorted by frame
  size_t NextEvent = 0;
  int64_t Frame = 0;
  int64_t Frames = 0;
  // The registers in the last frame callback, where the window takes its
  // snapshots: the core re-arms CyclesLeft after it.
  bool Ended = false;
  TCpuRegs EndRegs{};
  bool WaitForText = false;  // typed or pasted text: run until it is typed
  int64_t IdleSince = -1;    // the frame from which the queue was idle
  int64_t Settle = 2;        // frames after the text for the firmware to act on it
  const std::u32string* Until = nullptr;
  int64_t UntilFrame = 0;    // the frame that showed it
  std::u32string Pasted;     // --paste's text, typed after frame 1
  bool Recorded = false;     // a recorded session: events go to the machine
};
TRun Run;

// The largest --keys script read: far more than any session records.
constexpr size_t MaxKeyScriptBytes = size_t(64) << 20;

// A --keys or --paste file, as far as enough(text) allows: it is asked after
// each block read and ends the reading with true. Opened without waiting,
// like the snapshot files, so that a named pipe with no writer cannot hang
// the start; reading then waits for a writer's lines as a pipe does, and
// ends when it closes.
std::string ReadUserText(const std::string& path, const std::function<bool(const std::string&)>& enough) {
  TFileHandle file(::open(path.c_str(), O_RDONLY | UserFileFlags));
  if (file.Get() < 0) FileFailure("cannot read", path, SystemErrorText(errno));
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  uint8_t buf[65536];
  for (;;) {
    size_t got = 0;
    if (int err = ReadAll(file.Get(), buf, sizeof buf, got)) FileFailure("cannot read", path, SystemErrorText(err));
    text.append(reinterpret_cast<const char*>(buf), got);
    if (got < sizeof buf || enough(text)) return text;
  }
}

// The text of a --paste file, read only as far as the key queue can take
// it: up to the first character that would find it full, and at most 16
// bytes a place (characters the keyboard cannot type take none). Sets cut
// when the file goes on.
std::u32string ReadPaste(const std::string& path, bool& cut) {
  constexpr size_t places = TKeyQueue::Capacity;
  size_t decoded = 0, taking = 0;
  std::u32string text;
  char32_t previous = 0;
  auto enough = [&](const std::string& bytes) {
    // Decodes what has come, up to its last ASCII byte (no sequence is cut
    // there), and counts the places it takes.
    size_t end = bytes.size();
    while (end > decoded && static_cast<unsigned char>(bytes[end - 1]) >= 0x80) --end;
    if (end > decoded) {
      for (char32_t c : DecodeUtf8(bytes.substr(decoded, end - decoded))) {
        if (taking > places) break;
        text += c;
        if (!(c == U'\n' && previous == U'\r') && TKeyQueue::PasteCode(c) >= 0) ++taking;
        previous = c;
      }
      decoded = end;
    }
    cut = taking > places || bytes.size() > 16 * places;
    return cut;
  };
  const std::string bytes = ReadUserText(path, enough);
  if (!cut && decoded < bytes.size()) {
    for (char32_t c : DecodeUtf8(bytes.substr(decoded))) text += c;
  }
  return text;
}

// Progress on a terminal: frames done and frames per second, rewritten in
// place once a second; nothing when standard error is not a terminal.
struct TProgress {
  bool On = false;
  std::chrono::steady_clock::time_point Start, Last;
  int64_t LastFrame = 0;
  bool Shown = false;

  void Begin() {
    On = ::isatty(STDERR_FILENO) == 1;
    Start = Last = std::chrono::steady_clock::now();
  }
  void Frame(int64_t frame, int64_t frames) {
    if (!On) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - Last < std::chrono::seconds(1)) return;
    const double seconds = std::chrono::duration<double>(now - Last).count();
    std::fprintf(stderr, "\rkavor-headless: frame %lld of %lld, %.0f frames/s\033[K",
                 static_cast<long long>(frame), static_cast<long long>(frames), (frame - LastFrame) / seconds);
    std::fflush(stderr);
    Last = now;
    LastFrame = frame;
    Shown = true;
  }
  // Clears the progress line before anything else is written.
  void End() {
    if (Shown) std::fputs("\r\033[K", stderr);
    Shown = false;
  }
};
TProgress Progress;

void PrintScreen(const TMachine& m) {
  std::string line;
  for (int row = 0; row < 16; ++row) {
    line.clear();
    for (int column = 0; column < 48; ++column) {
      const uint8_t code = m.Mem[TMachine::ScreenBase + 64 * row + column];
      if (code == '\\') {
        line += "\\\\";
      } else if (code >= 32 && code <= 126) {
        line += static_cast<char>(code);
      } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", code);
        line += hex;
      }
    }
    std::printf("%s\n", line.c_str());
  }
}

// --list: the program in memory as text; false when the file failed.
bool WriteListing(const std::string& path, const uint8_t* mem) {
  const TBasicListing listing = ListBasicProgram(mem);
  const std::string failure = SaveBasicText(path, listing.Text);
  if (!failure.empty()) {
    std::fprintf(stderr, "kavor-headless: cannot write %s: %s.\n", path.c_str(), failure.c_str());
    return false;
  }
  if (listing.State == TBasicListing::lsDamaged)
    std::fprintf(stderr,
                 "kavor-headless: --list: the BASIC program is damaged at $%04X, after line %u; %s holds the "
                 "%zu line%s before it\n",
                 listing.DamagedAt, listing.LastLine, path.c_str(), listing.Lines, listing.Lines == 1 ? "" : "s");
  else if (listing.State == TBasicListing::lsNoProgram)
    std::fprintf(stderr,
                 "kavor-headless: --list: no BASIC program in memory (the bytes at $%04X are not a program "
                 "line); %s is empty\n",
                 listing.DamagedAt, path.c_str());
  else if (listing.Lines == 0)
    std::fprintf(stderr, "kavor-headless: --list: no BASIC program in memory; %s is empty\n", path.c_str());
  return true;
}

void PrintRegs(const TCpuRegs& r) {
  std::printf("A=%02X X=%02X Y=%02X S=%02X P=%02X PC=%04X CyclesLeft=%d CyclesPerFrame=%d\n", r.A, r.X,
              r.Y, r.S, r.P, r.PC, r.CyclesLeft, r.CyclesPerFrame);
}

}  // namespace

// Ends the run in this frame callback, keeping its registers: the window
// takes its snapshots here, before the core re-arms CyclesLeft.
TCpuRequest EndRun() {
  Run.Ended = true;
  Run.EndRegs = Run.Machine->Regs;
  return crQuit;
}

TCpuRequest FrameCallback() {
  Run.Loop->FrameStep();
  ++Run.Frame;
  if (Run.Until && ScreenText(Run.Machine->Mem).find(*Run.Until) != std::u32string::npos) {
    Run.UntilFrame = Run.Frame;
    return EndRun();
  }
  Run.Loop->EventStep();
  const std::vector<TKeyEvent>& events = *Run.Events;
  while (Run.NextEvent < events.size() && events[Run.NextEvent].Frame <= Run.Frame) {
    if (Run.Recorded)
      DeliverEvent(*Run.Machine, events[Run.NextEvent++]);
    else
      DeliverEvent(*Run.Keys, events[Run.NextEvent++]);
  }
  if (Run.Frame == 1 && !Run.Pasted.empty()) {
    const TPasteState& paste = Run.Keys->Paste(Run.Pasted);
    std::fprintf(stderr, "kavor-headless: --paste: %zu characters to type, %zu skipped\n", paste.Total,
                 paste.Skipped);
    if (paste.Refused > 0)
      std::fprintf(stderr, "kavor-headless: --paste: the queue is full: the last %zu characters are refused\n",
                   paste.Refused);
  }
  // The frame loop's clock only measures the user's time for rewind
  // states, which this run keeps none of.
  Run.Loop->EndEventStep(0);
  Progress.Frame(Run.Frame, Run.Frames);
  if (Run.Frame < Run.Frames) return crNone;
  if (Run.WaitForText) {
    // The typed text's last character has had its frame and its Shift
    // frame; two more frames let the firmware act on it (more for --list).
    if (Run.Keys->Typing()) {
      Run.IdleSince = -1;
      return crNone;
    }
    if (Run.IdleSince < 0) Run.IdleSince = Run.Frame;
    if (Run.Frame < Run.IdleSince + Run.Settle) return crNone;
  }
  return EndRun();
}

int main(int argc, char** argv) {
  // A reader of the trace or of standard output that goes away makes the
  // write fail (and the run say so), instead of ending the program unheard.
  std::signal(SIGPIPE, SIG_IGN);
  const TOptions options = ParseArguments(argc, argv);

  TKeyScript script;
  std::vector<TKeyEvent>& events = script.Events;
  if (options.HaveType) {
    std::vector<std::string> warnings;
    TypeText(options.Type, events, warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "kavor-headless: --type: %s\n", w.c_str());
  }
  const size_t typed = events.size();
  if (!options.Keys.empty()) {
    const std::string text =
        ReadUserText(options.Keys, [](const std::string& bytes) { return bytes.size() > MaxKeyScriptBytes; });
    if (text.size() > MaxKeyScriptBytes)
      FileFailure("cannot read", options.Keys, "larger than 64 MiB, too large for a key script");
    std::istringstream in(text);
    const std::string failure = ParseKeyScript(in, script);
    if (!failure.empty()) BadArguments(Shown(options.Keys) + ": " + failure);
    if (options.RecordFrames && script.EndFrame < 0)
      BadArguments(Shown(options.Keys) + ": --record-frames needs the script's \"end\" line");
    if (script.HasSnapshot && options.Load.empty())
      BadArguments(Shown(options.Keys) + ": the session starts from a snapshot: give it with --load");
  }
  // Events of one frame: the typed character's first, then the script's in
  // file order.
  std::stable_sort(events.begin(), events.end(),
                   [](const TKeyEvent& a, const TKeyEvent& b) { return a.Frame < b.Frame; });

  if (!options.Paste.empty()) {
    bool cut = false;
    Run.Pasted = ReadPaste(options.Paste, cut);
    if (cut)
      std::fprintf(stderr, "kavor-headless: --paste: %s holds more than the key queue can take: the rest is not read\n",
                   Shown(options.Paste).c_str());
  }

  int64_t frames = options.Frames;
  Run.WaitForText = typed > 0 || !Run.Pasted.empty();
  if (Run.WaitForText) frames = std::max<int64_t>(frames, 1);
  // BASIC takes keys ahead while it stores a line, and storing the last
  // one can take longer than the two frames: a line put before the first of
  // a program that fills memory moves all of it, about 40 frames.
  if (!options.List.empty()) Run.Settle = 100;
  if (!events.empty()) frames = std::max(frames, events.back().Frame);
  // A recorded session is not stretched: it runs exactly to its end line,
  // or exactly N frames, so that a replay can stop at any frame of it.
  if (script.EndFrame >= 0) frames = options.RecordFrames ? script.EndFrame : options.Frames;

  TWavWriter wav, audio;
  if (!options.Wav.empty()) {
    const std::string failure = wav.Open(options.Wav);
    if (!failure.empty()) FileFailure("cannot write", options.Wav, failure);
  }
  if (!options.Audio.empty()) {
    const std::string failure = audio.Open(options.Audio);
    if (!failure.empty()) FileFailure("cannot write", options.Audio, failure);
  }

  auto machine = std::make_unique<TMachine>();
  TMachine& m = *machine;
  auto keys = std::make_unique<TKeyQueue>(m);
  auto loop = std::make_unique<TFrameLoop>(m, *keys);
  loop->Throttle = 0;
  loop->KeepHistory = false;
  TMachine::Current = &m;
  if (!options.Wav.empty()) loop->Sound.Blocks = &wav;
  if (!options.Audio.empty()) loop->RecordRealTime(&audio);

  TStderrReport report;
  if (options.RomDir.empty()) {
    const TRomFolder roms = FindRomFolder();
    m.LoadRoms(roms.Dir, report, roms.Access);
  } else {
    m.LoadRoms(options.RomDir, report);
  }

  CpuReset(m.Regs);
  if (!options.Load.empty()) {
    // As a load in the window: registers and memory replaced, and the run
    // goes on with a fresh budget of the loaded CyclesPerFrame.
    // The whole file is read and checked before anything is replaced.
    TSnapshotImage image;
    const std::string failure = ReadSnapshot(options.Load, image);
    if (!failure.empty())
      FileFailure("cannot load", options.Load, image.SystemError ? SystemErrorText(image.SystemError) : failure);
    if (!image.BudgetRunnable())
      FileFailure("cannot load", options.Load, DamagedBudgetText(image.LongestBudget()));
    image.ApplyTo(m.Regs, m.Mem);
    if (script.HasSnapshot) {
      // The file's bytes as loaded, record then memory.
      const uint32_t crc = Crc32(image.Bytes.data(), image.Bytes.size());
      if (crc != script.SnapshotCrc) {
        char text[64];
        std::snprintf(text, sizeof text, "its CRC-32 is 0x%08X, the session's 0x%08X", crc, script.SnapshotCrc);
        BadArguments(Shown(options.Load) + " is not the snapshot the session in " + Shown(options.Keys) + " starts from (" +
                     text + ")");
      }
    }
    m.Regs.CyclesLeft = m.Regs.CyclesPerFrame;
  }
  m.ResetSound();
  if (script.HasState) ApplyKeyState(script.State, m);

  THeadlessDebug debug(m);
  if (const int failed = debug.Setup(options.Debug); failed != 0) return failed;

  Run.Machine = &m;
  Run.Keys = keys.get();
  Run.Loop = loop.get();
  Run.Events = &events;
  Run.Frames = frames;
  // A recorded session holds what the machine received, frame for frame.
  Run.Recorded = script.HasSnapshot || script.HasState || script.EndFrame >= 0;
  // Events of frame 0 come before the first frame.
  while (Run.NextEvent < events.size() && events[Run.NextEvent].Frame == 0) DeliverEvent(m, events[Run.NextEvent++]);
  if (options.HaveUntil) Run.Until = &options.Until;
  Progress.Begin();
  if (frames > 0) CpuRun(m.Regs);
  Progress.End();

  int status = debug.Finish();
  const bool stopped = status == StoppedStatus;
  // The core quits without the frame callback when the loaded record's
  // deferred request is crQuit: the run ends inside frame Frame + 1.
  if (status == 1) {
    // The trace could not be written, which ended the run: that is all.
  } else if (!Run.Ended && !stopped && Run.Frame < frames) {
    std::fprintf(stderr, "kavor-headless: the program asked to quit at frame %lld",
                 static_cast<long long>(Run.Frame + 1));
    if (const size_t left = events.size() - Run.NextEvent)
      std::fprintf(stderr, "; %zu key event%s not delivered", left, left == 1 ? "" : "s");
    std::fputs(".\n", stderr);
    status = 5;
  } else if (options.HaveUntil && !stopped) {
    if (Run.UntilFrame > 0) {
      std::printf("%lld\n", static_cast<long long>(Run.UntilFrame));
    } else {
      std::fprintf(stderr, "kavor-headless: --until-text: not shown in %lld frames\n",
                   static_cast<long long>(Run.Frame));
      status = 3;
    }
  }
  for (auto [writer, path] : {std::pair{&wav, &options.Wav}, std::pair{&audio, &options.Audio}}) {
    if (path->empty()) continue;
    const std::string failure = writer->Close();
    if (!failure.empty()) {
      std::fprintf(stderr, "kavor-headless: cannot write %s: %s.\n", Shown(*path).c_str(), failure.c_str());
      status = 1;
    }
  }
  if (!options.Png.empty()) {
    m.RenderScreen();
    const std::string failure = WriteWholeFile(
        options.Png, EncodePng1(m.ScreenBmp, TMachine::ScreenWidth, TMachine::ScreenHeight, TMachine::ScreenStride));
    if (!failure.empty()) {
      std::fprintf(stderr, "kavor-headless: cannot write %s: %s.\n", Shown(options.Png).c_str(), failure.c_str());
      status = 1;
    }
  }
  if (!options.Save.empty()) {
    // As the window's F6 in the event step after the last frame.
    const std::string failure = SaveSnapshot(options.Save, Run.Ended ? Run.EndRegs : m.Regs, m.Mem);
    if (!failure.empty()) {
      std::fprintf(stderr, "kavor-headless: cannot save %s: %s.\n", Shown(options.Save).c_str(), failure.c_str());
      status = 1;
    }
  }
  if (!options.List.empty() && !WriteListing(options.List, m.Mem)) status = 1;
  if (options.Screen) PrintScreen(m);
  if (options.ScreenTextOut) std::fputs(EncodeUtf8(ScreenText(m.Mem)).c_str(), stdout);
  if (options.Regs || stopped) PrintRegs(m.Regs);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kavor-headless: cannot write the standard output: %s.\n",
                 errno == EPIPE ? "the reader of the pipe went away" : SystemErrorText(errno).c_str());
    status = 1;
  }
  TMachine::Current = nullptr;
  return status;
}
