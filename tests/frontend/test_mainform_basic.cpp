// The main window's BASIC program files and dropped files under the
// offscreen platform: the two items of the screen's menu, saving the program
// in memory (the old file kept whole on a failure), loading a text file as
// a paste, and files dropped on the window. Runs are driven from inside
// CpuRun by a zero-interval timer, one step per event step of cpuLoop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "files/BasicProgram.h"
#include "files/Snapshot.h"
#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"
#include "tests/files/FileLimit.h"
#include "tests/frontend/CounterProgram.h"
#include "tests/frontend/WindowTestSetup.h"

namespace {

using TStep = std::function<void()>;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// 10 PRINT "Č" / 20 GOTO 10, the 10 a stored number, from $2001.
const uint8_t Program[] = {0x08, 0x0A, 0x00, 0x92, 0x22, 0xC8, 0x22, 0x00, 0x0B, 0x14, 0x00,
                           0x88, 0x01, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
const char* const Listed = "10 PRINT\"\xC4\x8C\"\n20 GOTO10\n";

}  // namespace

class TMainFormBasicTest : public QObject, TScratchFolder {
  Q_OBJECT

  uint32_t Now = 1000;

  TfrmMain& M() { return *frmMain; }
  std::string Path(const std::string& name) const { return WorkDir.path().toStdString() + "/" + name; }

  // Runs the machine; each event step of cpuLoop runs the next step, then
  // the run is stopped.
  void RunSteps(std::vector<TStep> steps) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    size_t next = 0;
    QObject::connect(timer, &QTimer::timeout, [&] {
      if (next < steps.size())
        steps[next++]();
      else if (M().RunRequest == crNone)
        M().sbStop->click();
    });
    timer->start();
    M().sbRun->click();
    timer->stop();
    delete timer;
    QVERIFY(!M().Running());
  }
  // The characters the machine took, one per event step, over n steps.
  std::vector<TStep> Collect(std::string& typed, int n) {
    return std::vector<TStep>(n, [this, &typed] {
      if (M().Machine.KeyChar != TMachine::NoKey) typed += char(M().Machine.KeyChar);
    });
  }
  void PutProgram() {
    std::memcpy(M().Machine.Mem + 0x2001, Program, sizeof Program);
    M().Machine.Mem[0x2001 + sizeof Program] = 0;
  }
  // Sends a drag of the one file path over the window and drops it; whether
  // the window accepted the drag.
  bool Drop(const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&M(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&M(), &drop);
    return drop.isAccepted();
  }

 private slots:
  void initTestCase() { QVERIFY(EnterScratchFolder()); }
  void cleanupTestCase() { LeaveScratchFolder(); }
  void init() {
    Errors.clear();
    CreateMainWindows();
    M().Clock = [this] { return Now += 5; };
    M().Sleep = [this](uint32_t ms) { Now += ms; };
    M().Throttle = 0;
    LoadEchoProgram(M().Machine);
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
  }
  void cleanup() {
    if (frmMain && frmMain->Running()) QFAIL("left running");
    DestroyMainWindows();
  }

  void theScreenMenuLoadsWhileRunningAndSavesAlways() {
    QCOMPARE(M().actLoadBasic->text(), QString::fromUtf8("Učitaj BASIC program…"));
    QCOMPARE(M().actSaveBasic->text(), QString::fromUtf8("Spremi BASIC program…"));
    QVERIFY(M().ScreenMenu->actions().contains(M().actLoadBasic));
    QVERIFY(M().ScreenMenu->actions().contains(M().actSaveBasic));
    emit M().ScreenMenu->aboutToShow();
    QVERIFY(!M().actLoadBasic->isEnabled());
    QVERIFY(M().actSaveBasic->isEnabled());
    bool loadEnabled = false;
    RunSteps({[&] {
      emit M().ScreenMenu->aboutToShow();
      loadEnabled = M().actLoadBasic->isEnabled();
    }});
    QVERIFY(loadEnabled);
  }

  void savingWritesTheProgramAsListShowsIt() {
    PutProgram();
    WriteText(Path("p.bas"), "an old file, longer than the program that replaces it\n");
    M().SaveBasicFile(Path("p.bas"));  // while stopped
    QCOMPARE(Errors.size(), size_t(0));
    QCOMPARE(ReadText(Path("p.bas")), std::string(Listed));
    QCOMPARE(M().pnlStatus->text(), QStringLiteral(" Program spremljen u p.bas"));  // as F6 names its file
    // While running too, and the same text kavor-headless would write.
    RunSteps({[&] { M().SaveBasicFile(Path("q.bas")); }});
    QCOMPARE(ReadText(Path("q.bas")), ListBasicProgram(M().Machine.Mem).Text);
  }

  void aFailedSaveLeavesTheOldFileWhole() {
    PutProgram();
    const std::string old(5000, 'o');
    QVERIFY(QDir().mkdir(QString::fromStdString(Path("full"))));
    WriteText(Path("full/p.bas"), old);
    {
      // A disk that takes 10 bytes: the new text does not fit.
      TFileSizeLimit limit(10);
      M().SaveBasicFile(Path("full/p.bas"));
    }
    QCOMPARE(Errors, std::vector<std::string>{"Disk full"});
    QCOMPARE(ReadText(Path("full/p.bas")), old);
    QCOMPARE(DirectoryEntries(Path("full")), std::vector<std::string>{"p.bas"});  // no temporary left behind

    Errors.clear();
    std::string folder = Path("ro");
    QVERIFY(QDir().mkdir(QString::fromStdString(folder)));
    QFile::setPermissions(QString::fromStdString(folder), QFile::ReadOwner | QFile::ExeOwner);
    if (geteuid() == 0) folder = "/sys";  // root writes any folder of a disk
    M().SaveBasicFile(folder + "/p.bas");
    QCOMPARE(Errors, std::vector<std::string>{"File access denied"});
    QVERIFY(!QFile::exists(QString::fromStdString(folder + "/p.bas")));
  }

