/*
 * Drives the debugger window: it shows registers, listing, breakpoints, watchpoints, stack and
 * counters straight from the machine's registers and memory, and turns clicks and keys into
 * requests to Debugger. When the debugger stops the machine, MachineStopped holds the run inside a
 * nested event loop until a button, key or close sets Decision through GoOn, or the main window
 * asks to quit. InStop marks that hold and decides what may be edited. ViewAddress, Pin and
 * Following decide what the listing shows, and LineAddress ties its rows to addresses. Handlers
 * end by redrawing through UpdateView or one of its parts.
 */
#include "frontend/DebugForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "disasm/Disassembler.h"
#include "frontend/MainForm.h"
#include "frontend/WindowLook.h"
#include "machine/FileIo.h"

TfrmDebug* frmDebug = nullptr;

// The window is made at the first call and kept from then on: closing only hides it, so its
// breakpoints and symbols are still there at the next call. As a child of main it is deleted
// together with it.
void ShowDebugWindow(TfrmMain& main) {
  if (!frmDebug) frmDebug = new TfrmDebug(main, &main);
  frmDebug->ShowDebugger();
}

// Does nothing until the window has been opened once, since before that there is no debugger to
// tell.
void DebugRecordReplaced() {
  if (frmDebug) frmDebug->RecordReplaced();
}

