// The debugger window: the registers and flags, the disassembly around PC,
// breakpoints, watchpoints, the stack page, the cycle counters, the keyboard
// rows last read and the speaker, and the buttons that run, stop and step
// the machine.
//
// How to drive it: create the one TfrmDebug for the main window (F11 and
// the screen's context menu do, at first use); it attaches its TDebugger to
// the core and reads firmware.lbl from beside the program. ShowDebugger()
// shows it. When the machine stops (a breakpoint, a watchpoint, a step, Stop
// in this window) the core calls into this window at that instruction
// boundary, inside CpuRun; the window then serves the program's events itself
// until the user chooses how to go on, so that the main window, the memory
// viewer and this window stay live around the stopped machine. Stop in the
// main window ends the run from there.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

#include "disasm/Symbols.h"
#include "machine/Debugger.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;
class TfrmMain;

// The stack page from S + 1 to $01FF, one line a byte ("01FD: 0B"); where
// the byte and the next form a return address that a JSR pushed, one line
// for both says where it returns to and the call it came from:
// "01FC: 89 F0  → F08A (iz F087: jsr GETKEY)".
QStringList StackLines(const uint8_t* mem, uint8_t s, const TSymbols* symbols);
// An address with its symbol, as the window shows it: "F809 (GETKEY)",
// "F80A (GETKEY+1)".
QString AddressName(uint16_t address, const TSymbols* symbols);
// The step that srStep ended: Korak, Preko or Van.
enum TStepKind : uint8_t { skInto, skOver, skOut };
// Why the debugger stopped the machine, in words; a step is named by step.

QString StopText(const TDebugger& debugger, const uint8_t* mem, uint16_t pc, const TSymbols* symbols,
                 TStepKind step = skInto);

class TfrmDebug : public QWidget {
 public:
  // The window, hidden, for the main window's machine; its debugger is
  // attached to the core at once.
  explicit TfrmDebug(TfrmMain& main, QWidget* parent = nullptr);
  ~TfrmDebug() override;

  // Shows the window, or raises it when it is already shown.
  void ShowDebugger();
  // Reads a label file in place of the symbols held; warnings go to the
  // message line. False when the file cannot be read.
  bool LoadSymbols(const QString& path);

  // --- buttons ---------------------------------------------------------------
  // Run on (F5); when the machine is not running, Run in the main window.
  void btnNastaviClick();
  // Stop at the next instruction (F6).
  void btnZaustaviClick();
  // One instruction (F11); when the machine is not running, it starts and
  // stops before the first instruction at the reset vector.
  void btnKorakClick();
  // One instruction, a JSR to its return (F10).
  void btnPrekoClick();
  // Run until the current routine returns (Shift+F11).
  void btnVanClick();
  // Run to the first instruction of the next frame (Shift+F7).
  void btnOkvirClick();
  // Breakpoint from the address field: an address or a symbol.
  void btnDodajPrekidClick();
  // Removes the selected breakpoint.
  void btnUkloniPrekidClick();
  // Watchpoint from the range field and the kind.
  void btnDodajNadzorClick();
  // Removes the selected watchpoint.
  void btnUkloniNadzorClick();
  // Starts the stopwatch again from 0.
  void btnStopericaClick();
  // Shows the disassembly from the address typed.
  void btnIdiClick();
  // Shows the disassembly around PC again, and follows it (Home in the
  // listing).
  void btnNaPcClick();
  // Moves the listing through memory by whole instructions: forwards for
  // lines > 0, backwards from a start whose instructions run into the
  // first line shown. The listing then stays there (it no longer follows
  // PC) until "Na PC" or the next stop.
  void ScrollListing(int lines);
  // Asks for a label file.
  void btnSimboliClick();
  // Hides the window; a stopped machine runs on.
  void btnZatvoriClick();
  // A click on the listing: the mark column toggles the breakpoint there.
  void ListingClick(int row, int column);
  // Toggles the breakpoint on the selected line (F9).
  void ToggleSelectedBreakpoint();
  // Runs until PC reaches the selected line (F4); breakpoints still stop it.
  void RunToSelected();

  // The machine's record was reset or replaced (DebugRecordReplaced): the
  // counters go on from it, and the view shows it.
  void RecordReplaced();

  // Rebuilds every part from the machine; the listing from PC when
  // followPc, else from the address it shows.
  void UpdateView(bool followPc);

