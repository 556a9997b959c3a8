// What the main window tests share: a scratch folder made current for the
// whole run, with the error box's texts gathered, and the program's windows
// made afresh for each test.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"
#include "machine/FileIo.h"

struct TScratchFolder {
  QTemporaryDir WorkDir;
  QString OldDir;
  std::vector<std::string> Errors;

  // Makes the folder current and sends the error box's texts to Errors;
  // with settingsHere the settings file lives in the folder too. False
  // where the folder could not be made.
  bool EnterScratchFolder(bool settingsHere = true) {
    if (!WorkDir.isValid()) return false;
    OldDir = QDir::currentPath();
    QDir::setCurrent(WorkDir.path());
    if (settingsHere) FilesDirOverride = WorkDir.path().toStdString() + "/";
    ErrorBoxHook = [this](const std::string& text) { Errors.push_back(text); };
    return true;
  }
  void LeaveScratchFolder() {
    ErrorBoxHook = nullptr;
    FilesDirOverride.clear();
    QDir::setCurrent(OldDir);
  }
};

// The main window and the windows it owns, as the program makes them.
inline void CreateMainWindows() {
  frmMain = new TfrmMain;
  frmAbout = new TfrmAbout(frmMain);
  frmSetup = new TfrmSetup(frmMain);
  frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr, frmMain);
}

// Closes the main window and the windows it owns with it.
inline void DestroyMainWindows() {
  delete frmMain;
  frmMain = nullptr;
  frmAbout = nullptr;
  frmSetup = nullptr;
  frmDump = nullptr;
}

// Loads the firmware's images built next to the test into m; false where
// any of them is missing.
inline bool LoadBuiltFirmware(TMachine& m) {
  struct TCounter : TErrorReport {
    int Count = 0;
    void ReportError(const std::string&) override { ++Count; }
  } errors;
  m.LoadRoms(ExecutableDir(), errors);
  return errors.Count == 0;
}