namespace {

// The most lines shown before PC when the view is moved to it; a low listing uses a third of its
// rows instead, see UpdateListing.
constexpr int LinesBeforePc = 8;
// PC is brought back into view when it would be on one of the last lines.
constexpr int LinesAfterPc = 2;
// Lines one notch of the mouse wheel moves.
constexpr int WheelLines = 3;
// Milliseconds between two refreshes while the machine runs freely, so five a second.
constexpr int RefreshMs = 200;

// Columns of the listing.
enum { colMark, colAddress, colBytes, colLabel, colText, colCount };

// digits is a least width, filled with zeros: Hex(0x2A, 4) gives "002A". A larger value is not
// cut, so callers pass a value that fits.
QString Hex(unsigned value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The switch has no default, so that the compiler can warn when a new problem has no text; the
// empty text after it is for a value outside the enumeration.
QString SymbolProblemText(TSymbolProblem problem) {
  switch (problem) {
    case spNotLabel: return QStringLiteral("nije redak oznake (al ADRESA IME)");
    case spBadAddress: return QStringLiteral("adresa nije heksadecimalna od 0000 do FFFF");
    case spBadName: return QStringLiteral("neispravno ime");
    case spDuplicate: return QStringLiteral("ime je već zadano na drugoj adresi");
    case spLineTooLong: return QStringLiteral("predug redak");
    case spTooMany: return QStringLiteral("previše simbola, ostatak datoteke nije pročitan");
    case spNotLabelFile:
      return QStringLiteral("redak ili datoteka predugi za datoteku oznaka, ostatak nije pročitan");
  }
  return {};
}

// What is wrong with an address or range typed by the user, or empty.
QString ParseError(TAddressParse result, const QString& text) {
  switch (result) {
    case apOk: return {};
    case apEmpty: return QStringLiteral("Upišite adresu ili simbol.");
    case apBadNumber:
      return QStringLiteral("Neispravna adresa „%1“: heksadecimalno (F809 ili $F809) ili simbol.").arg(text);
    case apUnknownSymbol: return QStringLiteral("Nepoznat simbol „%1“.").arg(text);
    case apAmbiguousSymbol: return QStringLiteral("Simbol „%1“ ima više adresa.").arg(text);
    case apPastEnd: return QStringLiteral("Adresa „%1“ je iza FFFF.").arg(text);
  }
  return {};
}

// kind is a mask of wkRead and wkWrite. Only a mask of exactly one bit gets a text of its own;
// both together fall through to the last line.
QString WatchKindText(uint8_t kind) {
  if (kind == wkRead) return QStringLiteral("čitanje");
  if (kind == wkWrite) return QStringLiteral("pisanje");
  return QStringLiteral("čitanje i pisanje");
}

// A list in the fixed font that may shrink to rows lines, so that the
// window fits a small screen: rows whole rows (an item is taller than a
// line of its font) above the horizontal scroll bar that long lines bring.
QListWidget* ShortList(QWidget* parent, int rows = 3) {
  auto* list = new QListWidget(parent);
  list->setFont(FixedFont());
  // An empty list has no row to measure, so one item is put in for sizeHintForRow and taken out
  // again.
  list->addItem(QStringLiteral("0"));
  const int rowHeight = list->sizeHintForRow(0);
  list->clear();
  list->setMinimumHeight(rows * rowHeight + list->horizontalScrollBar()->sizeHint().height() +
                         2 * list->frameWidth());
  return list;
}

// The mask letter 'h' allows a hex digit but does not demand one. A field with fewer digits, or
// none, therefore still counts as acceptable, and QLineEdit sends editingFinished only for
// acceptable input; RegisterEdited then sorts out the empty case.
QLineEdit* RegisterField(int digits) {
  auto* field = new QLineEdit;
  field->setFont(FixedFont());
  field->setMaxLength(digits);
  field->setFixedWidth(digits == 4 ? 48 : 32);
  field->setInputMask(QString(digits, QLatin1Char('h')));
  return field;
}

}  // namespace

// Gives the bare address, such as "F800", or with a symbol called START there "F800 (START)".
QString AddressName(uint16_t address, const TSymbols* symbols) {
  const std::string name = SymbolText(symbols, address);
  return name.empty() ? Hex(address, 4)
                      : Hex(address, 4) + QStringLiteral(" (") + QString::fromStdString(name) + QLatin1Char(')');
}

// Lists the bytes in use on the stack page, from the one above S up to $01FF, the most recently
// pushed first. With S = $FD these are $01FE and $01FF; with S = $FF the list is empty. A pair
// that looks like a return address becomes one line, and the rest get one line a byte. This is a
// guess from the memory's present contents: data that happens to point behind a $20 byte is shown
// as a call too.
QStringList StackLines(const uint8_t* mem, uint8_t s, const TSymbols* symbols) {
  QStringList lines;
  for (unsigned i = unsigned(s) + 1; i <= 0xFF; ++i) {
    const uint16_t at = uint16_t(0x0100 + i);
    QString line = Hex(at, 4) + QStringLiteral(": ") + Hex(mem[at], 2);
    // A JSR pushes the address of its own last byte, high byte first: the
    // pair read low, high from here is that address when a JSR lies two
    // bytes before it. RTS goes on one byte after it.
    if (i < 0xFF) {
      // Example: a JSR at $F800 pushes $F802, so $02 lies here and $F8 one above. pushed is $F802,
      // call is $F800, and the line shows the return to $F803. The casts wrap at 16 bits, so a
      // pair of 0 or 1 looks at $FFFE or $FFFF and still stays inside the 65536 bytes.
      const uint16_t pushed = uint16_t(mem[at] | mem[at + 1] << 8);
      const uint16_t call = uint16_t(pushed - 2);
      if (mem[call] == 0x20) {
        const TInstruction jsr = Disassemble(call, std::span<const uint8_t, 65536>(mem, 65536), symbols);
        line += QLatin1Char(' ') + Hex(mem[at + 1], 2) + QStringLiteral("  → ") +
                AddressName(uint16_t(pushed + 1), symbols) + QStringLiteral(" (iz ") + Hex(call, 4) +
                QStringLiteral(": ") + QString::fromStdString(jsr.Text) + QLatin1Char(')');
        lines << line;
        // The high byte has been shown in this line; skipping it keeps it from being listed, or
        // paired with the next byte, a second time.
        ++i;
        continue;
      }
    }
    lines << line;
  }
  return lines;
}

// Builds one sentence from the place, the reason and, where it applies, the note that the frame
// had ended. step is used only for srStep, because the debugger gives one reason for all three
// kinds of step; the caller remembers which it asked for. With srNone the text is empty.
QString StopText(const TDebugger& debugger, const uint8_t* mem, uint16_t pc, const TSymbols* symbols,
                 TStepKind step) {
  QString why;
  switch (debugger.StopReason()) {
    case srNone: return {};
    case srBreakpoint: why = QStringLiteral("prekidna točka"); break;
    case srWatch: {
      // The address at the start of the sentence is pc, where the machine now stands; hit.Pc names
      // the instruction that made the access, so both are shown.
      const TWatchHit& hit = debugger.Hit();
      why = (hit.Write ? QStringLiteral("pisanje ") : QStringLiteral("čitanje ")) + AddressName(hit.Address, symbols) +
            QStringLiteral(" = ") + Hex(hit.Value, 2);
      switch (hit.Device) {
        case dvMemory: break;
        case dvPort: why += QStringLiteral(" (vrata koja uvijek daju 0)"); break;
        case dvKeyboard: why += QStringLiteral(" (redak tipkovnice)"); break;
        case dvSpeaker: why += QStringLiteral(" (zvučnik)"); break;
        case dvRom: why += QStringLiteral(" (ROM: upis odbačen)"); break;
      }
      why += QStringLiteral(", naredba na ") + AddressName(hit.Pc, symbols);
      break;
    }
    case srBrk: why = QStringLiteral("naredba BRK"); break;
    // Reads the opcode at pc from memory, so this must run while the machine is still held at that
    // instruction.
    case srUndocumented: why = QStringLiteral("nepoznata naredba $") + Hex(mem[pc], 2); break;
    case srStep:
      switch (step) {
        case skInto: why = QStringLiteral("korak"); break;
        case skOver: why = QStringLiteral("korak preko potprograma"); break;
        case skOut: why = QStringLiteral("izlaz iz potprograma"); break;
      }
      break;
    case srRunTo: why = QStringLiteral("došao do zadane adrese"); break;
    case srFrame: why = QStringLiteral("početak okvira"); break;
    case srBreakRequest: why = QStringLiteral("zaustavljen na zahtjev"); break;
  }
  QString text = QStringLiteral("Zaustavljen na ") + AddressName(pc, symbols) + QStringLiteral(": ") + why;
  if (debugger.StoppedAtFrameEnd()) text += QStringLiteral(" (kraj okvira)");
  return text + QLatin1Char('.');
}

// The controls come first, because LoadSymbols and UpdateView write into them. OnStop is set
// before Attach, so that a stop cannot come while there is no handler. A firmware.lbl in the
// program's directory is loaded if present; without one the addresses show without names.
TfrmDebug::TfrmDebug(TfrmMain& main, QWidget* parent)
    : QWidget(parent, Qt::Window), Debugger(main.Machine), Main(main) {
  setWindowTitle(QStringLiteral("Praćenje programa"));
  setFont(WindowFont());
  CreateControls();
  Debugger.OnStop = [this](TDebugger&) { return MachineStopped(); };
  Debugger.Attach();
  const QString labels = QString::fromStdString(ExecutableDir()) + QStringLiteral("firmware.lbl");
  if (QFileInfo::exists(labels)) LoadSymbols(labels);
  UpdateView(true);
}

TfrmDebug::~TfrmDebug() {
  // Closing on the way out moves the focus and ends the fields' edits: the
  // controls outlive this object's part, so they are cut off from it first.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  // The handler holds this object's address and must not outlast it.
  Debugger.OnStop = nullptr;
  // Clearing the global lets DebugRecordReplaced see that there is no window and ShowDebugWindow
  // make a new one.
  if (frmDebug == this) frmDebug = nullptr;
}

// Builds the window from top to bottom and connects each control to its handler. The small lambdas
// create one kind of control each and put it into the layout at hand. It runs once, from the
// constructor, before anything reads a control.
void TfrmDebug::CreateControls() {
  auto* top = new QVBoxLayout(this);

  // Run control.
  auto* buttons = new QHBoxLayout;
  // buttons is captured by reference: when it is set to another layout further down, later calls
  // of this lambda put their buttons there.
  auto button = [this, &buttons](const QString& text, const QString& hint, void (TfrmDebug::*click)()) {
    auto* b = new QPushButton(text, this);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    // A click does not take the focus, so the listing keeps it and its arrow keys go on working
    // after a button has been used.
    b->setFocusPolicy(Qt::TabFocus);
    connect(b, &QPushButton::clicked, this, click);
    buttons->addWidget(b);
    return b;
  };
  btnNastavi = button(QStringLiteral("Nastavi (F5)"), QStringLiteral("Stroj radi dalje; ako ne radi, pokreće ga"),
                      &TfrmDebug::btnNastaviClick);
  btnZaustavi = button(QStringLiteral("Zaustavi (F6)"), QStringLiteral("Zaustavlja stroj prije sljedeće naredbe"),
                       &TfrmDebug::btnZaustaviClick);
  btnKorak = button(QStringLiteral("Korak (F11)"),
                    QStringLiteral("Izvodi jednu naredbu; ako stroj ne radi, pokreće ga i staje na prvoj"),
                    &TfrmDebug::btnKorakClick);
  btnPreko = button(QStringLiteral("Preko (F10)"), QStringLiteral("Jedna naredba; JSR se izvede do povratka"),
                    &TfrmDebug::btnPrekoClick);
  btnVan = button(QStringLiteral("Van (Shift+F11)"), QStringLiteral("Radi dok se trenutni potprogram ne vrati"),
                  &TfrmDebug::btnVanClick);
  btnOkvir = button(QStringLiteral("Okvir (Shift+F7)"), QStringLiteral("Radi do prve naredbe sljedećeg okvira"),
                    &TfrmDebug::btnOkvirClick);
  buttons->addStretch();
  top->addLayout(buttons);
  // The window's own two buttons go at the bottom, beside the stop line:
  // the run control's row stays narrow enough to sit beside the main
  // window on a screen 1280 pixels wide.
  auto* own = new QHBoxLayout;
  buttons = own;
  btnSimboli = button(QStringLiteral("Simboli..."), QStringLiteral("Učitava datoteku oznaka (ld65 -Ln)"),
                      &TfrmDebug::btnSimboliClick);
  btnZatvori = button(QStringLiteral("Zatvori"), QStringLiteral("Zatvara prozor; zaustavljeni stroj radi dalje"),
                      &TfrmDebug::btnZatvoriClick);

  // Registers and flags.
  auto* regsBox = new QGroupBox(QStringLiteral("Registri"), this);
  auto* regs = new QHBoxLayout(regsBox);
  auto reg = [this, regs](const QString& name, QLineEdit*& field, int digits) {
    regs->addWidget(new QLabel(name, this));
    field = RegisterField(digits);
    // field refers to the member that was just filled. The handler keeps a copy of the pointer,
    // and RegisterEdited compares it with the members to find out which register was edited.
    connect(field, &QLineEdit::editingFinished, this, [this, f = field] { RegisterEdited(f); });
    regs->addWidget(field);
  };
  reg(QStringLiteral("PC"), edPC, 4);
  reg(QStringLiteral("A"), edA, 2);
  reg(QStringLiteral("X"), edX, 2);
  reg(QStringLiteral("Y"), edY, 2);
  reg(QStringLiteral("S"), edS, 2);
  reg(QStringLiteral("P"), edP, 2);
  static const char* const flagNames[8] = {"N", "V", "-", "B", "D", "I", "Z", "C"};
  for (int i = 0; i < 8; ++i) {
    // The boxes run from the highest bit down: box 0 is N, bit 7, and box 7 is C, bit 0.
    const int bit = 7 - i;
    cbFlag[i] = new QCheckBox(QString::fromLatin1(flagNames[i]), this);
    // toggled also fires when the program itself sets the box; UpdateRegisters raises Updating
    // meanwhile, so that FlagToggled ignores it.
    connect(cbFlag[i], &QCheckBox::toggled, this, [this, bit](bool on) { FlagToggled(bit, on); });
    regs->addWidget(cbFlag[i]);
  }
  regs->addStretch();
  top->addWidget(regsBox);

  auto* middle = new QHBoxLayout;
  top->addLayout(middle, 1);

  // The listing.
  auto* codeBox = new QGroupBox(QStringLiteral("Kôd"), this);
  auto* code = new QVBoxLayout(codeBox);
  Listing = new QTableWidget(0, colCount, this);
  Listing->setHorizontalHeaderLabels({QString(), QStringLiteral("Adresa"), QStringLiteral("Bajtovi"),
                                      QStringLiteral("Oznaka"), QStringLiteral("Naredba")});
  Listing->verticalHeader()->hide();
  Listing->setFont(FixedFont());
  Listing->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Listing->setSelectionBehavior(QAbstractItemView::SelectRows);
  Listing->setSelectionMode(QAbstractItemView::SingleSelection);
  Listing->setShowGrid(false);
  Listing->verticalHeader()->setDefaultSectionSize(QFontMetrics(FixedFont()).height() + 2);
  Listing->horizontalHeader()->setStretchLastSection(true);
  Listing->setColumnWidth(colMark, 28);
  Listing->setColumnWidth(colAddress, 52);
  Listing->setColumnWidth(colBytes, 80);
  Listing->setColumnWidth(colLabel, 110);
  Listing->setToolTip(
      QStringLiteral("Klik na prvi stupac ili dvoklik na redak: prekidna točka (F9); F4: radi do odabranog retka; "
                     "strelice, PageUp, PageDown i kotačić: kroz memoriju; Home: natrag na PC"));
  Listing->setMinimumWidth(400);
  // The listing moves through memory itself: it has as many lines as it shows.
  Listing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The table gets the keys and its viewport the wheel and the size changes, so eventFilter must
  // watch both. Without it the table would move only inside the rows it holds, and those are just
  // the visible ones.
  Listing->installEventFilter(this);
  Listing->viewport()->installEventFilter(this);
  connect(Listing, &QTableWidget::cellClicked, this, &TfrmDebug::ListingClick);
  // A double click counts on any column; colMark is passed because ListingClick ignores the
  // others.
  connect(Listing, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ListingClick(row, colMark); });
  code->addWidget(Listing, 1);
  auto* go = new QHBoxLayout;
  go->addWidget(new QLabel(QStringLiteral("Prikaži od:"), this));
  edIdi = new QLineEdit(this);
  edIdi->setPlaceholderText(QStringLiteral("adresa ili simbol"));
  go->addWidget(edIdi, 1);
  btnIdi = new QPushButton(QStringLiteral("Prikaži"), this);
  btnIdi->setAutoDefault(false);
  go->addWidget(btnIdi);
  btnNaPc = new QPushButton(QStringLiteral("Na PC"), this);
  btnNaPc->setToolTip(QStringLiteral("Kôd oko PC, koji se zatim prati (Home u kôdu)"));
  btnNaPc->setAutoDefault(false);
  go->addWidget(btnNaPc);
  connect(btnNaPc, &QPushButton::clicked, this, &TfrmDebug::btnNaPcClick);
  connect(btnIdi, &QPushButton::clicked, this, &TfrmDebug::btnIdiClick);
  connect(edIdi, &QLineEdit::returnPressed, this, &TfrmDebug::btnIdiClick);
  code->addLayout(go);
  middle->addWidget(codeBox, 1);

