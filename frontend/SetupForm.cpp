#include "frontend/SetupForm.h"

TfrmSetup::TfrmSetup(QWidget* parent) : QDialog(parent) {}
