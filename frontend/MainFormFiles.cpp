// The main window's file handlers: the settings file and memory snapshots.
#include "frontend/MainForm.h"

void TfrmMain::LoadSettings() {}

void TfrmMain::SaveSettings() {}

void TfrmMain::ApplyGeometry() {
  const TScreenRect r = ScreenRect();
  setFixedSize(r.Right + 10, r.Bottom + 41);
  move(SavedLeft, SavedTop);
}

void TfrmMain::sbLoadClick() {}

void TfrmMain::sbSaveClick() {}

void TfrmMain::sbSetupClick() {}
