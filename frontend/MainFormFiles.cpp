// The main window's file handlers: the settings file, memory snapshots,
// BASIC programs as text files, and files dropped on the window.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QStringList>
#include <algorithm>

#include "frontend/MainForm.h"
#include "frontend/DebugForm.h"
#include "files/BasicProgram.h"
#include "files/KeyScript.h"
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
  const int result = dialog->exec();
  // The name field's completion pop-up outlives a dialog closed by Enter,
  // and as a pop-up it takes the next key and the next click for itself.
  for (QCompleter* completer : dialog->findChildren<QCompleter*>())
    if (completer->popup()) completer->popup()->hide();
  if (result != QDialog::Accepted) return "";
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return "";
  return QFile::encodeName(files.first()).toStdString();
}

// The type column calls snapshots by our own name; the system's file types
// would take ".dmp" for something else (a packet capture). Nothing is
// registered with the system.
class TSnapshotTypes : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isFile() && info.suffix().compare(QLatin1String("dmp"), Qt::CaseInsensitive) == 0)
      return QStringLiteral("Kavor snimka memorije");
    return QFileIconProvider::type(info);
  }
};

// A snapshot dialog of Qt's own widgets, made at first use and kept.
//
// Qt's file dialogs share their state (folder history, side bar, columns)
// among all Qt programs of the user, in QtProject.conf of the configuration
// folder: each rewrites that file when it is destroyed, under a lock file and
// synced to disk. Closing the program, which destroys the dialogs, then
// waited on that file, as long as another program held its lock. These
// dialogs keep no state between runs (they are set up afresh each time
// anyway): Qt's per-user settings are pointed at a folder that cannot exist,
// so their reads find nothing and their writes fail at once, touching no
// file. The program keeps no settings of its own through Qt.
QFileDialog* NewSnapshotDialog(QWidget* parent, const QString& title) {
  static const bool detached = [] {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    return true;
  }();
  static_cast<void>(detached);
  auto* dialog = new QFileDialog(parent, title);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  static TSnapshotTypes types;  // outlives every dialog
  dialog->setIconProvider(&types);
  return dialog;
}

// Room for every column of the dialog's list: the size, type and date
// columns are as wide as their texts, the name takes the rest, and once a
// folder is listed the dialog widens (within the screen) when the name would
// be left too little.
void FitColumns(QFileDialog* dialog) {
  dialog->setViewMode(QFileDialog::Detail);
  dialog->resize(std::max(dialog->width(), 640), std::max(dialog->height(), 400));
  auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* model = dialog->findChild<QFileSystemModel*>();
  if (!list || !model) return;
  QHeaderView* header = list->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  auto widen = [dialog, list, header] {
    int need = 24 * list->fontMetrics().averageCharWidth();  // for the names
    for (int column = 1; column < header->count(); ++column)
      if (!header->isSectionHidden(column)) need += header->sectionSize(column);
    const int missing = need - list->viewport()->width();
    if (missing <= 0) return;
    int width = dialog->width() + missing;
    if (const QScreen* screen = dialog->screen()) width = std::min(width, screen->availableGeometry().width());
    if (width > dialog->width()) dialog->resize(width, dialog->height());
  };
  // The sizes are known once the view has laid out the folder's rows.
  QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog,
                   [dialog, widen] { QTimer::singleShot(0, dialog, widen); });
}

}  // namespace

void TfrmMain::LoadSettings() {
  TSettings s;
  // A file that cannot be created is reported; the defaults then apply and
  // start-up goes on.
  // Away from the program (an installed copy's configuration folder) the
  // message names the file; beside it, the file error's text is enough.
  const bool away = FilesDirOverride.empty() && FilesDir() != ExecutableDir();
  const std::string error = LoadSettingsFile(FilesDir() + SettingsFileName, s, away);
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
  ApplyScreenSize();
}

void TfrmMain::ApplyScreenSize() {
  setFixedSize((DoubleSize == 1 ? DoubleOuterSize : NormalOuterSize) - FrameSize);
}

