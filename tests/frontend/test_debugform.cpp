// The debugger window under the offscreen platform: the listing around PC
// with its marks, breakpoints by click, address and symbol, watchpoints, the
// stack page, register edits, and runs that stop, step and go on, driven
// from inside the window's own event loop at a stop. A zero-interval timer
// walks through a list of steps, each waiting until the machine is held (or
// running).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "disasm/Disassembler.h"
#include "files/Snapshot.h"
#include "frontend/DebugForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "machine/FileIo.h"
#include "tests/frontend/WindowTestSetup.h"

namespace {

// A step of a run: done once the machine is held at a stop (or running).
struct TStep {
  bool Held;
  std::function<void()> Act;
};

// $0400: inx / jsr $0407 / jmp $0400; $0407: lda #$41 / sta $B00F / iny
// ($040C) / rts ($040D). The reset vector points at $0400.
void LoadCallProgram(TMachine& m) {
  const uint8_t code[] = {0xE8, 0x20, 0x07, 0x04, 0x4C, 0x00, 0x04, 0xA9, 0x41, 0x8D, 0x0F, 0xB0, 0xC8, 0x60};
  std::memcpy(m.Mem + 0x0400, code, sizeof code);
  m.Mem[0xFFFC] = 0x00;
  m.Mem[0xFFFD] = 0x04;
}

class TNoErrors : public TErrorReport {
 public:
  void ReportError(const std::string& message) override { Messages.push_back(message); }
  std::vector<std::string> Messages;
};

}  // namespace

class TDebugFormTest : public QObject, TScratchFolder {
  Q_OBJECT

  TfrmMain& M() { return *frmMain; }
  TfrmDebug& D() { return *frmDebug; }

  // Runs the machine from the main window's Run, or with start from another
  // control; each step waits for its state. After the last step a running
  // machine is stopped from the main window. A run that never reaches a
  // step fails the test instead of hanging it.
  void RunSteps(std::vector<TStep> steps, std::function<void()> start = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    size_t next = 0;
    int ticks = 0;
    bool timedOut = false;
    QObject::connect(timer, &QTimer::timeout, [&] {
      if (!M().Running()) return;
      if (++ticks > 20000) {
        timedOut = true;
        M().sbStopClick();
        return;
      }
      if (next < steps.size()) {
        if (steps[next].Held ? D().Holding() : !D().AtStop()) steps[next++].Act();
      } else if (M().RunRequest == crNone) {
        M().sbStopClick();
      }
    });
    timer->start();
    if (start)
      start();
    else
      M().sbRunClick();
    // A start from the window runs from the event loop.
    for (int i = 0; i < 100 && !M().Running() && next == 0; ++i) QTest::qWait(5);
    while (M().Running()) QTest::qWait(5);
    timer->stop();
    delete timer;
    QVERIFY2(!timedOut, "a step was never reached");
    QCOMPARE(next, steps.size());
  }

  int RowOf(uint16_t address) {
    const auto& lines = D().ListingAddresses();
    const auto it = std::find(lines.begin(), lines.end(), address);
    return it == lines.end() ? -1 : int(it - lines.begin());
  }

  QString Cell(int row, int column) {
    QTableWidgetItem* item = row >= 0 ? D().Listing->item(row, column) : nullptr;
    return item ? item->text() : QString("<no line>");
  }

