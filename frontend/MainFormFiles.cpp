// The main window's file handlers: the settings file and memory snapshots.
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <algorithm>

#include "frontend/MainForm.h"
#include "files/Paths.h"
#include "files/Settings.h"
#include "frontend/SetupForm.h"
#include "files/Snapshot.h"

std::string FilesDirOverride;

std::string FilesDir() {
  if (FilesDirOverride.empty()) return SettingsDir();
  return FilesDirOverride.back() == '/' ? FilesDirOverride : FilesDirOverride + '/';
}

std::string SnapshotDir() { return FilesDirOverride.empty() ? DialogStartDir() : FilesDir(); }

namespace {

// Outer sizes of the window, border and caption included, and what a
// single border and a caption take of them: the client area is the rest.
constexpr QSize NormalOuterSize(412, 371);
constexpr QSize DoubleOuterSize(796, 627);
constexpr QSize FrameSize(8, 34);

// Far enough off any screen; beyond it the window system's own coordinate
// sums (left edge plus width) would overflow.
constexpr int32_t PositionLimit = 1 << 24;

int ClampPosition(int32_t v) { return std::clamp(v, -PositionLimit, PositionLimit); }

// Where the dialogs start, without its final separator, as they take it.
QString DialogDirectory() {
  std::string dir = SnapshotDir();
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return QFile::decodeName(QByteArray::fromStdString(dir));
}

// The one file a dialog closed with, in the host's file name encoding; ""
// when it was cancelled.
std::string ChosenFile(QFileDialog* dialog) {
  if (dialog->exec() != QDialog::Accepted) return "";
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return "";
  return QFile::encodeName(files.first()).toStdString();
}

}  // namespace

void TfrmMain::LoadSettings() {
  TSettings s;
  // A file that cannot be created is reported; the defaults then apply and
  // start-up goes on.
  const std::string error = LoadSettingsFile(FilesDir() + SettingsFileName, s);
  if (!error.empty()) ShowErrorBox(error);
  DoubleSize = s.DoubleSize;
  SavedLeft = s.SavedLeft;
  SavedTop = s.SavedTop;
  Throttle = s.Throttle;
}

// Called by FormClose once the close is certain: a failure is reported and
// the window closes all the same, so the choices of this run are lost.
void TfrmMain::SaveSettings() {
  const std::string error =
      SaveSettingsFile(FilesDir() + SettingsFileName, DoubleSize, x(), y(), Throttle);
  if (!error.empty()) ShowErrorBox(error);
}

void TfrmMain::ApplyGeometry() {
  move(ClampPosition(SavedLeft), ClampPosition(SavedTop));
  setFixedSize((DoubleSize == 1 ? DoubleOuterSize : NormalOuterSize) - FrameSize);
}

void TfrmMain::sbSaveClick() {
  if (!SaveDialog1) {
    SaveDialog1 = new QFileDialog(this, QStringLiteral("Snimanje sadržaja memorije (Snapshot)"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // An existing snapshot is replaced without a question.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    // The one filter reads ".dmp" in the list.
    SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog1->setNameFilter(QStringLiteral(".dmp (*.dmp)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("dmp"));
    SaveDialog1->setDirectory(DialogDirectory());
    SaveDialog1->selectFile(QStringLiteral("Kavor"));
  }
  SaveDialog1->setDirectory(DialogDirectory());
  const std::string path = ChosenFile(SaveDialog1);
  if (path.empty()) return;
  const std::string error = SaveSnapshot(path, Machine.Regs, Machine.Mem);
  if (!error.empty()) ShowErrorBox(error);
}

void TfrmMain::sbLoadClick() {
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this, QStringLiteral("Učitavanje sadržaja memorije (Snapshot)"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog takes any name; a missing file fails when it is opened.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setDirectory(DialogDirectory());
    OpenDialog1->selectFile(QStringLiteral("Kavor"));
  }
  OpenDialog1->setDefaultSuffix(QStringLiteral("dmp"));
  OpenDialog1->setNameFilter(QStringLiteral("Dmp datoteke (*.dmp)"));
  OpenDialog1->selectNameFilter(QStringLiteral("Dmp datoteke (*.dmp)"));
  OpenDialog1->setDirectory(DialogDirectory());
  const std::string path = ChosenFile(OpenDialog1);
  if (path.empty()) return;
  // Straight into the record and the address space, past the bus: no device
  // reacts and the ROM area takes the file's bytes. When this handler
  // returns, cpuLoop answers crNone and the core starts a fresh budget from
  // the loaded record.
  MachineStateReplaced();
  const std::string error = LoadSnapshot(path, Machine.Regs, Machine.Mem);
  if (!error.empty()) ShowErrorBox(error);
}

void TfrmMain::sbSetupClick() {
  if (!frmSetup || InCpuRun) return;
  if (frmSetup->exec() != TfrmSetup::mrOk) return;
  // Accepting reloads the firmware, which also sets all RAM to $FF.
  const TRomFolder roms = FindRomFolder();
  Machine.LoadRoms(roms.Dir, Errors, roms.Access);
  ApplyGeometry();
}
