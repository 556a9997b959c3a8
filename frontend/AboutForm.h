// The about box: a picture of the Kavor, the program's name with its version
// and two credit lines, closed with "U redu" or the close box.
//
// How to drive it: create the one TfrmAbout at program start (it stays
// hidden) and call exec() for the tool bar's "O programu". The box is modal;
// opened from the frame callback's event step it holds the machine until it
// closes. Each showing reads frmMain->VersionText afresh.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

// The rows of our firmware's screen after a reset, as the picture shows them
// on the Kavor's monitor.
QStringList AboutScreenLines();

class TfrmAbout : public QDialog {
 public:
  // The box, hidden, with its picture drawn and its controls in place.
  explicit TfrmAbout(QWidget* parent = nullptr);

  // Closes the box, which ends its modal loop.
  void Button1Click();

  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* Button1;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormShow();
};
