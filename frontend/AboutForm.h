// The about box, shown modally by the main window's sbAboutClick.
#pragma once

#include <QDialog>

class TfrmAbout : public QDialog {
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);
};
