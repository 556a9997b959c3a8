#include "frontend/DumpForm.h"

TfrmDump::TfrmDump(QWidget* parent) : QWidget(parent, Qt::Tool) {}
