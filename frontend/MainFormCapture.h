// What the main window keeps for its pause, warp, rewind and capture
// commands (MainFormCapture.cpp): the rewind ring, the sound and session
// recordings, and the routes of key events and sound blocks to them.
#pragma once

#include <QString>

#include "files/ImageFiles.h"
#include "files/Session.h"
#include "machine/Rewind.h"

class QAction;
class QTimer;
class TSdlAudio;

struct TCaptures {
  // Every key event the machine receives goes to the rewind ring and to a
  // session being recorded.
  struct TKeyLogTee : TKeyLog {
    TCaptures* Owner = nullptr;
    void KeyEvent(const TKeyEvent& event) override;
  };
  // Every sound block goes to the WAV being recorded, and to the speaker
  // unless the output is muted (warp).
  struct TAudioTee : TAudioOutput {
    TCaptures* Owner = nullptr;
    void QueueBlock(const uint8_t* samples, int count) override;
  };

  TCaptures() {
    Keys.Owner = this;
    Sound.Owner = this;
  }
  // The routes point back at their owner.
  TCaptures(const TCaptures&) = delete;
  TCaptures& operator=(const TCaptures&) = delete;

  TStateRing Ring;
  TWavWriter Wav;
  QString WavName;  // the file the sound goes to
  TSessionRecorder Session;
  TKeyLogTee Keys;
  TAudioTee Sound;
  TSdlAudio* Speaker = nullptr;  // the open audio output, or none
  bool Muted = false;

  QTimer* RewindTimer = nullptr;  // steps back while F10 is held
  bool AdvanceOne = false;        // Shift+F7: one frame runs, then the pause holds again
  uint32_t LastRewindMs = 0;      // how long the last step back took to show

  QAction* PauseAction = nullptr;
  QAction* AdvanceAction = nullptr;
  QAction* RewindAction = nullptr;
  QAction* WarpAction = nullptr;
  QAction* SoundAction = nullptr;
  QAction* SessionAction = nullptr;
};
