// The speaker's audio output on SDL2's audio queue: 22050 Hz, unsigned
// 8-bit, mono. Each frame's block is queued at once, never waiting, shaped
// by TLiveOutput (machine/LiveSound.h).
//
// How to drive it: Open() once (false when there is no device: the blocks are
// then dropped and the emulator runs silently), hand it to TMachine::Audio,
// Close() at the end. What it queues for each block is TLiveOutput's
// (machine/LiveSound.h): the priming, the rate match and the ramps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/LiveSound.h"
#include "machine/Machine.h"

class TSdlAudio : public TAudioOutput {
 public:
  ~TSdlAudio() override;
  // Opens the default output device; false (and silent) when it cannot.
  bool Open();
  // Closes the device; queued samples are discarded.
  void Close();
  // Queues one frame's samples behind the earlier ones, or drops them.
  void QueueBlock(const uint8_t* samples, int count) override;
  bool IsOpen() const { return Device != 0; }
  // Why the last Open failed, as SDL put it; "" after a success.
  const std::string& OpenFailure() const { return Failure; }

 private:
  uint32_t Device = 0;
  bool SdlStarted = false;
  std::string Failure;
  TLiveOutput Live;
};
