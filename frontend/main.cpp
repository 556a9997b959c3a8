// The program entry: the four windows, then the message loop. No command line.
#include <QApplication>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/Language.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kavor emulator"));
  // The file dialogs and message boxes speak Croatian like the windows.
  LoadCroatianCatalogue();
  // The installed menu entry, by which the desktop finds the window's icon.
  QApplication::setDesktopFileName(QStringLiteral("hr.kavor.Emulator"));
  // The main window comes first; its start-up runs before the others exist.
  frmMain = new TfrmMain;
  frmAbout = new TfrmAbout(frmMain);
  frmSetup = new TfrmSetup(frmMain);
  frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr, frmMain);
  frmMain->show();
  const int result = QApplication::exec();
  delete frmMain;  // and with it the other three
  frmMain = nullptr;
  frmAbout = nullptr;
  frmSetup = nullptr;
  frmDump = nullptr;
  return result;
}
