// The speaker's blocks made ready for a live audio device that plays
// 22050 unsigned 8-bit samples a second from a queue the program fills (SDL's
// queue in the window, a Web Audio buffer in the page): the rate matched to
// real time, ramps around the pauses, and a gate that primes the queue.
//
// How to drive it: for each frame's block, ask TLiveOutput::Block with the
// bytes the device still holds, then pause, queue and start as it says.
#pragma once

#include <cstdint>
#include <vector>

// What to do with one block, from the bytes the device still holds.
struct TAudioGate {
  static constexpr uint32_t PrimeBytes = 1200;  // about three frames
  static constexpr uint32_t MaxQueuedBytes = 3300;  // 150 ms at 22050 Hz
  bool Playing = false;

  struct TDecision {
    bool Queue;  // queue the block
    bool Pause;  // stop playback: the device ran dry, prime again
    bool Start;  // start playback after queueing
  };
  // Decides for a block of count bytes (0: a frame without sound) while
  // queued bytes are still waiting.
  TDecision Decide(uint32_t queued, uint32_t count);
};

// The ramps around the samples the device gets.
struct TOutputRamp {
  static constexpr uint8_t Middle = 0x80;
  static constexpr int RampSamples = 88;  // 4 ms at 22050 Hz
  uint8_t Level = Middle;  // the last sample handed on
  bool Resting = true;     // the output is at Middle after a pause

  // The device's bytes for one block. After a pause: a ramp from Middle to
  // the first sample, then the samples as they are; between two blocks with
  // sound nothing is added (a jump there is the speaker's own edge). For an
  // empty block (the output pauses): the ramp from Level down to Middle,
  // once.
  void Shape(const uint8_t* samples, int count, std::vector<uint8_t>& out);
};

// Stretches the machine's blocks to the device's rate. The step (machine
// samples per device sample) starts from a paced frame's 400 samples in
// 19 ms and follows the queue's level: a queue that stays short means the
// frames come slower, a long one faster. The change of pitch is a few
// hundredths at most.
struct TRateMatch {
  static constexpr int DeviceRate = 22050;
  static constexpr double PacedRate = 400 * 1000.0 / 19;  // samples a second
  static constexpr uint32_t TargetBytes = 1350;  // queued before a block comes, 61 ms
  static constexpr double MaxTrim = 0.06;
  double Trim = 0;   // the learnt change of the step
  double Phase = 0;  // the next device sample's place in the coming block

  // The device's samples for count machine samples while queued bytes wait.
  void Stretch(const uint8_t* samples, int count, uint32_t queued, std::vector<uint8_t>& out);
};

// The bytes to queue for each frame's block, from the bytes the device still
// holds: the rate match, the ramps and the gate together, without SDL.
class TLiveOutput {
 public:
  struct TAction {
    bool Pause;                        // pause playback before queueing
    bool Start;                        // start playback after queueing
    const std::vector<uint8_t>* Bytes;  // to queue, or nullptr
  };
  TAction Block(uint32_t queued, const uint8_t* samples, int count);

 private:
  TAudioGate Gate;
  TOutputRamp Ramp;
  TRateMatch Rate;
  std::vector<uint8_t> Stretched, Shaped;
};

