// The memory viewer: a tool window showing Mem of the main window in hex.
// F12 shows it non-modally; its keys never reach the emulated keyboard.
#pragma once

#include <QWidget>

class TfrmDump : public QWidget {
 public:
  explicit TfrmDump(QWidget* parent = nullptr);
};
