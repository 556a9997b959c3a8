// The main window under the offscreen platform: start-up, the button states
// through Run, Stop and Reset, closing, the frame pacing with an injected
// clock, the status line, the key preview with real key events, the screen
// picture, and storms of keys and clicks. Runs are driven from inside
// CpuRun: a zero-interval timer fires once per event step of cpuLoop and
// walks through a list of steps.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"
#include "tests/frontend/CounterProgram.h"
#include "tests/frontend/WindowTestSetup.h"
#include "machine/FileIo.h"
#include "machine/ScreenText.h"

namespace {

using TStep = std::function<void()>;

}  // namespace

class TMainFormTest : public QObject, TScratchFolder {
  Q_OBJECT

  std::vector<uint32_t> Sleeps;
  uint32_t Now = 1000;
  uint32_t ClockStep = 5;
  int HelperStops = 0;

  TfrmMain& M() { return *frmMain; }

  // Runs the machine; each event step of cpuLoop runs the next step. After
  // the last step the run is stopped, if a step has not stopped it already.
  void RunSteps(std::vector<TStep> steps) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    size_t next = 0;
    int idle = 0;
    QObject::connect(timer, &QTimer::timeout, [&] {
      if (next < steps.size()) {
        steps[next++]();
      } else if (M().RunRequest == crNone && ++idle > 10) {
        ++HelperStops;
        idle = 0;
        M().sbStop->click();
      }
    });
    timer->start();
    M().sbRun->click();
    timer->stop();
    delete timer;
    QVERIFY(!M().Running());
  }

  void CheckStopped() {
    QVERIFY(!M().sbRun->isHidden());
    QVERIFY(M().sbStop->isHidden());
    QVERIFY(!M().sbLoad->isEnabled());
    QVERIFY(!M().sbSave->isEnabled());
    QVERIFY(!M().sbReset->isEnabled());
    QVERIFY(M().sbSetup->isEnabled());
    QVERIFY(M().sbAbout->isEnabled());
    QVERIFY(M().sbClose->isEnabled());
    QCOMPARE(M().pnlStatus->text(), QString());
    QVERIFY(M().Gauge->isHidden());
    QCOMPARE(M().RunRequest, crQuit);
  }

  void CheckRunning() {
    QVERIFY(M().sbRun->isHidden());
    QVERIFY(!M().sbStop->isHidden());
    QVERIFY(M().sbLoad->isEnabled());
    QVERIFY(M().sbSave->isEnabled());
    QVERIFY(M().sbReset->isEnabled());
    QVERIFY(!M().sbSetup->isEnabled());
    QVERIFY(M().sbAbout->isEnabled());
    QVERIFY(!M().sbClose->isEnabled());
    QVERIFY(M().Running());
  }

  QRgb PixelAt(int x, int y) { return M().grab().toImage().pixel(x, y); }

 private slots:
  // The settings file of these windows lives in the scratch directory.
  void initTestCase() { QVERIFY(EnterScratchFolder()); }

  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() {
    Errors.clear();
    Sleeps.clear();
    HelperStops = 0;
    Now = 1000;
    ClockStep = 5;
    CreateMainWindows();
    M().Clock = [this] { return Now += ClockStep; };
    M().Sleep = [this](uint32_t ms) {
      Sleeps.push_back(ms);
      Now += ms;
    };
    M().Throttle = 0;
    M().DoubleSize = 0;
    M().ApplyGeometry();
    LoadEchoProgram(M().Machine);
    M().Machine.Mem[0x0202] = 0x00;
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
  }

  void cleanup() {
    if (frmMain && frmMain->Running()) QFAIL("left running");
    DestroyMainWindows();
  }

  void startUpLeavesTheMachineStopped() {
    QCOMPARE(M().windowTitle(), QString("Kavor emulator - verzija 0.3"));
    QCOMPARE(M().VersionText, QString("0.3"));
    QCOMPARE(M().DumpAddr, 0);
    QCOMPARE(M().Machine.Regs.CyclesPerFrame, 20000);
    QCOMPARE(M().Machine.KeyChar, uint8_t('~'));
    CheckStopped();
    QCOMPARE(M().sbRun->toolTip(), QString("Pokreni"));
    QCOMPARE(M().sbStop->toolTip(), QString("Zaustavi"));
    QCOMPARE(M().sbLoad->toolTip(), QString("Učitaj sadržaj memorije (F5)"));
    QCOMPARE(M().sbSave->toolTip(), QString("Spremi sadržaj memorije (F6)"));
    QCOMPARE(M().sbReset->toolTip(), QString("Reset"));
    QCOMPARE(M().sbSetup->toolTip(), QString("Postavke"));
    QCOMPARE(M().sbAbout->toolTip(), QString("O programu"));
    QCOMPARE(M().sbClose->toolTip(), QString("Izlaz"));
    for (QToolButton* b : {M().sbRun, M().sbStop, M().sbLoad, M().sbReset, M().sbClose}) {
      QCOMPARE(b->focusPolicy(), Qt::NoFocus);
      QCOMPARE(b->size(), QSize(23, 24));
    }
    // Nothing has been rendered: the screen area is black.
    QCOMPARE(PixelAt(10, 40), qRgb(0, 0, 0));
    QVERIFY(M().close());
  }

  void missingRomsAreReportedWithTheirText() {
    // The test's bin directory may or may not hold images; a missing one is
    // reported, with the start-up completed all the same.
    for (const std::string& e : Errors) QVERIFY(!e.empty());
    QCOMPARE(M().RunRequest, crQuit);
  }

  void runShowsRunningStateAndStopRestoresIt() {
    M().Machine.Mem[0x0202] = 0xFF;
    bool sawRunning = false;
    RunSteps({
        [&] {
          CheckRunning();
          sawRunning = true;
          QCOMPARE(M().pnlStatus->text(), QString(" [A] "));
          QVERIFY(QFile::exists("DEBUG.TXT"));
        },
        [&] { M().sbStop->click(); },
    });
    QVERIFY(sawRunning);
    CheckStopped();
    QFile debug("DEBUG.TXT");
    QVERIFY(debug.exists());
    QCOMPARE(debug.size(), 0);
  }

  void runEmptiesAnOldDebugFile() {
    {
      QFile old("DEBUG.TXT");
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old contents");
    }
    RunSteps({[] {}});
    QCOMPARE(QFile("DEBUG.TXT").size(), 0);
  }

  void closingIsRefusedWhileRunning() {
    RunSteps({
        [&] {
          QVERIFY(!M().close());
          QVERIFY(M().isVisible());
          // The status line says why, at once and over the next frames.
          QVERIFY2(M().pnlStatus->text().endsWith("  Prije izlaza zaustavite Kavor"), qPrintable(M().pnlStatus->text()));
          M().sbClose->click();  // disabled: nothing
          QVERIFY(M().isVisible());
        },
        [&] { QVERIFY(M().pnlStatus->text().endsWith("  Prije izlaza zaustavite Kavor")); },
    });
    QVERIFY(Errors.empty() || Errors.size() == 1);  // at most the start-up's ROM report
    QVERIFY(M().close());
  }

  void stopThenRunKeepsMemoryAndResetsTheProcessor() {
    M().Machine.Mem[0x4000] = 0x5A;
    RunSteps({[] {}});
    M().Machine.Regs.PC = 0x1234;
    RunSteps({[&] { QCOMPARE(M().Machine.Mem[0x4000], uint8_t(0x5A)); }});
    QVERIFY(M().Machine.Regs.PC >= 0xF000 && M().Machine.Regs.PC < 0xF012);
  }

  void runClearsTheGraphicsLockAndResetKeepsIt() {
    M().Machine.GraphicsLock = true;
    RunSteps({
        [&] {
          QVERIFY(!M().Machine.GraphicsLock);
          QTest::keyClick(&M(), Qt::Key_F9);
          QVERIFY(M().Machine.GraphicsLock);
        },
        [&] { QCOMPARE(M().pnlStatus->text(), QString(" [a]  [G]")); },
        [&] { M().sbReset->click(); },
        [&] { QVERIFY(M().Machine.GraphicsLock); },
    });
  }

  void resetPausesASecondAndRestartsAtTheVector() {
    M().Machine.Mem[0x4000] = 0x77;
    RunSteps({
        [&] {
          M().Machine.Regs.PC = 0x0400;
          M().Machine.KeyChar = 'q';
          Sleeps.clear();
          M().sbReset->click();
          QCOMPARE(M().RunRequest, crNone);
          QCOMPARE(M().Machine.Regs.PC, uint16_t(0xF000));
          QCOMPARE(M().Machine.KeyChar, uint8_t('~'));
          QCOMPARE(Sleeps, std::vector<uint32_t>{1000});
          CheckRunning();
        },
    });
    QCOMPARE(M().Machine.Mem[0x4000], uint8_t(0x77));
  }

  void stopInResetsEventStepEndsTheRun() {
    RunSteps({
        [&] {
          QTimer::singleShot(0, [&] {
            M().sbStop->click();
            QVERIFY(!M().close());  // still inside CpuRun
          });
          M().sbReset->click();
          QCOMPARE(M().RunRequest, crQuit);
        },
    });
    CheckStopped();
  }

  void closeDuringResetsPauseIsRefused() {
    RunSteps({
        [&] {
          QTimer::singleShot(0, [&] { QVERIFY(!M().close()); });
          QTimer::singleShot(0, [&] { M().sbClose->click(); });
          M().sbReset->click();
          QVERIFY(M().isVisible());
          CheckRunning();
        },
    });
    QVERIFY(M().close());
  }

  void rapidRunStopResetClicks() {
    RunSteps({
        [&] {
          for (int i = 0; i < 5; ++i) M().sbReset->click();
          CheckRunning();
          M().sbStop->click();
          M().sbReset->click();  // disabled now
          M().sbStop->click();   // hidden: nothing
          QVERIFY(!M().close());
          M().sbRun->click();  // runs again once this run is over
          M().sbRun->click();
        },
    });
    // The second run was the helper's to stop.
    QCOMPARE(HelperStops, 1);
    CheckStopped();
    QVERIFY(M().close());
  }

  void pacedFramesSleepTheRestOf19Ms() {
    M().Throttle = 1;
    RunSteps({[&] { Sleeps.clear(); }, [] {}, [] {}});
    // Each frame reads the clock 5 ms after the previous frame's end.
    QVERIFY(Sleeps.size() >= 2);
    for (uint32_t ms : Sleeps) QCOMPARE(ms, 14u);
  }

  void unpacedFramesNeverSleep_data() {
    QTest::addColumn<int>("throttle");
    QTest::newRow("0") << 0;
    QTest::newRow("2") << 2;
    QTest::newRow("-1") << -1;
  }

  void unpacedFramesNeverSleep() {
    QFETCH(int, throttle);
    M().Throttle = throttle;
    RunSteps({[] {}, [] {}});
    QVERIFY(Sleeps.empty());
  }

  void statusText_data() {
    QTest::addColumn<int>("mem0202");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("text");
    QTest::newRow("capitals") << 0xFF << false << " [A] ";
    QTest::newRow("small") << 0xFE << false << " [a] ";
    QTest::newRow("zero") << 0x00 << false << " [a] ";
    QTest::newRow("capitals, lock") << 0xFF << true << " [A]  [G]";
    QTest::newRow("small, lock") << 0x01 << true << " [a]  [G]";
  }

  void statusText() {
    QFETCH(int, mem0202);
    QFETCH(bool, lock);
    QFETCH(QString, text);
    QCOMPARE(TfrmMain::StatusText(static_cast<uint8_t>(mem0202), lock), text);
  }

  void typedKeyReachesTheFirmware() {
    RunSteps({
        [&] { QTest::keyClick(&M(), Qt::Key_Q, Qt::NoModifier); },
        [] {},
        [] {},
        [&] {
          QCOMPARE(M().Machine.Mem[0xB00F], uint8_t(0x51));
          // The character held its key for one frame only.
          QCOMPARE(M().Machine.Mem[0xBFE1], uint8_t(0xFF));
        },
    });
  }

  void firmwareEchoesKeysTypedIntoTheWindow() {
    if (!LoadBuiltFirmware(M().Machine)) QSKIP("the firmware's images are not in the bin directory");
    std::vector<TStep> steps(40, [] {});  // the firmware boots to its prompt
    for (char ch : std::string("Ab1")) {
      steps.push_back([this, ch] { QTest::keyClick(&M(), ch); });
      steps.insert(steps.end(), 3, [] {});
    }
    steps.push_back([&] {
      std::string row2;
      for (int c = 0; c < 4; ++c) row2 += char(M().Machine.Mem[TMachine::ScreenBase + 128 + c]);
      QCOMPARE(row2, std::string(">Ab1"));
    });
    RunSteps(steps);
  }

  // A paste of a 4 KiB BASIC program into a paced window runs at full
  // speed and muted, on the real clock: no frame of it sleeps, and the
  // program arrives whole (its last line and a sum typed after it).
  void aLongPasteIntoBasicRunsUnpacedAndArrivesWhole() {
    if (!LoadBuiltFirmware(M().Machine)) QSKIP("the firmware's images are not in the bin directory");
    M().Throttle = 1;
    QElapsedTimer wall;
    wall.start();
    M().Clock = [&] { return static_cast<uint32_t>(wall.elapsed()); };
    M().Sleep = [this](uint32_t ms) {
      Sleeps.push_back(ms);
      QThread::msleep(ms);
    };
    std::string program;
    int last = 0;
    for (int n = 10; program.size() < 4096; n += 10, last = n - 10)
      program += std::to_string(n) + " REM ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n";
    program += "PRINT 6*7\n";
    size_t sleepsBefore = 0, sleepsAfter = 0;
    bool mutedWhilePasting = true, pasting = false;
    qint64 started = 0, ended = 0;
    std::vector<TStep> steps(40, [] {});  // the firmware boots to its prompt
    steps.push_back([&] { M().Keys.Paste(U"BASIC\n"); });
    steps.insert(steps.end(), 60, [] {});
    steps.push_back([&] {
      QGuiApplication::clipboard()->setText(QString::fromStdString(program));
      M().PasteText();
      pasting = true;
      started = wall.elapsed();
      sleepsBefore = Sleeps.size();
    });
    // One step an event step: enough of them for the paste's 8300 frames.
    int after = 0;
    steps.insert(steps.end(), 12000, [&] {
      // A few paced frames after the paste let BASIC answer the sum.
      if (!pasting) {
        if (ended && ++after == 60) M().sbStop->click();
        return;
      }
      if (M().Keys.PasteState().Active) {
        mutedWhilePasting = mutedWhilePasting && M().Loop.Muted();
        return;
      }
      pasting = false;
      ended = wall.elapsed();
      sleepsAfter = Sleeps.size();
    });
    RunSteps(steps);
    QVERIFY(!pasting);
    qInfo("%zu characters pasted into BASIC in %lld ms", program.size(), static_cast<long long>(ended - started));
    QCOMPARE(sleepsAfter, sleepsBefore);
    QVERIFY(mutedWhilePasting);
    const std::u32string screen = ScreenText(M().Machine.Mem);
    const std::u32string lastLine =
        QString::fromStdString(std::to_string(last) + " REM ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdU32String();
    QVERIFY(screen.find(lastLine) != std::u32string::npos);
    QVERIFY(screen.find(U" 42") != std::u32string::npos);
  }

  void croatianLettersTypedFastArriveWhole() {
    if (!LoadBuiltFirmware(M().Machine)) QSKIP("the firmware's images are not in the bin directory");
    struct TLetter { int Key; const char* Text; bool Shift; };
    const TLetter letters[] = {{0x10C, "Č", true}, {0x106, "Ć", true}, {0x17D, "Ž", true}, {0x160, "Š", true},
                               {0x110, "Đ", true}, {Qt::Key_Space, " ", false}, {0x10C, "č", false},
                               {0x106, "ć", false}, {0x17D, "ž", false}, {0x160, "š", false}, {0x110, "đ", false}};
    std::vector<TStep> steps(40, [] {});
    for (const TLetter& l : letters)
      steps.push_back([this, l] {
        // As an X server sends them: Shift down, the key, Shift up, the key up.
        if (l.Shift) QTest::keyPress(&M(), Qt::Key_Shift, Qt::ShiftModifier);
        QKeyEvent down(QEvent::KeyPress, l.Key, l.Shift ? Qt::ShiftModifier : Qt::NoModifier, QString::fromUtf8(l.Text));
        QApplication::sendEvent(&M(), &down);
        if (l.Shift) QTest::keyRelease(&M(), Qt::Key_Shift, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, l.Key, Qt::NoModifier, QString::fromUtf8(l.Text));
        QApplication::sendEvent(&M(), &up);
      });
    steps.insert(steps.end(), 40, [] {});
    steps.push_back([&] {
      std::string row2;
      for (int c = 0; c < 12; ++c) row2 += char(M().Machine.Mem[TMachine::ScreenBase + 128 + c]);
      QCOMPARE(QString::fromLatin1(row2.data(), 12).toLatin1().toHex(' '), QByteArray(">\xC8\xC6\x8E\x8A\xD0 \xE8\xE6\x9E\x9A\xF0").toHex(' '));
    });
    RunSteps(steps);
  }

  void keyPreviewCatchesKeysOfChildWidgets() {
    QTest::keyPress(M().sbAbout, Qt::Key_Q, Qt::NoModifier);
    QCOMPARE(M().Machine.KeyChar, uint8_t('q'));
    QCOMPARE(M().Machine.KeyCode, uint16_t('Q'));
    QTest::keyRelease(M().pnlStatus, Qt::Key_Q, Qt::NoModifier);
    QCOMPARE(M().Machine.KeyCode, uint16_t(0));
  }

  void keysOfTheMemoryViewerStayOut() {
    QTest::keyClick(&M(), Qt::Key_F12);
    QVERIFY(frmDump->isVisible());
    M().Machine.KeyChar = '~';
    M().Machine.KeyCode = 0;
    QTest::keyPress(frmDump, Qt::Key_Left);
    QTest::keyClick(frmDump, Qt::Key_Q);
    QCOMPARE(M().Machine.KeyChar, uint8_t('~'));
    QCOMPARE(M().Machine.KeyCode, uint16_t(0));
  }

  void ctrlAndAltGrKeyDowns() {
    QTest::keyPress(&M(), Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(M().Machine.CtrlDown);
    QTest::keyRelease(&M(), Qt::Key_Control, Qt::NoModifier);
    QVERIFY(M().Machine.CtrlDown);  // until the next key-down
    QTest::keyClick(&M(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(M().Machine.KeyChar, uint8_t('c'));
    QTest::keyClick(&M(), Qt::Key_Q, Qt::GroupSwitchModifier);
    QVERIFY(!M().Machine.CtrlDown);
    QVERIFY(!M().Machine.AltDown);
    QTest::keyClick(&M(), Qt::Key_Return);
    QCOMPARE(M().Machine.KeyChar, uint8_t(13));
  }

  // A key event as the X server brings it, with its timestamp.
  void SendKey(QEvent::Type type, int key, const QString& text, bool repeat, ulong time,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(type, key, mods, text, repeat);
    event.setTimestamp(time);
    QApplication::sendEvent(&M(), &event);
  }

  void autoRepeatKeepsTheKeyDown() {
    SendKey(QEvent::KeyPress, Qt::Key_Backspace, "\b", false, 1000);
    QCOMPARE(M().Machine.KeyCode, uint16_t(8));
    for (int i = 0; i < 20; ++i) {
      const ulong t = 1500 + 33 * i;  // after the repeat delay, at the repeat rate
      SendKey(QEvent::KeyRelease, Qt::Key_Backspace, "\b", true, t);
      SendKey(QEvent::KeyPress, Qt::Key_Backspace, "\b", true, t);
      QCOMPARE(M().Machine.KeyCode, uint16_t(8));
    }
    SendKey(QEvent::KeyRelease, Qt::Key_Backspace, "\b", false, 2200);
    QCOMPARE(M().Machine.KeyCode, uint16_t(0));
  }

  // Qt marks a key-up and the key-down after it as the host's repeat when
  // the X server stamps them alike, as a busy server does with two quick
  // presses of one key. Behind waiting keys such a press was dropped as a
  // repeat and its letter lost; a real repeat comes only after the delay.
  void twoQuickPressesStampedAlikeBothType() {
    std::string typed;
    auto collect = [&] {
      if (M().Machine.KeyChar != '~') typed += char(M().Machine.KeyChar);
    };
    std::vector<TStep> steps{[&] {
      const QString d = QString::fromUtf8("đ"), D = QString::fromUtf8("Đ");
      QTest::keyClick(&M(), Qt::Key_Q);  // the queue has keys waiting from here on
      SendKey(QEvent::KeyPress, 0x110, d, false, 1000);
      SendKey(QEvent::KeyRelease, 0x110, d, true, 1012);
      SendKey(QEvent::KeyPress, 0x110, d, true, 1012);  // the second đ
      SendKey(QEvent::KeyRelease, 0x110, d, true, 1024);
      SendKey(QEvent::KeyPress, 0x110, D, true, 1024, Qt::ShiftModifier);  // Đ, Shift already down
      SendKey(QEvent::KeyRelease, 0x110, d, false, 1036);
      QVERIFY(M().Keys.Waiting() > 3);
      collect();
    }};
    steps.insert(steps.end(), 12, collect);
    RunSteps(steps);
    QCOMPARE(QByteArray::fromStdString(typed).toHex(' '), QByteArray("q\xF0\xF0\xD0").toHex(' '));
  }

  void keyStormInOneEventPass() {
    // 500 letters, each followed by an Up key-down, then Q, all in one pass:
    // the queue hands every letter on, in order, and the echo sees Q last.
    std::string typed, expected;
    for (int i = 0; i < 500; ++i) expected += char('a' + i % 26);
    expected += 'q';
    auto collect = [&] {
      if (M().Machine.KeyChar != '~') typed += char(M().Machine.KeyChar);
    };
    std::vector<TStep> steps{[&] {
      for (int i = 0; i < 500; ++i) {
        QTest::keyClick(&M(), static_cast<Qt::Key>(Qt::Key_A + i % 26));
        QTest::keyPress(&M(), Qt::Key_Up);
      }
      QTest::keyClick(&M(), Qt::Key_Q);
      QVERIFY(M().Keys.Waiting() > 1000);
      collect();
    }};
    steps.insert(steps.end(), 1600, collect);
    steps.push_back([&] {
      QCOMPARE(typed, expected);
      QCOMPARE(M().Machine.Mem[0xB00F], uint8_t(0x51));
    });
    RunSteps(steps);
  }

  void hostRepeatsWaitNotBehindAFullQueue() {
    // Holding "a": the host repeats it faster than the Kavor takes characters.
    // A repeat that would wait is dropped, so releasing the key stops it.
    size_t waitingAfter = 99;
    RunSteps({[&] {
      SendKey(QEvent::KeyPress, Qt::Key_A, "a", false, 1000);  // goes on at once
      for (int i = 0; i < 10; ++i) SendKey(QEvent::KeyPress, Qt::Key_A, "a", true, 1500 + 33 * i);
      waitingAfter = M().Keys.Waiting();
      QTest::keyRelease(&M(), Qt::Key_A);
    }});
    // The first repeat waits for the first "a"'s frames; the others are dropped.
    QCOMPARE(waitingAfter, size_t(2));
  }

  void pasteTypesTheClipboardWithProgressInTheStatusLine() {
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Ab\r\n\tč€\x01q"));
    std::string typed;
    QStringList statuses;
    auto collect = [&] {
      if (M().Machine.KeyChar != '~') typed += char(M().Machine.KeyChar);
      if (statuses.isEmpty() || statuses.back() != M().pnlStatus->text()) statuses << M().pnlStatus->text();
    };
    std::vector<TStep> steps{[&] {
      QTest::keyClick(&M(), Qt::Key_F2);
      QCOMPARE(M().Machine.KeyCode, uint16_t(0));  // F2 is the window's, not the Kavor's
      collect();
    }};
    steps.insert(steps.end(), 16, collect);
    RunSteps(steps);
    QCOMPARE(typed, std::string("Ab\r \xE8q"));
    // The count shows as the paste starts (then at most ten times a second).
    QVERIFY2(statuses.indexOf(QRegularExpression(QStringLiteral("^ \\[a\\]   Lijepljenje [1-5]/6, preskočeno 2$"))) >= 0,
             qPrintable(statuses.join('|')));
    QCOMPARE(statuses.back(), QString(" [a]   Zalijepljeno 6/6, preskočeno 2"));
  }

  // A fast paste's count changed every other frame, and relabelling the
  // status line thousands of times a second made the paste several times
  // slower than warp. It follows the count at most every 100 ms, and shows
  // the end at once.
  void aFastPastesCountIsShownAFewTimesASecond() {
    QGuiApplication::clipboard()->setText(QString(300, QChar('x')));
    QStringList statuses;
    QElapsedTimer wall;
    qint64 pasteMs = 0;
    auto collect = [&] {
      if (statuses.isEmpty() || statuses.back() != M().pnlStatus->text()) statuses << M().pnlStatus->text();
    };
    std::vector<TStep> steps{[&] {
      QTest::keyClick(&M(), Qt::Key_F2);
      wall.start();
    }};
    steps.insert(steps.end(), 700, [&] {
      collect();
      if (M().Keys.PasteState().Active) pasteMs = wall.elapsed();
    });
    RunSteps(steps);
    QCOMPARE(statuses.back(), QString(" [a]   Zalijepljeno 300/300"));
    // The first count, one each 100 ms of the paste, the end.
    QVERIFY2(statuses.size() <= pasteMs / 100 + 3, qPrintable(QString::number(pasteMs) + " ms: " + statuses.join('|')));
  }

  // Ctrl stays down in the machine after Ctrl+C until the next key-down: a
  // paste right behind it typed every character under Ctrl, and nothing
  // arrived. The break of a BASIC loop, then a paste.
  void aPasteRightAfterCtrlCTypesInBasic() {
    if (!LoadBuiltFirmware(M().Machine)) QSKIP("the firmware's images are not in the bin directory");
    auto paste = [this](const char* text) {
      return [this, text] {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        QTest::keyClick(&M(), Qt::Key_F2);
      };
    };
    std::vector<TStep> steps(40, [] {});  // the firmware boots to its prompt
    steps.push_back(paste("BASIC\n10 PRINT \"R\";:GOTO 10\nRUN\n"));
    steps.insert(steps.end(), 200, [] {});
    steps.push_back([this] {
      QTest::keyPress(&M(), Qt::Key_Control, Qt::ControlModifier);
      QTest::keyClick(&M(), Qt::Key_C, Qt::ControlModifier);
      QTest::keyRelease(&M(), Qt::Key_Control, Qt::NoModifier);
    });
    steps.insert(steps.end(), 40, [] {});
    steps.push_back(paste("20 REM ZADNJI\nLIST\n"));
    steps.insert(steps.end(), 120, [] {});
    QStringList rows;
    steps.push_back([&] {
      M().CopyScreen();
      rows = QGuiApplication::clipboard()->text().split('\n');
    });
    RunSteps(steps);
    QVERIFY2(rows.contains("Prekid u 10"), qPrintable(rows.join('|')));
    QCOMPARE(rows.count("20 REM ZADNJI"), 2);  // typed and listed
    QVERIFY2(rows.contains("LIST"), qPrintable(rows.join('|')));
  }

  void pasteWhileStoppedOrOfNothingTypesNothing() {
    QGuiApplication::clipboard()->setText("abc");
    QTest::keyClick(&M(), Qt::Key_F2);
    QCOMPARE(M().Keys.Waiting(), size_t(0));
    QCOMPARE(M().Machine.KeyChar, uint8_t('~'));
    QCOMPARE(M().pnlStatus->text(), QString(" Tekst se lijepi samo dok Kavor radi"));  // and says why
    QGuiApplication::clipboard()->clear();
    QString status;
    RunSteps({[&] { QTest::keyClick(&M(), Qt::Key_F2); }, [&] { status = M().pnlStatus->text(); }});
    QCOMPARE(status, QString(" [a]   Međuspremnik nema teksta"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8("€[~") + QChar(0));
    RunSteps({[&] { QTest::keyClick(&M(), Qt::Key_F2); }, [&] { status = M().pnlStatus->text(); }});
    QCOMPARE(status, QString(" [a]   Nema znakova koje Kavor može upisati, preskočeno 4"));
  }

  void aHugePasteIsCutStopsAndTheWindowCloses() {
    // 10 MB of text with NULs among it: the paste takes what fits, Stop ends it.
    QString text(10 << 20, QChar('x'));
    for (int i = 0; i < text.size(); i += 1000) text[i] = QChar(0);
    QGuiApplication::clipboard()->setText(text);
    QString status;
    RunSteps({[&] { M().actPaste->trigger(); },
              [&] { status = M().pnlStatus->text(); },
              [&] {
                QVERIFY(M().Keys.PasteState().Active);
                M().sbStop->click();
              }});
    // The status line of a frame shows the paste before its event step.
    // Every NUL is skipped, the ones past the full queue too; only the x's
    // that did not fit are refused.
    QCOMPARE(status, QString(" [a]   Lijepljenje 1/64513, preskočeno 10486, odbijeno 10410761 (red tipki je pun)"));
    QCOMPARE(M().Keys.Waiting(), size_t(0));
    QVERIFY(!M().Keys.PasteState().Active);
    QVERIFY(M().close());
  }

  // Reset in the middle of a paste: the rest went on into the monitor's
  // prompt after the reset (a screen of unknown commands) and the count
  // said it was all pasted. The paste ends at the reset.
  void aResetEndsAPasteUnderWay() {
    QGuiApplication::clipboard()->setText(QString(2000, QChar('x')));
    bool activeBefore = false;
    TPasteState after;
    RunSteps({[&] { M().actPaste->trigger(); },
              [] {},
              [&] {
                activeBefore = M().Keys.PasteState().Active;
                M().sbResetClick();
                after = M().Keys.PasteState();
              }});
    QVERIFY(activeBefore);
    QVERIFY(!after.Active);
    QVERIFY(after.Cancelled);
    QVERIFY(after.Typed < after.Total);
  }

  void cancellingAPasteKeepsTheStatusOfWhatWasTyped() {
    QGuiApplication::clipboard()->setText("abcdefgh");
    QString status;
    RunSteps({[&] { M().actPaste->trigger(); },
              [] {},
              [] {},
              [&] { M().actCancelPaste->trigger(); },
              [&] { status = M().pnlStatus->text(); }});
    QCOMPARE(status, QString(" [a]   Lijepljenje prekinuto 2/8"));
  }

  void copyScreenPutsTheScreenTextOnTheClipboard() {
    QGuiApplication::clipboard()->clear();
    const char row[] = "> Dobar dan \xE8\x03\x01";
    std::memcpy(M().Machine.Mem + TMachine::ScreenBase, row, sizeof row - 1);
    QTest::keyClick(&M(), Qt::Key_F3);  // while stopped too
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(lines.size(), 17);  // sixteen rows, each ending with a newline
    QCOMPARE(lines[0], QString::fromUtf8("> Dobar dan č┌─"));
    QCOMPARE(lines[1], QString());  // $FF everywhere else: no glyph, trimmed away
    QCOMPARE(M().Machine.KeyCode, uint16_t(0));
  }

  void theScreenMenuHoldsPasteCancelAndCopy() {
    QCOMPARE(M().actPaste->text(), QString("Zalijepi tekst\tF2"));
    QCOMPARE(M().actCancelPaste->text(), QString("Prekini lijepljenje"));
    QCOMPARE(M().actCopyScreen->text(), QString("Kopiraj ekran\tF3"));
    emit M().ScreenMenu->aboutToShow();
    QVERIFY(!M().actPaste->isEnabled());  // stopped
    QVERIFY(!M().actCancelPaste->isEnabled());
    QVERIFY(M().actCopyScreen->isEnabled());
    QGuiApplication::clipboard()->setText("abcd");
    bool pasteEnabled = false, cancelEnabled = false;
    RunSteps({[&] {
      emit M().ScreenMenu->aboutToShow();
      pasteEnabled = M().actPaste->isEnabled();
      M().PasteText();
      emit M().ScreenMenu->aboutToShow();
      cancelEnabled = M().actCancelPaste->isEnabled();
    }});
    QVERIFY(pasteEnabled);
    QVERIFY(cancelEnabled);
  }

  void anUnpacedMachineRunsPacedWhileKeysAreTypedOrHeld() {
    M().Throttle = 0;
    QGuiApplication::clipboard()->setText("ab");
    std::vector<size_t> sleepsAt;
    auto mark = [&] { sleepsAt.push_back(Sleeps.size()); };
    RunSteps({[&] { M().PasteText(); mark(); },
              mark, mark, mark, mark, mark,                                     // typing "ab"
              [&] { QTest::keyPress(&M(), Qt::Key_Backspace); mark(); },
              mark, mark,                                                       // held
              [&] { QTest::keyRelease(&M(), Qt::Key_Backspace); mark(); },
              mark, mark, mark});
    // A frame sleeps when the count grew by the next step.
    std::string paced;
    for (size_t i = 1; i < sleepsAt.size(); ++i) paced += sleepsAt[i] > sleepsAt[i - 1] ? 'P' : '-';
    // "a" and its Shift frame unpaced while "b" waits in the paste, "b"
    // and its Shift frame, two idle frames, Backspace held.
    QCOMPARE(QString::fromStdString(paced), QString("--PP--PPP---"));
  }

  void f5AndF6ActOnlyWhileRunning() {
    // The snapshot dialogs are made when their handler first runs.
    QTest::keyClick(&M(), Qt::Key_F5);
    QTest::keyClick(&M(), Qt::Key_F6);
    QVERIFY(M().OpenDialog1 == nullptr);
    QVERIFY(M().SaveDialog1 == nullptr);
    QCOMPARE(M().Machine.KeyCode, uint16_t(0));
    RunSteps({[&] {
      QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
      });
      QTest::keyPress(&M(), Qt::Key_F6);
      QVERIFY(M().SaveDialog1 != nullptr);
      QCOMPARE(M().Machine.KeyCode, uint16_t(117));  // the key takes its place all the same
      QTest::keyRelease(&M(), Qt::Key_F6);
    }});
  }

  // Behind a long paste the window's own keys act in the event pass they
  // come in, once each; only the Kavor's keys wait in the queue.
  void windowKeysActAtOnceDuringAPaste() {
    QGuiApplication::clipboard()->setText(QString(2000, QChar('x')));
    int dialogs = 0;
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        ++dialogs;
        dialog->close();
      }
    });
    closer.start();
    bool viewerAtOnce = false;
    int dialogsAtOnce = -1;
    std::vector<TStep> steps{[&] { M().PasteText(); }, [] {}};
    steps.push_back([&] {
      QVERIFY(M().Keys.Waiting() > 1000);
      QTest::keyClick(&M(), Qt::Key_F12);
      viewerAtOnce = frmDump->isVisible();
      QTest::keyClick(&M(), Qt::Key_F6);
      dialogsAtOnce = dialogs;
      M().CancelPaste();  // the keys' own key-downs then reach the machine
    });
    steps.insert(steps.end(), 10, [] {});
    RunSteps(steps);
    closer.stop();
    frmDump->hide();
    QVERIFY(viewerAtOnce);
    QCOMPARE(dialogsAtOnce, 1);
    QCOMPARE(dialogs, 1);  // not again when the queued key-down went on
  }

  void f12ShowsTheMemoryViewerInBothStates() {
    QTest::keyClick(&M(), Qt::Key_F12);
    QVERIFY(frmDump->isVisible());
    frmDump->hide();
    RunSteps({[&] { QTest::keyClick(&M(), Qt::Key_F12); }, [&] { QVERIFY(frmDump->isVisible()); }});
  }

  void stopShowsTheFinalScreenOnEveryRepaint() {
    // Glyph $51: all eight lines lit.
    for (int k = 0; k < 8; ++k) M().Machine.CharRom[8 * 0x51 + k] = 0xFF;
    RunSteps({[&] { QTest::keyClick(&M(), Qt::Key_Q); }, [] {}, [] {}});
    QCOMPARE(M().Machine.Mem[0xB00F], uint8_t(0x51));
    QCOMPARE(PixelAt(10, 40), qRgb(255, 255, 255));
    QCOMPARE(PixelAt(17, 55), qRgb(255, 255, 255));
    QCOMPARE(PixelAt(19, 40), qRgb(0, 0, 0));
    QCOMPARE(PixelAt(10, 56), qRgb(0, 0, 0));
    // A repaint while stopped shows the picture again, not black.
    M().repaint();
    QCOMPARE(PixelAt(12, 44), qRgb(255, 255, 255));
  }

  void doubleSizeScalesEachPixelToTwoByFour() {
    M().DoubleSize = 1;
    M().ApplyGeometry();
    M().Machine.CharRom[8 * 0x51] = 0x01;  // the leftmost pixel of line 0
    M().Machine.Mem[0xB00F] = 0x51;
    M().RefreshScreen();
    for (auto [x, y] : {std::pair{10, 40}, {11, 43}}) QCOMPARE(PixelAt(x, y), qRgb(255, 255, 255));
    for (auto [x, y] : {std::pair{12, 40}, {10, 44}, {9, 40}}) QCOMPARE(PixelAt(x, y), qRgb(0, 0, 0));
  }

  // DEBUG.TXT is never written: where it cannot be made (a read-only
  // folder, a directory or a pipe of that name), Run goes on, and the
  // status line says so, once.
  void aDebugFileThatCannotBeMadeLetsRunGoOn() {
    struct Case {
      const char* Name;
      std::function<void()> Make, Unmake;
      const char* Error;
    } cases[] = {
        {"a directory", [] { QVERIFY(QDir().mkdir("DEBUG.TXT")); }, [] { QVERIFY(QDir().rmdir("DEBUG.TXT")); },
         nullptr},
        {"a pipe without a reader", [] { QCOMPARE(::mkfifo("DEBUG.TXT", 0600), 0); },
         [] { QVERIFY(QFile::remove("DEBUG.TXT")); }, "I/O error 6"},
        {"a read-only folder", [] { QVERIFY(::chmod(".", 0500) == 0); }, [] { QVERIFY(::chmod(".", 0700) == 0); },
         "File access denied"},
    };
    LoadCounterProgram(M().Machine);
    for (const Case& c : cases) {
      // The superuser writes into any folder.
      if (std::string(c.Name) == "a read-only folder" && geteuid() == 0) continue;
      QFile::remove("DEBUG.TXT");
      c.Make();
      M().DebugFileSaid = false;
      M().Machine.GraphicsLock = true;
      Errors.clear();
      QString first, later;
      const int before = CounterValue(M().Machine);
      RunSteps({[&] { first = M().pnlStatus->text(); }, [] {}, [&] { later = M().pnlStatus->text(); }});
      // Said once: not at the next Run.
      QString again;
      RunSteps({[&] { again = M().pnlStatus->text(); }});
      c.Unmake();
      QVERIFY2(Errors.empty(), c.Name);
      QVERIFY2(CounterValue(M().Machine) != before, c.Name);  // it ran
      QVERIFY2(!M().Machine.GraphicsLock, c.Name);
      QVERIFY2(first.contains("  DEBUG.TXT nije stvoren: "), qPrintable(QStringLiteral("%1: %2").arg(c.Name, first)));
      if (c.Error) QVERIFY2(first.endsWith(c.Error), qPrintable(first));
      QCOMPARE(later, first);
      QVERIFY2(!again.contains("DEBUG.TXT"), qPrintable(again));
      CheckStopped();
    }
  }

  void closingSavesAndReleases() {
    RunSteps({[] {}});
    QVERIFY(M().close());
    QVERIFY(M().ScreenImage.isNull());
    QVERIFY(M().Machine.Audio == nullptr);
  }
};

QTEST_MAIN(TMainFormTest)
#include "test_mainform.moc"
