// The main window's pause, frame advance, warp, rewind and captures: the
// commands on the screen's context menu and their keys (F4, F7, Shift+F7,
// F8, F10), and what the frame callback does for them after its event step.
//
// Pause holds the machine at a frame boundary inside cpuLoop, serving events
// meanwhile, so snapshots, the memory viewer and the about box work as while
// running. Rewind holds the same way while F10 is down and steps back through
// the frame loop's ring of states, kept a second of the user's time and 50
// frames apart. None of the commands changes RAM or the settings file.
#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <chrono>
#include <unistd.h>

#include "files/CaptureFiles.h"
#include "frontend/DebugForm.h"
#include "frontend/MainForm.h"
#include "frontend/MainFormCapture.h"
#include "frontend/SdlAudio.h"
#include "machine/FileIo.h"

namespace {

// While F10 is held, one step back every so often.
constexpr int RewindRepeatMs = 250;

uint32_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

void TfrmMain::CreateCaptureMenu() {
  TCaptures& c = Captures();
  c.PauseAction = ScreenMenu->addAction(QStringLiteral("Pauza\tF7"), this, [this] { PauseClick(); });
  c.PauseAction->setCheckable(true);
  c.AdvanceAction =
      ScreenMenu->addAction(QStringLiteral("Jedna slika naprijed\tShift+F7"), this, [this] { FrameAdvanceClick(); });
  c.WarpAction = ScreenMenu->addAction(QStringLiteral("Najbrže\tF8"), this, [this] { WarpClick(); });
  c.WarpAction->setCheckable(true);
  c.RewindAction =
      ScreenMenu->addAction(QStringLiteral("Sekundu unatrag (držati)\tF10"), this, [this] { RewindStep(); });
  ScreenMenu->addSeparator();
  ScreenMenu->addAction(QStringLiteral("Snimi sliku ekrana\tF4"), this, [this] { ScreenshotClick(); });
  c.SoundAction = ScreenMenu->addAction(QStringLiteral("Snimi zvuk"), this, [this] { SoundRecordClick(); });
  c.SessionAction = ScreenMenu->addAction(QStringLiteral("Snimi sesiju"), this, [this] { SessionRecordClick(); });
  // What acts only on a running machine is greyed while it is stopped.
  connect(ScreenMenu, &QMenu::aboutToShow, this, [this] { ShowCaptureStatus(); });
  c.RewindTimer = new QTimer(this);
  c.RewindTimer->setInterval(RewindRepeatMs);
  connect(c.RewindTimer, &QTimer::timeout, this, [this] {
    // A window that lost the keyboard never hears F10 go up.
    if (!isActiveWindow()) RewindKey(false);
    else RewindStep();
  });
}

bool TfrmMain::CaptureKey(const QKeyEvent& key, bool down) {
  const bool repeat = key.isAutoRepeat();
  switch (key.key()) {
    case Qt::Key_F4:
      if (down && !repeat) ScreenshotClick();
      return true;
    case Qt::Key_F7:
      // Shift+F7 held advances a frame with each repeat of the key.
      if (down && (key.modifiers() & Qt::ShiftModifier)) FrameAdvanceClick();
      else if (down && !repeat) PauseClick();
      return true;
    case Qt::Key_F8:
      if (down && !repeat) WarpClick();
      return true;
    case Qt::Key_F10:
      if (!repeat) RewindKey(down);
      return true;
    default:
      return false;
  }
}

QString TfrmMain::CaptureStatus() const {
  QString text;
  if (Paused) text += QStringLiteral(" [PAUZA]");
  if (Warp) text += QStringLiteral(" [BRZO]");
  const bool sound = CaptureState->Wav.IsOpen(), session = CaptureState->Session.Recording();
  if (sound && session) text += QStringLiteral(" [SNIMANJE ZVUKA I SESIJE]");
  else if (sound) text += QStringLiteral(" [SNIMANJE ZVUKA]");
  else if (session) text += QStringLiteral(" [SNIMANJE SESIJE]");
  return text;
}

void TfrmMain::ShowCaptureStatus() {
  TCaptures& c = Captures();
  const bool running = InCpuRun && RunRequest == crNone;
  for (QAction* a : {c.PauseAction, c.AdvanceAction, c.RewindAction}) a->setEnabled(running);
  c.SessionAction->setEnabled(running || c.Session.Recording());
  c.PauseAction->setChecked(Paused);
  c.WarpAction->setChecked(Warp);
  c.SoundAction->setText(c.Wav.IsOpen() ? QStringLiteral("Zaustavi snimanje zvuka") : QStringLiteral("Snimi zvuk"));
  c.SessionAction->setText(c.Session.Recording() ? QStringLiteral("Zaustavi snimanje sesije")
                                                 : QStringLiteral("Snimi sesiju"));
  // Stopped, the status line stays as it is.
  if (running) pnlStatus->setText(RunningStatus());
}

void TfrmMain::PauseClick() {
  if (!InCpuRun || RunRequest != crNone) return;
  Paused = !Paused;
  Loop.AdvanceOne = false;
  ShowCaptureStatus();
}

void TfrmMain::FrameAdvanceClick() {
  if (!InCpuRun || RunRequest != crNone) return;
  if (!Paused) {
    PauseClick();
    return;
  }
  Loop.AdvanceOne = true;
}

void TfrmMain::WarpClick() {
  Warp = !Warp;
  // The speaker ramps down to silence now, and back with the first sound
  // after the warp.
  if (Warp && Loop.Sound.Speaker) Loop.Sound.Speaker->QueueBlock(nullptr, 0);
  ShowCaptureStatus();
}

void TfrmMain::RewindKey(bool down) {
  TCaptures& c = Captures();
  if (!down) {
    Rewinding = false;
    c.RewindTimer->stop();
    ShowCaptureStatus();
    return;
  }
  if (!InCpuRun || RunRequest != crNone || Rewinding) return;
  Rewinding = true;
  RewindStep();
  c.RewindTimer->start();
}

void TfrmMain::RewindStep() {
  if (!InCpuRun || RunRequest != crNone) return;
  TCaptures& c = Captures();
  const auto start = std::chrono::steady_clock::now();
  if (!Loop.CanStepBack()) return;
  // A session cannot follow the machine back: it ends where it was.
  if (c.Session.Recording()) MachineStateReplaced();
  Loop.StepBack();
  DebugRecordReplaced();
  Machine.RenderScreen();
  ShowPicture(true);
  c.LastRewindMs = MicrosecondsSince(start) / 1000;
  ShowCaptureStatus();
}

void TfrmMain::EndEventStep() {
  TCaptures& c = Captures();
  TAudioOutput* speaker = Loop.Sound.Speaker;
  if (RunRequest == crNone && Loop.Holding()) {
    // The picture the machine holds at, whatever the repaint limit skipped,
    // and the speaker down to silence.
    ShowPicture(true);
    if (speaker && !Loop.Muted()) speaker->QueueBlock(nullptr, 0);
    ShowCaptureStatus();
    while (RunRequest == crNone && Loop.Holding())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  if (RunRequest != crNone) {
    // Stop: the session ends with this frame, the speaker goes quiet, and
    // the next Run starts unpaused, with a history of its own (it resets
    // the processor, and the setup dialog may reload the images).
    Loop.Stopped();
    c.RewindTimer->stop();
    if (c.Session.Recording()) MachineStateReplaced();
    if (speaker && !Loop.Muted()) speaker->QueueBlock(nullptr, 0);
    ShowCaptureStatus();
    return;
  }
  Loop.EndEventStep(Clock());
  // A recording whose disk filled: reported once, with its file, and it
  // ends.
  if (c.Wav.Failed()) {
    const std::string error = CloseSoundRecording();
    ShowCaptureStatus();
    ShowErrorBox(error);
  }
  if (!c.Session.Failure().empty()) {
    const std::string path = c.Session.ScriptPath();
    const std::string error = c.Session.Stop(Machine);
    ShowCaptureStatus();
    ShowErrorBox(path + ": " + error);
  }
}

void TfrmMain::MachineStateReplaced() {
  TCaptures& c = Captures();
  if (!c.Session.Recording()) return;
  const std::string path = c.Session.ScriptPath();
  const std::string error = c.Session.Stop(Machine);
  ShowCaptureStatus();
  if (!error.empty())
    ShowErrorBox(path + ": " + error);
  else if (!ScreenImage.isNull())  // not while the window closes
    ShowNote(QStringLiteral("Sesija snimljena u ") + FileNameOf(path));
}

void TfrmMain::EndCaptures() {
  TCaptures& c = Captures();
  if (c.Session.Recording()) MachineStateReplaced();
  if (c.Wav.IsOpen()) {
    const std::string error = CloseSoundRecording();
    if (!error.empty()) ShowErrorBox(error);
  }
}

std::string TfrmMain::CloseSoundRecording() {
  TCaptures& c = Captures();
  Loop.RecordRealTime(nullptr);
  const std::string error = c.Wav.Close();
  return error.empty() ? error : c.WavPath + ": " + error;
}

void TfrmMain::ScreenshotClick() {
  if (ScreenImage.isNull()) return;
  // The picture as the machine has it now, at its size in the window.
  if (InCpuRun) ShowPicture(true);
  const TScreenRect r = ScreenRect();
  if (ScaledPicture.width() != r.Right - r.Left || ScaledPicture.height() != r.Bottom - r.Top) ScalePicture();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ScaledPicture.convertToFormat(QImage::Format_Mono).save(&buffer, "PNG");
  std::vector<std::string> paths;
  std::vector<int> fds;
  std::string error = CreateNumberedFiles(SnapshotDir(), "Kavor-slika-", {".png"}, paths, fds);
  if (error.empty()) {
    int err = WriteAll(fds[0], reinterpret_cast<const uint8_t*>(png.constData()), static_cast<size_t>(png.size()));
    if (::close(fds[0]) != 0 && !err && errno != EINTR) err = errno;
    // Half a picture is no picture: a failed file goes again.
    if (err) {
      ::unlink(paths[0].c_str());
      error = paths[0] + ": " + FileErrorText(err);
    }
  }
  if (!error.empty())
    ShowErrorBox(error);
  else
    ShowNote(QStringLiteral("Slika spremljena u ") + FileNameOf(paths[0]));
}

void TfrmMain::SoundRecordClick() {
  TCaptures& c = Captures();
  std::string error;
  QString note;
  if (c.Wav.IsOpen()) {
    error = CloseSoundRecording();
    note = QStringLiteral("Zvuk snimljen u ") + FileNameOf(c.WavPath);
  } else {
    // The sound as it plays in real time, silences and all, from the next
    // frame on: what kavor-headless --audio writes.
    std::vector<std::string> paths;
    std::vector<int> fds;
    error = CreateNumberedFiles(SnapshotDir(), "Kavor-zvuk-", {".wav"}, paths, fds);
    if (error.empty()) {
      c.WavPath = paths[0];
      error = c.Wav.Attach(fds[0]);
    }
    if (error.empty()) Loop.RecordRealTime(&c.Wav);
    note = QStringLiteral("Snima se zvuk u ") + FileNameOf(c.WavPath);
  }
  ShowCaptureStatus();
  if (!error.empty())
    ShowErrorBox(error);
  else
    ShowNote(note);
}

void TfrmMain::SessionRecordClick() {
  TCaptures& c = Captures();
  if (c.Session.Recording()) {
    MachineStateReplaced();
    return;
  }
  // The snapshot is taken here, in the event step: at a frame boundary.
  if (!InCpuRun || RunRequest != crNone) return;
  const std::string error = c.Session.Start(SnapshotDir(), Machine);
  ShowCaptureStatus();
  if (!error.empty())
    ShowErrorBox(error);
  else
    ShowNote(QStringLiteral("Snima se sesija u ") + FileNameOf(c.Session.ScriptPath()));
}
