// The setup dialog: screen size and pacing. Shown modally by the main
// window's sbSetupClick; exec() answers 1 when the user accepts.
#pragma once

#include <QDialog>

class TfrmSetup : public QDialog {
 public:
  explicit TfrmSetup(QWidget* parent = nullptr);
};
