// The memory viewer against a real main window, under the offscreen platform:
// the dump lines, paging by buttons and arrows, the page kept across closing,
// the list following memory while the machine runs, and no side effect of
// showing the keyboard ports.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "tests/frontend/CounterProgram.h"
#include "frontend/SetupForm.h"

namespace {

// Takes the rows as they are at this moment, so a test has to let a tick pass first. Right after
// an opening the list is still empty and the result has no elements.
QStringList Lines() {
  QStringList lines;
  for (int i = 0; i < frmDump->ListBox->count(); ++i) lines << frmDump->ListBox->item(i)->text();
  return lines;
}

// Waits for the viewer's next tick to rebuild the list.
void WaitForTick() {
  // The wait runs an event loop, which is what lets the timer fire at all. It returns once a
  // timeout has been delivered, or fails after a second if the timer is stopped.
  QSignalSpy ticks(frmDump->Timer, &QTimer::timeout);
  QVERIFY(ticks.wait(1000));
}

}  // namespace

// One main window and one viewer serve all the tests, so state carries over unless init() resets
// it. QtTest calls init() before each test function and again for each row of a _data table. Key
// state in the machine is not part of that reset, and tests that set it put it back or set it
// first.
class TestDumpForm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Replaced before the main window is made, so a message raised during its construction goes
    // nowhere instead of to the default handler.
    ErrorBoxHook = [](const std::string&) {};
    frmMain = new TfrmMain;
    // The viewer works on the main window's own memory and page address. That is why paging in the
    // viewer can be checked through frmMain->DumpAddr.
    frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr);
  }

  void cleanupTestCase() {
    // The viewer goes first, because it refers to memory and a page address that live inside
    // frmMain.
    delete frmDump;
    frmDump = nullptr;
    delete frmMain;
    frmMain = nullptr;
  }

  void init() {
    // ShowViewer() on an open viewer skips the set-up of an opening, so each test has to start
    // from a closed one.
    frmDump->close();
    frmMain->DumpAddr = 0;
    // Neighbouring bytes differ, so a shifted read shows. Address 0x10 holds 16 * 7 + 1 = 113, or
    // 0x71; the pattern repeats every 256 bytes.
    for (int i = 0; i < 65536; ++i) frmMain->Machine.Mem[i] = static_cast<uint8_t>(i * 7 + 1);
  }

  void DumpLineFormat_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("first") << 0x0000 << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)
                           << "0000: 01 02 03 04 05 06 07 08";
    // The length is given because the data has a zero byte in the middle, where a plain C string
    // would end. The row also covers bytes that need a leading zero, such as 0A.
    QTest::newRow("upper-case hex") << 0xABC8 << QByteArray("\xAB\xCD\xEF\x00\xFF\x0A\x9F\xF0", 8)
                                    << "ABC8: AB CD EF 00 FF 0A 9F F0";
    QTest::newRow("last line") << 0xFFF8 << QByteArray("\x10\x20\x30\x40\x50\x60\x70\x80", 8)
                               << "FFF8: 10 20 30 40 50 60 70 80";
  }

  void DumpLineFormat() {
    QFETCH(int, address);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    // The filler 0xEE occurs in none of the rows, so a byte taken from outside the eight would
    // show in the line.
    std::vector<uint8_t> mem(65536, 0xEE);
    for (int j = 0; j < 8; ++j) mem[address + j] = static_cast<uint8_t>(bytes[j]);
    QCOMPARE(DumpLine(mem.data(), address), line);
    // Four address digits and a colon make 5 characters, and eight times a blank with two digits
    // makes 24, together 29.
    QCOMPARE(DumpLine(mem.data(), address).size(), 29);
  }

  void WindowLooksAsGiven() {
    QCOMPARE(frmDump->windowTitle(), QStringLiteral("Pregled sadržaja memorije"));
    QCOMPARE(frmDump->size(), QSize(320, 281));  // room for the caption, whole
    QCOMPARE(frmDump->btnZatvori->text(), QStringLiteral("Zatvori"));
    QVERIFY(frmDump->btnZatvori->font().bold());
    // The columns line up: every character of a line has one advance.
    const QFontMetrics metrics(frmDump->ListBox->font());
    for (QChar c : QStringLiteral("0123456789ABCDEF: "))
      QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('0')));
    QCOMPARE(frmDump->ListBox->font().pixelSize(), 13);
    QVERIFY(!frmDump->isVisible());
  }

  void FirstOpeningShowsFirstPage() {
    frmDump->ShowViewer();
    QVERIFY(frmDump->isVisible());
    QCOMPARE(frmDump->pos(), QPoint(192, 114));
    // Empty until the first tick.
    QCOMPARE(frmDump->ListBox->count(), 0);
    // The buttons are set by the opening itself, not by the tick, so they are checked before the
    // first wait.
    QVERIFY(!frmDump->sbMinus->isEnabled());
    QVERIFY(frmDump->sbPlus->isEnabled());
    WaitForTick();
    const QStringList lines = Lines();
    QCOMPARE(lines.size(), 16);
    for (int i = 0; i < 16; ++i) QCOMPARE(lines[i], DumpLine(frmMain->Machine.Mem, 8 * i));
    // A literal line, so that the check does not rest on DumpLine() alone. The last byte is 7 * 7
    // + 1 = 50, or 0x32.
    QCOMPARE(lines[0], QStringLiteral("0000: 01 08 0F 16 1D 24 2B 32"));
    QVERIFY(lines[15].startsWith("0078: "));
  }

  void AllSixteenLinesAreVisible() {
    frmDump->ShowViewer();
    WaitForTick();
    const QRect viewport = frmDump->ListBox->viewport()->rect();
    QListWidgetItem* last = frmDump->ListBox->item(15);
    // The whole rectangle of row 15 has to lie in the viewport, so a list that needs scrolling to
    // show its last line fails here.
    QVERIFY(viewport.contains(frmDump->ListBox->visualItemRect(last)));
    QCOMPARE(frmDump->ListBox->visualItemRect(last).height(), 13);
    const int width = QFontMetrics(frmDump->ListBox->font()).horizontalAdvance(last->text());
    QVERIFY2(width <= viewport.width(), qPrintable(QString::number(width)));
  }

  void ButtonsPageWithinBounds() {
    frmDump->ShowViewer();
    // Memory is 512 pages of 128 bytes, so 511 steps lead from the first page to the last: 511 *
    // 128 = 0xFF80.
    for (int i = 0; i < 511; ++i) {
      QVERIFY(frmDump->sbPlus->isEnabled());
      QTest::mouseClick(frmDump->sbPlus, Qt::LeftButton);
    }
    QCOMPARE(frmMain->DumpAddr, 0xFF80);
    QVERIFY(!frmDump->sbPlus->isEnabled());
    QVERIFY(frmDump->sbMinus->isEnabled());
    // A click on the disabled button must leave the address alone; one more step would pass the
    // end of memory.
    QTest::mouseClick(frmDump->sbPlus, Qt::LeftButton);
    QCOMPARE(frmMain->DumpAddr, 0xFF80);

    WaitForTick();
    const QStringList lines = Lines();
    QCOMPARE(lines[0], DumpLine(frmMain->Machine.Mem, 0xFF80));
    QVERIFY(lines[15].startsWith("FFF8: "));
    // The last byte shown is the one at 0xFFFF, so the page ends exactly where memory does.
    QVERIFY(lines[15].endsWith(QString::asprintf(" %02X", frmMain->Machine.Mem[0xFFFF])));

    for (int i = 0; i < 511; ++i) QTest::mouseClick(frmDump->sbMinus, Qt::LeftButton);
    QCOMPARE(frmMain->DumpAddr, 0);
    QVERIFY(!frmDump->sbMinus->isEnabled());
    QTest::mouseClick(frmDump->sbMinus, Qt::LeftButton);
    QCOMPARE(frmMain->DumpAddr, 0);
  }

  void ArrowsPageLikeTheButtons_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("expected");
    QTest::newRow("right from 0") << 0 << int(Qt::Key_Right) << false << 0x80;
    QTest::newRow("left at 0") << 0 << int(Qt::Key_Left) << false << 0;
    QTest::newRow("left from 0x1000") << 0x1000 << int(Qt::Key_Left) << false << 0x0F80;
    QTest::newRow("right at FF80") << 0xFF80 << int(Qt::Key_Right) << false << 0xFF80;
    QTest::newRow("left from FF80") << 0xFF80 << int(Qt::Key_Left) << false << 0xFF00;
    // The arrow has to page even with the focus on a button, where Qt would otherwise use it to
    // move the focus.
    QTest::newRow("right, focus on Zatvori") << 0x0100 << int(Qt::Key_Right) << true << 0x0180;
    QTest::newRow("up is no page key") << 0x0100 << int(Qt::Key_Up) << false << 0x0100;
  }

  void ArrowsPageLikeTheButtons() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(bool, onButton);
    QFETCH(int, expected);
    // Set before the opening, which works out the button states from it.
    frmMain->DumpAddr = start;
    frmDump->ShowViewer();
    // The cast gives both branches of the conditional one pointer type; the two widget classes do
    // not convert to each other.
    QWidget* target = onButton ? static_cast<QWidget*>(frmDump->btnZatvori) : frmDump->ListBox;
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(frmMain->DumpAddr, expected);
    QCOMPARE(frmDump->sbMinus->isEnabled(), expected > 0);
    QCOMPARE(frmDump->sbPlus->isEnabled(), expected < 0xFF80);
  }

  // The address field goes to the page that holds the address typed:
  // the lines and the paging stay as they are, 128 bytes a page.
  void AddressFieldGoesToThePageOfTheAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");  // -1: the page stays
    QTest::newRow("a page") << "B000" << 0xB000;
    // The low seven bits are dropped: 0xB0C5 becomes 0xB080. Lower-case digits count as well.
    QTest::newRow("inside a page") << "b0c5" << 0xB080;
    QTest::newRow("with a dollar") << "$FFFF" << 0xFF80;
    QTest::newRow("short") << "7" << 0x0000;
    QTest::newRow("blanks around") << " 300 " << 0x0300;
    // Five digits give 0x10000, one past the last address, and the entry is refused rather than
    // wrapped to 0.
    QTest::newRow("too long") << "10000" << -1;
    QTest::newRow("no hex digit") << "G000" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("a sign") << "-1" << -1;
  }

  void AddressFieldGoesToThePageOfTheAddress() {
    QFETCH(QString, typed);
    QFETCH(int, page);
    frmDump->ShowViewer();
    // None of the expected pages is 0x1000, so a refused entry can't be mistaken for an accepted
    // one. The address is changed after the opening, hence the call that brings the buttons up to
    // date.
    frmMain->DumpAddr = 0x1000;
    frmDump->UpdatePageButtons();
    frmDump->edAdresa->setFocus();
    frmDump->edAdresa->setText(typed);
    QTest::keyClick(frmDump->edAdresa, Qt::Key_Return);
    QCOMPARE(frmMain->DumpAddr, page < 0 ? 0x1000 : page);
    // Compares both ways: red text for a refused entry, and no red for an accepted one.
    QCOMPARE(frmDump->edAdresa->palette().color(QPalette::Text) == Qt::red, page < 0);
    WaitForTick();
    const int shown = page < 0 ? 0x1000 : page;
    QCOMPARE(Lines().first(), DumpLine(frmMain->Machine.Mem, shown));
    QCOMPARE(frmDump->sbPlus->isEnabled(), shown < 0xFF80);
    QCOMPARE(frmDump->sbMinus->isEnabled(), shown > 0);
    // The arrows edit the field's text there, they do not page.
    QTest::keyClick(frmDump->edAdresa, Qt::Key_Left);
    QTest::keyClick(frmDump->edAdresa, Qt::Key_Right);
    QCOMPARE(frmMain->DumpAddr, shown);
  }

  void KeysInTheViewerDoNotReachTheMachine() {
    frmDump->ShowViewer();
    frmMain->Machine.KeyChar = TMachine::NoKey;
    frmMain->Machine.KeyCode = 0;
    QTest::keyClick(frmDump->ListBox, Qt::Key_Q);
    // The key is pressed and held here, because a release sets KeyCode to 0 and would hide a
    // key-down that got through.
    QTest::keyPress(frmDump->ListBox, Qt::Key_Right);
    QCOMPARE(frmMain->Machine.KeyChar, TMachine::NoKey);
    QCOMPARE(frmMain->Machine.KeyCode, uint16_t(0));
    QTest::keyRelease(frmDump->ListBox, Qt::Key_Right);
  }

  void ClosingKeepsThePageAndStopsTheTimer() {
    frmMain->DumpAddr = 0x0300;
    frmDump->ShowViewer();
    QVERIFY(frmDump->Timer->isActive());
    QTest::mouseClick(frmDump->btnZatvori, Qt::LeftButton);
    QVERIFY(!frmDump->isVisible());
    QVERIFY(!frmDump->Timer->isActive());
    QCOMPARE(frmMain->DumpAddr, 0x0300);

    frmDump->ShowViewer();
    QVERIFY(frmDump->Timer->isActive());
    WaitForTick();
    // The reopened viewer starts at the page kept in DumpAddr, and its left button is enabled
    // since that page is above 0.
    QVERIFY(Lines()[0].startsWith("0300: "));
    QVERIFY(frmDump->sbMinus->isEnabled());

    // The close box closes it the same way.
    frmDump->close();
    QVERIFY(!frmDump->isVisible());
    QVERIFY(!frmDump->Timer->isActive());
  }

  void ShowingAgainOnlyRaises() {
    frmDump->ShowViewer();
    WaitForTick();
    QCOMPARE(frmDump->ListBox->count(), 16);
    frmMain->DumpAddr = 0x0080;  // as if changed behind the viewer's back
    frmDump->ShowViewer();
    // FormShow would have emptied the list and updated the buttons.
    QCOMPARE(frmDump->ListBox->count(), 16);
    // Page 0x0080 would enable this button if the states had been worked out again, so its staying
    // disabled shows that they were not.
    QVERIFY(!frmDump->sbMinus->isEnabled());
  }

  void ListFollowsMemoryAndDropsTheSelection() {
    frmDump->ShowViewer();
    WaitForTick();
    frmDump->ListBox->setCurrentRow(3);
    QVERIFY(!frmDump->ListBox->selectedItems().isEmpty());
    // Address 0x13 is the fourth byte of row 2, which starts at 0x10. It held 0x86 before, and
    // being inside the line it has a blank on both sides for the search below.
    frmMain->Machine.Mem[0x0013] = 0xC3;
    WaitForTick();
    QVERIFY(frmDump->ListBox->selectedItems().isEmpty());
    QCOMPARE(Lines()[2], DumpLine(frmMain->Machine.Mem, 0x10));
    QVERIFY(Lines()[2].contains(" C3 "));
  }

  void ShowingTheKeyboardPortsReadsNoRow() {
    TMachine& m = frmMain->Machine;
    for (int a = 0xBFE0; a <= 0xBFE7; ++a) m.Mem[a] = 0x5A;
    m.KeyChar = 'q';  // a row read now would answer a key
    const uint8_t level = m.SpeakerLevel;
    // The page that holds the ports: 0xBFE0 - 0xBF80 is 96 bytes, or 12 rows of eight, so they
    // appear in row 12.
    frmMain->DumpAddr = 0xBF80;
    frmDump->ShowViewer();
    WaitForTick();
    QCOMPARE(Lines()[12], QStringLiteral("BFE0: 5A 5A 5A 5A 5A 5A 5A 5A"));
    for (int a = 0xBFE0; a <= 0xBFE7; ++a) QCOMPARE(m.Mem[a], uint8_t(0x5A));
    QCOMPARE(m.SpeakerLevel, level);
    // init() does not reset the key, and the machine is shared with the tests that follow.
    m.KeyChar = TMachine::NoKey;
  }

  void F12OpensTheViewerWhileStopped() {
    QVERIFY(!frmDump->isVisible());
    frmMain->FormKeyDown(vkF12, 0);
    frmMain->FormKeyUp();
    QVERIFY(frmDump->isVisible());
    QVERIFY(frmDump->Timer->isActive());
  }

  // While the machine runs, each tick shows memory as the frame left it, and
  // the counter the program keeps moves from tick to tick. F12 works here too.
  void ListFollowsTheRunningMachine() {
    LoadCounterProgram(frmMain->Machine);
    QStringList seen;
    bool matched = true;
    bool shownByF12 = false;
    QMetaObject::Connection tick;
    // sbRunClick() below returns only when the run is over, so all that happens during the run is
    // queued as timers beforehand.
    QTimer::singleShot(0, [&] {
      frmMain->FormKeyDown(vkF12, 0);
      frmMain->FormKeyUp();
      shownByF12 = frmDump->isVisible();
      // Qt calls slots in the order they were connected. This one is added once the viewer is
      // open, so it compares the list after the viewer's own tick has rebuilt it.
      tick = connect(frmDump->Timer, &QTimer::timeout, [&] {
        if (frmDump->ListBox->count() != 16) return;
        const QString line = frmDump->ListBox->item(2)->text();
        matched = matched && line == DumpLine(frmMain->Machine.Mem, 0x10);
        // A line is kept when it differs from the last one kept, so the size of the list tells how
        // often the counter was seen to move.
        if (seen.isEmpty() || seen.last() != line) seen << line;
      });
    });
    QTimer::singleShot(400, [&] { frmMain->sbStopClick(); });
    // A backstop for a run that the first stop did not end; without it the test could hang in
    // sbRunClick().
    QTimer::singleShot(5000, [&] {
      if (frmMain->Running()) frmMain->sbStopClick();
    });
    frmMain->sbRunClick();
    // The slot holds references to this function's locals and the timer outlives them, so it has
    // to be disconnected before the return.
    disconnect(tick);
    QVERIFY(!frmMain->Running());
    QVERIFY(shownByF12);
    QVERIFY(matched);
    // Two different lines are enough to show that the list followed the counter. On failure the
    // lines seen are printed.
    QVERIFY2(seen.size() >= 2, qPrintable(seen.join('|')));
  }
};

QTEST_MAIN(TestDumpForm)
#include "test_dumpform.moc"