  void noProgramWritesNothingAndADamagedOneItsSoundLines() {
    WriteText(Path("keep.bas"), "10 REM old\n");
    M().Machine.Mem[0x2001] = 0;
    M().SaveBasicFile(Path("keep.bas"));
    QCOMPARE(Errors, std::vector<std::string>{"U memoriji nema BASIC programa"});
    QCOMPARE(ReadText(Path("keep.bas")), std::string("10 REM old\n"));

    Errors.clear();
    M().Machine.Mem[0x2001] = 0xFF;  // as at power-on
    M().SaveBasicFile(Path("keep.bas"));
    QCOMPARE(Errors,
             std::vector<std::string>{"U memoriji nema BASIC programa (bajtovi na $2001 nisu redak programa)"});
    QCOMPARE(ReadText(Path("keep.bas")), std::string("10 REM old\n"));

    Errors.clear();
    PutProgram();
    M().Machine.Mem[0x2001 + sizeof Program - 1] = 3;  // a third line too short to be one
    M().SaveBasicFile(Path("damaged.bas"));
    QCOMPARE(Errors, std::vector<std::string>{"BASIC program je oštećen na $2014, iza retka 20: spremljen je do tog "
                                              "retka"});
    QCOMPARE(ReadText(Path("damaged.bas")), std::string(Listed));
  }

  // A file is typed as the clipboard's text would be: a newline types
  // Enter, characters the keyboard cannot type are skipped; an editor's
  // byte-order mark goes, bytes that are no UTF-8 are skipped like them.
  void loadingTypesTheFileAsAPaste() {
    WriteText(Path("in.bas"), "\xEF\xBB\xBF" "Ab\r\n\xC4\x8D\xFF\x01q");
    std::string typed;
    QString status;
    const std::vector<TStep> collect = Collect(typed, 16);
    std::vector<TStep> steps{[&] {
      M().LoadBasicFile(Path("in.bas"));
      collect[0]();  // the first character goes on at once
    }};
    steps.insert(steps.end(), collect.begin(), collect.end());
    steps.push_back([&] { status = M().pnlStatus->text(); });
    RunSteps(steps);
    QCOMPARE(QByteArray::fromStdString(typed), QByteArray("Ab\r\xE8q"));
    QVERIFY2(status.endsWith(QString::fromUtf8("   Zalijepljeno 5/5, preskočeno 2")), qPrintable(status));

    // Stopped, nothing is typed, and the status line says why; a missing
    // file is the usual message.
    M().LoadBasicFile(Path("in.bas"));
    QCOMPARE(M().Keys.Waiting(), size_t(0));
    QCOMPARE(M().pnlStatus->text(), QString(" Program se upisuje samo dok Kavor radi"));
    RunSteps({[&] { M().LoadBasicFile(Path("none.bas")); }});
    QCOMPARE(Errors, std::vector<std::string>{"File not found"});
  }

  void droppedFilesAreTypedInOrLoaded() {
    WriteText(Path("a.bas"), "q");
    WriteText(Path("b.TXT"), "b");
    WriteText(Path("c.png"), "c");
    // A snapshot whose memory holds the program, from a machine at rest.
    {
      TMachine other;
      std::memcpy(other.Mem + 0x2001, Program, sizeof Program);
      other.Mem[0x2001 + sizeof Program] = 0;
      LoadEchoProgram(other);
      other.Regs.PC = 0xF000;
      other.Regs.CyclesPerFrame = 20000;
      QCOMPARE(SaveSnapshot(Path("s.dmp"), other.Regs, other.Mem), std::string());
    }
    QVERIFY(!Drop(Path("a.bas")));  // stopped: the window takes no file
    QVERIFY(!Drop(Path("s.dmp")));
    std::string typed;
    bool tookBas = false, tookTxt = false, tookPng = true, tookDmp = false;
    const std::vector<TStep> collect = Collect(typed, 4);
    std::vector<TStep> steps{[&] {
      tookBas = Drop(Path("a.bas"));
      collect[0]();  // the character goes on at once
    }};
    steps.insert(steps.end(), collect.begin(), collect.end());
    steps.push_back([&] {
      tookTxt = Drop(Path("b.TXT"));
      collect[0]();
    });
    steps.insert(steps.end(), collect.begin(), collect.end());
    steps.push_back([&] { tookPng = Drop(Path("c.png")); });
    steps.push_back([&] { tookDmp = Drop(Path("s.dmp")); });
    RunSteps(steps);
    QVERIFY(tookBas);
    QVERIFY(tookTxt);
    QVERIFY(!tookPng);
    QVERIFY(tookDmp);
    QCOMPARE(QByteArray::fromStdString(typed), QByteArray("qb"));
    QCOMPARE(ListBasicProgram(M().Machine.Mem).Text, std::string(Listed));
    QCOMPARE(Errors.size(), size_t(0));
  }
};

QTEST_MAIN(TMainFormBasicTest)
#include "test_mainform_basic.moc"
