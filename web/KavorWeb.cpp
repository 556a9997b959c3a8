// The page's machine: a thin C interface over one TMachine, its key queue
// and the frame order every front end shares (machine/FrameLoop.h), for the
// page's JavaScript. The page calls kwFrame for each frame that kwFrameDue
// lets run; CpuRun returns after every frame (the frame callback answers
// crQuit), so the browser's event loop runs between two frames as the
// window's event step does. Files (ROM images, snapshots) pass through the
// in-memory file system, so the machine's own loaders and their messages
// serve the page unchanged.
#include <emscripten/emscripten.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "files/KeyScript.h"
#include "files/BasicProgram.h"
#include "files/Snapshot.h"
#include "machine/FrameLoop.h"
#include "machine/HostKeys.h"
#include "machine/KeyQueue.h"
#include "machine/LiveSound.h"
#include "machine/Machine.h"
#include "machine/ScreenText.h"
#include "machine/StatusLine.h"
#include "machine/Win1250.h"

namespace {

// Collects the loader's reports, one a line.
struct TCollectedErrors : TErrorReport {
  std::string Text;
  void ReportError(const std::string& message) override {
    if (!Text.empty()) Text += '\n';
    Text += message;
  }
};

// Each frame's block on its way to the page's Web Audio queue: what the
// live output makes of it (stretched to the device's rate, primed, ramped)
// waits here until the page takes it, with the playback's pause and start.
struct TWebSound : TAudioOutput {
  TLiveOutput Live;
  bool On = false;        // a device plays and the page is not muted
  uint32_t Queued = 0;    // bytes the device still holds, as the page says
  std::basic_string<uint8_t> Bytes;
  int Flags = 0;          // 1: pause playback, 2: start it (the last decision)
  void QueueBlock(const uint8_t* samples, int count) override {
    if (!On || count < 0) return;
    const TLiveOutput::TAction a = Live.Block(Queued, samples, count);
    if (a.Pause) Flags = (Flags & ~2) | 1;
    if (a.Bytes) {
      Bytes.append(a.Bytes->data(), a.Bytes->size());
      Queued += static_cast<uint32_t>(a.Bytes->size());
    }
    if (a.Start) Flags = (Flags & ~1) | 2;
  }
};

// The events that reach the machine, as key script lines (the test hook).
struct TKeyRecord : TKeyLog {
  std::string Lines;
  void KeyEvent(const TKeyEvent& event) override { Lines += FormatKeyEvent(event) + '\n'; }
};

struct TPage {
  TMachine Machine;
  TKeyQueue Keys{Machine};
  TFrameLoop Loop{Machine, Keys};
  TWebSound Sound;
  TKeyRecord KeyRecord;
  bool Running = false;
  // A key script's events (the test hook): handed to the queue in the event
  // step after their frame, as the headless runner hands them.
  TKeyScript Script;
  size_t NextEvent = 0;
  int64_t Frame = 0;  // frames since Run
  std::string Text;   // the last string handed out
  // What the page last drew and showed as text, to tell it when they change.
  uint8_t ShownBits[TMachine::ScreenHeight * TMachine::ScreenStride]{};
  uint8_t ShownCodes[16 * 64]{};
  bool Shown = false;
};

TPage* Page = nullptr;

const char* Out(std::string text) {
  Page->Text = std::move(text);
  return Page->Text.c_str();
}

// The page's millisecond clock (the browser's performance.now()).
uint32_t Now() { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); }

// The speaker goes quiet (a hold, a stop): its output ramps to silence, as
// the window's does.
void QuietSpeaker() {
  if (!Page->Loop.Muted()) Page->Sound.QueueBlock(nullptr, 0);
}

}  // namespace

TCpuRequest FrameCallback() {
  TPage& p = *Page;
  p.Loop.FrameStep();
  ++p.Frame;
  // The event step: first the keys that waited, then the script's events of
  // this frame; the page's own events come after CpuRun returns.
  p.Loop.EventStep();
  const auto& events = p.Script.Events;
  while (p.NextEvent < events.size() && events[p.NextEvent].Frame <= p.Frame)
    DeliverEvent(p.Keys, events[p.NextEvent++]);
  p.Loop.EndEventStep(Now());
  return crQuit;
}

