// The per-frame order every front end drives the machine through (the
// window, kavor-headless and the web page), so that keys, pastes, pacing,
// rewind and recordings behave the same frame for frame in each.
//
// How to drive it: own a TMachine, a TKeyQueue on it and one TFrameLoop on
// both; send the host's key events to the queue while running. Start a run
// with CpuReset, ResetSound and Start(now); then CpuRun(Machine.Regs). The
// program's FrameCallback does, in this order:
//   Loop.FrameStep();           the machine's frame (Shift latch, picture,
//                               its sound block through Sound)
//   ...show Machine.ScreenBmp...
//   sleep PaceDelay(now) ms     a host that can block (see below otherwise)
//   Loop.EventStep();           the key queue hands on what waited
//   ...deliver the host's new events, hold while Holding()...
//   Loop.EndEventStep(now);     rewind state, the frame's end
// and answers crNone to run on, crQuit to leave CpuRun. `now` is a steady
// millisecond clock.
//
// A host that cannot block inside CpuRun (a browser's animation frame)
// answers crQuit after every frame (FrameCallback returns OneFrame(now)):
// the core has then loaded the next budget, and the next
// CpuRun(Machine.Regs) runs the next frame from where this one ended. Each
// animation frame it runs
//   while (!Loop.Holding() && Loop.FrameDue(now) && time is left) CpuRun(...);
// (unpaced, FrameDue always holds: the host's time budget ends the loop),
// draws Machine.ScreenBmp, and delivers its events whenever they come: they
// reach the queue between frames, as the window's do. It snapshots FrameEndRegs with Mem,
// and calls RegsReplaced after it loads a snapshot or resets. A CpuRun that
// returns with Machine.FrameCount unchanged ended on the loaded record's
// own request to quit: the run stops there.
#pragma once

#include <cstdint>

#include "machine/KeyQueue.h"
#include "machine/Machine.h"
#include "machine/Rewind.h"

// Turns each frame's speaker into 19 ms of samples at 22050 Hz (418 or 419,
// 418.95 on average), each flip placed at its cycle in the frame and the
// level held where the speaker is silent: the machine's sound as it plays
// in real time when paced.
class TRealTimeSound {
 public:
  static constexpr int SampleRate = 22050;
  static constexpr int FrameMs = 19;
  // The frame's samples from the machine as FlushSound leaves its flips (in
  // the Audio call of FrameStep), handed to out as one block.
  void Frame(const TMachine& m, TAudioOutput& out);
  // The next frame starts a recording afresh.
  void Restart() { Frames = 0; }

 private:
  uint64_t Frames = 0;
  uint8_t Block[SampleRate * FrameMs / 1000 + 1]{};
};

class TFrameLoop {
 public:
  static constexpr uint32_t FramePeriodMs = 19;  // a paced frame
  static constexpr int64_t RewindGapMs = 1000;   // the user's time between two states
  // The most of the user's time one frame counts for: a longer one was the
  // machine held (a pause, a dialog, a rewind, a host that stalled).
  static constexpr uint32_t MaxFrameMs = 250;

  TFrameLoop(TMachine& machine, TKeyQueue& keys);
  TFrameLoop(const TFrameLoop&) = delete;
  TFrameLoop& operator=(const TFrameLoop&) = delete;

  TMachine& Machine;
  TKeyQueue& Keys;

  // --- settings ------------------------------------------------------------
  int32_t Throttle = 1;  // 1: paced to the Kavor's speed
  bool Warp = false;     // unpaced and muted, whatever the setting
  bool Paused = false;   // the machine holds at a frame boundary
  bool Rewinding = false;  // the host's rewind key is held: the machine holds
  bool AdvanceOne = false;  // while holding: one frame runs, then the hold goes on
  bool KeepHistory = true;  // keep rewind states (off: kavor-headless)

  // --- where the machine's sound goes --------------------------------------
  // Machine.Audio points here from the constructor on. Each frame's block
  // goes to Blocks as the machine made it, in real time to RealTime, and to
  // Speaker unless Muted(); the speaker hears an empty block (its pause)
  // when it goes quiet.
  struct TSoundRoute : TAudioOutput {
    TFrameLoop* Owner = nullptr;
    TAudioOutput* Speaker = nullptr;
    TAudioOutput* Blocks = nullptr;
    TAudioOutput* RealTime = nullptr;
    TRealTimeSound Converter;
    bool WasMuted = false;
    void QueueBlock(const uint8_t* samples, int count) override;
  };
  TSoundRoute Sound;
  // Starts a real-time recording on out (nullptr: ends it).
  void RecordRealTime(TAudioOutput* out);

