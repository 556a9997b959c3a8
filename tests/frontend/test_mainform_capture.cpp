// The main window's pause, frame advance, warp, rewind, screenshot and
// recordings under the offscreen platform, driven from inside CpuRun by a
// zero-interval timer that runs one step per event step of cpuLoop (also
// while the machine is paused: the pause serves events). Recordings are
// replayed by the real kavor-headless and compared byte for byte.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdlib>
#include <signal.h>
#include <sys/resource.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CounterProgram.h"
#include "files/Snapshot.h"
#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "frontend/MainFormCapture.h"
#include "frontend/SetupForm.h"
#include "machine/FileIo.h"
#include "tests/frontend/WindowTestSetup.h"

namespace {

using TStep = std::function<void()>;

// loop at $0400: LDA $BFE1 / EOR $20 / STA $20 / INC $21 / STA $BFE0 /
// JMP loop: what it keeps depends on every keyboard row it read, and it
// clicks all the time.
void LoadMixingProgram(TMachine& m) {
  const uint8_t code[] = {0xAD, 0xE1, 0xBF, 0x45, 0x20, 0x85, 0x20, 0xE6, 0x21,
                          0x8D, 0xE0, 0xBF, 0x4C, 0x00, 0x04};
  for (size_t i = 0; i < sizeof code; ++i) m.Mem[0x0400 + i] = code[i];
  m.Mem[0xFFFC] = 0x00;
  m.Mem[0xFFFD] = 0x04;
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TMainFormCaptureTest : public QObject, TScratchFolder {
  Q_OBJECT

  std::vector<uint32_t> Sleeps;
  uint32_t Now = 1000;

  TfrmMain& M() { return *frmMain; }
  int64_t Frame() { return M().Machine.FrameCount; }
  QString Dir() { return WorkDir.path() + "/"; }

  // Runs the machine; each event step runs the next step; after the last
  // one the run is stopped.
  void RunSteps(std::vector<TStep> steps) {
    QTimer timer;
    timer.setInterval(0);
    size_t next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (next < steps.size()) steps[next++]();
      else if (M().RunRequest == crNone) M().sbStop->click();
    });
    timer.start();
    M().sbRun->click();
    QVERIFY(!M().Running());
  }

  static std::vector<TStep> Idle(int n) { return std::vector<TStep>(size_t(n), [] {}); }
  static void Append(std::vector<TStep>& steps, std::vector<TStep> more) {
    steps.insert(steps.end(), more.begin(), more.end());
  }