void TfrmMain::sbSaveClick() {
  if (!SaveDialog1) {
    SaveDialog1 = NewSnapshotDialog(this, QStringLiteral("Snimanje sadržaja memorije (Snapshot)"));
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
    FitColumns(SaveDialog1);
  }
  SaveDialog1->setDirectory(DialogDirectory());
  const std::string path = ChosenFile(SaveDialog1);
  if (path.empty()) return;
  const std::string error = SaveSnapshot(path, Machine.Regs, Machine.Mem);
  if (!error.empty())
    ShowErrorBox(error);
  else
    ShowNote(QStringLiteral("Spremljeno u ") + FileNameOf(path));
}

void TfrmMain::sbLoadClick() {
  if (!OpenDialog1) {
    OpenDialog1 = NewSnapshotDialog(this, QStringLiteral("Učitavanje sadržaja memorije (Snapshot)"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog takes any name; a missing file fails when it is opened.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setDirectory(DialogDirectory());
    OpenDialog1->selectFile(QStringLiteral("Kavor"));
    FitColumns(OpenDialog1);
  }
  OpenDialog1->setDefaultSuffix(QStringLiteral("dmp"));
  OpenDialog1->setNameFilter(QStringLiteral("Dmp datoteke (*.dmp)"));
  OpenDialog1->selectNameFilter(QStringLiteral("Dmp datoteke (*.dmp)"));
  OpenDialog1->setDirectory(DialogDirectory());
  const std::string path = ChosenFile(OpenDialog1);
  if (path.empty()) return;
  LoadSnapshotFile(path);
}

void TfrmMain::LoadSnapshotFile(const std::string& path) {
  // Straight into the record and the address space, past the bus: no device
  // reacts and the ROM area takes the file's bytes. When this handler
  // returns, cpuLoop answers crNone and the core starts a fresh budget from
  // the loaded record.
  // The whole file is read first: a load that fails changes nothing, and a
  // recording under way goes on.
  TSnapshotImage image;
  if (const std::string error = ReadSnapshot(path, image); !error.empty()) {
    ShowErrorBox(error);
    return;
  }
  if (!image.BudgetRunnable()) {
    // The box adds the full stop.
    ShowErrorBox(QStringLiteral("Snimka je oštećena: okvir od %1 ciklusa dulji je od najviše %2 koje stroj može "
                                "izvesti; ništa nije promijenjeno")
                     .arg(image.LongestBudget())
                     .arg(MaxSnapshotBudget)
                     .toStdString());
    return;
  }
  MachineStateReplaced();
  image.ApplyTo(Machine.Regs, Machine.Mem);
  DebugRecordReplaced();
  ShowNote(QStringLiteral("Učitano iz ") + FileNameOf(path));
}

namespace {

constexpr const char* BasicFilter = "BASIC programi (*.bas *.txt)";
constexpr const char* AnyFilter = "Sve datoteke (*)";

}  // namespace

void TfrmMain::LoadBasicClick() {
  if (!Running() || RunRequest != crNone) return;
  if (!BasicOpenDialog) {
    BasicOpenDialog = NewSnapshotDialog(this, QStringLiteral("Učitavanje BASIC programa"));
    BasicOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    BasicOpenDialog->setFileMode(QFileDialog::ExistingFile);
    BasicOpenDialog->setNameFilters({QString::fromUtf8(BasicFilter), QString::fromUtf8(AnyFilter)});
    FitColumns(BasicOpenDialog);
  }
  BasicOpenDialog->setDirectory(DialogDirectory());
  const std::string path = ChosenFile(BasicOpenDialog);
  if (!path.empty()) LoadBasicFile(path);
}

void TfrmMain::SaveBasicClick() {
  if (!BasicSaveDialog) {
    BasicSaveDialog = NewSnapshotDialog(this, QStringLiteral("Spremanje BASIC programa"));
    BasicSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    BasicSaveDialog->setFileMode(QFileDialog::AnyFile);
    BasicSaveDialog->setNameFilters({QString::fromUtf8(BasicFilter), QString::fromUtf8(AnyFilter)});
    BasicSaveDialog->setDefaultSuffix(QStringLiteral("bas"));
    BasicSaveDialog->selectFile(QStringLiteral("Program"));
    FitColumns(BasicSaveDialog);
  }
  BasicSaveDialog->setDirectory(DialogDirectory());
  const std::string path = ChosenFile(BasicSaveDialog);
  if (!path.empty()) SaveBasicFile(path);
}

void TfrmMain::LoadBasicFile(const std::string& path) {
  if (!Running() || RunRequest != crNone) {
    ShowNote(QStringLiteral("Program se upisuje samo dok Kavor radi"));
    return;
  }
  std::string bytes;
  bool cut = false;
  // (More than MaxBasicText never fits the key queue: the paste would
  // refuse the rest as it refuses what is left of a long clipboard.)
  const std::string error = ReadBasicText(path, bytes, cut);
  if (!error.empty()) {
    ShowErrorBox(error);
    return;
  }
  std::u32string text = DecodeUtf8(bytes);
  if (!text.empty() && text.front() == U'\uFEFF') text.erase(0, 1);  // an editor's byte-order mark
  TypeIn(std::move(text));
}

void TfrmMain::SaveBasicFile(const std::string& path) {
  const TBasicListing listing = ListBasicProgram(Machine.Mem);
  if (listing.Lines == 0) {
    // Nothing to keep: an old file of that name is left alone.
    char where[64] = "";
    if (listing.State == TBasicListing::lsNoProgram)
      std::snprintf(where, sizeof where, " (bajtovi na $%04X nisu redak programa)", listing.DamagedAt);
    ShowErrorBox(std::string("U memoriji nema BASIC programa") + where);
    return;
  }
  const std::string error = SaveBasicText(path, listing.Text);
  if (!error.empty()) {
    ShowErrorBox(error);
    return;
  }
  if (listing.State == TBasicListing::lsDamaged) {
    char text[128];
    std::snprintf(text, sizeof text, "BASIC program je oštećen na $%04X, iza retka %u: spremljen je do tog retka",
                  listing.DamagedAt, listing.LastLine);
    ShowErrorBox(text);
  }
  ShowNote(QStringLiteral("Program spremljen u ") + FileNameOf(path));
}

namespace {

// The local file a drag carries, "" for none or for more than one.
QString DraggedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
  return urls.first().toLocalFile();
}

bool HasSuffix(const QString& path, std::initializer_list<const char*> suffixes) {
  for (const char* suffix : suffixes)
    if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

bool TfrmMain::TakesDroppedFile(const QString& path) const {
  if (!InCpuRun || RunRequest != crNone) return false;
  if (HasSuffix(path, {".bas", ".txt"})) return true;
  return HasSuffix(path, {".dmp"}) && sbLoad->isEnabled();
}

void TfrmMain::DropFile(const QString& path) {
  if (!TakesDroppedFile(path)) return;
  const std::string name = QFile::encodeName(path).toStdString();
  if (HasSuffix(path, {".dmp"}))
    LoadSnapshotFile(name);
  else
    LoadBasicFile(name);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesDroppedFile(DraggedFile(event->mimeData())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  const QString path = DraggedFile(event->mimeData());
  if (!TakesDroppedFile(path)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  DropFile(path);
}

void TfrmMain::sbSetupClick() {
  if (!frmSetup || InCpuRun) return;
  if (frmSetup->exec() != TfrmSetup::mrOk) return;
  // Accepting reloads the firmware, which also sets all RAM to $FF: the
  // last picture no longer stands for memory, and the screen area stays
  // black until the next Run, as before the first.
  const TRomFolder roms = FindRomFolder();
  Machine.LoadRoms(roms.Dir, Errors, roms.Access);
  ScreenImage.fill(0);
  ScreenShown = false;
  update();
  // The window stays where the user has put it; only its size follows the
  // chosen screen size.
  ApplyScreenSize();
}