  // --- key events ----------------------------------------------------------
  // Machine.KeyLog points here: each event reaching the machine goes to the
  // rewind history and to Session (a recording), when set.
  struct TKeyLogRoute : TKeyLog {
    TFrameLoop* Owner = nullptr;
    TKeyLog* Session = nullptr;
    void KeyEvent(const TKeyEvent& event) override;
  };
  TKeyLogRoute KeyLog;

  // --- the decisions -------------------------------------------------------
  // A paste is typed and the host holds no key: the machine runs unpaced
  // and muted, its firmware still getting its frames for each character.
  bool FastPaste() const { return Keys.PasteState().Active && !Keys.HostHolds(); }
  // Whether this frame runs at the Kavor's speed: the setting unless
  // warping, and always while keys are typed or held (the firmware counts
  // its typing and its key repeat in frames), except for a fast paste.
  bool Paced() const { return !FastPaste() && ((Throttle == 1 && !Warp) || Keys.Busy()); }
  // Whether the speaker is kept quiet.
  bool Muted() const { return Warp || FastPaste(); }
  // The machine holds at this frame boundary (pause or rewind, unless one
  // frame is to run).
  bool Holding() const { return (Paused || Rewinding) && !AdvanceOne; }

  // Milliseconds to sleep from now before the frame's event step, paced
  // (0: none): the frame lasts FramePeriodMs from the last frame's end.
  static uint32_t PaceDelay(uint32_t now, uint32_t lastFrameEnd, bool paced);
  uint32_t PaceDelay(uint32_t now) const { return PaceDelay(now, LastFrameEnd, Paced()); }
  // For a host that cannot sleep: whether the next frame is due at now.
  // Paced frames are due every FramePeriodMs on average; a host more than
  // a few frames behind starts afresh from now. Unpaced, always.
  bool FrameDue(uint32_t now);
  // When the next paced frame falls due (the clock of FrameDue), for a
  // host that sets a timer for it.
  uint32_t DueTime() const { return DueAt; }

  // --- the steps -----------------------------------------------------------
  // A run begins (after CpuReset and ResetSound): no hold, no history, the
  // frame's time from now.
  void Start(uint32_t now);
  // The machine's frame step (Machine.FrameStep).
  void FrameStep();
  // The event step's start: the key queue hands on what waited.
  void EventStep();
  // The event step's end: the frame's time counted, the frame one of
  // advance over, the rewind state kept, the next frame's time from now.
  void EndEventStep(uint32_t now);
  // The frame callback of a host that runs one frame a CpuRun and draws and
  // takes its events between the calls: FrameStep, EventStep and
  // EndEventStep, then crQuit.
  TCpuRequest OneFrame(uint32_t now);
  // The run ended (Stop): no hold and no history for the next.
  void Stopped();
  // A load or a reset replaced Machine.Regs. Between frames the new record
  // gets the fresh budget the core gives after a frame callback (inside the
  // callback the core gives it), and FrameEndRegs follows it.
  void RegsReplaced();

  // --- rewind --------------------------------------------------------------
  TStateRing Ring{TStateRing::DefaultSlots, TStateRing::DefaultInterval, RewindGapMs};
  bool CanStepBack() const { return Ring.CanStepBack(Machine, RunMs); }
  // Back about a second of the user's time (at least 50 frames); false when
  // there is nothing older. The user's time goes back with it. A paste
  // under way ends there (cancelled): the machine it was typing into has
  // gone back to before the characters it took, and typing the rest would
  // leave a gap that the paste's count calls done.
  bool StepBack();

  // The registers at the last frame boundary, as the frame callback saw
  // them (the core loads the next budget after it): what a snapshot taken
  // between frames holds.
  TCpuRegs FrameEndRegs{};
  uint32_t LastFrameEnd = 0;
  int64_t RunMs = 0;  // the user's time in this run: wall time, less the holds

 private:
  uint32_t DueAt = 0;
  bool InFrame = false;  // from FrameStep to EndEventStep: inside the frame callback
};