  auto* side = new QVBoxLayout;
  middle->addLayout(side, 1);

  // Breakpoints.
  auto* breakBox = new QGroupBox(QStringLiteral("Prekidne točke"), this);
  auto* breaks = new QGridLayout(breakBox);
  lbPrekidi = ShortList(this);
  breaks->addWidget(lbPrekidi, 0, 0, 1, 3);
  edPrekid = new QLineEdit(this);
  edPrekid->setPlaceholderText(QStringLiteral("adresa ili simbol"));
  breaks->addWidget(edPrekid, 1, 0);
  btnDodajPrekid = new QPushButton(QStringLiteral("Dodaj"), this);
  btnUkloniPrekid = new QPushButton(QStringLiteral("Ukloni"), this);
  btnDodajPrekid->setAutoDefault(false);
  btnUkloniPrekid->setAutoDefault(false);
  breaks->addWidget(btnDodajPrekid, 1, 1);
  breaks->addWidget(btnUkloniPrekid, 1, 2);
  connect(btnDodajPrekid, &QPushButton::clicked, this, &TfrmDebug::btnDodajPrekidClick);
  connect(edPrekid, &QLineEdit::returnPressed, this, &TfrmDebug::btnDodajPrekidClick);
  connect(btnUkloniPrekid, &QPushButton::clicked, this, &TfrmDebug::btnUkloniPrekidClick);
  cbBrk = new QCheckBox(QStringLiteral("Stani na BRK"), this);
  cbNepoznate = new QCheckBox(QStringLiteral("Stani na nepoznatoj naredbi"), this);
  cbNepoznate->setToolTip(QStringLiteral("Opkodovi koje procesor izvodi kao jednobajtni NOP: program je odlutao"));
  breaks->addWidget(cbBrk, 2, 0);
  breaks->addWidget(cbNepoznate, 2, 1, 1, 2);
  connect(cbBrk, &QCheckBox::toggled, this, [this](bool on) { Debugger.SetBreakOnBrk(on); });
  connect(cbNepoznate, &QCheckBox::toggled, this, [this](bool on) { Debugger.SetBreakOnUndocumented(on); });
  side->addWidget(breakBox);

