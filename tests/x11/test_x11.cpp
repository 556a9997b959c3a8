// The windows under a real X server with a window manager, driven through
// xdotool as a user drives them: real key presses and clicks that pass
// through the X server, and pictures read back from it. Run by
// run-under-x.sh, which starts Xvfb and openbox.
//
// Runs are driven from inside CpuRun: a zero-interval timer fires in each
// event step of cpuLoop and works through a list of steps, each retried
// until it reports itself done; none may take longer than its deadline.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QDrag>
#include <QUrl>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

#include "files/BasicProgram.h"
#include "frontend/AboutForm.h"
#include "frontend/DebugForm.h"
#include "frontend/DumpForm.h"
#include "frontend/Language.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"
#include "tests/frontend/CounterProgram.h"
#include "machine/FileIo.h"
#include "machine/ScreenText.h"

namespace {

// Runs xdotool with args and waits for it; its standard output.
QString Xdo(const QStringList& args, bool* ok = nullptr) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  const bool done = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (ok) *ok = done;
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString Id(const QWidget* w) { return QString::number(w->winId()); }

// Where the X server has the window's client area, "X,Y".
QString XPosition(const QWidget* w) {
  const QString shell = Xdo({"getwindowgeometry", "--shell", Id(w)});
  QString x, y;
  for (const QString& line : shell.split('\n')) {
    if (line.startsWith("X=")) x = line.mid(2);
    if (line.startsWith("Y=")) y = line.mid(2);
  }
  return x + ',' + y;
}

// The dark pixels of area of window, as the X server shows them.
int InkIn(QWidget* window, const QRect& area) {
  const QImage shot = window->screen()
                          ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
                          .toImage();
  int ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < 100) ++ink;
  return ink;
}

// Copies the built program and our ROM images into dir; false when the
// images are not beside the program.
bool CopyProgram(const QString& dir) {
  const QDir bin = QFileInfo(QStringLiteral(KAVOR_PROGRAM)).dir();
  const QStringList roms = bin.entryList({"*.rom"}, QDir::Files);
  if (roms.size() < 7) return false;
  const QString exe = QDir(dir).filePath("kavor");
  bool copied = QFile::copy(QStringLiteral(KAVOR_PROGRAM), exe) &&
                QFile::setPermissions(exe, QFile::permissions(QStringLiteral(KAVOR_PROGRAM)));
  for (const QString& rom : roms) copied = copied && QFile::copy(bin.filePath(rom), QDir(dir).filePath(rom));
  return copied;
}

// The first shown window of program whose name contains name, once it
// shows; "" when none did within ms.
QString WindowOf(const QProcess& program, const QString& name, int ms = 5000) {
  QElapsedTimer waiting;
  waiting.start();
  for (;;) {
    const QString window =
        Xdo({"search", "--all", "--onlyvisible", "--pid", QString::number(program.processId()), "--name", name})
            .section('\n', 0, 0);
    if (!window.isEmpty() || waiting.elapsed() > ms) return window;
    QTest::qWait(50);
  }
}

// A step of a run: true once it is done.
using TStep = std::function<bool()>;

// Clicks the middle of w through the X server.
void Click(QWidget* w, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = w->rect().center();
  const QPoint p = w->mapTo(w->window(), at);
  Xdo({"mousemove", "--window", Id(w->window()), QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// A window a file is dragged from, as from a file manager: a press starts
// the drag of the one file.
class TDragSource : public QWidget {
 public:
  QString File;
  Qt::DropAction Result = Qt::IgnoreAction;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(File)});
    drag->setMimeData(data);
    Result = drag->exec(Qt::CopyAction);
  }
};

struct TErrorList : TErrorReport {
  std::vector<std::string> Messages;
  void ReportError(const std::string& message) override { Messages.push_back(message); }
};

}  // namespace

