// The one-bit speaker: each write to $BFE0 flips it, and the level held since
// the previous flip becomes samples, one for each 50 cycles of CyclesLeft
// plus one for the flip itself. A frame's samples go out as one block.
#include <algorithm>

#include "machine/Machine.h"

void TMachine::SpeakerEdge() {
  const int32_t now = Regs.CyclesLeft;
  // A snapshot can set CyclesPerFrame anywhere in 32 bits; the difference is
  // taken in 64 bits so that it cannot overflow. Division truncates toward
  // zero: from -1 to -49 cycles one sample is still emitted.
  const int64_t n = (int64_t{SoundMark} - now) / CyclesPerSample + 1;
  if (n > 0) {
    // Samples beyond the buffer's 20000 are dropped, so that each frame still
    // hands exactly one block to the audio output.
    const int32_t room = SoundBufSize - SoundLen;
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(n, room));
    if (count > 0) {
      // Flips less than 50 cycles apart emit one sample: store it without a
      // call.
      SoundBuf[SoundLen] = SpeakerLevel;
      if (count > 1) std::fill_n(SoundBuf + SoundLen + 1, count - 1, SpeakerLevel);
      SoundLen += count;
    }
  }
  SoundMark = now;
  if (FlipCount < MaxFlips) FlipLeft[FlipCount] = now;
  ++FlipCount;
}

void TMachine::FlushSound() {
  if (Audio) Audio->QueueBlock(SoundBuf, SoundLen);
  SoundMark = Regs.CyclesPerFrame;
  SoundLen = 0;
  FlipCount = 0;
}

void TMachine::ResetSound() {
  SpeakerLevel = 0;
  SoundMark = Regs.CyclesPerFrame;
  SoundLen = 0;
  FlipCount = 0;
}