  // Watchpoints.
  auto* watchBox = new QGroupBox(QStringLiteral("Nadzor memorije"), this);
  auto* watches = new QGridLayout(watchBox);
  lbNadzor = ShortList(this);
  watches->addWidget(lbNadzor, 0, 0, 1, 4);
  edNadzor = new QLineEdit(this);
  edNadzor->setPlaceholderText(QStringLiteral("adresa ili od-do"));
  // Room for a range typed in full, however narrow the window.
  edNadzor->setMinimumWidth(edNadzor->fontMetrics().horizontalAdvance(QStringLiteral("GETKEY-GETKEY")));
  watches->addWidget(edNadzor, 1, 0);
  cbVrsta = new QComboBox(this);
  // The order must match the kinds table in btnDodajNadzorClick, which is indexed by the chosen
  // entry.
  cbVrsta->addItems({QStringLiteral("čitanje i pisanje"), QStringLiteral("čitanje"), QStringLiteral("pisanje")});
  watches->addWidget(cbVrsta, 1, 1);
  btnDodajNadzor = new QPushButton(QStringLiteral("Dodaj"), this);
  btnUkloniNadzor = new QPushButton(QStringLiteral("Ukloni"), this);
  btnDodajNadzor->setAutoDefault(false);
  btnUkloniNadzor->setAutoDefault(false);
  watches->addWidget(btnDodajNadzor, 1, 2);
  watches->addWidget(btnUkloniNadzor, 1, 3);
  connect(btnDodajNadzor, &QPushButton::clicked, this, &TfrmDebug::btnDodajNadzorClick);
  connect(edNadzor, &QLineEdit::returnPressed, this, &TfrmDebug::btnDodajNadzorClick);
  connect(btnUkloniNadzor, &QPushButton::clicked, this, &TfrmDebug::btnUkloniNadzorClick);
  side->addWidget(watchBox);

  // The stack page.
  auto* stackBox = new QGroupBox(QStringLiteral("Stog"), this);
  auto* stack = new QVBoxLayout(stackBox);
  lbStog = ShortList(this, 4);
  stack->addWidget(lbStog);
  side->addWidget(stackBox, 1);

  // Counters and devices.
  auto* bottom = new QHBoxLayout;
  top->addLayout(bottom);
  auto* cycleBox = new QGroupBox(QStringLiteral("Ciklusi"), this);
  auto* cycles = new QGridLayout(cycleBox);
  // Two rows of two counters: the window stays low enough for small screens.
  auto counter = [this, cycles](int row, int column, const QString& name) {
    cycles->addWidget(new QLabel(name, this), row, column);
    auto* value = new QLabel(this);
    value->setFont(FixedFont());
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(72);
    cycles->addWidget(value, row, column + 1);
    return value;
  };
  lblCiklusi = counter(0, 0, QStringLiteral("Preostalo u okviru (CyclesLeft):"));
  lblOkvir = counter(1, 0, QStringLiteral("Od početka okvira:"));
  lblStoperica = counter(0, 2, QStringLiteral("Štoperica:"));
  lblOkviri = counter(1, 2, QStringLiteral("Okvira:"));
  cycles->setHorizontalSpacing(12);
  btnStoperica = new QPushButton(QStringLiteral("Poništi"), this);
  btnStoperica->setAutoDefault(false);
  btnStoperica->setToolTip(QStringLiteral("Štoperica kreće od nule"));
  cycles->addWidget(btnStoperica, 0, 4);
  // The empty third row takes the spare height, so the two rows of counters stay together at the
  // top.
  cycles->setRowStretch(2, 1);
  connect(btnStoperica, &QPushButton::clicked, this, &TfrmDebug::btnStopericaClick);
  bottom->addWidget(cycleBox);

  auto* deviceBox = new QGroupBox(QStringLiteral("Tipkovnica i zvučnik"), this);
  auto* devices = new QVBoxLayout(deviceBox);
  auto* rowsTitle = new QLabel(QStringLiteral("Retci tipkovnice koje je program zadnje pročitao:"), this);
  rowsTitle->setWordWrap(true);  // the window stays narrow enough for a 1280-pixel screen
  devices->addWidget(rowsTitle);
  lblRetci = new QLabel(this);
  lblRetci->setFont(FixedFont());
  devices->addWidget(lblRetci);
  lblZvucnik = new QLabel(this);
  devices->addWidget(lblZvucnik);
  bottom->addWidget(deviceBox, 1);

  lblStanje = new QLabel(this);
  QFont bold = WindowFont();
  bold.setBold(true);
  lblStanje->setFont(bold);
  // The two buttons are already in this row; index 0 puts the stop line to their left, and its
  // stretch pushes them to the right edge.
  own->insertWidget(0, lblStanje, 1);
  top->addLayout(own);
  lblPoruka = new QLabel(this);
  lblPoruka->setWordWrap(true);
  QPalette red = lblPoruka->palette();
  red.setColor(QPalette::WindowText, QColor(170, 0, 0));
  lblPoruka->setPalette(red);
  top->addWidget(lblPoruka);

  Timer = new QTimer(this);
  Timer->setInterval(RefreshMs);
  // A held machine changes nothing by itself, and what the user changes is redrawn by its handler,
  // so the timer skips the refresh then. Passing Following keeps a view the user has moved
  // elsewhere from jumping back to PC.
  connect(Timer, &QTimer::timeout, this, [this] {
    if (isVisible() && !InStop) UpdateView(Following);
  });
  resize(980, 680);
}

// Only the first showing chooses a place; Placed keeps later ones where the user left the window.
void TfrmDebug::ShowWindow() {
  if (!Placed) PlaceBesideMain();
  Placed = true;
  show();
}

void TfrmDebug::PlaceBesideMain() {
  // The first time, where the Kavor's screen stays in view: right of the
  // main window, else below it, else left of it, narrower or lower down to
  // the window's least size if need be; where none has room, the side with
  // the most. Always on the screen. Later the window stays where the user
  // put it.
  const QScreen* screen = Main.screen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QRect main = Main.frameGeometry();
  // The main window is shown: its frame tells this one's.
  const int frameWidth = main.width() - Main.width();
  // The frame of this window is taken to be as thick as the main window's, as its own is not known
  // before it is shown.
  const int frameHeight = main.height() - Main.height();
  const QSize least = minimumSizeHint();
  // The client area each side leaves, across and down.
  const int right = room.right() - main.right() - frameWidth;
  const int left = main.left() - room.left() - frameWidth;
  const int below = room.bottom() - main.bottom() - frameHeight;
  const int tall = room.height() - frameHeight;
  const int wide = room.width() - frameWidth;
  int width, height, x, y;
  // Right wins when the least width fits there, or when no side has room and right has at least as
  // much as left. Say the least size is 560 x 450: with 610 on the right it goes right; with 300
  // right, 400 left and 100 below it falls through to the last branch, left.
  if (right >= least.width() || (below < least.height() && left < least.width() && right >= left)) {
    // The present size is cut to the room there is, but not below the least size. With 610 to the
    // right and a width of 980 the window becomes 610 wide and, with a frame of 10, ends exactly
    // at the screen's edge.
    width = std::max(least.width(), std::min(this->width(), right));
    height = std::max(least.height(), std::min(this->height(), tall));
    x = main.right() + 1;
    y = main.top();
  } else if (below >= least.height()) {
    width = std::max(least.width(), std::min(this->width(), wide));
    height = std::max(least.height(), std::min(this->height(), below));
    x = main.left();
    y = main.bottom() + 1;
  } else {
    width = std::max(least.width(), std::min(this->width(), left));
    height = std::max(least.height(), std::min(this->height(), tall));
    x = main.left() - width - frameWidth;
    y = main.top();
  }
  resize(width, height);
  // A window wider or higher than the screen would make the upper bound smaller than the lower
  // one, which std::clamp does not allow; the inner max prevents that, and the left and top edges
  // then stay in view.
  move(std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - width - frameWidth)),
       std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - height - frameHeight)));
}

