// The speaker's audio output on SDL2's audio queue: 22050 Hz, unsigned
// 8-bit, mono. Each frame's block is queued at once, never waiting, shaped
// by TLiveOutput (machine/LiveSound.h).
//
// How to drive it: Open() once (false when there is no device: the blocks are
// then dropped and the emulator runs silently), hand it to TMachine::Audio,
// Close() at the end. After silence, playback waits until about three frames
// are queued, so the device does not run dry at every frame; the queue is
// held to about 150 ms, so unpaced running grows neither latency nor memory.
// The device plays 22050 samples a second, but a paced frame (400 samples)
// lasts 19 ms and a little more, so the machine makes about 21000: each
// block is stretched to the device's rate, finely matched to the queue's
// level, so that the queue neither runs dry nor overflows while paced.
// Whenever the output pauses (an empty block: a frame without sound, a
// pause, Stop, warp) it ramps to the middle level, the device's silence, and
// the next sound ramps back from there, so no jump of the speaker's level
// to silence clicks. The machine's samples themselves pass unchanged.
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