  // kavor-headless with the window's ROM images; its exit status.
  int Headless(const QString& args) {
    const std::string command = std::string(KAVOR_HEADLESS) + " --roms " + ExecutableDir() + " " +
                                args.toStdString() + " 2>" + Dir().toStdString() + "headless.err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  QString HeadlessErrors() { return QString::fromUtf8(FileBytes(Dir() + "headless.err")); }

  bool FirmwarePresent() {
    struct TCount : TErrorReport {
      int N = 0;
      void ReportError(const std::string&) override { ++N; }
    } errors;
    TMachine probe;
    probe.LoadRoms(ExecutableDir(), errors);
    return errors.N == 0;
  }

 private slots:
  // Each test names its own settings folder.
  void initTestCase() { QVERIFY(EnterScratchFolder(false)); }

  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() {
    FilesDirOverride = Dir().toStdString();
    Sleeps.clear();
    Now = 1000;
    CreateMainWindows();
    M().Clock = [this] { return Now += 5; };
    M().Sleep = [this](uint32_t ms) {
      Sleeps.push_back(ms);
      Now += ms;
    };
    M().Throttle = 0;
    M().DoubleSize = 0;
    M().ApplyGeometry();
    LoadCounterProgram(M().Machine);
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    Errors.clear();  // the start-up's report of missing images, if any
  }

  void cleanup() {
    if (frmMain && frmMain->Running()) QFAIL("left running");
    DestroyMainWindows();
    for (const QString& name : QDir(WorkDir.path()).entryList(QDir::Files)) QFile::remove(Dir() + name);
  }

  void pauseHoldsAtAFrameAndFrameAdvanceRunsExactlyOne() {
    int64_t held = 0;
    int counter = 0;
    RunSteps({
        [] {},
        [&] { QTest::keyClick(&M(), Qt::Key_F7); },
        [&] {
          QVERIFY(M().Paused);
          QVERIFY(M().pnlStatus->text().endsWith(" [PAUZA]"));
          held = Frame();
          counter = CounterValue(M().Machine);
        },
        [] {}, [] {},
        [&] {
          // Events are served, no frame runs, memory stays.
          QCOMPARE(Frame(), held);
          QCOMPARE(CounterValue(M().Machine), counter);
          QTest::keyClick(&M(), Qt::Key_F7, Qt::ShiftModifier);
        },
        [&] { QCOMPARE(Frame(), held + 1); },
        [] {}, [] {},
        [&] {
          QCOMPARE(Frame(), held + 1);
          QVERIFY(CounterValue(M().Machine) != counter);
          QTest::keyClick(&M(), Qt::Key_F7, Qt::ShiftModifier);
          QTest::keyClick(&M(), Qt::Key_F7, Qt::ShiftModifier);  // one frame, however often pressed
        },
        [&] {
          QCOMPARE(Frame(), held + 2);
          // Held, each repeat of the key advances one more.
          QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F7, Qt::ShiftModifier, QString(), true);
          QApplication::sendEvent(&M(), &repeat);
        },
        [&] {
          QCOMPARE(Frame(), held + 3);
          QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier, QString(), true);
          QApplication::sendEvent(&M(), &repeat);  // a repeat of F7 does not toggle the pause again
        },
        [&] {
          QVERIFY(M().Paused);
          QCOMPARE(Frame(), held + 3);
          QTest::keyClick(&M(), Qt::Key_F7);
        },
        [&] {
          QVERIFY(!M().Paused);
          QVERIFY(!M().pnlStatus->text().contains("PAUZA"));
        },
        [&] { QVERIFY(Frame() > held + 2); },
    });
    // Stop ends the pause: the next Run runs.
    QVERIFY(!M().Paused);
    QVERIFY(Errors.empty());
  }

  void stopWhilePausedEndsTheRun() {
    RunSteps({[&] { M().PauseClick(); }, [&] { M().sbStop->click(); }});
    QCOMPARE(M().RunRequest, crQuit);
    QCOMPARE(M().pnlStatus->text(), QString());
  }

  void frameAdvanceWhileRunningPauses() {
    RunSteps({[&] { QTest::keyClick(&M(), Qt::Key_F7, Qt::ShiftModifier); }, [&] { QVERIFY(M().Paused); }});
  }

  void warpDropsThePacingAndTouchesNeitherRamNorTheSetting() {
    M().Throttle = 1;
    M().Machine.Mem[0x4000] = 0x5A;
    RunSteps({
        [&] {
          QTest::keyClick(&M(), Qt::Key_F8);
          Sleeps.clear();
        },
        [] {}, [] {},
        [&] {
          QVERIFY(Sleeps.empty());
          QVERIFY(M().Warp);
          QVERIFY(M().pnlStatus->text().endsWith(" [BRZO]"));
          QVERIFY(M().Loop.Muted());
          QTest::keyClick(&M(), Qt::Key_F8);
        },
        [] {}, [] {},
        [&] { QVERIFY(!Sleeps.empty()); },
    });
    QCOMPARE(M().Throttle, 1);
    QCOMPARE(M().Machine.Mem[0x4000], uint8_t(0x5A));
    QVERIFY(!QFile::exists(Dir() + "KavorEmulator.ini.new"));
  }

  void screenshotsAreNewPngsAtTheWindowsSize() {
    for (int k = 0; k < 8; ++k) M().Machine.CharRom[8 * 0x51 + k] = 0xFF;
    M().Machine.Mem[0xB00F] = 0x51;
    M().Machine.Mem[0x10] = 0;  // the counter must not overwrite the cell
    RunSteps({[&] {
      M().Machine.Mem[0xB00F] = 0x51;
      QTest::keyClick(&M(), Qt::Key_F4);
      QTest::keyClick(&M(), Qt::Key_F4);
    }});
    QImage first(Dir() + "Kavor-slika-001.png");
    QCOMPARE(first.size(), QSize(394, 256));
    QVERIFY(QFile::exists(Dir() + "Kavor-slika-002.png"));
    QCOMPARE(first.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(first.pixel(9, 0), qRgb(0, 0, 0));
    // Double size, stopped: the picture the machine left.
    M().DoubleSize = 1;
    M().ApplyGeometry();
    QTest::keyClick(&M(), Qt::Key_F4);
    QImage third(Dir() + "Kavor-slika-003.png");
    QCOMPARE(third.size(), QSize(768, 512));
    QCOMPARE(third.pixel(1, 3), qRgb(255, 255, 255));
    QCOMPARE(FileBytes(Dir() + "Kavor-slika-001.png").size(), QFile(Dir() + "Kavor-slika-001.png").size());
    QVERIFY(Errors.empty());
  }

  // Each capture says in the status line what file it made, and the two
  // recordings' markers tell them apart.
  void capturesNameTheirFilesAndTheRecordingsTheirMarkers() {
    struct Case {
      const char* Name;
      std::function<void()> Act;
      const char* Status;  // the status line after the act
    } cases[] = {
        {"F4", [&] { QTest::keyClick(&M(), Qt::Key_F4); }, " [A]   Slika spremljena u Kavor-slika-001.png"},
        {"sound on", [&] { M().SoundRecordClick(); }, " [A]  [SNIMANJE ZVUKA]  Snima se zvuk u Kavor-zvuk-001.wav"},
        {"session on", [&] { M().SessionRecordClick(); },
         " [A]  [SNIMANJE ZVUKA I SESIJE]  Snima se sesija u Kavor-sesija-001.keys"},
        {"sound off", [&] { M().SoundRecordClick(); }, " [A]  [SNIMANJE SESIJE]  Zvuk snimljen u Kavor-zvuk-001.wav"},
        {"session off", [&] { M().SessionRecordClick(); }, " [A]   Sesija snimljena u Kavor-sesija-001.keys"},
    };
    QStringList seen;
    std::vector<TStep> steps;
    for (const Case& c : cases)
      steps.push_back([&] {
        c.Act();
        seen << M().pnlStatus->text();
      });
    // The note stays over the next frames.
    steps.push_back([&] { seen << M().pnlStatus->text(); });
    RunSteps(steps);
    QCOMPARE(seen.size(), int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) QCOMPARE(seen[int(i)], QString::fromUtf8(cases[i].Status));
    QCOMPARE(seen.back(), seen[int(std::size(cases)) - 1]);
    // Stopped, F4 says so too; the next Run's status line replaces it.
    QTest::keyClick(&M(), Qt::Key_F4);
    QCOMPARE(M().pnlStatus->text(), QString(" Slika spremljena u Kavor-slika-002.png"));
    QVERIFY(Errors.empty());
  }

  void anUnwritableDirectoryIsReportedOnceAndTheMachineRunsOn() {
    QFile plain(Dir() + "plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    FilesDirOverride = (Dir() + "plain/").toStdString();
    int64_t before = 0;
    RunSteps({
        [&] {
          QTest::keyClick(&M(), Qt::Key_F4);
          M().SoundRecordClick();
          M().SessionRecordClick();
          before = Frame();
        },
        [] {}, [] {},
        [&] {
          QVERIFY(Frame() > before);
          QVERIFY(!M().pnlStatus->text().contains("SNIMANJE"));
        },
    });
    QCOMPARE(Errors, (std::vector<std::string>{"File not found", "File not found", "File not found"}));
  }

  void rewindStepsBackASecondAndRunsOnFromThere_data() {
    // The test's clock moves 5 ms a reading: an unpaced frame takes 10 ms
    // of it, a paced one more than 19. A step goes back at least 50 frames
    // and at least a second of the clock.
    QTest::addColumn<int>("throttle");
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("most");
    QTest::newRow("paced") << 1 << 50 << 100;
    QTest::newRow("unpaced") << 0 << 100 << 200;
  }

  void rewindStepsBackASecondAndRunsOnFromThere() {
    QFETCH(int, throttle);
    QFETCH(int, least);
    QFETCH(int, most);
    M().Throttle = throttle;
    int64_t before = 0;
    int counter = 0;
    std::vector<TStep> steps = {[&] {
      // No history yet: nothing happens.
      before = Frame();
      counter = CounterValue(M().Machine);
      M().RewindStep();
      QCOMPARE(Frame(), before);
      QCOMPARE(CounterValue(M().Machine), counter);
    }};
    Append(steps, Idle(250));
    Append(steps, {
        [&] {
          before = Frame();
          counter = CounterValue(M().Machine);
          QTest::keyPress(&M(), Qt::Key_F10);
          QVERIFY(M().Rewinding);
          qInfo("back from %lld to %lld", (long long)before, (long long)Frame());
          QVERIFY(Frame() <= before - least && Frame() > before - most);
          QVERIFY(CounterValue(M().Machine) != counter);
          qInfo("one step of rewind shown in %u ms", M().Captures().LastRewindMs);
          QVERIFY(M().Captures().LastRewindMs < 50);
          before = Frame();
        },
        [] {}, [] {},
        [&] {
          QCOMPARE(Frame(), before);  // held while the key is down
          QTest::keyRelease(&M(), Qt::Key_F10);
          QVERIFY(!M().Rewinding);
        },
        [] {},
        [&] { QVERIFY(Frame() > before); },
    });
    RunSteps(steps);
    // Stop forgot the history: the next run cannot go back into this one.
    RunSteps({[&] {
      before = Frame();
      M().RewindStep();
      QCOMPARE(Frame(), before);
    }});
    QVERIFY(Errors.empty());
  }

  // A session and a sound recording started at one boundary, keys typed in
  // the window, a snapshot saved at the end: kavor-headless replays the
  // session to the same snapshot and the same sound, byte for byte.
  void recordedSessionReplaysHeadlessToTheSameSnapshotAndSound() {
    LoadMixingProgram(M().Machine);
    std::vector<TStep> steps = Idle(5);
    Append(steps, {[&] {
      QTest::keyClick(&M(), Qt::Key_X);  // before the recording: in its state line
      M().SessionRecordClick();
      M().SoundRecordClick();
      QVERIFY(M().pnlStatus->text().contains(" [SNIMANJE ZVUKA I SESIJE]"));
      QTest::keyPress(&M(), Qt::Key_Up);  // frame 0 of the recording
    }});
    const char* text = "Kavor 2 qa";
    for (const char* p = text; *p; ++p) {
      Append(steps, Idle(3));
      Append(steps, {[this, ch = *p] { QTest::keyClick(&M(), ch, ch >= 'A' && ch <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier); }});
    }
    int64_t start = 0, middle = 0;
    steps[5] = [&, first = steps[5]] {
      first();
      start = Frame();
    };
    Append(steps, {[&] {
      // An F6 in the middle of the recording: a replay can stop there.
      QCOMPARE(SaveSnapshot((Dir() + "middle.dmp").toStdString(), M().Machine.Regs, M().Machine.Mem), std::string());
      middle = Frame() - start;
    }});
    Append(steps, {[&] { QTest::keyRelease(&M(), Qt::Key_Up); }, [&] { M().PauseClick(); }, [] {},
                   [&] { QTest::keyClick(&M(), Qt::Key_Q); }, [&] { M().PauseClick(); }});
    Append(steps, Idle(4));
    Append(steps, {[&] {
      QCOMPARE(SaveSnapshot((Dir() + "window.dmp").toStdString(), M().Machine.Regs, M().Machine.Mem), std::string());
      M().SessionRecordClick();
      M().SoundRecordClick();
      QVERIFY(!M().pnlStatus->text().contains("SNIMANJE"));
    }});
    RunSteps(steps);
    QVERIFY(Errors.empty());
    const QString keys = Dir() + "Kavor-sesija-001.keys";
    QVERIFY(FileBytes(keys).contains(" end\n"));
    QCOMPARE(Headless("--load " + Dir() + "Kavor-sesija-001.dmp --keys " + keys + " --record-frames --save " +
                      Dir() + "replay.dmp --audio " + Dir() + "replay.wav"),
             0);
    QCOMPARE(HeadlessErrors(), QString());
    const QByteArray window = FileBytes(Dir() + "window.dmp");
    QCOMPARE(window.size(), 65567);
    QVERIFY(FileBytes(Dir() + "replay.dmp") == window);
    QCOMPARE(Headless("--load " + Dir() + "Kavor-sesija-001.dmp --keys " + keys + " --frames " +
                      QString::number(middle) + " --save " + Dir() + "replay-middle.dmp"),
             0);
    QVERIFY(middle > 30);
    QVERIFY(FileBytes(Dir() + "replay-middle.dmp") == FileBytes(Dir() + "middle.dmp"));
    QVERIFY(FileBytes(Dir() + "middle.dmp") != window);
    const QByteArray sound = FileBytes(Dir() + "Kavor-zvuk-001.wav");
    QVERIFY(sound.size() > 44 + 20 * 418);
    QVERIFY(FileBytes(Dir() + "replay.wav") == sound);
  }

  // A recording of a silent program is as long as the frames it ran: 19 ms
  // of samples each, nothing left out.
  void aSoundRecordingKeepsTheSilences() {
    int64_t from = 0, to = 0;
    std::vector<TStep> steps = {[&] {
      M().SoundRecordClick();
      from = Frame();
    }};
    Append(steps, Idle(60));
    Append(steps, {[&] {
      M().SoundRecordClick();
      to = Frame();
    }});
    RunSteps(steps);
    QVERIFY(Errors.empty());
    const QByteArray wav = FileBytes(Dir() + "Kavor-zvuk-001.wav");
    QCOMPARE(int64_t(wav.size() - 44), (to - from) * 41895 / 100);
    QVERIFY(to - from >= 60);
  }

  // A disk that fills while both recordings run: each is reported once and
  // ends, the machine runs on, and the files stay valid.
  void aFullDiskEndsEachRecordingWithOneReport() {
    LoadMixingProgram(M().Machine);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    int64_t before = 0;
    std::vector<TStep> steps = {[&] {
      M().SessionRecordClick();
      M().SoundRecordClick();
      rlimit limit = old;
      limit.rlim_cur = 1024;
      setrlimit(RLIMIT_FSIZE, &limit);
    }};
    // The key queue hands on a character every 2 frames: enough of them for
    // the script to outgrow the limit.
    for (int i = 0; i < 200; ++i) steps.push_back([this] { QTest::keyClick(&M(), Qt::Key_A); });
    steps.push_back([&] {
      setrlimit(RLIMIT_FSIZE, &old);
      QVERIFY(!M().pnlStatus->text().contains("SNIMANJE"));
      before = Frame();
    });
    Append(steps, Idle(3));
    steps.push_back([&] { QVERIFY(Frame() > before); });
    RunSteps(steps);
    setrlimit(RLIMIT_FSIZE, &old);
    // Each names its file.
    std::sort(Errors.begin(), Errors.end());
    QCOMPARE(Errors, (std::vector<std::string>{(Dir() + "Kavor-sesija-001.keys: Disk full").toStdString(),
                                               (Dir() + "Kavor-zvuk-001.wav: Disk full").toStdString()}));
    const QByteArray wav = FileBytes(Dir() + "Kavor-zvuk-001.wav");
    QVERIFY(wav.size() > 44 && wav.size() <= 1024);
    const auto le32 = [&](int at) { return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 | uint32_t(uint8_t(wav[at + 2])) << 16 | uint32_t(uint8_t(wav[at + 3])) << 24; };
    QCOMPARE(le32(40), uint32_t(wav.size() - 44));
    const QByteArray keys = FileBytes(Dir() + "Kavor-sesija-001.keys");
    QVERIFY(keys.size() <= 1024 && keys.endsWith("\n"));
    QCOMPARE(Headless("--load " + Dir() + "Kavor-sesija-001.dmp --keys " + Dir() + "Kavor-sesija-001.keys --frames 1"), 0);
  }

  void aSessionEndsWithStopAndResetAndRefusesAnotherSnapshot() {
    RunSteps({[&] { M().SessionRecordClick(); }, [] {}, [&] { M().sbStop->click(); }});
    QVERIFY(FileBytes(Dir() + "Kavor-sesija-001.keys").endsWith(" end\n"));
    RunSteps({[&] { M().SessionRecordClick(); }, [] {}, [&] { M().sbReset->click(); }, [&] {
                QVERIFY(!M().Captures().Session.Recording());
              }});
    QVERIFY(FileBytes(Dir() + "Kavor-sesija-002.keys").endsWith(" end\n"));
    std::vector<TStep> steps = {[&] {
      M().SessionRecordClick();
      M().RewindStep();  // no history yet: nothing happens, the recording goes on
      QVERIFY(M().Captures().Session.Recording());
    }};
    Append(steps, Idle(60));
    Append(steps, {[&] {
      M().RewindStep();
      QVERIFY(!M().Captures().Session.Recording());
    }});
    RunSteps(steps);
    QVERIFY(FileBytes(Dir() + "Kavor-sesija-003.keys").endsWith("\n61 end\n"));
    // The first session's script with the second one's snapshot.
    QCOMPARE(Headless("--load " + Dir() + "Kavor-sesija-002.dmp --keys " + Dir() + "Kavor-sesija-001.keys --record-frames"), 2);
    QVERIFY(HeadlessErrors().contains("is not the snapshot the session in"));
  }

  // Two minutes of the machine's time (6300 frames of 19 ms) of typing at
  // our firmware's prompt, replayed headless to the same snapshot.
  void twoMinutesOfTypingAtTheFirmwareReplayIdentically() {
    if (!FirmwarePresent()) QSKIP("the firmware's images are not in the bin directory");
    TErrorBoxReport errors;
    M().Machine.LoadRoms(ExecutableDir(), errors);
    std::vector<TStep> steps = Idle(40);  // the firmware boots to its prompt
    Append(steps, {[&] { M().SessionRecordClick(); }});
    const std::string text = "? \nU 300 A9 4F 20 06 F8 60\nP 300\nI 300\nDobar dan, Kavor!\nZ\nB\n";
    for (size_t i = 0; steps.size() < 6300; ++i) {
      const char ch = text[i % text.size()];
      Append(steps, {[this, ch] {
        if (ch == '\n') QTest::keyClick(&M(), Qt::Key_Return);
        else QTest::keyClick(&M(), ch, (ch >= 'A' && ch <= 'Z') || ch == '!' || ch == '?' ? Qt::ShiftModifier : Qt::NoModifier);
      }});
      Append(steps, Idle(4));
    }
    int64_t first = 0;
    Append(steps, {[&] {
      QCOMPARE(SaveSnapshot((Dir() + "window.dmp").toStdString(), M().Machine.Regs, M().Machine.Mem), std::string());
      M().SessionRecordClick();
      first = Frame();
    }});
    RunSteps(steps);
    QVERIFY(Errors.empty());
    QVERIFY(first >= 6300);
    QCOMPARE(Headless("--load " + Dir() + "Kavor-sesija-001.dmp --keys " + Dir() + "Kavor-sesija-001.keys " +
                      "--record-frames --save " + Dir() + "replay.dmp"),
             0);
    QVERIFY(FileBytes(Dir() + "replay.dmp") == FileBytes(Dir() + "window.dmp"));
    // The typing reached the firmware: "U 300 ..." deposited its bytes.
    QCOMPARE(uint8_t(FileBytes(Dir() + "window.dmp").at(32 + 0x300)), uint8_t(0xA9));
    QCOMPARE(uint8_t(FileBytes(Dir() + "window.dmp").at(32 + 0x305)), uint8_t(0x60));
  }

  void menuShowsEachCommandWithItsKey() {
    // Stopped: what needs a running machine is greyed.
    emit M().ScreenMenu->aboutToShow();
    const QStringList captures{"Pauza", "Jedna slika naprijed", "Najbrže", "Sekundu unatrag (držati)",
                               "Snimi sliku ekrana", "Snimi zvuk", "Snimi sesiju"};
    QStringList greyed;
    for (QAction* a : M().ScreenMenu->actions()) {
      const QString name = a->text().section('\t', 0, 0);
      if (!a->isSeparator() && !a->isEnabled() && captures.contains(name)) greyed << name;
    }
    QCOMPARE(greyed, (QStringList{"Pauza", "Jedna slika naprijed", "Sekundu unatrag (držati)", "Snimi sesiju"}));
    // The menu holds other groups' commands too: these must all be there, in
    // this order, each with its key.
    const QStringList expected{"Pauza\tF7", "Jedna slika naprijed\tShift+F7", "Najbrže\tF8",
                               "Sekundu unatrag (držati)\tF10", "Snimi sliku ekrana\tF4", "Snimi zvuk",
                               "Snimi sesiju"};
    QStringList texts;
    for (QAction* a : M().ScreenMenu->actions())
      if (!a->isSeparator() && expected.contains(a->text())) texts << a->text();
    QCOMPARE(texts, expected);
  }
};

QTEST_MAIN(TMainFormCaptureTest)
#include "test_mainform_capture.moc"