extern "C" {

// Makes the machine (all RAM $FF, the images not yet loaded).
EMSCRIPTEN_KEEPALIVE void kwCreate() {
  if (Page) return;
  Page = new TPage;
  TMachine::Current = &Page->Machine;
  Page->Loop.Sound.Speaker = &Page->Sound;
}

// Loads the seven images from the folder dir of the page's file system;
// returns the loader's messages ("" when all loaded).
EMSCRIPTEN_KEEPALIVE const char* kwLoadRoms(const char* dir) {
  TCollectedErrors errors;
  Page->Machine.LoadRoms(dir, errors, TMachine::raReadOnly);
  return Out(errors.Text);
}

// The loader's messages for the images in dir, from a trial load into a
// machine of its own: the running one is left as it was.
EMSCRIPTEN_KEEPALIVE const char* kwCheckRoms(const char* dir) {
  auto trial = std::make_unique<TMachine>();
  TCollectedErrors errors;
  trial->LoadRoms(dir, errors, TMachine::raReadOnly);
  return Out(errors.Text);
}

// Run: a processor reset on the memory as it is, and frames from here.
EMSCRIPTEN_KEEPALIVE void kwRun() {
  TPage& p = *Page;
  p.Machine.GraphicsLock = false;
  p.Machine.KeyChar = TMachine::NoKey;
  p.Keys.Clear();
  CpuReset(p.Machine.Regs);
  p.Machine.ResetSound();
  p.Loop.Start(Now());
  p.Frame = 0;
  p.Script = TKeyScript{};
  p.NextEvent = 0;
  p.Running = true;
}

// Stop: no more frames; the screen is rendered once more.
EMSCRIPTEN_KEEPALIVE void kwStop() {
  TPage& p = *Page;
  if (p.Running) QuietSpeaker();
  p.Running = false;
  p.Loop.Stopped();
  p.Machine.KeyChar = TMachine::NoKey;
  p.Keys.Clear();
  p.Machine.RenderScreen();
}

// Reset's end: a processor reset of the running machine.
EMSCRIPTEN_KEEPALIVE void kwReset() {
  TPage& p = *Page;
  if (!p.Running) return;
  CpuReset(p.Machine.Regs);
  p.Machine.KeyChar = TMachine::NoKey;
  // The firmware starts again: the rest of a paste would be typed into the
  // monitor's prompt, so the paste ends here, as in the window.
  if (p.Keys.PasteState().Active) p.Keys.CancelPaste();
  p.Loop.RegsReplaced();
}

// One frame. Returns 1 when it ran, 0 when the machine is stopped, 2 when
// the program itself ended the run (a loaded record asking to quit).
EMSCRIPTEN_KEEPALIVE int kwFrame() {
  TPage& p = *Page;
  if (!p.Running) return 0;
  const int64_t before = p.Machine.FrameCount;
  CpuRun(p.Machine.Regs);
  if (p.Machine.FrameCount != before) return 1;
  kwStop();
  return 2;
}

// Whether a frame runs now: the machine does not hold (pause, rewind) and,
// paced, its time has come. Counts the frame as due: call it once for each
// frame that runs.
EMSCRIPTEN_KEEPALIVE int kwFrameDue() {
  TPage& p = *Page;
  return p.Running && !p.Loop.Holding() && p.Loop.FrameDue(Now()) ? 1 : 0;
}
// Milliseconds until the next paced frame is due (0 or less: now).
EMSCRIPTEN_KEEPALIVE int kwDueIn() { return static_cast<int32_t>(Page->Loop.DueTime() - Now()); }
// Whether frames run at the Kavor's speed now (the setting, warp, typing,
// a fast paste), and whether the machine holds.
EMSCRIPTEN_KEEPALIVE int kwFramePaced() { return Page->Loop.Paced() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int kwHolding() { return Page->Loop.Holding() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void kwSetThrottle(int on) { Page->Loop.Throttle = on ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void kwSetWarp(int on) {
  TPage& p = *Page;
  if (on && !p.Loop.Warp) QuietSpeaker();
  p.Loop.Warp = on != 0;
}
// Pause (F7) and the rewind key held (F10): the machine holds at the frame
// boundary; the speaker goes quiet.
EMSCRIPTEN_KEEPALIVE void kwSetPaused(int on) {
  TPage& p = *Page;
  if (on && !p.Loop.Holding()) QuietSpeaker();
  p.Loop.Paused = on != 0;
  p.Loop.AdvanceOne = false;
}
EMSCRIPTEN_KEEPALIVE void kwSetRewinding(int on) {
  TPage& p = *Page;
  if (on && !p.Loop.Holding()) QuietSpeaker();
  p.Loop.Rewinding = on != 0;
}
// While paused: exactly one frame runs, however often this comes before it.
EMSCRIPTEN_KEEPALIVE void kwAdvanceOne() { Page->Loop.AdvanceOne = true; }

// --- keys ------------------------------------------------------------------

// While running, host keys go through the queue; stopped, straight in.
EMSCRIPTEN_KEEPALIVE void kwKeyDown(int vk, int shift) {
  TPage& p = *Page;
  if (p.Running)
    p.Keys.KeyDown(static_cast<uint16_t>(vk), static_cast<TShiftState>(shift));
  else
    p.Machine.KeyDown(static_cast<uint16_t>(vk), static_cast<TShiftState>(shift));
}

EMSCRIPTEN_KEEPALIVE void kwKeyPress(int ch) {
  TPage& p = *Page;
  if (p.Running)
    p.Keys.KeyPress(static_cast<uint8_t>(ch));
  else
    p.Machine.KeyPress(static_cast<uint8_t>(ch));
}

EMSCRIPTEN_KEEPALIVE void kwKeyUp(int vk) {
  TPage& p = *Page;
  if (p.Running)
    p.Keys.KeyUp(static_cast<uint16_t>(vk));
  else
    p.Machine.KeyUp();
}

// The page lost the keyboard: keys it holds are never seen released.
EMSCRIPTEN_KEEPALIVE void kwForgetHeldKeys() { Page->Keys.ForgetHeldKeys(); }
EMSCRIPTEN_KEEPALIVE int kwKeysWaiting() { return static_cast<int>(Page->Keys.Waiting()); }

// The virtual-key code of a printable key, by the character it shows.
EMSCRIPTEN_KEEPALIVE int kwPrintableKeyVk(int c) { return PrintableKeyVk(static_cast<char32_t>(c)); }
// The Windows-1250 code of a character, or -1.
EMSCRIPTEN_KEEPALIVE int kwWin1250(int c) { return UnicodeToWin1250(static_cast<char32_t>(c)); }
// The status line's start: the capitals mode and the graphics lock.
EMSCRIPTEN_KEEPALIVE const char* kwStatusText() {
  return Out(StatusText(Page->Machine.Mem[0x0202], Page->Machine.GraphicsLock));
}

// --- text ------------------------------------------------------------------

// Types UTF-8 text as a paste (through the queue, behind what waits).
EMSCRIPTEN_KEEPALIVE void kwPaste(const char* utf8) { Page->Keys.Paste(DecodeUtf8(utf8)); }
EMSCRIPTEN_KEEPALIVE void kwCancelPaste() { Page->Keys.CancelPaste(); }
// The current or last paste's progress, as the status line shows it.
EMSCRIPTEN_KEEPALIVE const char* kwPasteStatusText() { return Out(PasteStatusText(Page->Keys.PasteState())); }
EMSCRIPTEN_KEEPALIVE int kwPasteActive() { return Page->Keys.PasteState().Active ? 1 : 0; }

// The screen as UTF-8 text, as "Kopiraj ekran" copies it.
EMSCRIPTEN_KEEPALIVE const char* kwScreenText() { return Out(EncodeUtf8(ScreenText(Page->Machine.Mem))); }

// --- screen and sound --------------------------------------------------------

EMSCRIPTEN_KEEPALIVE const uint8_t* kwScreenBits() { return Page->Machine.ScreenBmp; }
// Whether the picture or the screen's codes changed since the last call
// (bit 0 the picture, bit 1 the text); the first call says both.
EMSCRIPTEN_KEEPALIVE int kwScreenChanged() {
  TPage& p = *Page;
  const uint8_t* codes = p.Machine.Mem + TMachine::ScreenBase;
  int changed = 0;
  if (!p.Shown || std::memcmp(p.ShownBits, p.Machine.ScreenBmp, sizeof p.ShownBits) != 0) changed |= 1;
  if (!p.Shown || std::memcmp(p.ShownCodes, codes, sizeof p.ShownCodes) != 0) changed |= 2;
  std::memcpy(p.ShownBits, p.Machine.ScreenBmp, sizeof p.ShownBits);
  std::memcpy(p.ShownCodes, codes, sizeof p.ShownCodes);
  p.Shown = true;
  return changed;
}

// Sound on (a device plays, not muted) or off; switched on, the output
// starts afresh from silence.
EMSCRIPTEN_KEEPALIVE void kwSoundOn(int on) {
  TWebSound& s = Page->Sound;
  if (on && !s.On) s.Live = TLiveOutput{};
  s.On = on != 0;
}
// Before a frame: the bytes the page's device still holds.
EMSCRIPTEN_KEEPALIVE void kwSoundQueued(int bytes) { Page->Sound.Queued = static_cast<uint32_t>(bytes); }
// The bytes to queue since the last kwSoundTaken, and what to do with
// playback (1 pause, 2 start, 0 as it is).
EMSCRIPTEN_KEEPALIVE const uint8_t* kwSoundData() { return Page->Sound.Bytes.data(); }
EMSCRIPTEN_KEEPALIVE int kwSoundLength() { return static_cast<int>(Page->Sound.Bytes.size()); }
EMSCRIPTEN_KEEPALIVE int kwSoundFlags() { return Page->Sound.Flags; }
EMSCRIPTEN_KEEPALIVE void kwSoundTaken() {
  Page->Sound.Bytes.clear();
  Page->Sound.Flags = 0;
}

// --- snapshots -------------------------------------------------------------

// Writes the snapshot the window's F6 would write now; "" or the error.
EMSCRIPTEN_KEEPALIVE const char* kwSaveSnapshot(const char* path) {
  TPage& p = *Page;
  return Out(SaveSnapshot(path, p.Loop.FrameEndRegs, p.Machine.Mem));
}

// Loads a snapshot as the window's F5 does: only a whole one with a budget
// that can be run; on an error the machine is left as it was. "" or the
// error.
EMSCRIPTEN_KEEPALIVE const char* kwLoadSnapshot(const char* path) {
  TPage& p = *Page;
  const std::string error = LoadSnapshot(path, p.Machine.Regs, p.Machine.Mem);
  if (!error.empty()) return Out(error);
  // The core starts a fresh budget of the loaded record, as after the
  // window's event step.
  p.Loop.RegsReplaced();
  return Out("");
}

// The BASIC program in memory as LIST prints it, UTF-8, a line each; "" when
// there is none. A damaged program gives the lines before the damage.
EMSCRIPTEN_KEEPALIVE const char* kwProgramText() {
  const TBasicListing listing = ListBasicProgram(Page->Machine.Mem);
  return Out(listing.State == TBasicListing::lsNoProgram ? std::string() : listing.Text);
}

// --- rewind ----------------------------------------------------------------

// About a second back; 0 when there is no older state.
EMSCRIPTEN_KEEPALIVE int kwRewindStep() {
  TPage& p = *Page;
  if (!p.Running || !p.Loop.StepBack()) return 0;
  p.Machine.RenderScreen();
  return 1;
}

// --- test hook ---------------------------------------------------------------

// Starts a fresh machine (images reloaded from dir, so that RAM is as at
// start-up) and a run that hands it the events of a key script as
// kavor-headless --keys does. "" or the script's error.
EMSCRIPTEN_KEEPALIVE const char* kwStartScript(const char* dir, const char* text) {
  TPage& p = *Page;
  TKeyScript script;
  std::istringstream in{std::string(text)};
  const std::string failure = ParseKeyScript(in, script);
  if (!failure.empty()) return Out(failure);
  if (script.HasSnapshot || script.HasState || script.EndFrame >= 0) return Out("recorded sessions are not replayed here");
  TCollectedErrors errors;
  p.Machine = TMachine{};
  TMachine::Current = &p.Machine;
  // The frame order's routes, as it set them up.
  p.Machine.Audio = &p.Loop.Sound;
  p.Machine.KeyLog = &p.Loop.KeyLog;
  p.Machine.LoadRoms(dir, errors, TMachine::raReadOnly);
  kwRun();
  p.Script = std::move(script);
  p.NextEvent = 0;
  // Events of frame 0 come before the first frame, straight to the machine.
  while (p.NextEvent < p.Script.Events.size() && p.Script.Events[p.NextEvent].Frame == 0)
    DeliverEvent(p.Machine, p.Script.Events[p.NextEvent++]);
  return Out(errors.Text);
}

// Records the key events that reach the machine (on) or stops (off).
EMSCRIPTEN_KEEPALIVE void kwRecordKeys(int on) {
  TPage& p = *Page;
  p.KeyRecord.Lines.clear();
  p.Loop.KeyLog.Session = on ? &p.KeyRecord : nullptr;
}
// The events recorded since the last call, a script line each.
EMSCRIPTEN_KEEPALIVE const char* kwRecordedKeys() {
  std::string lines = std::move(Page->KeyRecord.Lines);
  Page->KeyRecord.Lines.clear();
  return Out(std::move(lines));
}

}  // extern "C"
