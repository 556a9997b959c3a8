// The live output's rate match, ramps and gate.
#include "machine/LiveSound.h"

#include <algorithm>

TAudioGate::TDecision TAudioGate::Decide(uint32_t queued, uint32_t count) {
  TDecision d{true, false, false};
  if (Playing && queued == 0) {
    // Ran dry: hold playback until a few frames are queued again.
    Playing = false;
    d.Pause = true;
  }
  if (queued + count > MaxQueuedBytes) {
    d.Queue = false;
    count = 0;
  }
  // A frame without sound ends the priming too: a short click plays at once.
  if (!Playing && queued + count > 0 && (queued + count >= PrimeBytes || count == 0)) {
    Playing = true;
    d.Start = true;
  }
  return d;
}

void TOutputRamp::Shape(const uint8_t* samples, int count, std::vector<uint8_t>& out) {
  out.clear();
  // A straight line that leaves one level at once and reaches the other with
  // the sample after it.
  auto ramp = [&](uint8_t from, uint8_t to) {
    for (int i = 1; i < RampSamples; ++i) out.push_back(static_cast<uint8_t>(from + (to - from) * i / RampSamples));
  };
  if (count > 0) {
    if (Resting && samples[0] != Middle) ramp(Middle, samples[0]);
    out.insert(out.end(), samples, samples + count);
    Level = samples[count - 1];
    Resting = false;
  } else if (!Resting) {
    if (Level != Middle) ramp(Level, Middle);
    Level = Middle;
    Resting = true;
  }
}

void TRateMatch::Stretch(const uint8_t* samples, int count, uint32_t queued, std::vector<uint8_t>& out) {
  out.clear();
  if (count <= 0) return;
  // A queue above its target: the frames come faster than paced, so each
  // machine sample gets a little less time. The trim learns the lasting
  // difference; the queue's own error adds a small share at once. SDL takes
  // its bytes in chunks of 512, so the level read jumps by that much: the
  // shares are small enough that the pitch moves by well under one percent.
  const double error = (static_cast<double>(queued) - TargetBytes) / TargetBytes;
  Trim = std::clamp(Trim + error * 0.0005, -MaxTrim, MaxTrim);
  const double step = PacedRate / DeviceRate * (1 + std::clamp(Trim + error * 0.01, -MaxTrim, MaxTrim));
  // Each device sample takes the machine sample it falls in: the speaker has
  // two levels, and an edge moves by less than one device sample.
  for (; Phase < count; Phase += step) out.push_back(samples[static_cast<int>(Phase)]);
  Phase -= count;
}

TLiveOutput::TAction TLiveOutput::Block(uint32_t queued, const uint8_t* samples, int count) {
  if (queued == 0) {
    // Run dry, the device plays silence: the next sound comes in from there.
    Ramp.Level = TOutputRamp::Middle;
    Ramp.Resting = true;
  }
  Rate.Stretch(samples, count, queued, Stretched);
  const TOutputRamp before = Ramp;
  Ramp.Shape(Stretched.data(), static_cast<int>(Stretched.size()), Shaped);
  // An empty block still counts as a frame without sound for the gate.
  const TAudioGate::TDecision d =
      Gate.Decide(queued, Stretched.empty() ? 0 : static_cast<uint32_t>(Shaped.size()));
  if (!d.Queue) Ramp = before;  // the device did not get it: the next block ramps from where it is
  return {d.Pause, d.Start, d.Queue && !Shaped.empty() ? &Shaped : nullptr};
}