class TX11Test : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> Dir;
  QString OldDir;

  TfrmMain& M() { return *frmMain; }

  // Runs the machine through steps, each within its own deadlineMs; a
  // failure is the message returned, "" when every step got done.
  QString RunSteps(std::vector<TStep> steps, int deadlineMs = 5000) {
    QString failure;
    size_t next = 0;
    QElapsedTimer sinceStep;
    sinceStep.start();
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&] {
      if (M().RunRequest != crNone || !failure.isEmpty()) return;
      if (next == steps.size()) {
        M().sbStop->click();
        return;
      }
      if (sinceStep.elapsed() > deadlineMs) {
        failure = QStringLiteral("step %1 did not get done").arg(next);
        M().sbStop->click();
        return;
      }
      // A step that opens a modal dialog returns only when it closes: the
      // timer fires in the dialog's own loop meanwhile, for the next steps.
      const size_t current = next;
      if (steps[current]()) {
        if (next == current) ++next;
        sinceStep.restart();
      }
    });
    timer.start();
    M().sbRun->click();
    timer.stop();
    if (M().Running()) return QStringLiteral("still running");
    return failure;
  }

  // A step that waits ms milliseconds.
  static TStep Pause(int ms) {
    auto started = std::make_shared<QElapsedTimer>();
    return [started, ms] {
      if (!started->isValid()) started->start();
      return started->elapsed() >= ms;
    };
  }

  void Activate(QWidget* w) {
    bool ok = false;
    Xdo({"windowactivate", "--sync", Id(w)}, &ok);
    QVERIFY(ok);
    QTRY_VERIFY(w->isActiveWindow());
  }

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the xcb platform");
    QVERIFY(LoadCroatianCatalogue());
    OldDir = QDir::currentPath();
    ErrorBoxHook = [](const std::string&) {};
  }

  void cleanupTestCase() {
    ErrorBoxHook = nullptr;
    FilesDirOverride.clear();
  }

  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
    QDir::setCurrent(Dir->path());
    FilesDirOverride = Dir->path().toStdString() + "/";
    frmMain = new TfrmMain;
    frmAbout = new TfrmAbout(frmMain);
    frmSetup = new TfrmSetup(frmMain);
    frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr, frmMain);
    LoadEchoProgram(M().Machine);
    M().Throttle = 1;  // paced, as the user runs it
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    Activate(&M());
  }

  void cleanup() {
    if (frmMain && frmMain->Running()) QFAIL("left running");
    delete frmMain;
    frmMain = nullptr;
    frmAbout = nullptr;
    frmSetup = nullptr;
    frmDump = nullptr;
    QDir::setCurrent(OldDir);
    Dir.reset();
  }

  // On the 1280 x 1024 screen the debugger opens beside the main window,
  // where the Kavor's screen stays in view, whole on the screen, and its
  // "Stog" list shows at least four rows. At double size no side has room
  // for it: it takes the side with the most, still whole on the screen.
  void debuggerLeavesTheKavorsScreenInView() {
    for (int doubleSize : {0, 1}) {
      delete frmDebug;
      M().DoubleSize = doubleSize;
      M().ApplyScreenSize();
      QTest::qWait(300);
      ShowDebugWindow(M());
      TfrmDebug& d = *frmDebug;
      QVERIFY(QTest::qWaitForWindowExposed(&d));
      QTest::qWait(300);  // placed by the window manager
      const TScreenRect r = M().ScreenRect();
      const QRect kavorScreen(M().mapToGlobal(QPoint(r.Left, r.Top)), QSize(r.Right - r.Left, r.Bottom - r.Top));
      const QRect at = d.frameGeometry();
      const QString where = QStringLiteral("size %1: debugger at %2,%3 %4x%5, the Kavor's screen at %6,%7 %8x%9")
                                .arg(doubleSize)
                                .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                .arg(kavorScreen.x()).arg(kavorScreen.y())
                                .arg(kavorScreen.width()).arg(kavorScreen.height());
      if (doubleSize == 0) QVERIFY2(!at.intersects(kavorScreen), qPrintable(where));
      QVERIFY2(d.screen()->availableGeometry().contains(at), qPrintable(where));
      const int rows = d.lbStog->viewport()->height() / QFontMetrics(d.lbStog->font()).lineSpacing();
      QVERIFY2(rows >= 4, qPrintable(QStringLiteral("%1 rows of the stack show; %2").arg(rows).arg(where)));
    }
    delete frmDebug;
  }

  // No window of a fixed size lets the window manager maximise it: the
  // window manager is told so (openbox's default theme still draws its
  // maximise button, disabled, looking like the others).
  void fixedSizeWindowsOfferNoMaximise() {
    const auto actions = [](QWidget* w) {
      QProcess xprop;
      xprop.start(QStringLiteral("xprop"), {"-id", Id(w), "_NET_WM_ALLOWED_ACTIONS"});
      xprop.waitForFinished(5000);
      return QString::fromLocal8Bit(xprop.readAllStandardOutput());
    };
    const auto check = [&](QWidget* w, const char* name) {
      QVERIFY(QTest::qWaitForWindowExposed(w));
      QTRY_VERIFY(actions(w).contains("_NET_WM_ACTION_CLOSE"));  // managed by now
      const QString allowed = actions(w);
      QVERIFY2(!allowed.contains("MAXIMIZE"), qPrintable(QStringLiteral("%1: %2").arg(name, allowed)));
    };
    check(&M(), "main window");
    M().DoubleSize = 1;
    M().ApplyScreenSize();  // as after the setup dialog
    QTest::qWait(200);
    check(&M(), "main window, double size");
    frmDump->ShowViewer();
    check(frmDump, "memory viewer");
    frmDump->close();
    for (QDialog* dialog : {static_cast<QDialog*>(frmAbout), static_cast<QDialog*>(frmSetup)}) {
      QTimer::singleShot(0, [&, dialog] {
        check(dialog, dialog->metaObject()->className());
        dialog->reject();
      });
      dialog->exec();
    }
  }

  // The window manager draws the viewer's caption whole, not elided: its
  // title bar holds as much lettering as that of a wide window with the
  // same caption.
  void viewerCaptionShowsWhole() {
    // The white pixels of w's title bar, the caption's letters and the
    // buttons' glyphs, as the X server shows them.
    const auto lettering = [](QWidget* w) {
      if (!QTest::qWaitForWindowExposed(w)) return -1;
      QTest::qWait(300);  // decorated by the window manager
      const QRect f = w->frameGeometry();
      const int bar = w->geometry().top() - f.top();
      const QImage shot = w->screen()->grabWindow(0, f.x(), f.y(), f.width(), bar).toImage();
      int light = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          if (const QRgb p = shot.pixel(x, y); qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235) ++light;
      return light;
    };
    int viewer = 0, wide = 0;
    frmDump->ShowViewer();
    viewer = lettering(frmDump);
    frmDump->close();
    QWidget reference(nullptr, frmDump->windowFlags());
    reference.setWindowTitle(frmDump->windowTitle());
    reference.setFixedSize(600, 100);
    reference.show();
    wide = lettering(&reference);
    QVERIFY(wide > 0);
    QVERIFY2(viewer >= wide, qPrintable(QStringLiteral("%1 white pixels in the viewer's title bar, %2 in a wide one")
                                            .arg(viewer)
                                            .arg(wide)));
  }

  // Every Croatian letter, small and capital, typed through the X server
  // with the Croatian layout as fast as a quick typist and faster: all of
  // them reach the monitor's prompt, in order. A capital's Shift goes down
  // and up around its key, as the X server reports it. Each letter twice
  // in a row, without a pause: the server stamps the key-up and the next
  // key-down alike, and Qt marks them as the key's auto-repeat.
  void croatianLettersTypedThroughXArriveWhole() {
    TErrorList errors;
    M().Machine.LoadRoms(ExecutableDir(), errors);
    QVERIFY(errors.Messages.empty());
    QProcess layout;
    layout.start(QStringLiteral("setxkbmap"), {"hr"});
    if (!layout.waitForFinished(5000) || layout.exitCode() != 0) QSKIP("setxkbmap cannot set the hr layout");
    const QString letters = QString::fromUtf8("čćđšžČĆĐŠŽ");
    QString twice;
    for (QChar c : letters + QString::fromUtf8("đĐđĐ")) twice += QString(2, c);
    const struct {
      const char* Delay;  // milliseconds a key
      QString Text;
    } cases[] = {
        {"25", letters + ' ' + letters + ' ' + letters},
        {"10", letters + ' ' + letters + ' ' + letters},
        {"0", twice},
    };
    for (const auto& c : cases) {
      QString shown;
      const QString failure = RunSteps(
          {Pause(1200),  // the firmware comes up to its prompt
           [&] {
             Xdo({"type", "--delay", c.Delay, c.Text});
             return true;
           },
           [&] {
             shown = QString::fromStdU32String(ScreenText(M().Machine.Mem)).section('\n', 2, 2);
             return shown == '>' + c.Text;
           }},
          8000);
      QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("%1 ms a key: %2, the row shows \"%3\"")
                                                 .arg(c.Delay, failure, shown)));
    }
    layout.start(QStringLiteral("setxkbmap"), {"us"});
    layout.waitForFinished(5000);
  }

  // While the machine runs, the viewer is painted from cpuLoop's event
  // steps only; every look at it must show its lines, not an empty list.
  void viewerShowsItsLinesWhileRunning() {
    std::vector<int> ink;
    std::vector<TStep> steps{[] {
                               frmDump->ShowViewer();
                               return true;
                             },
                             [] { return frmDump->isVisible(); }, Pause(600)};
    for (int i = 0; i < 8; ++i) {
      steps.push_back(Pause(250));
      steps.push_back([&ink] {
        ink.push_back(InkIn(frmDump, frmDump->ListBox->geometry()));
        return true;
      });
    }
    QCOMPARE(RunSteps(steps), QString());
    QCOMPARE(ink.size(), size_t(8));
    // 16 lines of 29 characters leave thousands of dark pixels.
    for (size_t i = 0; i < ink.size(); ++i)
      QVERIFY2(ink[i] > 500, qPrintable(QStringLiteral("look %1 found %2 dark pixels").arg(i).arg(ink[i])));
  }

  // A name typed into the save dialog, then into the load dialog, opens its
  // completion pop-up; after Enter, the next key belongs to the machine and
  // the next click to Stop. The load takes the snapshot the save wrote.
  void dialogCompletionLeavesNoKeyNorClickBehind() {
    for (const char* name : {"abc1.dmp", "abc2.dmp"}) {
      QFile f(Dir->filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto modalDialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
    // A mark the save keeps and the load brings back.
    const uint8_t marks[] = {0x11, 0x22};
    for (const char* key : {"F6", "F5"}) {
      M().Machine.Mem[0xB00F] = 0x00;
      M().Machine.Mem[0x0400] = marks[key[1] == '5'];
      const QString failure = RunSteps({
          [key] { return Xdo({"key", key}), true; },
          [&] { return modalDialog() && modalDialog()->isVisible() && modalDialog()->isActiveWindow(); },
          Pause(300),
          [] { return Xdo({"type", "--delay", "60", "ab"}), true; },
          [&] {
            // The pop-up must show, or the rest proves nothing.
            if (!modalDialog()) return false;
            for (QCompleter* c : modalDialog()->findChildren<QCompleter*>())
              if (c->popup() && c->popup()->isVisible()) return true;
            return false;
          },
          [] { return Xdo({"key", "Return"}), true; },
          [&] { return !modalDialog() && M().isActiveWindow(); },
          Pause(200),
          [] { return Xdo({"key", "q"}), true; },
          [this] { return M().Machine.Mem[0xB00F] == 0x51; },
          [this] { return Xdo({"mousemove", "--window", Id(&M()), "15", "16", "click", "1"}), true; },
          // The click stops the run: the steps end here when it does.
          [] { return false; },
      });
      QVERIFY2(failure != "step 4 did not get done", qPrintable(QStringLiteral("%1: no completion pop-up showed").arg(key)));
      QVERIFY2(failure != "step 6 did not get done",
               qPrintable(QStringLiteral("%1: the main window did not get the focus back from the pop-up").arg(key)));
      QVERIFY2(M().Machine.Mem[0xB00F] == 0x51, qPrintable(QStringLiteral("%1: the key typed after the dialog was lost").arg(key)));
      QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("%1: the first click after the dialog was lost: ").arg(key) + failure));
      QCOMPARE(QFileInfo(Dir->filePath("ab.dmp")).size(), qint64(65567));
    }
    QCOMPARE(M().Machine.Mem[0x0400], marks[0]);
  }

  // BASIC programs in and out of our firmware as a user moves them: a .bas
  // file dragged onto the window and dropped is typed in; "Spremi BASIC
  // program…" from the screen's menu, a name typed into its dialog and
  // Enter write it back as the same text; "Učitaj BASIC program…" types
  // another in the same way.
  void basicProgramsDroppedLoadedAndSavedThroughTheMenu() {
    TErrorList errors;
    M().Machine.LoadRoms(QCoreApplication::applicationDirPath().toStdString(), errors);
    if (!errors.Messages.empty()) QSKIP("the firmware's images are not in the bin directory");
    const std::string first = "10 PRINT \"Čaša\";1.5E-10\n20 GOTO 10\n";
    const std::string second = "5 REM drugi: ŠĐ\n7 DATA 1,2:PRINT 3\n";
    auto write = [&](const char* name, const std::string& text) {
      QFile f(Dir->filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text.data(), qint64(text.size()));
    };
    write("first.bas", first);
    write("second.bas", second);
    auto read = [&](const char* name) {
      QFile f(Dir->filePath(name));
      return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    };

    TDragSource source;
    source.File = Dir->filePath("first.bas");
    source.setWindowTitle("izvor");
    source.resize(120, 80);
    source.move(M().frameGeometry().right() + 60, M().y() + 40);
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));

    auto shows = [this](const char32_t* text) { return ScreenText(M().Machine.Mem).find(text) != std::u32string::npos; };
    auto typed = [this] { return !M().Keys.Typing(); };
    // The middle of the screen area, in the window and on the screen.
    const TScreenRect r = M().ScreenRect();
    const QPoint inScreen((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    const QPoint target = M().mapToGlobal(inScreen);
    const QPoint from = source.mapToGlobal(source.rect().center());
    QProcess dragging;
    auto modalDialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
    // The menu's item of action, clicked through the X server.
    auto clickItem = [this](QAction* action) {
      if (!M().ScreenMenu->isVisible()) return false;
      const QPoint at = M().ScreenMenu->mapToGlobal(M().ScreenMenu->actionGeometry(action).center());
      Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
      return true;
    };
    auto rightClick = [this, inScreen] {
      Xdo({"mousemove", "--window", Id(&M()), QString::number(inScreen.x()), QString::number(inScreen.y()), "click",
           "3"});
      return true;
    };
    auto typeName = [&](const char* name) {
      return [&modalDialog, name] {
        if (!modalDialog() || !modalDialog()->isVisible() || !modalDialog()->isActiveWindow()) return false;
        QTest::qWait(300);  // the folder listed
        Xdo({"type", "--delay", "30", name});
        Xdo({"key", "Return"});
        return true;
      };
    };
    const QString failure = RunSteps(
        {
            [&] { return shows(U">"); },
            [this] { return M().Keys.Paste(U"BASIC\n"), true; },
            [&] { return shows(U"Spreman"); },
            // Press on the source, move onto the screen, release.
            [&] {
              dragging.start("xdotool",
                             {"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "sleep",
                              "0.3", "mousedown", "1", "sleep", "0.3", "mousemove", QString::number(target.x() - 40),
                              QString::number(target.y()), "sleep", "0.3", "mousemove", QString::number(target.x()),
                              QString::number(target.y()), "sleep", "0.5", "mouseup", "1"});
              return true;
            },
            [&] { return dragging.state() == QProcess::NotRunning && source.Result == Qt::CopyAction; },
            [&] { return shows(U"20 GOTO 10") && typed(); },
            Pause(200),
            rightClick,
            [&] { return clickItem(M().actSaveBasic); },
            typeName("prvi"),
            [&] { return !modalDialog(); },
            [this] { return M().Keys.Paste(U"NEW\n"), true; },
            [&] { return typed(); },
            Pause(200),
            rightClick,
            [&] { return clickItem(M().actLoadBasic); },
            typeName("second.bas"),
            [&] { return !modalDialog() && shows(U"7 DATA 1,2:PRINT 3") && typed(); },
            Pause(200),
            rightClick,
            [&] { return clickItem(M().actSaveBasic); },
            typeName("drugi"),
            [&] { return !modalDialog(); },
        },
        15000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure + "\n" + QString::fromStdU32String(ScreenText(M().Machine.Mem))));
    QCOMPARE(QByteArray::fromStdString(read("prvi.bas")), QByteArray::fromStdString(first));
    QCOMPARE(QByteArray::fromStdString(read("drugi.bas")), QByteArray::fromStdString(second));
    QVERIFY(errors.Messages.empty());
  }

  // Centred on the screen at every showing, not lower the second time.
  void dialogsAreCentredAtEveryShowing() {
    for (QDialog* dialog : {static_cast<QDialog*>(frmSetup), static_cast<QDialog*>(frmAbout)}) {
      std::vector<QRect> shown;
      for (int showing = 0; showing < 2; ++showing) {
        QTimer::singleShot(0, dialog, [&shown, dialog] {
          QTRY_VERIFY(dialog->isVisible());
          QTest::qWait(400);  // placed by the window manager
          shown.push_back(dialog->geometry());
          dialog->close();
        });
        dialog->exec();
      }
      QCOMPARE(shown.size(), size_t(2));
      QCOMPARE(shown[1], shown[0]);
      const QRect screen = dialog->screen()->availableGeometry();
      QVERIFY2(std::abs(shown[0].center().x() - screen.center().x()) <= 2 &&
                   std::abs(shown[0].center().y() - screen.center().y()) <= 2,
               qPrintable(QStringLiteral("client area at %1,%2 %3x%4")
                              .arg(shown[0].x())
                              .arg(shown[0].y())
                              .arg(shown[0].width())
                              .arg(shown[0].height())));
    }
  }

  // The debugger as a user drives it, every key and click through the X
  // server: our firmware stopped at GETKEY by a breakpoint typed by name,
  // the listing painted while the machine is held, a step with F11, a watch
  // on the keyboard rows, a key typed into the main window while held (it
  // waits for the frame's end), out of NEXTFRAME and GETKEY with Shift+F11,
  // A changed in its field, steps with the focus still in that field (which
  // must follow the record), and on: the monitor echoes the changed key.
  void debuggerStopsTheFirmwareAtGetkeyAndGoesOnWithAChangedRegister() {
    TErrorList errors;
    M().Machine.LoadRoms(ExecutableDir(), errors);
    QVERIFY(errors.Messages.empty());
    ShowDebugWindow(M());
    TfrmDebug& d = *frmDebug;
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::qWait(300);  // placed by the window manager
    // Beside the main window, and whole on the screen.
    const QRect room = d.screen()->availableGeometry();
    QVERIFY2(room.contains(d.frameGeometry()), qPrintable(QStringLiteral("at %1,%2 %3x%4")
                                                             .arg(d.frameGeometry().x())
                                                             .arg(d.frameGeometry().y())
                                                             .arg(d.frameGeometry().width())
                                                             .arg(d.frameGeometry().height())));
    QVERIFY(d.frameGeometry().left() > M().geometry().center().x());
    uint16_t getkey = 0, edit = 0;
    QCOMPARE(d.Symbols.Find("GETKEY", getkey), sfFound);
    QCOMPARE(d.Symbols.Find("EDIT", edit), sfFound);

    // The breakpoint first, then Run: the monitor calls GETKEY at once.
    Activate(&d);
    Click(d.edPrekid);
    Xdo({"type", "--delay", "30", "GETKEY"});
    Xdo({"key", "Return"});
    QTRY_VERIFY(d.Debugger.IsBreakpoint(getkey));

    auto heldAt = [&d](TStopReason reason) { return d.Holding() && d.Debugger.StopReason() == reason; };
    auto activate = [](QWidget* w) { return Xdo({"windowactivate", "--sync", Id(w)}), true; };
    int listingInk = 0;
    bool keyWaited = false;
    QString rowsShown;
    std::vector<QString> staleA;
    int steps = 0;
    const QString failure = RunSteps({
        [&] { return heldAt(srBreakpoint) && M().Machine.Regs.PC == getkey; },
        [&] { return activate(&d); },
        [&] { return d.isActiveWindow(); },
        Pause(300),
        [&] {
          listingInk = InkIn(&d, d.Listing->geometry().translated(d.Listing->parentWidget()->mapTo(&d, QPoint())));
          return Xdo({"key", "F11"}), true;
        },
        [&] { return heldAt(srStep) && M().Machine.Regs.PC == getkey + 1; },
        [&] {
          Click(d.edNadzor);
          Xdo({"type", "--delay", "30", "BFE0-BFE7"});
          Xdo({"key", "Return"});
          return Xdo({"key", "F5"}), true;
        },
        [&] { return heldAt(srWatch) && d.Debugger.Hit().Device == dvKeyboard; },
        [&] { return activate(&M()); },
        [&] { return M().isActiveWindow(); },
        [&] { return Xdo({"key", "q"}), true; },
        Pause(300),
        [&] {
          keyWaited = M().Keys.Waiting() > 0 && M().Machine.KeyChar == TMachine::NoKey;
          return true;
        },
        [&] { return activate(&d); },
        [&] { return d.isActiveWindow(); },
        [&] {
          Click(d.lbNadzor->viewport(), d.lbNadzor->visualItemRect(d.lbNadzor->item(0)).center());
          return true;
        },
        [&] { return d.lbNadzor->currentRow() == 0; },
        [&] {
          Click(d.btnUkloniNadzor);
          return true;
        },
        [&] { return d.Debugger.Watchpoints().empty(); },
        // Out of NEXTFRAME, which the frame with the key ends.
        [&] { return Xdo({"key", "shift+F11"}), true; },
        [&] { return heldAt(srStep); },
        [&] {
          rowsShown = d.lblRetci->text();
          return Xdo({"key", "shift+F11"}), true;
        },
        // Out of GETKEY once it has the key.
        [&] {
          if (!d.Holding()) return false;
          if (M().Machine.Regs.PC == edit + 3) return true;
          Xdo({"key", "shift+F11"});
          return false;
        },
        [&] {
          Click(d.edA);
          Xdo({"key", "ctrl+a"});
          Xdo({"type", "--delay", "30", "7a"});
          return Xdo({"key", "Return"}), true;
        },
        [&] { return M().Machine.Regs.A == 0x7A; },
        // Into GETKEY again, whose txa changes A, the focus still in A.
        [&] {
          if (!d.Holding()) return false;
          const QString now = QString::number(M().Machine.Regs.A, 16).toUpper().rightJustified(2, '0');
          if (d.edA->text() != now) staleA.push_back(d.edA->text() + " for " + now);
          if (steps++ == 10) return true;
          Xdo({"key", "F11"});
          return false;
        },
        [&] {
          d.Debugger.ClearBreakpoints();
          return Xdo({"key", "F5"}), true;
        },
        [&] { return !d.AtStop(); },
        Pause(200),
    });
    QCOMPARE(failure, QString());
    QVERIFY2(listingInk > 1000, qPrintable(QString::number(listingInk)));
    QVERIFY2(keyWaited, "the key typed while held reached the held frame");
    QVERIFY2(rowsShown.contains("BFE1: DF"), qPrintable(rowsShown));
    QVERIFY2(d.edA->hasFocus(), "the steps took the focus out of A");
    QVERIFY2(staleA.empty(), qPrintable(QStringLiteral("A showed ") + (staleA.empty() ? QString() : staleA[0])));
    // The monitor put the changed key on the screen, not the one typed.
    const uint8_t* screen = M().Machine.Mem + TMachine::ScreenBase;
    QVERIFY(std::find(screen, screen + 64 * 16, 0x7A) != screen + 64 * 16);
    QVERIFY(std::find(screen, screen + 64 * 16, 0x71) == screen + 64 * 16);
  }

  // Accepting the setup dialog resizes the window where the user put it;
  // closing then saves that place, as the window manager shows it.
  void acceptedSetupKeepsTheWindowWhereTheUserPutIt() {
    const QPoint start = M().pos();
    bool ok = false;
    Xdo({"windowmove", "--sync", Id(&M()), "320", "260"}, &ok);
    QVERIFY(ok);
    QTRY_VERIFY(M().pos() != start);
    QTest::qWait(300);  // settled by the window manager
    const QPoint placed = M().pos();
    const QString shownBefore = XPosition(&M());

    bool accepted = false;
    QTimer::singleShot(0, frmSetup, [&accepted] {
      QTRY_VERIFY(frmSetup->isVisible() && frmSetup->isActiveWindow());
      frmSetup->ComboBox2->setCurrentIndex(1);  // "dvostruko"
      const QPoint button = frmSetup->BitBtn1->geometry().center();
      Xdo({"mousemove", "--window", Id(frmSetup), QString::number(button.x()), QString::number(button.y()),
           "click", "1"});
      accepted = true;
    });
    M().sbSetup->click();
    QVERIFY(accepted);
    QCOMPARE(M().DoubleSize, 1);
    QTRY_COMPARE(M().size(), QSize(788, 593));
    QTest::qWait(400);  // any move the window manager makes comes by now
    QCOMPARE(M().pos(), placed);
    QCOMPARE(XPosition(&M()), shownBefore);

    QVERIFY(M().close());
    QFile ini(Dir->filePath("KavorEmulator.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString settings = QString::fromLatin1(ini.readAll());
    QCOMPARE(settings.section("xk=", 1).section('\r', 0, 0).toInt(), placed.x());
    QCOMPARE(settings.section("yk=", 1).section('\r', 0, 0).toInt(), placed.y());
  }

  // Closing the program after both snapshot dialogs have been used takes
  // no longer than without them. Qt's dialogs would save their state into
  // a settings file shared by every Qt program of the user, waiting for its
  // lock: another program holds that lock here throughout the close.
  void exitAfterTheFileDialogsWaitsForNothing() {
    QTemporaryDir exe;
    if (!CopyProgram(exe.path())) QSKIP("the firmware's images are not in the bin directory");
    const QString config = exe.filePath("config");
    QVERIFY(QDir().mkdir(config));
    QLockFile shared(config + "/QtProject.conf.lock");
    QVERIFY(shared.tryLock(0));

    // The fastest of up to three closes: a loaded machine may slow one.
    std::vector<qint64> closes;
    for (int attempt = 0; attempt < 3 && (closes.empty() || closes.back() >= 600); ++attempt) {
      QProcess program;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("XDG_CONFIG_HOME", config);
      program.setProcessEnvironment(env);
      program.setWorkingDirectory(Dir->path());
      program.start(exe.filePath("kavor"), {});
      QVERIFY(program.waitForStarted());
      const auto ending = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) program.kill(), program.waitForFinished();
      });
      const QString window = WindowOf(program, "Kavor emulator - verzija", 10000);
      QVERIFY2(!window.isEmpty(), "the program's window did not show");
      Xdo({"windowactivate", "--sync", window});
      QTest::qWait(200);
      Xdo({"mousemove", "--window", window, "15", "16", "click", "1"});  // Run
      QTest::qWait(300);
      for (const char* key : {"F6", "F5"}) {
        Xdo({"key", key});
        const QString dialog = WindowOf(program, "sadržaja memorije");
        QVERIFY2(!dialog.isEmpty(), key);
        QTest::qWait(300);  // the folder listed
        Xdo({"type", "--delay", "30", "snap"});
        Xdo({"key", "Return"});
        QTRY_VERIFY(WindowOf(program, "sadržaja memorije", 0).isEmpty());
        QTest::qWait(200);
      }
      QVERIFY(QFileInfo::exists(exe.filePath("snap.dmp")));  // where the dialogs start
      Xdo({"mousemove", "--window", window, "15", "16", "click", "1"});  // Stop
      QTest::qWait(300);
      const QString shell = Xdo({"getwindowgeometry", "--shell", window});
      const int width = shell.section("WIDTH=", 1).section('\n', 0, 0).toInt();
      QElapsedTimer closing;
      closing.start();
      Xdo({"mousemove", "--window", window, QString::number(width - 16), "16", "click", "1"});  // Izlaz
      const bool ended = program.waitForFinished(3000);
      closes.push_back(closing.elapsed());
      if (!ended) {
        shared.unlock();  // let it finish
        QVERIFY2(program.waitForFinished(40000), "the program did not end");
        QVERIFY(shared.tryLock(0));
      }
      QCOMPARE(program.exitCode(), 0);
    }
    QStringList shown;
    for (qint64 ms : closes) shown << QString::number(ms) + " ms";
    QVERIFY2(closes.back() < 600, qPrintable("the closes took " + shown.join(", ")));
    QVERIFY2(!QFileInfo::exists(config + "/QtProject.conf"), "the dialogs wrote Qt's shared settings");
  }

  // The program as a process: a main window destroyed by the window system
  // ends it, with its settings saved as a close saves them; and a sound
  // library that cannot find a device leaves one line on the terminal.
  void destroyedWindowEndsTheProgramAndSavesItsSettings() {
    QTemporaryDir exe;
    if (!CopyProgram(exe.path())) QSKIP("the firmware's images are not in the bin directory");
    // An ALSA without any configuration: the sound library's error path.
    QFile empty(exe.filePath("alsa.conf"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "alsa");
    env.insert("ALSA_CONFIG_PATH", exe.filePath("alsa.conf"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(Dir->path());
    program.start(exe.filePath("kavor"), {});
    QVERIFY(program.waitForStarted());
    const QString window = WindowOf(program, "Kavor emulator - verzija", 10000);
    QVERIFY2(!window.isEmpty(), "the program's window did not show");
    Xdo({"windowmove", "--sync", window, "300", "200"});
    Xdo({"windowactivate", "--sync", window});
    QTest::qWait(300);
    Xdo({"mousemove", "--window", window, "15", "16", "click", "1"});  // Run
    QTest::qWait(500);
    Xdo({"windowclose", window});
    const bool ended = program.waitForFinished(5000);
    if (!ended) program.kill();
    const QString terminal = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(ended, qPrintable("the program went on running without its window: " + terminal));
    QCOMPARE(program.exitCode(), 0);

    QFile ini(exe.filePath("KavorEmulator.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString settings = QString::fromLatin1(ini.readAll());
    const int xk = settings.section("xk=", 1).section('\r', 0, 0).toInt();
    QVERIFY2(xk >= 250 && xk <= 350, qPrintable(settings));

    const QStringList err = terminal.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(err.filter("ALSA lib").isEmpty(), qPrintable(err.join('\n')));
    QCOMPARE(err.filter("sound is off").size(), 1);
  }
};

QTEST_MAIN(TX11Test)
#include "test_x11.moc"
