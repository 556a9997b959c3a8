// The main window's files under the offscreen platform: the settings file at
// start-up and at closing, the window's geometry, the setup dialog and
// sbSetupClick, and the snapshot dialogs, also from inside a run. Modal
// dialogs are driven by a polling timer; a guard closes any modal window left
// open for seconds, so a dialog that should not appear fails the test
// instead of hanging it.
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/Language.h"
#include "frontend/MainForm.h"
#include "files/Settings.h"
#include "frontend/SetupForm.h"
#include "files/Snapshot.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool HasText(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const char* const DefaultFile = "[ekran]\r\nx2=0\r\nxk=1\r\nyk=1\r\n[emulacija]\r\nuspori=1\r\n";

}  // namespace

class TSetupFormTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> ExeDir;  // stands in for the executable's directory
  std::unique_ptr<QTemporaryDir> CurDir;  // the current directory
  QString OldCurrent;
  std::vector<std::string> Errors;
  std::vector<std::string> StartErrors;  // reported during start-up
  QTimer Guard;
  QWidget* GuardedModal = nullptr;
  QDeadlineTimer GuardDeadline;
  int StuckModals = 0;
  std::vector<QPointer<QTimer>> Pollers;

  TfrmMain& M() { return *frmMain; }
  std::string Dir() const { return ExeDir->path().toStdString() + "/"; }
  std::string IniPath() const { return Dir() + SettingsFileName; }

  // Start-up of the program: the main window and the other three.
  void Start() {
    frmMain = new TfrmMain;
    frmAbout = new TfrmAbout(frmMain);
    frmSetup = new TfrmSetup(frmMain);
    frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr, frmMain);
    M().Sleep = [](uint32_t) {};
    // The ROM images need not be there: their reports are kept apart.
    StartErrors = Errors;
    Errors.clear();
  }

  void Finish() {
    delete frmMain;
    frmMain = nullptr;
    frmAbout = nullptr;
    frmSetup = nullptr;
    frmDump = nullptr;
  }

  // Calls act with the next modal window once it shows.
  void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(this);
    Pollers.emplace_back(timer);
    const QDeadlineTimer deadline(5000);
    connect(timer, &QTimer::timeout, this, [timer, deadline, act] {
      QWidget* w = QApplication::activeModalWidget();
      if (w && w->isVisible()) {
        timer->stop();
        timer->deleteLater();
        act(w);
      } else if (deadline.hasExpired()) {
        timer->stop();
        timer->deleteLater();
      }
    });
    timer->start(5);
  }

  // Chooses name in the file dialog that shows next and accepts it.
  void ChooseFile(const QString& name) {
    OnNextModal([name](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(edit);
      edit->setText(name);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the button does
    });
  }

  void CancelNextModal() {
    OnNextModal([](QWidget* w) {
      if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    });
  }

  static QString ShownFilter(QFileDialog* dialog) {
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return combo ? combo->currentText() : QString();
  }

  // Runs the machine; each event step of cpuLoop runs the next step, then
  // the run is stopped.
  void RunSteps(std::vector<std::function<void()>> steps) {
    QTimer timer;
    timer.setInterval(0);
    size_t next = 0;
    connect(&timer, &QTimer::timeout, this, [&] {
      if (next < steps.size()) steps[next++]();
      else if (M().RunRequest == crNone) M().sbStop->click();
    });
    timer.start();
    M().sbRun->click();
    timer.stop();
    QVERIFY(!M().Running());
  }

 private slots:
  void initTestCase() {
    // As the program's entry does.
    QVERIFY(LoadCroatianCatalogue());
    ErrorBoxHook = [this](const std::string& text) { Errors.push_back(text); };
    OldCurrent = QDir::currentPath();
    // A modal window that stays open for 3 s is one no step expected.
    connect(&Guard, &QTimer::timeout, this, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (w != GuardedModal) {
        GuardedModal = w;
        GuardDeadline = QDeadlineTimer(3000);
      } else if (w && GuardDeadline.hasExpired()) {
        ++StuckModals;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else w->close();
      }
    });
    Guard.start(50);
  }

  void cleanupTestCase() {
    ErrorBoxHook = nullptr;
    FilesDirOverride.clear();
  }

  void init() {
    Errors.clear();
    StuckModals = 0;
    ExeDir = std::make_unique<QTemporaryDir>();
    CurDir = std::make_unique<QTemporaryDir>();
    QVERIFY(ExeDir->isValid() && CurDir->isValid());
    FilesDirOverride = Dir();
    QDir::setCurrent(CurDir->path());
  }

  void cleanup() {
    // A poller that found no dialog must not act on the next test's.
    for (QPointer<QTimer>& timer : Pollers) delete timer.data();
    Pollers.clear();
    if (frmMain && frmMain->Running()) QFAIL("left running");
    Finish();
    QDir::setCurrent(OldCurrent);
    QCOMPARE(StuckModals, 0);
  }

  // --- the settings file ---------------------------------------------------

  void startUpCreatesTheDefaultFileBesideTheExecutableOnly() {
    const std::string inCurrent = "[ekran]\r\nx2=1\r\n";
    WriteText(CurDir->path().toStdString() + "/" + SettingsFileName, inCurrent);
    Start();
    QCOMPARE(ReadText(IniPath()), std::string(DefaultFile));
    QCOMPARE(ReadText(CurDir->path().toStdString() + "/" + SettingsFileName), inCurrent);
    QCOMPARE(M().DoubleSize, 0);
    QCOMPARE(M().Throttle, 1);
    QCOMPARE(M().SavedLeft, 1);
    QCOMPARE(M().SavedTop, 1);
    QCOMPARE(M().pos(), QPoint(1, 1));
    QCOMPARE(M().size(), QSize(404, 337));
    QVERIFY(!HasText(StartErrors, "File access denied"));
  }

  void fileWithOnlyX2GivesDoubleSizeAtLeft1Top0() {
    WriteText(IniPath(), "[ekran]\r\nx2=1\r\n");
    Start();
    QCOMPARE(ReadText(IniPath()), std::string("[ekran]\r\nx2=1\r\n"));
    QCOMPARE(M().DoubleSize, 1);
    QCOMPARE(M().Throttle, 1);
    QCOMPARE(M().pos(), QPoint(1, 0));
    QCOMPARE(M().size(), QSize(788, 593));
  }

  void farAwayPositionPlacesTheWindowOffTheScreen() {
    WriteText(IniPath(), "[ekran]\nxk=-2147483648\nyk=2147483647\n");
    Start();
    QCOMPARE(M().SavedLeft, INT32_MIN);
    QCOMPARE(M().SavedTop, INT32_MAX);
    QVERIFY(M().x() < -10000 && M().y() > 10000);
  }

  void uncreatableFileIsAccessDeniedAndStartUpGoesOn() {
    std::string dir = Dir() + "ro/";
    QVERIFY(QDir().mkdir(QString::fromStdString(dir)));
    QFile::setPermissions(QString::fromStdString(dir), QFile::ReadOwner | QFile::ExeOwner);
    if (geteuid() == 0) {
      if (access("/sys/", F_OK) != 0) QSKIP("root, and no /sys");
      dir = "/sys/";
    }
    FilesDirOverride = dir;
    Start();
    QVERIFY(HasText(StartErrors, "File access denied"));
    QCOMPARE(M().DoubleSize, 0);
    QCOMPARE(M().SavedLeft, 1);
    QCOMPARE(M().SavedTop, 0);
    QCOMPARE(M().Throttle, 1);
    QCOMPARE(M().RunRequest, crQuit);
    QVERIFY(!M().sbRun->isHidden() && M().sbRun->isEnabled());
    QFile::setPermissions(QString::fromStdString(Dir() + "ro/"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void closingWritesTheFourKeysAndKeepsOtherLines() {
    WriteText(IniPath(), "; moj\r\n[Ekran]\r\nX2=0\r\nboja=3\r\n");
    Start();
    M().show();
    M().DoubleSize = 1;
    M().Throttle = 0;
    M().move(50, 60);
    QVERIFY(M().close());
    QCOMPARE(ReadText(IniPath()),
             std::string("; moj\r\n[Ekran]\r\nX2=1\r\nboja=3\r\nxk=50\r\nyk=60\r\n[emulacija]\r\nuspori=0\r\n"));
    QCOMPARE(M().SavedLeft, 1);  // the fields keep the position read at start-up
  }

  // The failure is reported with the full path and the window closes all
  // the same: the choices of this run are lost.
  void closingWithAnUnwritableFileReportsAndStillCloses() {
    Start();
    M().show();
    QVERIFY(QFile::remove(QString::fromStdString(IniPath())));
    QVERIFY(QDir().mkdir(QString::fromStdString(IniPath())));
    Errors.clear();
    QVERIFY(M().close());
    QVERIFY(HasText(Errors, "Unable to write to " + IniPath()));
    QVERIFY(!M().isVisible());
  }

  // --- the setup dialog ----------------------------------------------------

  void setupDialogHasItsControlsInPlace() {
    Start();
    TfrmSetup& d = *frmSetup;
    QCOMPARE(d.windowTitle(), QString("Postavke"));
    QCOMPARE(d.size(), QSize(345, 113));
    QCOMPARE(d.font().pixelSize(), 11);
    QCOMPARE(d.Bevel1->geometry(), QRect(8, 9, 329, 64));
    QCOMPARE(d.Label2->text(), QString("Veličina ekrana:"));
    // At their places, or further left where the font is wider than Tahoma.
    QCOMPARE(d.Label2->y(), 20);
    QVERIFY(d.Label2->x() <= 78 && d.Label2->x() >= 16);
    QCOMPARE(d.Label3->text(), QString("Brzina emulacije:"));
    QCOMPARE(d.Label3->y(), 44);
    QVERIFY(d.Label3->x() <= 73 && d.Label3->x() >= 16);
    if (QFontInfo(d.font()).family() == "Tahoma") {
      QCOMPARE(d.Label2->pos(), QPoint(78, 20));
      QCOMPARE(d.Label3->pos(), QPoint(73, 44));
    }
    QCOMPARE(d.ComboBox2->pos(), QPoint(160, 16));
    QCOMPARE(d.ComboBox2->width(), 105);
    QCOMPARE(d.ComboBox3->pos(), QPoint(160, 40));
    QCOMPARE(d.ComboBox3->width(), 169);
    QCOMPARE(d.ComboBox2->count(), 2);
    QCOMPARE(d.ComboBox2->itemText(0), QString("normalno"));
    QCOMPARE(d.ComboBox2->itemText(1), QString("dvostruko"));
    QCOMPARE(d.ComboBox3->count(), 2);
    QCOMPARE(d.ComboBox3->itemText(0), QString("uspori na brzinu Kavora"));
    QCOMPARE(d.ComboBox3->itemText(1), QString("najbrže što može"));
    QVERIFY(d.ComboBox2->isEditable() && d.ComboBox3->isEditable());
    QCOMPARE(d.BitBtn1->text(), QString("&Prihvati"));
    QCOMPARE(d.BitBtn1->geometry(), QRect(184, 80, 73, 25));
    QCOMPARE(d.BitBtn2->text(), QString("&Otkaži"));
    QCOMPARE(d.BitBtn2->geometry(), QRect(264, 80, 73, 25));
    QVERIFY(!d.BitBtn1->icon().isNull() && !d.BitBtn2->icon().isNull());
    QCOMPARE(d.ComboBox2->nextInFocusChain()->window(), &d);
    // Tab order: the two lists, then the two buttons.
    std::vector<QWidget*> order;
    for (QWidget* w = d.ComboBox2; order.size() < 4; w = w->nextInFocusChain())
      if (w == d.ComboBox2 || w == d.ComboBox3 || w == d.BitBtn1 || w == d.BitBtn2) order.push_back(w);
    QCOMPARE(order, (std::vector<QWidget*>{d.ComboBox2, d.ComboBox3, d.BitBtn1, d.BitBtn2}));
  }

  void setupDialogShowsTheItemsOfTheSettings() {
    Start();
    struct Case {
      int32_t DoubleSize, Throttle;
      int Size, Speed;
    };
    const Case cases[] = {
        {0, 1, 0, 0}, {1, 0, 1, 1}, {2, 1, -1, 0}, {-1, 2, -1, -1},
        {INT32_MIN, INT32_MIN, -1, -1}, {INT32_MAX, INT32_MAX, -1, -1},
    };
    for (const Case& c : cases) {
      M().DoubleSize = c.DoubleSize;
      M().Throttle = c.Throttle;
      OnNextModal([](QWidget* w) { static_cast<TfrmSetup*>(w)->BitBtn2Click(); });
      QCOMPARE(frmSetup->exec(), TfrmSetup::mrCancel);
      QCOMPARE(frmSetup->ComboBox2->currentIndex(), c.Size);
      QCOMPARE(frmSetup->ComboBox3->currentIndex(), c.Speed);
      QCOMPARE(TfrmSetup::ItemIndex(frmSetup->ComboBox2), c.Size);
      QCOMPARE(TfrmSetup::ItemIndex(frmSetup->ComboBox3), c.Speed);
      QCOMPARE(M().DoubleSize, c.DoubleSize);
      QCOMPARE(M().Throttle, c.Throttle);
    }
  }

  void acceptingStoresTheSelectionOrMinusOneAndTwo() {
    Start();
    struct Case {
      int Size, Speed;  // -1: no item selected
      const char* Typed2;  // a text typed into ComboBox2 instead, or null
      int32_t DoubleSize, Throttle;
    };
    const Case cases[] = {
        {1, 1, nullptr, 1, 0},
        {0, 0, nullptr, 0, 1},
        {-1, -1, nullptr, -1, 2},
        {0, 0, "dvostruko", 1, 1},
        {1, 0, "triput", -1, 1},
    };
    for (const Case& c : cases) {
      M().DoubleSize = 0;
      M().Throttle = 1;
      OnNextModal([&c](QWidget* w) {
        auto* d = static_cast<TfrmSetup*>(w);
        d->ComboBox2->setCurrentIndex(c.Size);
        d->ComboBox3->setCurrentIndex(c.Speed);
        if (c.Typed2) d->ComboBox2->setEditText(QString::fromUtf8(c.Typed2));
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
      });
      QCOMPARE(frmSetup->exec(), TfrmSetup::mrOk);
      QCOMPARE(M().DoubleSize, c.DoubleSize);
      QCOMPARE(M().Throttle, c.Throttle);
    }
  }

  void cancellingByButtonEscOrCloseBoxChangesNothing() {
    Start();
    const std::vector<std::function<void(TfrmSetup*)>> ways = {
        [](TfrmSetup* d) { QTest::mouseClick(d->BitBtn2, Qt::LeftButton); },
        [](TfrmSetup* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](TfrmSetup* d) { d->close(); },
    };
    for (const auto& way : ways) {
      M().DoubleSize = 0;
      M().Throttle = 1;
      OnNextModal([&way](QWidget* w) {
        auto* d = static_cast<TfrmSetup*>(w);
        d->ComboBox2->setCurrentIndex(1);
        d->ComboBox3->setCurrentIndex(1);
        way(d);
      });
      QCOMPARE(frmSetup->exec(), TfrmSetup::mrCancel);
      QCOMPARE(M().DoubleSize, 0);
      QCOMPARE(M().Throttle, 1);
    }
  }

  // The window keeps the place the user gave it: only its size changes, and
  // closing saves where it is.
  void acceptedSetupReloadsRomsAndResizesTheWindowWhereItStands() {
    Start();
    M().show();
    M().move(200, 150);
    M().Machine.Mem[0x1000] = 0x12;
    // A picture on the screen: the top-left cell lit.
    for (int k = 0; k < 8; ++k) M().Machine.CharRom[8 * 0x51 + k] = 0xFF;
    M().Machine.Mem[0xB00F] = 0x51;
    M().RefreshScreen();
    QCOMPARE(M().grab().toImage().pixel(12, 44), qRgb(255, 255, 255));
    OnNextModal([](QWidget* w) {
      auto* d = static_cast<TfrmSetup*>(w);
      d->ComboBox2->setCurrentIndex(1);
      d->BitBtn1Click();
    });
    M().sbSetup->click();
    QCOMPARE(M().DoubleSize, 1);
    QCOMPARE(M().Machine.Mem[0x1000], uint8_t(0xFF));  // RAM erased by LoadRoms
    QCOMPARE(M().size(), QSize(788, 593));
    QCOMPARE(M().pos(), QPoint(200, 150));
    // Memory no longer holds the old picture: black until the next Run.
    const QImage shown = M().grab().toImage();
    for (auto [x, y] : {std::pair{12, 44}, {24, 60}, {400, 300}}) QCOMPARE(shown.pixel(x, y), qRgb(0, 0, 0));
    // The file learns the choice only at closing.
    QCOMPARE(ReadText(IniPath()), std::string(DefaultFile));
    QVERIFY(M().close());
    QCOMPARE(ReadText(IniPath()), std::string("[ekran]\r\nx2=1\r\nxk=200\r\nyk=150\r\n[emulacija]\r\nuspori=1\r\n"));
  }

  void cancelledSetupKeepsRamAndGeometry() {
    Start();
    M().show();
    M().move(200, 150);
    M().Machine.Mem[0x1000] = 0x12;
    OnNextModal([](QWidget* w) {
      auto* d = static_cast<TfrmSetup*>(w);
      d->ComboBox2->setCurrentIndex(1);
      QTest::keyClick(d, Qt::Key_Escape);
    });
    M().sbSetup->click();
    QCOMPARE(M().DoubleSize, 0);
    QCOMPARE(M().Machine.Mem[0x1000], uint8_t(0x12));
    QCOMPARE(M().size(), QSize(404, 337));
    QCOMPARE(M().pos(), QPoint(200, 150));
    QVERIFY(Errors.empty());  // no ROM loading, so none of its reports
  }

  // --- snapshots -----------------------------------------------------------

  void saveDialogProposesKavorAndAppendsDmp() {
    Start();
    const std::string target = Dir() + "snap.dmp";
    WriteText(target, std::string(100000, 'x'));  // replaced without a question
    for (int i = 0; i < 65536; ++i) M().Machine.Mem[i] = static_cast<uint8_t>(i ^ (i >> 8));
    M().Machine.Regs.PC = 0x1234;
    OnNextModal([this](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      QCOMPARE(d->windowTitle(), QString("Snimanje sadržaja memorije (Snapshot)"));
      QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
      QCOMPARE(d->directory().absolutePath(), QDir(ExeDir->path()).absolutePath());
      QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QString("Kavor"));
      QCOMPARE(d->defaultSuffix(), QString("dmp"));
      QCOMPARE(d->nameFilters(), QStringList{".dmp (*.dmp)"});
      QCOMPARE(ShownFilter(d), QString(".dmp"));
      QVERIFY(d->testOption(QFileDialog::DontConfirmOverwrite));
      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("snap");
      static_cast<QDialog*>(d)->accept();
    });
    M().sbSaveClick();
    const std::string file = ReadText(target);
    QCOMPARE(file.size(), size_t(65567));
    QCOMPARE(uint8_t(file[6]), uint8_t(0x34));
    QCOMPARE(uint8_t(file[7]), uint8_t(0x12));
    QVERIFY(std::memcmp(file.data() + 32, M().Machine.Mem, 65535) == 0);
    QVERIFY(Errors.empty());
    QVERIFY2(M().pnlStatus->text().endsWith("Spremljeno u snap.dmp"), qPrintable(M().pnlStatus->text()));
  }

  // Both snapshot dialogs call .dmp files by our own type in their type
  // column, whatever the system's file types make of the suffix; a folder
  // of such a name stays a folder.
  void snapshotDialogsNameTheirFilesType() {
    Start();
    WriteText(Dir() + "Kavor.dmp", "x");
    WriteText(Dir() + "OLD.DMP", "x");
    QVERIFY(QDir().mkpath(QString::fromStdString(Dir() + "folder.dmp")));
    for (bool save : {true, false}) {
      QStringList types;
      OnNextModal([&](QWidget* w) {
        auto* model = w->findChild<QFileSystemModel*>();
        QVERIFY(model);
        const auto typeOf = [this, model](const QString& name) {
          return model->type(model->index(QDir(QString::fromStdString(Dir())).filePath(name)));
        };
        QTRY_VERIFY(!typeOf("Kavor.dmp").isEmpty() && !typeOf("folder.dmp").isEmpty());
        types << typeOf("Kavor.dmp") << typeOf("OLD.DMP") << typeOf("folder.dmp");
        static_cast<QDialog*>(w)->reject();
      });
      if (save) M().sbSaveClick();
      else M().sbLoadClick();
      QCOMPARE(types.size(), 3);
      QCOMPARE(types[0], QString("Kavor snimka memorije"));
      QCOMPARE(types[1], QString("Kavor snimka memorije"));
      QVERIFY(types[2] != types[0]);
    }
  }

  void openDialogLoadsRegsAndMemoryButNotFFFF() {
    Start();
    TCpuRegs regs{};
    regs.PC = 0xBEEF;
    regs.A = 0x42;
    regs.CyclesPerFrame = 20000;
    std::vector<uint8_t> mem(65536, 0x3C);
    QCOMPARE(SaveSnapshot(Dir() + "Kavor.dmp", regs, mem.data()), std::string());
    M().Machine.Mem[0xFFFF] = 0x99;
    OnNextModal([this](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      QCOMPARE(d->windowTitle(), QString("Učitavanje sadržaja memorije (Snapshot)"));
      QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
      QCOMPARE(d->directory().absolutePath(), QDir(ExeDir->path()).absolutePath());
      QCOMPARE(d->defaultSuffix(), QString("dmp"));
      QCOMPARE(d->nameFilters(), QStringList{"Dmp datoteke (*.dmp)"});
      QCOMPARE(d->selectedNameFilter(), QString("Dmp datoteke (*.dmp)"));
      QCOMPARE(ShownFilter(d), QString("Dmp datoteke (*.dmp)"));
      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("Kavor");
      static_cast<QDialog*>(d)->accept();
    });
    M().sbLoadClick();
    QVERIFY(Errors.empty());
    QVERIFY2(M().pnlStatus->text().endsWith("Učitano iz Kavor.dmp"), qPrintable(M().pnlStatus->text()));
    QCOMPARE(M().Machine.Regs.PC, uint16_t(0xBEEF));
    QCOMPARE(M().Machine.Regs.A, uint8_t(0x42));
    QCOMPARE(M().Machine.Mem[0xF800], uint8_t(0x3C));  // the ROM area too
    QCOMPARE(M().Machine.Mem[0xFFFE], uint8_t(0x3C));
    QCOMPARE(M().Machine.Mem[0xFFFF], uint8_t(0x99));
  }

  // A load that fails changes nothing: a short file, a missing one, a
  // record whose frame budget the machine cannot run, a cancelled dialog.
  void failedOrCancelledLoadsReportAndChangeNothing() {
    Start();
    std::string hundred(100, '\0');
    for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<char>(i + 1);
    WriteText(Dir() + "short.dmp", hundred);
    TCpuRegs damaged{};
    damaged.CyclesPerFrame = 0x7FFFFFFF;
    const std::vector<uint8_t> ones(65536, 0x11);
    QCOMPARE(SaveSnapshot(Dir() + "damaged.dmp", damaged, ones.data()), std::string());
    std::memset(M().Machine.Mem, 0xA5, sizeof M().Machine.Mem);
    M().Machine.Regs.A = 0x77;
    const TCpuRegs regs = M().Machine.Regs;
    struct Case {
      const char* File;
      std::string Error;
    };
    const Case cases[] = {
        {"short.dmp", "Read beyond end of file"},
        {"none.dmp", "File not found"},
        {"damaged.dmp", "Snimka je oštećena: okvir od 2147483647 ciklusa dulji je od najviše 1000000 koje stroj "
                        "može izvesti; ništa nije promijenjeno"},
    };
    for (const Case& c : cases) {
      Errors.clear();
      ChooseFile(c.File);
      M().sbLoadClick();
      QCOMPARE(Errors, std::vector<std::string>{c.Error});
      QVERIFY(std::memcmp(&regs, &M().Machine.Regs, sizeof regs) == 0);
      QVERIFY(std::all_of(M().Machine.Mem, M().Machine.Mem + 65536, [](uint8_t b) { return b == 0xA5; }));
    }

    Errors.clear();
    const TCpuRegs before = M().Machine.Regs;
    CancelNextModal();
    M().sbLoadClick();
    CancelNextModal();
    M().sbSaveClick();
    QVERIFY(Errors.empty());
    QVERIFY(std::memcmp(&before, &M().Machine.Regs, sizeof before) == 0);
    QVERIFY(!QFile::exists(QString::fromStdString(Dir() + "Kavor.dmp")));
  }

  // Run starts with the machine's budget of 20000 cycles whatever a loaded
  // record held: the way back without a restart. (A budget of 0, taken as
  // it is, runs the frame callback after every instruction.)
  void runStartsWithTheStandardBudgetAfterALoad() {
    Start();
    M().Throttle = 0;
    uint8_t* mem = M().Machine.Mem;
    const uint8_t idle[] = {0x4C, 0x00, 0xF0};  // $F000: JMP $F000
    std::memcpy(mem + 0xF000, idle, sizeof idle);
    mem[0xFFFC] = 0x00;
    mem[0xFFFD] = 0xF0;
    TCpuRegs regs{};
    regs.PC = 0xF000;
    regs.CyclesPerFrame = 0;
    std::vector<uint8_t> image(mem, mem + 65536);
    QCOMPARE(SaveSnapshot(Dir() + "zero.dmp", regs, image.data()), std::string());
    RunSteps({[this] {
                ChooseFile("zero.dmp");
                M().sbLoad->click();
              },
              [this] { QCOMPARE(M().Machine.Regs.CyclesPerFrame, 0); }});
    QCOMPARE(M().Machine.Regs.CyclesPerFrame, 0);
    RunSteps({[this] { QCOMPARE(M().Machine.Regs.CyclesPerFrame, 20000); }});
    QVERIFY(Errors.empty());
  }

  // The run goes on from the loaded record: a program at the loaded PC
  // writes its mark into screen memory.
  void loadDuringARunContinuesFromTheLoadedState() {
    Start();
    M().Throttle = 0;
    uint8_t* mem = M().Machine.Mem;
    std::memset(mem, 0xEA, 0xF000);             // NOPs
    const uint8_t idle[] = {0x4C, 0x00, 0xF0};  // $F000: JMP $F000
    std::memcpy(mem + 0xF000, idle, sizeof idle);
    mem[0xFFFC] = 0x00;
    mem[0xFFFD] = 0xF0;

    std::vector<uint8_t> image(mem, mem + 65536);
    // $0300: LDA #$42 / STA $B000 / JMP $0305
    const uint8_t mark[] = {0xA9, 0x42, 0x8D, 0x00, 0xB0, 0x4C, 0x05, 0x03};
    std::memcpy(image.data() + 0x0300, mark, sizeof mark);
    TCpuRegs regs{};
    regs.PC = 0x0300;
    regs.S = 0xFF;
    regs.P = 0x24;
    regs.CyclesPerFrame = 20000;
    regs.CyclesLeft = 123456;  // not the budget the run goes on with
    QCOMPARE(SaveSnapshot(Dir() + "mark.dmp", regs, image.data()), std::string());

    mem[0xB000] = 0x00;
    RunSteps({[this] {
                ChooseFile("mark.dmp");
                M().sbLoad->click();
              },
              [] {}, [] {},
              [this] {
                QCOMPARE(M().Machine.Mem[0xB000], uint8_t(0x42));
                QVERIFY(M().Machine.Regs.PC >= 0x0305 && M().Machine.Regs.PC <= 0x0307);
              }});
    QVERIFY(Errors.empty());
  }

  // A damaged record can end the run by itself: its deferred request
  // (IrqDeferred 1) is crQuit, so CpuRun returns with no Stop. The window
  // must then be stopped exactly as after Stop, not stuck half running.
  void runEndedByALoadedRecordLeavesTheWindowStopped() {
    Start();
    M().Throttle = 0;
    M().show();
    uint8_t* mem = M().Machine.Mem;
    const uint8_t idle[] = {0x4C, 0x00, 0xF0};  // $F000: JMP $F000
    std::memcpy(mem + 0xF000, idle, sizeof idle);
    mem[0xFFFC] = 0x00;
    mem[0xFFFD] = 0xF0;
    std::vector<uint8_t> image(mem, mem + 65536);
    TCpuRegs regs{};
    regs.PC = 0xF000;
    regs.CyclesPerFrame = 20000;
    regs.IrqDeferred = 1;
    regs.PendingRequest = crQuit;
    QCOMPARE(SaveSnapshot(Dir() + "quit.dmp", regs, image.data()), std::string());

    int steps = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      if (steps++ == 0) {
        ChooseFile("quit.dmp");
        QTest::keyClick(&M(), Qt::Key_F5);
      } else if (steps > 200) {
        M().sbStop->click();  // the run did not end by itself
      }
    });
    timer.start(0);
    M().sbRun->click();
    timer.stop();
    QVERIFY(steps < 200);
    QVERIFY(!M().Running());
    QCOMPARE(M().RunRequest, crQuit);
    QVERIFY(M().DebugFile == nullptr);
    QVERIFY(!M().sbRun->isHidden());
    QVERIFY(M().sbStop->isHidden());
    QVERIFY(M().sbSetup->isEnabled());
    QVERIFY(M().sbClose->isEnabled());
    QVERIFY(!M().sbLoad->isEnabled());
    QVERIFY(!M().sbReset->isEnabled());
    QCOMPARE(M().pnlStatus->text(), QString());
    QVERIFY(Errors.empty());
    // Run works again, and so does closing.
    mem[0xFFFC] = 0x00;
    mem[0xFFFD] = 0xF0;
    RunSteps({[this] { QVERIFY(M().Running()); }});
    QVERIFY(M().close());
  }

  // Qt's own texts of the dialogs are Croatian, and every column of the
  // list shows its text whole ("64,0 KiB", not "64....KiB").
  void fileDialogsSpeakCroatianAndShowEveryColumn() {
    Start();
    WriteText(Dir() + "Kavor.dmp", std::string(65567, 'x'));
    WriteText(Dir() + "a rather long name for a snapshot file.dmp", std::string(100, 'x'));
    // A desktop with a larger font than the default: the columns follow it.
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPixelSize(17);
    QApplication::setFont(large);
    const auto restore = qScopeGuard([&desktop] { QApplication::setFont(desktop); });
    for (bool save : {false, true}) {
      bool checked = false;
      OnNextModal([&checked](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), QString("Pogledaj u:"));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(), QString("&Ime datoteke:"));
        auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("Odustani"));
        auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(list && list->isVisible());
        // The file system model fills the list from a thread of its own.
        QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) >= 2);
        const QModelIndex root = list->rootIndex();
        const QFontMetrics fm(list->font());
        QHeaderView* header = list->header();
        // An item view keeps this margin on either side of a cell's text.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // The text that does not fit its column, if any.
        auto cut = [&]() -> QString {
          for (int row = 0; row < list->model()->rowCount(root); ++row)
            for (int column = 1; column < header->count(); ++column) {
              if (header->isSectionHidden(column)) continue;
              const QString text = list->model()->index(row, column, root).data().toString();
              if (fm.horizontalAdvance(text) + 2 * margin > header->sectionSize(column))
                return QString("\"%1\" (%2 px) in %3 px").arg(text).arg(fm.horizontalAdvance(text)).arg(header->sectionSize(column));
            }
          return QString();
        };
        QTRY_COMPARE(cut(), QString());
        QTRY_VERIFY(header->length() <= list->viewport()->width());
        QTRY_VERIFY(header->sectionSize(0) >= 10 * fm.averageCharWidth());  // the names show too
        checked = true;
        d->reject();
      });
      if (save) M().sbSaveClick();
      else M().sbLoadClick();
      QVERIFY(checked);
    }
  }

  // The error box and the name field's context menu speak Croatian too:
  // Qt's buttons and edit commands come from its catalogue.
  void errorBoxAndEditMenuSpeakCroatian() {
    Start();
    ErrorBoxHook = nullptr;
    const auto restore = qScopeGuard([this] { ErrorBoxHook = [this](const std::string& text) { Errors.push_back(text); }; });
    QStringList buttons;
    QString text;
    OnNextModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      text = box->text();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      box->accept();
    });
    ShowErrorBox("File not found");
    QCOMPARE(text, QString("File not found."));
    QCOMPARE(buttons, QStringList{"U redu"});

    QStringList commands;
    OnNextModal([&commands](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      std::unique_ptr<QMenu> menu(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->createStandardContextMenu());
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) commands << a->text().section('\t', 0, 0);
      d->reject();
    });
    M().sbLoadClick();
    for (const char* croatian : {"&Kopiraj", "&Zalijepi"})
      QVERIFY2(commands.contains(croatian), qPrintable(commands.join(", ")));
    QVERIFY2(!commands.contains("&Copy") && !commands.contains("&Paste"), qPrintable(commands.join(", ")));
  }

  void f5AndF6DoNothingWhileStopped() {
    Start();
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    bool sawModal = false;
    OnNextModal([&sawModal](QWidget* w) {
      sawModal = true;
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    QTest::keyClick(&M(), Qt::Key_F5);
    QTest::keyClick(&M(), Qt::Key_F6);
    QTest::qWait(50);
    QVERIFY(!sawModal);
  }
};

QTEST_MAIN(TSetupFormTest)
#include "test_setupform.moc"