// Opens the window, or brings an open one to the front, restored if it was minimised. The timer is
// started each time because closeEvent stops it.
void TfrmDebug::ShowDebugger() {
  if (!isVisible()) {
    ShowWindow();
  } else {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  }
  Timer->start();
  UpdateView(Following);
}

// Replaces the symbols with those of path. Reading goes into a fresh table, so a file that cannot
// be opened leaves the old names in use and gives false. A file with bad lines is still taken: the
// good lines count, and the message tells how many were refused.
bool TfrmDebug::LoadSymbols(const QString& path) {
  TSymbols fresh;
  const TSymbolLoad load = fresh.LoadFile(path.toStdString());
  const QString file = QFileInfo(path).fileName();
  if (!load.Opened) {
    Message(QStringLiteral("Datoteka oznaka %1 ne može se pročitati.").arg(file));
    return false;
  }
  Symbols = std::move(fresh);
  // Only part of the warnings may be listed; MoreWarnings counts the rest. 20 listed and 5 more
  // are reported as 25, and the tool tip ends with a line for the 5.
  const size_t warnings = load.Warnings.size() + load.MoreWarnings;
  if (warnings == 0) {
    Message(QString());
  } else {
    QStringList lines;
    for (const TSymbolWarning& w : load.Warnings)
      lines << QStringLiteral("redak %1: %2").arg(w.Line).arg(SymbolProblemText(w.Problem));
    if (load.MoreWarnings) lines << QStringLiteral("i još %1").arg(load.MoreWarnings);
    Message(QStringLiteral("%1: %2 neispravnih redaka, prvi je %3.").arg(file).arg(warnings).arg(lines.front()));
    // Set after Message, which clears the tool tip.
    lblPoruka->setToolTip(lines.join(QLatin1Char('\n')));
  }
  // The names change but the view need not move, so PC is not followed here.
  UpdateView(false);
  return true;
}

// --- run control ---------------------------------------------------------------

