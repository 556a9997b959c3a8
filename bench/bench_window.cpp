// The window in warp: runs the real main window (offscreen unless
// QT_QPA_PLATFORM says otherwise, sound to SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise), turns warp on at the monitor's prompt and
// prints the frames per second it runs, counted over SECONDS (default 5)
// after a second's warm-up. Its DEBUG.TXT goes to a scratch directory.
//
// Usage: bench_window [SECONDS]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: bench_window [SECONDS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  // Run creates its DEBUG.TXT in the current directory: a scratch one.
  QTemporaryDir scratch;
  if (!scratch.isValid() || !QDir::setCurrent(scratch.path())) {
    std::fprintf(stderr, "bench_window: no scratch directory\n");
    return 1;
  }
  frmMain = new TfrmMain;
  frmAbout = new TfrmAbout(frmMain);
  frmSetup = new TfrmSetup(frmMain);
  frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr, frmMain);
  frmMain->show();

  // Served in the event steps of the running window.
  QElapsedTimer clock;
  int64_t firstFrame = -1, frames = 0;
  double counted = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!clock.isValid()) {
      frmMain->WarpClick();
      clock.start();
      return;
    }
    const double t = clock.nsecsElapsed() / 1e9;
    if (firstFrame < 0) {
      if (t >= 1) {
        firstFrame = frmMain->Machine.FrameCount;
        clock.restart();
      }
      return;
    }
    if (t >= seconds) {
      frames = frmMain->Machine.FrameCount - firstFrame;
      counted = t;
      timer.stop();
      frmMain->sbStop->click();
    }
  });
  timer.start();
  frmMain->sbRun->click();  // returns when stopped
  delete frmMain;
  if (counted <= 0) {
    std::fprintf(stderr, "bench_window: the window did not run\n");
    return 1;
  }
  std::printf("window in warp, monitor's prompt: %lld frames in %.2f s, %.0f frames/s (%.0f emulated MHz)\n",
              static_cast<long long>(frames), counted, frames / counted, frames / counted * 20000 / 1e6);
  return 0;
}
