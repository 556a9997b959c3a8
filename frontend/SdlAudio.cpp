#include "frontend/SdlAudio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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
  Live = TLiveOutput{};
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
  const TLiveOutput::TAction a = Live.Block(SDL_GetQueuedAudioSize(Device), samples, count);
  if (a.Pause) SDL_PauseAudioDevice(Device, 1);
  // SDL copies the block, so the machine may refill its buffer at once.
  if (a.Bytes) SDL_QueueAudio(Device, a.Bytes->data(), static_cast<uint32_t>(a.Bytes->size()));
  if (a.Start) SDL_PauseAudioDevice(Device, 0);
}
