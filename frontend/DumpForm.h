// The memory viewer: a small, non-modal window with a hexadecimal dump of 128
// bytes of the machine's address space, rebuilt every 10 ms while it is shown.
//
// How to drive it: create the one TfrmDump at program start (it stays hidden)
// and call ShowViewer() for F12; it shows the window, or brings it to the
// front when it is already shown. The viewer reads the machine's memory it
// was given directly, never through the bus, and pages the main window's
// DumpAddr, which keeps the page across closing and reopening. Closing only hides the window.
#pragma once

#include <cstdint>

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;

// One dump line: "0000: 01 02 03 04 05 06 07 08", the 8 bytes from address.
QString DumpLine(const uint8_t* mem, int32_t address);

class TfrmDump : public QWidget {
 public:
  // The viewer, hidden, with its controls in place, showing the 64 KiB at mem
  // from the address dumpAddr holds.
  TfrmDump(const uint8_t* mem, int32_t& dumpAddr, QWidget* parent = nullptr);

  // Shows the viewer, or raises it when it is already shown.
  void ShowViewer();
  // Enables sbMinus above the first page and sbPlus below the last.
  void UpdatePageButtons();

  // Page back by 128 bytes.
  void sbMinusClick();
  // Page on by 128 bytes.
  void sbPlusClick();
  // Closes (hides) the viewer.
  void btnZatvoriClick();
  // Enter in the address field: the page that holds the address typed.
  void edAdresaEnter();
  // The page (a multiple of 128) holding the hexadecimal address text,
  // with or without a leading "$"; -1 when text is no address of 0-FFFF.
  static int32_t PageOf(const QString& text);

  static constexpr int ClientWidth = 320;
  // Rebuilds the 16 lines from memory.
  void TimerTimer();

  QFrame* Bevel1;
  QToolButton* sbMinus;
  QToolButton* sbPlus;
  QListWidget* ListBox;
  QPushButton* btnZatvori;
  QLabel* lblAdresa;
  QLineEdit* edAdresa;
  QTimer* Timer;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  void FormKeyDown(uint16_t key);

  const uint8_t* Mem;
  int32_t& DumpAddr;
  // The key press the filter has shown to FormKeyDown on its way to a control.
  const QEvent* PreviewedKey = nullptr;
};
