// What the main window keeps for its capture commands (MainFormCapture.cpp):
// the sound and session recordings (the frame loop routes sound and key
// events to them), the rewind key's timer and the menu's actions.
#pragma once

#include <QString>
#include <string>

#include "files/ImageFiles.h"
#include "files/Session.h"

class QAction;
class QTimer;

struct TCaptures {
  TWavWriter Wav;  // "Snimi zvuk": the sound as it plays in real time
  std::string WavPath;  // the file it writes, for its messages and the status line
  TSessionRecorder Session;

  QTimer* RewindTimer = nullptr;  // steps back while F10 is held
  uint32_t LastRewindMs = 0;      // how long the last step back took to show

  QAction* PauseAction = nullptr;
  QAction* AdvanceAction = nullptr;
  QAction* RewindAction = nullptr;
  QAction* WarpAction = nullptr;
  QAction* SoundAction = nullptr;
  QAction* SessionAction = nullptr;
};