bool TfrmDebug::MachineStopped() {
  // Called by the debugger through OnStop, in the middle of a run, and returns only when the user
  // has decided: true lets the machine go on, false ends the run. InStop must be set before the
  // view is updated, because the buttons, the fields and the stop line are chosen by it.
  InStop = true;
  Decision = dcWait;
  // Breakpoints outlive the closing of the window, so a stop can come while it is hidden; it then
  // shows itself, and the timer that closeEvent stopped runs again.
  if (!isVisible()) ShowWindow();
  Timer->start();
  // The screen as memory holds it at this instruction, the code around it.
  Main.RefreshScreen();
  // A stop brings the listing back to PC, even if the user had been looking elsewhere.
  Following = true;
  UpdateView(true);
  // The program's events are served from here while the machine is held:
  // the main window, the memory viewer and this window stay live. Stop in
  // the main window ends the run. A Reset or a snapshot loaded meanwhile
  // shows through RecordReplaced. Keys typed meanwhile wait for the next
  // event step between frames: the frame held here sees none of them.
  Main.Keys.HoldBack(true);
  while (Decision == dcWait) {
    // Tested before each wait, so a quit asked for before or during the last events ends the hold
    // without waiting for another event.
    if (Main.RunRequest == crQuit) {
      Decision = dcEnd;
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  Main.Keys.HoldBack(false);
  // Cleared before UpdateButtons, which would otherwise offer the buttons of a held machine.
  InStop = false;
  UpdateButtons();
  lblStanje->setText(Decision == dcGo ? QStringLiteral("Stroj radi.") : QStringLiteral("Stroj ne radi."));
  return Decision == dcGo;
}

// For registers and memory that were replaced as a whole rather than changed by running. The
// debugger is told first, so that the view drawn afterwards shows its new state.
void TfrmDebug::RecordReplaced() {
  Debugger.RecordReplaced();
  // Held, the main window shows the new memory at once, as at the stop.
  if (InStop) Main.RefreshScreen();
  Following = true;
  if (isVisible()) UpdateView(true);
}

// Only notes the decision: the machine moves once the present event handler has returned to the
// loop in MachineStopped. When the machine is not held, Decision stays as it is, so callers need
// not ask first.
void TfrmDebug::GoOn() {
  if (InStop) Decision = dcGo;
  UpdateButtons();
}

void TfrmDebug::StartMachine() {
  // Run stays inside CpuRun until Stop: start it from the event loop, not
  // from inside this click.
  QTimer::singleShot(0, &Main, [main = &Main] {
    // Asked again when the timer fires, since two quick clicks can queue two starts and sbRunClick
    // should be called only for a machine that stands still. The context object is Main, and this
    // window is not captured, so the call does not depend on it.
    if (!main->Running()) main->sbRunClick();
  });
}

// While the machine runs freely it changes the registers itself, so they may be edited only when
// it is held or not running.
bool TfrmDebug::Editable() const { return InStop || !Main.Running(); }

// Starts a machine that is not running and releases a held one; one that already runs freely is
// left alone.
void TfrmDebug::btnNastaviClick() {
  if (!Main.Running()) {
    Debugger.Continue();
    StartMachine();
  } else if (InStop) {
    Debugger.Continue();
    GoOn();
  }
}

void TfrmDebug::btnZaustaviClick() {
  if (Main.Running() && !InStop) Debugger.Break();
}

void TfrmDebug::btnKorakClick() {
  if (!Main.Running()) {
    // The first boundary of the run is the reset vector's instruction.
    Debugger.Break();
    StartMachine();
  } else if (InStop) {
    // LastStep is kept for StopText, which needs it to word the stop that follows.
    LastStep = skInto;
    Debugger.StepInto();
    GoOn();
  }
}

void TfrmDebug::btnPrekoClick() {
  if (!InStop) return;
  LastStep = skOver;
  Debugger.StepOver();
  GoOn();
}

void TfrmDebug::btnVanClick() {
  if (!InStop) return;
  LastStep = skOut;
  Debugger.StepOut();
  GoOn();
}

// Works on a held machine and on a freely running one: the request goes to the debugger in both
// cases, and GoOn releases only a held one.
void TfrmDebug::btnOkvirClick() {
  if (!Main.Running()) return;
  Debugger.FrameAdvance();
  GoOn();
}

void TfrmDebug::btnZatvoriClick() { close(); }

void TfrmDebug::closeEvent(QCloseEvent* event) {
  // Closing lets a held machine run on; the breakpoints stay set.
  Timer->stop();
  // Without this the run would stay inside MachineStopped with no window left to release it.
  if (InStop) {
    Debugger.Continue();
    GoOn();
  }
  event->accept();
}

void TfrmDebug::keyPressEvent(QKeyEvent* event) {
  // Other modifier bits, such as the keypad's, are dropped, so they do not keep a key from
  // counting as plain.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool shift = mods == Qt::ShiftModifier;
  const bool plain = mods == Qt::NoModifier;
  // Each function key named here is accepted even when its modifiers do not match, so Ctrl+F5 does
  // nothing and goes no further. Everything else goes to the base class.
  switch (event->key()) {
    case Qt::Key_F5: if (plain) btnNastaviClick(); break;
    case Qt::Key_F6: if (plain) btnZaustaviClick(); break;
    case Qt::Key_F7: if (shift) btnOkvirClick(); break;
    case Qt::Key_F4: if (plain) RunToSelected(); break;
    case Qt::Key_F9: if (plain) ToggleSelectedBreakpoint(); break;
    case Qt::Key_F10: if (plain) btnPrekoClick(); break;
    case Qt::Key_F11:
      if (plain) btnKorakClick();
      if (shift) btnVanClick();
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// --- breakpoints and watchpoints ---------------------------------------------------

void TfrmDebug::btnDodajPrekidClick() {
  const QString text = edPrekid->text().trimmed();
  uint16_t address = 0;
  const TAddressParse result = ParseAddress(text.toStdString(), &Symbols, address);
  // On an error the typed text stays in the field for correction, and no breakpoint is set.
  if (result != apOk) {
    Message(ParseError(result, text));
    return;
  }
  Debugger.SetBreakpoint(address);
  edPrekid->clear();
  Message(QString());
  UpdateView(false);
}

void TfrmDebug::btnUkloniPrekidClick() {
  // The list is filled in the order of Breakpoints(), so its row is also the index into that
  // vector. With nothing selected the row is -1.
  const int row = lbPrekidi->currentRow();
  const std::vector<uint16_t> all = Debugger.Breakpoints();
  if (row < 0 || size_t(row) >= all.size()) return;
  Debugger.SetBreakpoint(all[size_t(row)], false);
  UpdateView(false);
}

void TfrmDebug::btnDodajNadzorClick() {
  const QString text = edNadzor->text().trimmed();
  TWatchpoint watch;
  const TAddressParse result = ParseRange(text.toStdString(), &Symbols, watch.First, watch.Last);
  if (result != apOk) {
    Message(ParseError(result, text));
    return;
  }
  static const uint8_t kinds[] = {wkRead | wkWrite, wkRead, wkWrite};
  // A combo box without a choice has index -1; the clamp turns that into 0, reading and writing.
  watch.Kind = kinds[std::clamp(cbVrsta->currentIndex(), 0, 2)];
  Debugger.AddWatchpoint(watch);
  edNadzor->clear();
  Message(QString());
  UpdateView(false);
}

void TfrmDebug::btnUkloniNadzorClick() {
  const int row = lbNadzor->currentRow();
  if (row < 0) return;
  // The row is the watchpoint's index, as UpdateLists fills the list in that order. Removing one
  // may shift those after it, so the list is redrawn at once.
  Debugger.RemoveWatchpoint(size_t(row));
  UpdateView(false);
}

// Toggles the breakpoint of a row. LineAddress holds the address of each row as last drawn, and
// the range check covers a call without a current row, where row is -1.
void TfrmDebug::ListingClick(int row, int column) {
  if (column != colMark || row < 0 || size_t(row) >= LineAddress.size()) return;
  const uint16_t address = LineAddress[size_t(row)];
  Debugger.SetBreakpoint(address, !Debugger.IsBreakpoint(address));
  UpdateView(false);
}

void TfrmDebug::ToggleSelectedBreakpoint() { ListingClick(Listing->currentRow(), colMark); }

void TfrmDebug::RunToSelected() {
  const int row = Listing->currentRow();
  // Running to a line means releasing a held machine, so the key does nothing in other states.
  if (!InStop || row < 0 || size_t(row) >= LineAddress.size()) return;
  Debugger.RunTo(LineAddress[size_t(row)]);
  GoOn();
}

void TfrmDebug::btnStopericaClick() {
  Debugger.ResetStopwatch();
  UpdateCounters();
}

void TfrmDebug::btnIdiClick() {
  const QString text = edIdi->text().trimmed();
  uint16_t address = 0;
  const TAddressParse result = ParseAddress(text.toStdString(), &Symbols, address);
  if (result != apOk) {
    Message(ParseError(result, text));
    return;
  }
  Message(QString());
  // Pin makes the address the start of a line even where the code before it would decode across
  // it; with Following off the timer's refreshes leave the view there.
  ViewAddress = Pin = address;
  Following = false;
  UpdateListing(false);
}

void TfrmDebug::btnNaPcClick() {
  // From here on the view follows PC again, until it is scrolled or sent to another address.
  Following = true;
  UpdateListing(true);
  const auto it = std::find(LineAddress.begin(), LineAddress.end(), Main.Machine.Regs.PC);
  if (it != LineAddress.end()) Listing->setCurrentCell(int(it - LineAddress.begin()), colAddress);
}

// Moves the view by lines of disassembly, forwards for positive values and backwards for negative
// ones. Instructions differ in length, so the new first address must come from decoding and not
// from arithmetic. Scrolling ends the following of PC.
void TfrmDebug::ScrollListing(int lines) {
  const uint8_t* mem = Main.Machine.Mem;
  if (lines > 0) {
    // Forwards along the lines as they show.
    ViewAddress = ListingLines(ViewAddress, lines + 1, std::span<const uint8_t, 65536>(mem, 65536), Pins())
                      .back()
                      .Address;
  } else if (lines < 0) {
    // Backwards to a start that runs into the line that was first, which
    // stays a line even when no code leads into it.
    Pin = ViewAddress;
    ViewAddress = ListingStart(ViewAddress, -lines, [mem](uint16_t a) { return mem[a]; });
  }
  Following = false;
  UpdateListing(false);
}

// The addresses at which a line of the listing must begin: PC, so that it can be marked, and the
// one last jumped to or scrolled back from.
std::array<uint16_t, 2> TfrmDebug::Pins() const { return {Main.Machine.Regs.PC, Pin}; }

// Counts whole rows only: 410 pixels with rows of 20 give 20. Both limits of 1 matter, the first
// against a division by zero and the second because the listing code counts on at least one row.
int TfrmDebug::VisibleRows() const {
  const int rowHeight = std::max(1, Listing->verticalHeader()->defaultSectionSize());
  return std::max(1, Listing->viewport()->height() / rowHeight);
}

// Handles a key for the listing and returns true when it was one of its own. Up and Down move the
// selection inside the rows and scroll at the edges; the page keys scroll and keep the selection
// on the same row of the window.
bool TfrmDebug::ListingKey(int key) {
  const int rows = Listing->rowCount();
  const int row = std::clamp(Listing->currentRow(), 0, std::max(0, rows - 1));
  // One row less than shown, so that the edge line of the old page remains in view: 20 rows move
  // by 19.
  const int page = std::max(1, rows - 1);
  // Moves the view by lines and puts the selection on row `at`.
  auto scroll = [this](int lines, int at) {
    // The order matters: the redraw moves the selection along with its address, and only
    // afterwards can it be put on the wanted row.
    ScrollListing(lines);
    Listing->setCurrentCell(std::clamp(at, 0, Listing->rowCount() - 1), colAddress);
  };
  switch (key) {
    case Qt::Key_Up:
      if (Listing->currentRow() > 0)
        Listing->setCurrentCell(row - 1, colAddress);
      else
        scroll(-1, 0);
      return true;
    case Qt::Key_Down:
      if (Listing->currentRow() >= 0 && row < rows - 1)
        Listing->setCurrentCell(row + 1, colAddress);
      else if (Listing->currentRow() < 0)
        Listing->setCurrentCell(0, colAddress);
      else
        scroll(1, rows - 1);
      return true;
    case Qt::Key_PageUp: scroll(-page, row); return true;
    case Qt::Key_PageDown: scroll(page, row); return true;
    case Qt::Key_Home: btnNaPcClick(); return true;
    default: return false;
  }
}

// Returning true keeps the event from the table. Keys with Shift, Ctrl or Alt and keys ListingKey
// does not know pass through; a resize is passed on as well, after the rows have been fitted to
// the new height.
bool TfrmDebug::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Listing && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
        ListingKey(key->key()))
      return true;
  } else if (watched == Listing->viewport() && event->type() == QEvent::Wheel) {
    // A notch (120) moves WheelLines lines; a touchpad's small turns add up.
    WheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
    // Division rounds towards zero, so the rest keeps its sign. Three turns of -50 make -150: one
    // notch of -1 is taken, -30 is kept, and the view goes 3 lines forwards.
    const int notches = WheelRest / 120;
    WheelRest -= notches * 120;
    if (notches != 0) ScrollListing(-notches * WheelLines);
    return true;
  } else if (watched == Listing->viewport() && event->type() == QEvent::Resize) {
    // Redrawn only when the number of whole rows has changed, not for every pixel of a resize.
    if (Listing->rowCount() != VisibleRows()) UpdateListing(Following);
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmDebug::btnSimboliClick() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Datoteka oznaka"),
                                                    QString::fromStdString(ExecutableDir()),
                                                    QStringLiteral("Oznake (*.lbl *.lab *.txt);;Sve datoteke (*)"));
  if (!path.isEmpty()) LoadSymbols(path);
}

// --- registers -----------------------------------------------------------------

void TfrmDebug::RegisterEdited(QLineEdit* field) {
  if (Updating) return;
  TCpuRegs& regs = Main.Machine.Regs;
  if (!Editable()) {
    UpdateRegisters();
    return;
  }
  bool ok = false;
  const unsigned value = field->text().toUInt(&ok, 16);
  if (ok) {
    if (field == edPC) regs.PC = uint16_t(value);
    if (field == edA) regs.A = uint8_t(value);
    if (field == edX) regs.X = uint8_t(value);
    if (field == edY) regs.Y = uint8_t(value);
    if (field == edS) regs.S = uint8_t(value);
    if (field == edP) regs.P = uint8_t(value);
  }
  const unsigned now = field == edPC ? regs.PC : field == edA ? regs.A : field == edX ? regs.X
                     : field == edY ? regs.Y : field == edS ? regs.S : regs.P;
  Updating = true;
  // Setting the text also clears the field's modified mark; otherwise UpdateRegisters would take
  // it for a value still being typed while the focus is in it.
  field->setText(Hex(now, field == edPC ? 4 : 2));
  Updating = false;
  if (field == edPC) Following = true;
  // A new PC moves the listing to it; the other registers leave the view in place.
  UpdateView(field == edPC);
}

void TfrmDebug::FlagToggled(int bit, bool on) {
  if (Updating) return;
  TCpuRegs& regs = Main.Machine.Regs;
  // Changes this one bit of P: with P = $34, setting bit 7 gives $B4. If editing is not allowed P
  // stays, and UpdateRegisters puts the box back.
  if (Editable()) regs.P = on ? uint8_t(regs.P | 1u << bit) : uint8_t(regs.P & ~(1u << bit));
  UpdateRegisters();
}

// --- the view ----------------------------------------------------------------------

void TfrmDebug::Message(const QString& text) {
  lblPoruka->setText(text);
  lblPoruka->setToolTip(QString());
}

// Redraws everything from the present state. followPc allows the listing to move so that PC is
// visible; false keeps it where it is.
void TfrmDebug::UpdateView(bool followPc) {
  UpdateButtons();
  UpdateRegisters();
  UpdateListing(followPc);
  UpdateLists();
  UpdateCounters();
  const uint16_t pc = Main.Machine.Regs.PC;
  if (InStop)
    lblStanje->setText(StopText(Debugger, Main.Machine.Mem, pc, &Symbols, LastStep));
  else if (Main.Running())
    lblStanje->setText(QStringLiteral("Stroj radi."));
  else
    lblStanje->setText(QStringLiteral("Stroj ne radi."));
}

void TfrmDebug::UpdateButtons() {
  const bool running = Main.Running();
  btnNastavi->setText(running ? QStringLiteral("Nastavi (F5)") : QStringLiteral("Pokreni (F5)"));
  // Held counts as running here, so each button is tied to one of three states: not running, held
  // or running freely. Continue and step need one of the first two, stop needs the last.
  btnNastavi->setEnabled(!running || InStop);
  btnZaustavi->setEnabled(running && !InStop);
  btnKorak->setEnabled(!running || InStop);
  btnPreko->setEnabled(InStop);
  btnVan->setEnabled(InStop);
  btnOkvir->setEnabled(running);
  const bool editable = Editable();
  for (QLineEdit* field : {edPC, edA, edX, edY, edS, edP}) field->setReadOnly(!editable);
  for (QCheckBox* flag : cbFlag) flag->setEnabled(editable);
  cbFlag[2]->setEnabled(false);  // bit 5 reads as 1 after a reset
}

void TfrmDebug::UpdateRegisters() {
  const TCpuRegs& regs = Main.Machine.Regs;
  Updating = true;
  // A value being typed stays until Enter; a field that merely has the
  // focus shows the record like the others.
  auto set = [](QLineEdit* field, unsigned value, int digits) {
    // An unfinished entry is spared only while the field can be edited. Once the machine runs
    // freely the field is read-only and shows the register even with the focus in it.
    if (!(field->hasFocus() && field->isModified()) || field->isReadOnly()) field->setText(Hex(value, digits));
  };
  set(edPC, regs.PC, 4);
  set(edA, regs.A, 2);
  set(edX, regs.X, 2);
  set(edY, regs.Y, 2);
  set(edS, regs.S, 2);
  set(edP, regs.P, 2);
  // Box i shows bit 7 - i: P = $34 ticks boxes 2, 4th from the left (3) and 5. Updating is still
  // set, so FlagToggled does not write the bits back.
  for (int i = 0; i < 8; ++i) cbFlag[i]->setChecked(regs.P & (0x80 >> i));
  Updating = false;
}

// Redraws the listing from ViewAddress and records the address of each row in LineAddress. With
// followPc it first moves the view if PC is outside it or too near its end. The selection goes
// with its address, not with its row number.
void TfrmDebug::UpdateListing(bool followPc) {
  const uint8_t* mem = Main.Machine.Mem;
  const std::span<const uint8_t, 65536> memory(mem, 65536);
  const TReadByte read = [mem](uint16_t a) { return mem[a]; };
  const uint16_t pc = Main.Machine.Regs.PC;
  const int rows = VisibleRows();
  // An int rather than a 16-bit value, so that -1 for no selection differs from every address.
  const int keep = Listing->currentRow() >= 0 && size_t(Listing->currentRow()) < LineAddress.size()
                       ? LineAddress[size_t(Listing->currentRow())]
                       : -1;
  std::vector<TInstruction> lines = ListingLines(ViewAddress, rows, memory, Pins(), &Symbols);
  if (followPc) {
    // The view stays while PC is on one of its lines, clear of the last few;
    // else PC comes back with some lines before it.
    const auto shown = lines.end() - std::min<ptrdiff_t>(LinesAfterPc, rows - 1);
    // With 20 rows PC must be on one of the first 18, or the view moves. With a single row nothing
    // is held back, as otherwise no line would count and the view would move at every redraw.
    if (std::none_of(lines.begin(), shown, [pc](const TInstruction& in) { return in.Address == pc; })) {
      // At most a third of the rows go before PC: 12 rows give 4 lines, 30 rows give the full 8.
      // PC becomes the pin as well, so its line remains a line after PC has moved on.
      ViewAddress = ListingStart(pc, std::min(LinesBeforePc, rows / 3), read);
      Pin = pc;
      lines = ListingLines(ViewAddress, rows, memory, Pins(), &Symbols);
    }
  }
  LineAddress.clear();
  for (const TInstruction& in : lines) LineAddress.push_back(in.Address);
  Listing->setRowCount(rows);
  const QColor current(255, 240, 150);
  int keepRow = -1;
  for (int row = 0; row < rows; ++row) {
    // Counts on ListingLines having returned a line for each of the rows asked for.
    const TInstruction& in = lines[size_t(row)];
    const uint16_t at = in.Address;
    const std::string* label = Symbols.NameAt(at);
    const bool isPc = at == pc;
    QString mark = Debugger.IsBreakpoint(at) ? QStringLiteral("●") : QStringLiteral(" ");
    if (isPc) mark += QStringLiteral("►");
    const QString cells[colCount] = {mark, Hex(at, 4), QString::fromStdString(FormatBytes(in)),
                                     label ? QString::fromStdString(*label) + QLatin1Char(':') : QString(),
                                     QString::fromStdString(in.Text)};
    for (int col = 0; col < colCount; ++col) {
      QTableWidgetItem* item = Listing->item(row, col);
      // Cells are made when first needed and used again later; the table owns them once they are
      // set.
      if (!item) {
        item = new QTableWidgetItem;
        Listing->setItem(row, col, item);
      }
      item->setText(cells[col]);
      // The empty brush takes the highlight off the row where PC was before.
      item->setBackground(isPc ? QBrush(current) : QBrush());
      if (col == colMark) item->setForeground(QColor(200, 0, 0));
    }
    if (at == keep) keepRow = row;
  }
  if (keepRow >= 0)
    Listing->setCurrentCell(keepRow, colAddress);
  else
    Listing->clearSelection();
}

void TfrmDebug::UpdateLists() {
  // The lists are rebuilt only when they changed: the selection stays.
  const std::vector<uint16_t> breaks = Debugger.Breakpoints();
  QStringList breakLines;
  for (uint16_t a : breaks) breakLines << AddressName(a, &Symbols);
  auto fill = [](QListWidget* list, const QStringList& lines) {
    bool same = list->count() == lines.size();
    for (int i = 0; same && i < lines.size(); ++i) same = list->item(i)->text() == lines[i];
    if (same) return;
    // The row number is kept, not the entry: after a removal the next entry is selected, or none
    // if the last one went.
    const int row = list->currentRow();
    list->clear();
    list->addItems(lines);
    if (row >= 0 && row < lines.size()) list->setCurrentRow(row);
  };
  fill(lbPrekidi, breakLines);
  QStringList watchLines;
  for (const TWatchpoint& w : Debugger.Watchpoints()) {
    QString range = AddressName(w.First, &Symbols);
    if (w.Last != w.First) range += QLatin1Char('-') + AddressName(w.Last, &Symbols);
    watchLines << range + QStringLiteral("  ") + WatchKindText(w.Kind);
  }
  fill(lbNadzor, watchLines);
  fill(lbStog, StackLines(Main.Machine.Mem, Main.Machine.Regs.S, &Symbols));
  // Setting the boxes from the debugger's state must not send it back through their toggled
  // signals.
  const QSignalBlocker b1(cbBrk), b2(cbNepoznate);
  cbBrk->setChecked(Debugger.BreakOnBrk());
  cbNepoznate->setChecked(Debugger.BreakOnUndocumented());
}

void TfrmDebug::UpdateCounters() {
  lblCiklusi->setText(QString::number(Main.Machine.Regs.CyclesLeft));
  lblOkvir->setText(QString::number(Debugger.CyclesSinceFrameStart()));
  lblStoperica->setText(QString::number(Debugger.Stopwatch()));
  lblOkviri->setText(QString::number(Debugger.Frames()));
  QString rows;
  for (int row = 0; row < 8; ++row) {
    // Each entry shows the row's address and its value in hex and in eight binary digits: $FE in
    // row 0 reads "BFE0: FE 11111110".
    const uint8_t value = Debugger.LastRowRead(row);
    rows += Hex(0xBFE0 + unsigned(row), 4) + QStringLiteral(": ") + Hex(value, 2) + QLatin1Char(' ') +
            QStringLiteral("%1").arg(value, 8, 2, QLatin1Char('0'));
    // Two entries share a line: even rows are followed by spaces and odd ones by a line break,
    // except the last.
    if (row < 7) rows += row % 2 ? QStringLiteral("\n") : QStringLiteral("   ");
  }
  lblRetci->setText(rows);
  lblZvucnik->setText(Debugger.SpeakerLevel() ? QStringLiteral("Zvučnik: visoka razina (255)")
                                              : QStringLiteral("Zvučnik: niska razina (0)"));
}