  // True while the machine is held at a stop by this window and the user
  // has not yet chosen how to go on.
  bool Holding() const { return InStop && Decision == dcWait; }
  // True while the machine is at a stop, the choice made or not.
  bool AtStop() const { return InStop; }
  // The first address of each listing line.
  const std::vector<uint16_t>& ListingAddresses() const { return LineAddress; }
  // True while the listing follows PC.
  bool FollowingPc() const { return Following; }

  TDebugger Debugger;
  TSymbols Symbols;

  // --- controls ------------------------------------------------------------------
  QPushButton* btnNastavi;
  QPushButton* btnZaustavi;
  QPushButton* btnKorak;
  QPushButton* btnPreko;
  QPushButton* btnVan;
  QPushButton* btnOkvir;
  QPushButton* btnSimboli;
  QPushButton* btnZatvori;
  QLineEdit* edA;
  QLineEdit* edX;
  QLineEdit* edY;
  QLineEdit* edS;
  QLineEdit* edPC;
  QLineEdit* edP;
  QCheckBox* cbFlag[8];  // bit 7 (N) first
  QTableWidget* Listing;
  QLineEdit* edIdi;
  QPushButton* btnIdi;
  QPushButton* btnNaPc;
  QListWidget* lbPrekidi;
  QLineEdit* edPrekid;
  QPushButton* btnDodajPrekid;
  QPushButton* btnUkloniPrekid;
  QListWidget* lbNadzor;
  QLineEdit* edNadzor;
  QComboBox* cbVrsta;  // čitanje, pisanje, čitanje i pisanje
  QPushButton* btnDodajNadzor;
  QPushButton* btnUkloniNadzor;
  QCheckBox* cbBrk;
  QCheckBox* cbNepoznate;
  QListWidget* lbStog;
  QLabel* lblCiklusi;
  QLabel* lblOkvir;
  QLabel* lblStoperica;
  QLabel* lblOkviri;
  QPushButton* btnStoperica;
  QLabel* lblRetci;
  QLabel* lblZvucnik;
  QLabel* lblStanje;   // running, stopped and why
  QLabel* lblPoruka;   // the last error or warning of an entry
  QTimer* Timer;       // refreshes the view while the machine runs

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The listing's keys (Up, Down, PageUp, PageDown, Home), its wheel and its
  // size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum TDecision : uint8_t { dcWait, dcGo, dcEnd };

  void CreateControls();
  // Shows the window, placed beside the main window the first time.
  void ShowWindow();
  void PlaceBesideMain();
  // The core's stop: serves events until the user decides; true goes on.
  bool MachineStopped();
  // Leaves the stop with dcGo after a run-control call.
  void GoOn();
  // Starts the machine from the main window's Run after the event in hand.
  void StartMachine();
  void UpdateButtons();
  void UpdateRegisters();
  void UpdateListing(bool followPc);
  void UpdateLists();
  void UpdateCounters();
  // Writes a register field into the record; a bad value restores the field.
  void RegisterEdited(QLineEdit* field);
  void FlagToggled(int bit, bool on);
  void Message(const QString& text);
  bool Editable() const;

  TfrmMain& Main;
  bool InStop = false;
  TDecision Decision = dcWait;
  // The listing's lines as many as its view shows.
  int VisibleRows() const;
  // The moves of the listing's keys; true when the key was one of them.
  bool ListingKey(int key);

  // The addresses that begin a line whatever comes before them: PC and Pin.
  std::array<uint16_t, 2> Pins() const;

  uint16_t ViewAddress = 0;  // the listing's first address
  uint16_t Pin = 0;          // the line the user last moved the listing from or to
  bool Following = true;     // the listing keeps PC in view
  bool Placed = false;       // shown once: the user's place from then on
  TStepKind LastStep = skInto;  // the step the stop line names
  int WheelRest = 0;         // wheel turns short of a line
  std::vector<uint16_t> LineAddress;
  bool Updating = false;     // fields are being filled, not edited
};

// The program's one debugger window, made at first use; nullptr before.
extern TfrmDebug* frmDebug;
// Shows the debugger window for the main window, making it first.
void ShowDebugWindow(TfrmMain& main);
// Tells the debugger window, when there is one, that the machine's record
// was reset or replaced (Run and Reset, a snapshot loaded, a step back): its
// counters go on from the new record.
void DebugRecordReplaced();