  // Accepts the next file dialog with name in its name field.
  void ChooseFileNext(const QString& name) {
    auto* timer = new QTimer(this);
    const QDeadlineTimer deadline(5000);
    connect(timer, &QTimer::timeout, this, [timer, deadline, name] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog && dialog->isVisible()) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog*>(dialog)->accept();
      }
      if (dialog || deadline.hasExpired()) {
        timer->stop();
        timer->deleteLater();
      }
    });
    timer->start(5);
  }

  void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }

 private slots:
  void initTestCase() { QVERIFY(EnterScratchFolder()); }

  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() {
    frmMain = new TfrmMain;
    M().Throttle = 0;
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    frmDump = new TfrmDump(M().Machine.Mem, M().DumpAddr, &M());
    ShowDebugWindow(M());
    QVERIFY(frmDebug);
  }

  void cleanup() {
    if (frmMain && frmMain->Running()) QFAIL("left running");
    delete frmMain;  // and the debugger window and the memory viewer with it
    frmMain = nullptr;
    frmDump = nullptr;
    QVERIFY(!frmDebug);
  }

  void f11AndTheScreenMenuOpenTheWindow() {
    D().close();
    QVERIFY(!D().isVisible());
    QTest::keyClick(&M(), Qt::Key_F11);
    QVERIFY(D().isVisible());
    D().close();
    QAction* item = nullptr;
    for (QAction* a : M().ScreenMenu->actions())
      if (a->text().contains("F11")) item = a;
    QVERIFY(item);
    QVERIFY(item->text().startsWith(QString("Praćenje programa")));
    item->trigger();
    QVERIFY(D().isVisible());
    QCOMPARE(D().windowTitle(), QString("Praćenje programa"));
  }

  // At the window's least size the lists still show their rows whole: the
  // stack's four, with lines too long for the list (and so its horizontal
  // scroll bar), the others three.
  void theListsShowTheirRowsAtTheLeastSize() {
    const QString longLine = QString("01F8: 05 FE  → FE06 (iz FE03: jsr NEXTFRAME)").repeated(2);
    const struct {
      QListWidget* List;
      int Rows;
    } lists[] = {{D().lbStog, 4}, {D().lbPrekidi, 3}, {D().lbNadzor, 3}};
    for (const auto& l : lists)
      for (int i = 0; i < l.Rows; ++i) l.List->addItem(longLine);
    D().resize(D().minimumSizeHint());
    QApplication::processEvents();
    for (const auto& l : lists) {
      const QRect last = l.List->visualItemRect(l.List->item(l.Rows - 1));
      QVERIFY2(last.bottom() < l.List->viewport()->height(),
               qPrintable(QString("%1: row %2 ends at %3, the view at %4")
                              .arg(l.List->parentWidget()->objectName())
                              .arg(l.Rows)
                              .arg(last.bottom())
                              .arg(l.List->viewport()->height())));
    }
  }

  void theFirmwareLabelsAreRead() {
    uint16_t address = 0;
    QCOMPARE(D().Symbols.Find("GETKEY", address), sfFound);
    QCOMPARE(D().lblPoruka->text(), QString());
  }

  // The listing leads up to PC on instruction boundaries, marks PC's line and
  // names labels; a click in the mark column sets and clears a breakpoint.
  void listingMarksPcAndClicksSetBreakpoints() {
    LoadCallProgram(M().Machine);
    D().Symbols.Add("SUB", 0x0407);
    M().Machine.Regs.PC = 0x0407;
    D().UpdateView(true);
    const int pcRow = RowOf(0x0407);
    QVERIFY(pcRow > 0);
    QVERIFY(Cell(pcRow, 0).contains(QString("►")));
    QCOMPARE(Cell(pcRow, 3), QString("SUB:"));
    QCOMPARE(Cell(pcRow, 4), QString("lda #$41"));
    QCOMPARE(Cell(pcRow, 2), QString("A9 41"));
    QCOMPARE(Cell(pcRow + 1, 4), QString("sta SCREEN"));  // a firmware label
    QCOMPARE(Cell(RowOf(0x0401), 4), QString("jsr SUB"));
    QVERIFY(!Cell(pcRow + 1, 0).contains(QString("►")));

    const int row = RowOf(0x040C);
    D().ListingClick(row, 0);
    QVERIFY(D().Debugger.IsBreakpoint(0x040C));
    QVERIFY(Cell(RowOf(0x040C), 0).contains(QString("●")));
    QCOMPARE(D().lbPrekidi->count(), 1);
    D().ListingClick(RowOf(0x040C), 3);  // another column: nothing
    QVERIFY(D().Debugger.IsBreakpoint(0x040C));
    D().ListingClick(RowOf(0x040C), 0);
    QVERIFY(!D().Debugger.IsBreakpoint(0x040C));
    QCOMPARE(D().lbPrekidi->count(), 0);
  }

  // The listing moves through memory by whole instructions with the keys
  // and the wheel, backwards too, and Home or "Na PC" brings PC back.
  void listingScrollsThroughMemory() {
    // $0400 on: lda #$41 / sta $B00F / inx, again and again; PC on one of them.
    const uint8_t pattern[] = {0xA9, 0x41, 0x8D, 0x0F, 0xB0, 0xE8};
    for (int i = 0; i < 0x200; ++i) M().Machine.Mem[0x0400 + i] = pattern[i % 6];
    M().Machine.Regs.PC = 0x0430;
    D().UpdateView(true);
    QVERIFY(D().FollowingPc());
    const std::vector<uint16_t> start = D().ListingAddresses();
    const int rows = int(start.size());
    QVERIFY2(rows >= 10, qPrintable(QString::number(rows)));
    QCOMPARE(D().Listing->rowCount(), rows);
    auto lines = [&] { return D().ListingAddresses(); };
    auto length = [&](uint16_t at) { return OpcodeInfo(M().Machine.Mem[at]).Length; };
    D().Listing->setFocus();

    // Down on the last line moves the listing one instruction on.
    D().Listing->setCurrentCell(rows - 1, 1);
    QTest::keyClick(D().Listing, Qt::Key_Down);
    QCOMPARE(lines().front(), uint16_t(start.front() + length(start.front())));
    QCOMPARE(lines()[size_t(rows - 2)], start.back());
    QCOMPARE(D().Listing->currentRow(), rows - 1);
    QVERIFY(!D().FollowingPc());
    // Up inside the listing only moves the selection; on the first line it
    // moves the listing back onto the line that was first.
    const std::vector<uint16_t> before = lines();
    QTest::keyClick(D().Listing, Qt::Key_Up);
    QCOMPARE(lines(), before);
    QCOMPARE(D().Listing->currentRow(), rows - 2);
    D().Listing->setCurrentCell(0, 1);
    QTest::keyClick(D().Listing, Qt::Key_Up);
    QCOMPARE(lines(), start);
    QTest::keyClick(D().Listing, Qt::Key_Up);
    QCOMPARE(lines()[1], start.front());
    QCOMPARE(D().Listing->currentRow(), 0);
    // A page on and back again.
    const std::vector<uint16_t> page = lines();
    QTest::keyClick(D().Listing, Qt::Key_PageDown);
    QCOMPARE(lines().front(), page.back());
    QTest::keyClick(D().Listing, Qt::Key_PageUp);
    QCOMPARE(lines(), page);
    // A notch of the wheel: three lines back, or on.
    auto wheel = [&](int delta) {
      QWheelEvent event(QPointF(20, 20), D().Listing->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                        QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(D().Listing->viewport(), &event);
    };
    wheel(120);
    QCOMPARE(lines()[3], page.front());
    wheel(-60);
    wheel(-60);
    QCOMPARE(lines(), page);
    // Home brings PC back, and the listing follows it again.
    QTest::keyClick(D().Listing, Qt::Key_Home);
    QVERIFY(D().FollowingPc());
    QCOMPARE(lines()[size_t(D().Listing->currentRow())], uint16_t(0x0430));
    QVERIFY(Cell(D().Listing->currentRow(), 0).contains(QString("►")));

    // Backwards from where no instruction leads in ($050D-$050F read as
    // lda #, jsr, lda #): the line keeps its place after a data byte, and
    // Down goes back to it.
    M().Machine.Mem[0x050D] = 0xA9;
    M().Machine.Mem[0x050E] = 0x20;
    M().Machine.Mem[0x050F] = 0xA9;
    Type(D().edIdi, "0510");
    QVERIFY(!D().FollowingPc());
    QCOMPARE(lines().front(), uint16_t(0x0510));
    D().Listing->setFocus();
    D().Listing->setCurrentCell(0, 1);
    QTest::keyClick(D().Listing, Qt::Key_Up);
    QCOMPARE(lines()[1], uint16_t(0x0510));
    QCOMPARE(Cell(0, 4), QString(".byte $A9"));
    D().Listing->setCurrentCell(rows - 1, 1);
    QTest::keyClick(D().Listing, Qt::Key_Down);
    QCOMPARE(lines().front(), uint16_t(0x0510));
    D().btnNaPc->click();
    QVERIFY(D().FollowingPc());
    QVERIFY(D().ListingAddresses().size() == size_t(rows));
  }

  // While the machine runs, a listing moved away from PC stays where it was
  // put until Home.
  void aMovedListingStaysWhileRunning() {
    LoadCallProgram(M().Machine);
    RunSteps({
        {false, [&] {
           Type(D().edIdi, "F800");
           QTest::qWait(3 * 200);
           QCOMPARE(D().ListingAddresses().front(), uint16_t(0xF800));
           D().btnNaPc->click();
           const auto& lines = D().ListingAddresses();
           QVERIFY(std::find(lines.begin(), lines.end(), M().Machine.Regs.PC) != lines.end());
         }},
    });
  }

  void breakpointsByAddressOrSymbol() {
    struct TCase {
      const char* Text;
      int Address;  // -1: refused
      const char* Message;
    };
    uint16_t getkey = 0;
    QCOMPARE(D().Symbols.Find("GETKEY", getkey), sfFound);
    const TCase cases[] = {
        {"F809", 0xF809, ""},
        {"$f80c", 0xF80C, ""},
        {"GETKEY", getkey, ""},
        {"NEMA", -1, "Nepoznat simbol"},
        {"12345", -1, "Neispravna adresa"},
        {"", -1, "Upišite adresu"},
    };
    for (const TCase& c : cases) {
      D().Debugger.ClearBreakpoints();
      Type(D().edPrekid, c.Text);
      const std::vector<uint16_t> set = D().Debugger.Breakpoints();
      if (c.Address < 0) {
        QVERIFY2(set.empty(), c.Text);
        QVERIFY2(D().lblPoruka->text().contains(QString::fromUtf8(c.Message)), qPrintable(D().lblPoruka->text()));
      } else {
        QCOMPARE(set, std::vector<uint16_t>{uint16_t(c.Address)});
        QCOMPARE(D().lblPoruka->text(), QString());
      }
    }
    // The list names the symbol; Remove takes the selected one.
    D().Debugger.ClearBreakpoints();
    Type(D().edPrekid, "GETKEY");
    Type(D().edPrekid, "0300");
    D().UpdateView(false);
    QCOMPARE(D().lbPrekidi->count(), 2);
    QCOMPARE(D().lbPrekidi->item(0)->text(), QString("0300"));
    QVERIFY(D().lbPrekidi->item(1)->text().endsWith(QString("(GETKEY)")));
    D().lbPrekidi->setCurrentRow(0);
    D().btnUkloniPrekid->click();
    QCOMPARE(D().Debugger.Breakpoints(), std::vector<uint16_t>{getkey});
  }

  void watchpointsByRangeAndKind() {
    D().cbVrsta->setCurrentIndex(1);  // čitanje
    Type(D().edNadzor, "BFE7-BFE0");
    QCOMPARE(D().Debugger.Watchpoints().size(), size_t(1));
    QCOMPARE(D().Debugger.Watchpoints()[0], (TWatchpoint{0xBFE0, 0xBFE7, wkRead}));
    QCOMPARE(D().lbNadzor->item(0)->text(), QString("BFE0 (KBROW)-BFE7  čitanje"));
    D().cbVrsta->setCurrentIndex(2);
    Type(D().edNadzor, "2000");
    QCOMPARE(D().Debugger.Watchpoints()[1], (TWatchpoint{0x2000, 0x2000, wkWrite}));
    Type(D().edNadzor, "BFE0-");
    QCOMPARE(D().Debugger.Watchpoints().size(), size_t(2));
    QVERIFY(D().lblPoruka->text().contains(QString("Neispravna adresa")));
    D().lbNadzor->setCurrentRow(0);
    D().btnUkloniNadzor->click();
    QCOMPARE(D().Debugger.Watchpoints().size(), size_t(1));
    QCOMPARE(D().Debugger.Watchpoints()[0].First, uint16_t(0x2000));
  }

  void stackLinesDecodeReturnAddresses() {
    uint8_t mem[65536];
    std::memset(mem, 0, sizeof mem);
    TSymbols symbols;
    symbols.Add("PUTCH", 0xF806);
    // jsr PUTCH at $0300 pushed $0302 (its last byte), high byte first.
    mem[0x0300] = 0x20;
    mem[0x0301] = 0x06;
    mem[0x0302] = 0xF8;
    mem[0x01FE] = 0x02;
    mem[0x01FF] = 0x03;
    mem[0x01FD] = 0x77;  // a pushed byte that is no return address
    const QStringList lines = StackLines(mem, 0xFC, &symbols);
    QCOMPARE(lines, (QStringList{"01FD: 77", "01FE: 02 03  → 0303 (iz 0300: jsr PUTCH)"}));
    QVERIFY(StackLines(mem, 0xFF, &symbols).isEmpty());
    // S = $FE: only $01FF is on the stack, and no pair starts there.
    QCOMPARE(StackLines(mem, 0xFE, &symbols), QStringList{"01FF: 03"});
  }

  void registersAreEditedWhileStopped() {
    M().Machine.Regs.A = 0;
    M().Machine.Regs.P = 0x20;
    D().UpdateView(true);
    Type(D().edA, "7f");
    QCOMPARE(M().Machine.Regs.A, uint8_t(0x7F));
    QCOMPARE(D().edA->text(), QString("7F"));
    Type(D().edPC, "0407");
    QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0407));
    D().cbFlag[7]->click();  // C
    QCOMPARE(M().Machine.Regs.P, uint8_t(0x21));
    QCOMPARE(D().edP->text(), QString("21"));
    Type(D().edP, "FF");
    QVERIFY(D().cbFlag[0]->isChecked());  // N
    QVERIFY(D().cbFlag[5]->isChecked());  // I
  }

  // A breakpoint stops the run in the middle of a frame: the registers are
  // those of that boundary, the main window shows the screen as memory
  // holds it, and a register changed there is what the run goes on with.
  void breakpointStepsAndGoesOn() {
    LoadCallProgram(M().Machine);
    std::memset(M().Machine.Mem + TMachine::ScreenBase, ' ', 48);
    D().Debugger.SetBreakpoint(0x040C);  // iny, after the store to the screen
    uint8_t yBefore = 0;
    RunSteps({
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040C));
           QVERIFY(D().lblStanje->text().contains(QString("prekidna točka")));
           QVERIFY(Cell(RowOf(0x040C), 0).contains(QString("►")));
           // The 'A' in the top left cell is in the picture of the main window.
           bool lit = false;
           for (int y = 0; y < 8; ++y) lit = lit || M().ScreenImage.constScanLine(y)[0] != 0;
           QVERIFY(lit);
           QVERIFY(!D().edA->isReadOnly());
           QVERIFY(!D().btnZaustavi->isEnabled());
           // The memory viewer follows memory while the machine is held.
           frmDump->ShowViewer();
           M().Machine.Mem[0x0000] = 0x42;
           QTRY_VERIFY(frmDump->ListBox->count() > 0 && frmDump->ListBox->item(0)->text().startsWith("0000: 42"));
           frmDump->close();
           yBefore = M().Machine.Regs.Y;
           D().btnKorak->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040D));
           QCOMPARE(M().Machine.Regs.Y, uint8_t(yBefore + 1));
           QVERIFY2(D().lblStanje->text().endsWith(": korak."), qPrintable(D().lblStanje->text()));
           // The stack holds the JSR's return, decoded.
           QVERIFY(D().lbStog->item(0)->text().contains(QString("→ 0404 (iz 0401: jsr $0407)")));
           D().btnKorak->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0404));
           D().btnKorak->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0400));
           D().btnKorak->click();
         }},
        {true, [&] {
           // Over the JSR, to the instruction after it.
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0401));
           D().Debugger.SetBreakpoint(0x040C, false);
           D().btnPreko->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0404));
           QVERIFY2(D().lblStanje->text().endsWith(": korak preko potprograma."), qPrintable(D().lblStanje->text()));
           D().Debugger.SetBreakpoint(0x040C);
           Type(D().edX, "C0");
           D().btnNastavi->click();
         }},
        {true, [&] {
           // inx ran once more from the value typed.
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040C));
           QCOMPARE(M().Machine.Regs.X, uint8_t(0xC1));
           D().btnVan->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0404));
           // The stop line names the step out, not a plain step.
           QVERIFY2(D().lblStanje->text().endsWith(": izlaz iz potprograma."), qPrintable(D().lblStanje->text()));
           D().Debugger.SetBreakpoint(0x040C, false);
           D().btnNastavi->click();
         }},
        {false, [&] {
           QVERIFY(D().btnZaustavi->isEnabled());
           QVERIFY(D().edA->isReadOnly());
           D().btnZaustavi->click();
         }},
        {true, [&] {
           QVERIFY(D().lblStanje->text().contains(QString("na zahtjev")));
           D().btnOkvir->click();
         }},
        {true, [&] {
           QVERIFY(D().lblStanje->text().contains(QString("početak okvira")));
           QCOMPARE(D().Debugger.CyclesSinceFrameStart(), int64_t(0));
           QCOMPARE(D().lblOkvir->text(), QString("0"));
           QCOMPARE(D().lblCiklusi->text(), QString("20000"));
           M().sbStopClick();
         }},
    });
    QVERIFY(!D().Holding());
  }

  // The counters from Run on, which resets the processor: the stopwatch
  // counts the cycles run and keeps counting across a Reset and a snapshot
  // loaded while held; the frame's count is the record's own.
  void countersStayRightAcrossResetsAndLoads() {
    LoadCallProgram(M().Machine);
    M().Sleep = [](uint32_t) {};
    D().Debugger.SetBreakpoint(0x040C);
    const std::string snapshot = WorkDir.filePath("held.dmp").toStdString();
    constexpr int ToBreak = 2 + 6 + 2 + 4;  // inx, jsr, lda #, sta abs
    auto shown = [&](int watch, int frame) {
      QCOMPARE(D().lblStoperica->text(), QString::number(watch));
      QCOMPARE(D().lblOkvir->text(), QString::number(frame));
      QCOMPARE(D().lblCiklusi->text(), QString::number(20000 - frame));
    };
    D().btnStoperica->click();
    RunSteps({
        {true, [&] {
           shown(ToBreak, ToBreak);
           D().btnStoperica->click();
           shown(0, ToBreak);
           D().btnKorak->click();
         }},
        {true, [&] {
           shown(2, ToBreak + 2);  // iny
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040D));
           QVERIFY(SaveSnapshot(snapshot, M().Machine.Regs, M().Machine.Mem).empty());
           M().sbResetClick();
           QTRY_COMPARE(M().Machine.Regs.PC, uint16_t(0x0400));
           QTRY_COMPARE(D().edPC->text(), QString("0400"));
           shown(2, 0);
           D().btnNastavi->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040C));
           shown(2 + ToBreak, ToBreak);
           // Back to the boundary after the iny, two cycles further into its frame.
           ChooseFileNext("held.dmp");
           M().sbLoadClick();
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040D));
           QTRY_COMPARE(D().edPC->text(), QString("040D"));
           shown(2 + ToBreak, ToBreak + 2);
           D().btnKorak->click();
         }},
        {true, [&] {
           shown(2 + ToBreak + 6, ToBreak + 2 + 6);  // rts
           M().sbStopClick();
         }},
    });
  }

  // A key typed into the main window while the machine is held inside a
  // frame waits for the frame's end, as it would have had the machine run
  // on: the held frame never sees it, the next one does.
  void keysTypedWhileHeldWaitForTheFrameEnd() {
    LoadCallProgram(M().Machine);
    D().Debugger.SetBreakpoint(0x040C);
    RunSteps({
        {true, [&] {
           QTest::keyClick(&M(), Qt::Key_Q);
           QCOMPARE(M().Machine.KeyChar, TMachine::NoKey);
           QVERIFY(M().Keys.Waiting() > 0);
           // The window's own keys wait with them while held.
           frmDump->hide();
           QTest::keyClick(&M(), Qt::Key_F12);
           QVERIFY(!frmDump->isVisible());
           D().btnKorak->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.KeyChar, TMachine::NoKey);
           QVERIFY(!frmDump->isVisible());
           D().Debugger.SetBreakpoint(0x040C, false);
           D().btnOkvir->click();
         }},
        {true, [&] {
           QVERIFY(D().lblStanje->text().contains(QString("početak okvira")));
           QCOMPARE(M().Machine.KeyChar, uint8_t('q'));
           D().btnOkvir->click();
         }},
        {true, [&] { D().btnOkvir->click(); }},  // F12 goes on two frames after the q
        {true, [&] {
           QVERIFY(frmDump->isVisible());
           frmDump->hide();
           M().sbStopClick();
         }},
    });
  }

  // The window's keys: F11 starts a stopped machine and holds it before the
  // reset vector's first instruction, F11 steps, F10 steps over, F4 runs to
  // the selected line, F5 goes on, F6 stops a running one, F9 sets a
  // breakpoint on the selected line.
  void keysRunAndStep() {
    LoadCallProgram(M().Machine);
    D().activateWindow();
    RunSteps(
        {
            {true, [&] {
               QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0400));
               QTest::keyClick(&D(), Qt::Key_F11);
             }},
            {true, [&] {
               QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0401));
               QTest::keyClick(&D(), Qt::Key_F10);
             }},
            {true, [&] {
               QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0404));
               D().Listing->setCurrentCell(RowOf(0x040C), 1);
               QTest::keyClick(&D(), Qt::Key_F4);
             }},
            {true, [&] {
               QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040C));
               QVERIFY(D().lblStanje->text().contains(QString("došao do zadane adrese")));
               QTest::keyClick(&D(), Qt::Key_F5);
             }},
            {false, [&] { QTest::keyClick(&D(), Qt::Key_F6); }},
            {true, [&] {
               D().Listing->setCurrentCell(RowOf(M().Machine.Regs.PC), 1);
               QTest::keyClick(&D(), Qt::Key_F9);
               QVERIFY(D().Debugger.IsBreakpoint(M().Machine.Regs.PC));
               M().sbStopClick();
             }},
        },
        [&] { QTest::keyClick(&D(), Qt::Key_F11); });
  }

  // A Reset in the main window while the machine is held shows the reset
  // record at once, and the machine goes on from it.
  void resetWhileHeldShowsTheNewRecord() {
    LoadCallProgram(M().Machine);
    M().Sleep = [](uint32_t) {};
    D().Debugger.SetBreakpoint(0x040C);
    RunSteps({
        {true, [&] { M().sbResetClick(); }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x0400));
           QCOMPARE(D().edPC->text(), QString("0400"));
           QVERIFY(Cell(RowOf(0x0400), 0).contains(QString("►")));
           D().btnNastavi->click();
         }},
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, uint16_t(0x040C));
           M().sbStopClick();
         }},
    });
  }

  // Stop in the main window ends a held run; closing the debugger lets a
  // held machine run on.
  void mainStopAndClosingReleaseTheMachine() {
    LoadCallProgram(M().Machine);
    D().Debugger.SetBreakpoint(0x0407);
    RunSteps({
        {true, [&] { D().close(); }},
        {true, [&] {
           // The breakpoint stops it again and shows the window.
           QVERIFY(D().isVisible());
           M().sbStopClick();
         }},
    });
    QVERIFY(!M().Running());
    QVERIFY(!D().Holding());
    QCOMPARE(D().lblStanje->text(), QString("Stroj ne radi."));
  }

  // Our firmware stopped at GETKEY by name, a watch on the keyboard rows,
  // a register changed, and on.
  void firmwareStopsAtGetkeyAndReadsTheRows() {
    TNoErrors errors;
    M().Machine.LoadRoms(ExecutableDir(), errors);
    QVERIFY(errors.Messages.empty());
    uint16_t getkey = 0;
    QCOMPARE(D().Symbols.Find("GETKEY", getkey), sfFound);
    Type(D().edPrekid, "GETKEY");
    RunSteps({
        {true, [&] {
           QCOMPARE(M().Machine.Regs.PC, getkey);
           QCOMPARE(Cell(RowOf(getkey), 3), QString("GETKEY:"));
           QVERIFY(D().lblStanje->text().contains(QString("(GETKEY)")));
           D().Debugger.SetBreakpoint(getkey, false);
           D().cbVrsta->setCurrentIndex(1);
           Type(D().edNadzor, "BFE0-BFE7");
           M().Machine.KeyPress('q');
           D().btnNastavi->click();
         }},
        {true, [&] {
           const TWatchHit& hit = D().Debugger.Hit();
           QCOMPARE(hit.Device, dvKeyboard);
           QVERIFY(hit.Address >= 0xBFE0 && hit.Address <= 0xBFE7);
           QVERIFY(D().lblStanje->text().contains(QString("redak tipkovnice")));
           QCOMPARE(D().Debugger.LastRowRead(hit.Address & 7), hit.Value);
           QVERIFY(D().lblRetci->text().contains(QString("BFE%1: %2").arg(hit.Address & 7).arg(hit.Value, 2, 16, QChar('0')).toUpper()));
           Type(D().edA, "00");
           QCOMPARE(M().Machine.Regs.A, uint8_t(0));
           D().lbNadzor->setCurrentRow(0);
           D().btnUkloniNadzor->click();
           D().btnNastavi->click();
         }},
        {false, [&] { QCOMPARE(D().lblStanje->text(), QString("Stroj radi.")); }},
    });
  }

  void symbolFilesWithBadLinesWarn() {
    const QString path = WorkDir.filePath("bad.lbl");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("al 0300 .START\njunk\nal 99999 .BIG\n");
    file.close();
    QVERIFY(D().LoadSymbols(path));
    QVERIFY(D().lblPoruka->text().contains(QString("2 neispravnih redaka")));
    QVERIFY(D().lblPoruka->text().contains(QString("redak 2")));
    uint16_t address = 0;
    QCOMPARE(D().Symbols.Find("START", address), sfFound);
    QVERIFY(!D().LoadSymbols(WorkDir.filePath("missing.lbl")));
    QCOMPARE(D().Symbols.Find("START", address), sfFound);
    // A directory (a firmware.lbl that is one, or one chosen with
    // "Simboli...") is a warning, not a crash; the symbols stay.
    QVERIFY(!D().LoadSymbols(WorkDir.path()));
    QVERIFY2(D().lblPoruka->text().contains(QString("ne može se pročitati")), qPrintable(D().lblPoruka->text()));
    QCOMPARE(D().Symbols.Find("START", address), sfFound);
  }
};

QTEST_MAIN(TDebugFormTest)
#include "test_debugform.moc"
