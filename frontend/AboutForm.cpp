#include "frontend/AboutForm.h"

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {}
