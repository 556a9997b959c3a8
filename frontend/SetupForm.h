// The setup dialog: screen size and pacing.
//
// How to drive it: the main window's sbSetupClick shows frmSetup modally with
// exec(). FormShow (at each showing) selects the items for frmMain's
// DoubleSize and Throttle; "&Prihvati" (BitBtn1Click) stores the selection
// back and answers mrOk, "&Otkaži", Esc and the close box answer mrCancel
// and change nothing. The dialog never writes the settings file.
#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;

class TfrmSetup : public QDialog {
 public:
  // The modal results exec() answers.
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  explicit TfrmSetup(QWidget* parent = nullptr);

  QFrame* Bevel1 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* ComboBox2 = nullptr;  // "normalno", "dvostruko": DoubleSize
  QLabel* Label3 = nullptr;
  QComboBox* ComboBox3 = nullptr;  // "uspori na brzinu Kavora", "najbrže što može": 1 - Throttle
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

  // Selects the items for frmMain's DoubleSize and Throttle; none for a value
  // without an item.
  void FormShow();
  // Stores the selected indexes (-1 when none) and closes with mrOk.
  void BitBtn1Click();
  // Closes with mrCancel.
  void BitBtn2Click();
  // Esc and the close box cancel like BitBtn2.
  void reject() override;

  // The item index of a list: the item whose text the box shows, -1 if none.
  static int ItemIndex(const QComboBox* box);

 protected:
  void showEvent(QShowEvent* event) override;
};
