#include "frontend/SdlAudio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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

namespace {

// Standard error sent to /dev/null while the object lives: the sound
// libraries below SDL print lines of their own while they look for a device.
class TQuietStderr {
 public:
  TQuietStderr() {
    std::fflush(stderr);
    Saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~TQuietStderr() {
    std::fflush(stderr);
    if (Saved >= 0) {
      ::dup2(Saved, STDERR_FILENO);
      ::close(Saved);
    }
  }
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

 private:
  int Saved = -1;
};

}  // namespace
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

TSdlAudio::~TSdlAudio() { Close(); }

bool TSdlAudio::Open() {
  if (Device) return true;
  const TQuietStderr quiet;
  Failure.clear();
  // Ctrl+C and the like stay the program's: SDL installs no signal handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Failure = SDL_GetError();
    return false;
  }
  SdlStarted = true;
  SDL_AudioSpec want{};
  want.freq = 22050;
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = 512;
  want.callback = nullptr;  // queued blocks, no callback
  Device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (Device == 0) {
    Failure = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SdlStarted = false;
    return false;
  }
  Gate = TAudioGate{};
  Ramp = TOutputRamp{};
  return true;
}

void TSdlAudio::Close() {
  if (Device) {
    SDL_CloseAudioDevice(Device);
    Device = 0;
  }
  if (SdlStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SdlStarted = false;
  }
}

void TSdlAudio::QueueBlock(const uint8_t* samples, int count) {
  if (!Device || count < 0) return;
  const uint32_t queued = SDL_GetQueuedAudioSize(Device);
  if (queued == 0) {
    // Run dry, the device plays silence: the next sound comes in from there.
    Ramp.Level = TOutputRamp::Middle;
    Ramp.Resting = true;
  }
  const TOutputRamp before = Ramp;
  Ramp.Shape(samples, count, Shaped);
  // An empty block still counts as a frame without sound for the gate.
  const TAudioGate::TDecision d = Gate.Decide(queued, count > 0 ? static_cast<uint32_t>(Shaped.size()) : 0);
  if (d.Pause) SDL_PauseAudioDevice(Device, 1);
  // SDL copies the block, so the machine may refill its buffer at once.
  if (d.Queue && !Shaped.empty()) {
    SDL_QueueAudio(Device, Shaped.data(), static_cast<uint32_t>(Shaped.size()));
  } else if (!d.Queue) {
    Ramp = before;  // the device did not get it: the next block ramps from where it is
  }
  if (d.Start) SDL_PauseAudioDevice(Device, 0);
}
