// The about box against a real main window, under the offscreen platform:
// the version line at every showing, Enter and the close box closing it, Esc
// not, and the machine paused while the box is open.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "tests/frontend/CounterProgram.h"
#include "files/Paths.h"
#include "machine/ScreenText.h"

namespace {

int Counter() { return CounterValue(frmMain->Machine); }

// Runs the modal box, doing what inside it once it is shown; a box left open
// is closed after five seconds so that a failure cannot hang the test.
int ExecWith(const std::function<void()>& what) {
  QTimer::singleShot(0, what);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { frmAbout->done(-1); });
  guard.start(5000);
  return frmAbout->exec();
}

}  // namespace

class TestAboutForm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ErrorBoxHook = [](const std::string&) {};
    frmMain = new TfrmMain;
    frmAbout = new TfrmAbout;
  }

  void cleanupTestCase() {
    delete frmAbout;
    frmAbout = nullptr;
    delete frmMain;
    frmMain = nullptr;
  }

  void BoxLooksAsGiven() {
    QCOMPARE(frmAbout->windowTitle(), QStringLiteral("O programu"));
    QCOMPARE(frmAbout->size(), QSize(316, 346));
    QCOMPARE(frmAbout->Image1->pixmap().size(), QSize(300, 225));
    QCOMPARE(frmAbout->Button1->text(), QStringLiteral("U redu"));
    QVERIFY(frmAbout->Button1->isDefault());
    QVERIFY(!frmAbout->Label2->text().isEmpty());
    QVERIFY(!frmAbout->Label3->text().isEmpty());
    QVERIFY(frmAbout->Label1->font().bold());
    QCOMPARE(frmAbout->palette().color(QPalette::Window), QColor(Qt::black));
  }

  void VersionLineAtEveryShowing() {
    QCOMPARE(frmMain->VersionText, QStringLiteral("0.3"));
    for (const char* version : {"0.3", "0.4"}) {
      frmMain->VersionText = QString::fromLatin1(version);
      QString shown;
      ExecWith([&] {
        shown = frmAbout->Label1->text();
        QTest::mouseClick(frmAbout->Button1, Qt::LeftButton);
      });
      QCOMPARE(shown, QStringLiteral("Kavor emulator - verzija ") + version);
      QVERIFY(!frmAbout->isVisible());
    }
    frmMain->VersionText = QStringLiteral("0.3");
  }

  void EscLeavesTheBoxOpenEnterClosesIt() {
    bool openAfterEsc = false;
    const int result = ExecWith([&] {
      QTest::keyClick(frmAbout->Button1, Qt::Key_Escape);
      QTest::keyClick(frmAbout, Qt::Key_Escape);
      openAfterEsc = frmAbout->isVisible();
      QTest::keyClick(frmAbout, Qt::Key_Return);
    });
    QVERIFY(openAfterEsc);
    QVERIFY(result != -1);
    QVERIFY(!frmAbout->isVisible());
  }

  void CloseBoxClosesIt() {
    const int result = ExecWith([] { frmAbout->close(); });
    QVERIFY(result != -1);
    QVERIFY(!frmAbout->isVisible());
  }

  // The picture's monitor shows our firmware's own screen after a reset,
  // not another machine's: the rows the firmware writes when it starts.
  void PictureShowsOurFirmwaresScreen() {
    struct TRecorder : TErrorReport {
      int Count = 0;
      void ReportError(const std::string&) override { ++Count; }
    } errors;
    frmMain->Machine.LoadRoms(ExecutableDir(), errors);
    if (errors.Count) QSKIP("the firmware's images are not in the bin directory");
    int steps = 0;
    QTimer stepper;
    stepper.setInterval(0);
    connect(&stepper, &QTimer::timeout, [&] {
      if (++steps == 40) frmMain->sbStopClick();  // booted to its prompt
    });
    stepper.start();
    frmMain->sbRunClick();
    stepper.stop();
    const QStringList rows = QString::fromStdU32String(ScreenText(frmMain->Machine.Mem)).split('\n');
    const QStringList shown = AboutScreenLines();
    QCOMPARE(rows.mid(0, shown.size()), shown);
  }

  // Opened from the running machine's event step, the box holds the machine:
  // the program's counter stands still until "U redu", then moves again.
  void OpenBoxPausesTheMachine() {
    LoadCounterProgram(frmMain->Machine);
    int atOpen = -1, beforeClose = -2, afterClose = -1;
    bool wasRunning = false;
    QTimer::singleShot(200, [&] {
      wasRunning = frmMain->Running();
      QTimer::singleShot(0, [&] { atOpen = Counter(); });
      QTimer::singleShot(300, [&] {
        beforeClose = Counter();
        QTest::mouseClick(frmAbout->Button1, Qt::LeftButton);
      });
      QTimer::singleShot(5000, [] { frmAbout->done(-1); });
      frmMain->sbAboutClick();
      QTimer::singleShot(200, [&] {
        afterClose = Counter();
        frmMain->sbStopClick();
      });
    });
    QTimer::singleShot(10000, [] {
      if (frmMain->Running()) frmMain->sbStopClick();
    });
    frmMain->sbRunClick();
    QVERIFY(wasRunning);
    QVERIFY(!frmMain->Running());
    QCOMPARE(beforeClose, atOpen);
    QVERIFY(afterClose != beforeClose);
  }
};

QTEST_MAIN(TestAboutForm)
#include "test_aboutform.moc"
