#include "frontend/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QSessionManager>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "files/Paths.h"
#include "frontend/AboutForm.h"
#include "frontend/DebugForm.h"
#include "frontend/DumpForm.h"
#include "frontend/WindowLook.h"
#include "frontend/KeyMap.h"
#include "frontend/MainFormCapture.h"
#include "frontend/SdlAudio.h"
#include "frontend/WindowGone.h"
#include "machine/FileIo.h"
#include "machine/StatusLine.h"

TfrmMain* frmMain = nullptr;
TfrmAbout* frmAbout = nullptr;
TfrmSetup* frmSetup = nullptr;
TfrmDump* frmDump = nullptr;

std::function<void(const std::string&)> ErrorBoxHook;

void ShowErrorBox(const std::string& message) {
  if (ErrorBoxHook) {
    ErrorBoxHook(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  QString::fromStdString(message) + ".", QMessageBox::Ok, frmMain);
  box.exec();
}

void TErrorBoxReport::ReportError(const std::string& message) { ShowErrorBox(message); }

QString FileNameOf(const std::string& path) {
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

// The core's frame callback is the main window's cpuLoop.
TCpuRequest FrameCallback() { return frmMain->cpuLoop(); }

namespace {

constexpr int ToolBarHeight = 33;
constexpr int StatusBarHeight = 28;
constexpr uint32_t ResetPauseMs = 1000;
constexpr uint32_t MinRepaintMs = 10;
// A fast paste's count changes every other frame, thousands of times a
// second: the status line follows it at most this often, as a relabelled
// status line costs a layout and a repaint of its own.
constexpr uint32_t PasteStatusMs = 100;

uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QToolButton* SpeedButton(QWidget* parent, int x, int y, const QString& hint, TGlyph glyph) {
  auto* b = new QToolButton(parent);
  b->setGeometry(x, y, 23, 24);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  b->setToolTip(hint);
  b->setIcon(MakeGlyph(glyph));
  b->setIconSize(glyph == glClose ? QSize(18, 18) : QSize(16, 16));
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return b;
}

void Separator(QWidget* parent, int x) {
  auto* bevel = new QFrame(parent);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  bevel->setLineWidth(1);
  bevel->setGeometry(x, 3, 3, 26);
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  Clock = SteadyMilliseconds;
  Sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  TMachine::Current = &Machine;
  Machine.KeyHook = this;
  CaptureState = std::make_unique<TCaptures>();
  Loop.KeyLog.Session = &CaptureState->Session;
  CreateControls();
  // Key preview: every key event of this window's widgets comes here first.
  qApp->installEventFilter(this);
  // Logging off or shutting down asks the same question as the close box.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) manager.cancel();
  });
  // A window the window system destroys ends the program as a close does.
  WatchWindowDestruction(this, [this] { WindowDestroyed(); });
  FormCreate();
}

void TfrmMain::WindowDestroyed() {
  // A run is stopped first; the close follows once CpuRun has returned.
  if (InCpuRun) {
    if (RunRequest == crNone && RunActive && !InReset) sbStopClick();
    QTimer::singleShot(10, this, [this] { WindowDestroyed(); });
    return;
  }
  FormClose();
  QCoreApplication::quit();
}

TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  if (DebugFile) std::fclose(DebugFile);
  CloseSound();
  Machine.KeyHook = nullptr;
  Machine.KeyLog = nullptr;
  if (TMachine::Current == &Machine) TMachine::Current = nullptr;
}

void TfrmMain::CreateControls() {
  setFont(WindowFont());
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(false);
  setFixedSize(404, 337);

  // The bars keep the usual face colours against the black window: set
  // explicitly, so they are not inherited from it.
  const QPalette system = QApplication::palette();
  QPalette face = system;
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
    face.setColor(role, system.color(role));
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setPalette(face);
  Panel1->setAutoFillBackground(true);

  sbRun = SpeedButton(Panel1, 4, 4, QStringLiteral("Pokreni"), glRun);
  sbStop = SpeedButton(Panel1, 4, 4, QStringLiteral("Zaustavi"), glStop);
  Separator(Panel1, 30);
  sbLoad = SpeedButton(Panel1, 37, 4, QStringLiteral("Učitaj sadržaj memorije (F5)"), glLoad);
  sbSave = SpeedButton(Panel1, 60, 4, QStringLiteral("Spremi sadržaj memorije (F6)"), glSave);
  Separator(Panel1, 85);
  sbReset = SpeedButton(Panel1, 92, 4, QStringLiteral("Reset"), glReset);
  Separator(Panel1, 118);
  sbSetup = SpeedButton(Panel1, 125, 4, QStringLiteral("Postavke"), glSetup);
  Separator(Panel1, 151);
  sbAbout = SpeedButton(Panel1, 158, 4, QStringLiteral("O programu"), glAbout);
  Panel3 = new QFrame(Panel1);
  Panel3->setFrameStyle(QFrame::NoFrame);
  sbClose = SpeedButton(Panel3, 1, 4, QStringLiteral("Izlaz"), glClose);

  pnlStatus = new QLabel(this);
  pnlStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlStatus->setLineWidth(2);
  pnlStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pnlStatus->setPalette(face);
  pnlStatus->setAutoFillBackground(true);
  pnlSpeed = new QFrame(pnlStatus);
  pnlSpeed->setFrameStyle(QFrame::NoFrame);
  pnlSpeed->setContentsMargins(2, 2, 2, 2);
  Gauge = new QProgressBar(pnlSpeed);
  Gauge->setTextVisible(false);
  QPalette navy = Gauge->palette();
  navy.setColor(QPalette::Highlight, QColor(0, 0, 128));
  Gauge->setPalette(navy);
  Gauge->hide();

  connect(sbRun, &QToolButton::clicked, this, [this] { sbRunClick(); });
  connect(sbStop, &QToolButton::clicked, this, [this] { sbStopClick(); });
  connect(sbLoad, &QToolButton::clicked, this, [this] { sbLoadClick(); });
  connect(sbSave, &QToolButton::clicked, this, [this] { sbSaveClick(); });
  connect(sbReset, &QToolButton::clicked, this, [this] { sbResetClick(); });
  connect(sbSetup, &QToolButton::clicked, this, [this] { sbSetupClick(); });
  connect(sbAbout, &QToolButton::clicked, this, [this] { sbAboutClick(); });
  connect(sbClose, &QToolButton::clicked, this, [this] { sbCloseClick(); });
  SetRunButtons(false);
  CreateScreenMenu();
}

void TfrmMain::resizeEvent(QResizeEvent*) {
  const int w = width();
  Panel1->setGeometry(0, 0, w, ToolBarHeight);
  Panel3->setGeometry(w - 27 - 2, 2, 27, ToolBarHeight - 4);
  pnlStatus->setGeometry(0, height() - StatusBarHeight, w, StatusBarHeight);
  pnlSpeed->setGeometry(w - 42 - 2, 2, 42, StatusBarHeight - 4);
  Gauge->setGeometry(pnlSpeed->contentsRect());
}

void TfrmMain::FormCreate() {
  // Qt widgets paint through a back buffer already; the window covers its
  // whole area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Program text files and snapshots may be dropped on the window.
  setAcceptDrops(true);
  VersionText = QStringLiteral("0.3");
  setWindowTitle(QStringLiteral("Kavor emulator - verzija ") + VersionText);
  DumpAddr = 0;
  std::memset(Machine.Mem, 0xFF, sizeof Machine.Mem);
  ScreenImage = QImage(TMachine::ScreenWidth, TMachine::ScreenHeight, QImage::Format_Mono);
  ScreenImage.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  ScreenImage.fill(0);
  ScreenShown = false;
  Machine.Regs = TCpuRegs{};
  Machine.Regs.CyclesPerFrame = 20000;
  LoadSettings();
  ApplyGeometry();
  const TRomFolder roms = FindRomFolder();
  Machine.LoadRoms(roms.Dir, Errors, roms.Access);
  OpenSound();
  RunRequest = crQuit;
  Machine.KeyChar = TMachine::NoKey;
}

void TfrmMain::SetRunButtons(bool running) {
  sbRun->setVisible(!running);
  sbStop->setVisible(running);
  sbClose->setEnabled(!running);
  sbSetup->setEnabled(!running);
  sbLoad->setEnabled(running);
  sbSave->setEnabled(running);
  sbReset->setEnabled(running);
}

TScreenRect TfrmMain::ScreenRect() const { return DoubleSize == 1 ? DoubleScreenRect : NormalScreenRect; }

QString TfrmMain::StatusText(uint8_t mem0202, bool graphicsLock) {
  return QString::fromStdString(::StatusText(mem0202, graphicsLock));
}

void TfrmMain::ShowPicture(bool now) {
  if (ScreenImage.isNull()) return;
  // Nothing rendered since the picture shown matched the machine's.
  const uint64_t changes = Machine.PictureChanges;
  if (ScreenShown && changes == ShownChanges) return;
  // The part that changed since the picture last shown: its first and last
  // pixel rows and byte columns. The first picture is shown whole.
  int y0 = TMachine::ScreenHeight, y1 = -1, c0 = TMachine::ScreenStride, c1 = -1;
  for (int y = 0; y < TMachine::ScreenHeight; ++y) {
    const uchar* shown = ScreenImage.constScanLine(y);
    const uint8_t* fresh = Machine.ScreenBmp + y * TMachine::ScreenStride;
    if (ScreenShown && std::memcmp(shown, fresh, TMachine::ScreenStride) == 0) continue;
    y0 = std::min(y0, y);
    y1 = y;
    for (int c = 0; c < TMachine::ScreenStride; ++c) {
      if (ScreenShown && shown[c] == fresh[c]) continue;
      c0 = std::min(c0, c);
      c1 = std::max(c1, c);
    }
  }
  if (y1 < 0) {
    ShownChanges = changes;
    return;
  }
  // Unpaced frames come far faster than any display shows them: while
  // running, the window is repainted at most every MinRepaintMs. The
  // picture shown stays the reference, so nothing of a skipped frame is lost.
  const uint32_t t = SteadyMilliseconds();
  if (!now && ScreenShown && t - LastRepaint < MinRepaintMs) return;
  for (int y = y0; y <= y1; ++y)
    std::memcpy(ScreenImage.scanLine(y), Machine.ScreenBmp + y * TMachine::ScreenStride, TMachine::ScreenStride);
  ScreenShown = true;
  ShownChanges = changes;
  LastRepaint = t;
  ScalePicture(y0, y1);
  // Only the changed band is repainted, in window pixels, and at once: the
  // drawing then falls in the frame's paced time, not in its event step.
  const TScreenRect r = ScreenRect();
  const int w = r.Right - r.Left;
  const int repeat = (r.Bottom - r.Top) / TMachine::ScreenHeight;
  const int x0 = c0 * 8 * w / TMachine::ScreenWidth;
  const int x1 = std::min(w, ((c1 + 1) * 8 * w + TMachine::ScreenWidth - 1) / TMachine::ScreenWidth + 1);
  repaint(QRect(r.Left + x0, r.Top + y0 * repeat, x1 - x0, (y1 + 1 - y0) * repeat));
}

void TfrmMain::ScalePicture(int firstRow, int lastRow) {
  // Pixel replication into the screen rectangle, once per new picture and
  // only for the rows that changed, so a repaint is a plain copy. Across,
  // the normal size widens 384 pixels to 394 (ten columns come out two
  // pixels wide); down, each row is repeated.
  const TScreenRect r = ScreenRect();
  const int w = r.Right - r.Left;
  const int h = r.Bottom - r.Top;
  if (ScaledPicture.width() != w || ScaledPicture.height() != h) {
    ScaledPicture = QImage(w, h, QImage::Format_RGB32);
    firstRow = 0;
    lastRow = TMachine::ScreenHeight - 1;
  }
  const int repeat = h / TMachine::ScreenHeight;
  if (static_cast<int>(ScaleColumns.size()) != w) {
    ScaleColumns.resize(w);
    for (int x = 0; x < w; ++x) ScaleColumns[x] = static_cast<uint16_t>(x * TMachine::ScreenWidth / w);
  }
  QRgb line[TMachine::ScreenWidth];
  for (int y = firstRow; y <= lastRow; ++y) {
    const uchar* src = ScreenImage.constScanLine(y);
    for (int c = 0; c < TMachine::ScreenStride; ++c)
      for (int b = 0; b < 8; ++b) line[8 * c + b] = (src[c] & (0x80 >> b)) ? 0xFFFFFFFFu : 0xFF000000u;
    auto* dst = reinterpret_cast<QRgb*>(ScaledPicture.scanLine(y * repeat));
    for (int x = 0; x < w; ++x) dst[x] = line[ScaleColumns[x]];
    for (int k = 1; k < repeat; ++k) std::memcpy(ScaledPicture.scanLine(y * repeat + k), dst, w * sizeof(QRgb));
  }
}

void TfrmMain::RefreshScreen() {
  Machine.RenderScreen();
  ShowPicture(true);
}

void TfrmMain::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), Qt::black);
  // The last rendered picture is painted on every repaint, so uncovering a
  // stopped window shows the screen as the machine left it.
  if (ScreenShown && !ScreenImage.isNull()) {
    const TScreenRect r = ScreenRect();
    // The size may have changed since the picture was scaled.
    if (ScaledPicture.width() != r.Right - r.Left || ScaledPicture.height() != r.Bottom - r.Top) ScalePicture();
    p.drawImage(QPoint(r.Left, r.Top), ScaledPicture);
  }
}

TCpuRequest TfrmMain::cpuLoop() {
  Loop.FrameStep();  // LatchShift, the screen picture, the frame's sound
  ShowPicture(false);
  uint32_t now = Clock();
  if (const uint32_t ms = Loop.PaceDelay(now)) {
    Sleep(ms);
    now += ms;
  }
  // A paste's count shows at once as it starts, then every PasteStatusMs;
  // its end, and every other change, at once.
  const uint32_t statusTime = SteadyMilliseconds();
  const bool pasting = Keys.PasteState().Active;
  if (!pasting || !PasteStatusUp || statusTime - LastPasteStatus >= PasteStatusMs) {
    const QString status = RunningStatus();
    if (pnlStatus->text() != status) pnlStatus->setText(status);
    PasteStatusUp = pasting;
    LastPasteStatus = statusTime;
  }
  // The event step: first the keys that waited, then the new events (which
  // go on at once where nothing waits before them).
  Loop.EventStep();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EndEventStep();  // pause, frame advance and rewind hold here
  return RunRequest;
}

void TfrmMain::sbRunClick() {
  if (InCpuRun) {
    // A Stop and then a Run in one event pass: run again once CpuRun is out.
    if (!RunActive) RunAgain = true;
    return;
  }
  do {
    RunAgain = false;
    Machine.GraphicsLock = false;
    // Opened like the user's other files: a pipe of that name gives an
    // error instead of a wait for a reader that never comes.
    // Nothing is ever written to it: a folder where it cannot be made (the
    // installed program started from a read-only one) runs all the same,
    // and the status line says so once.
    const int fd = ::open("DEBUG.TXT", O_WRONLY | O_CREAT | O_TRUNC | UserFileFlags, 0666);
    if (fd >= 0 && !(DebugFile = ::fdopen(fd, "w"))) ::close(fd);
    if (!DebugFile && !DebugFileSaid) {
      DebugFileSaid = true;
      ShowNote(QStringLiteral("DEBUG.TXT nije stvoren: ") + QString::fromStdString(FileErrorText(errno)));
    }
    RunActive = true;
    RunRequest = crNone;
    SetRunButtons(true);
    Machine.KeyChar = TMachine::NoKey;
    Keys.Clear();
    WindowKeysQueued = 0;
    // The machine's own budget, whatever a loaded snapshot held: Run is the
    // way back from any record without a restart.
    Machine.Regs.CyclesPerFrame = 20000;
    CpuReset(Machine.Regs);
    DebugRecordReplaced();
    Machine.ResetSound();
    Loop.Start(Clock());
    InCpuRun = true;
    CpuRun(Machine.Regs);
    InCpuRun = false;
    // The core also returns without a Stop: a loaded record whose deferred
    // request is crQuit ends the run by itself. The window then stops as
    // after Stop, so that Run, Setup and closing work again, and the
    // extras end their run as after a Stop's event step.
    if (RunActive) {
      EnterStopped();
      EndEventStep();
    }
  } while (RunAgain);
}

void TfrmMain::sbStopClick() {
  if (!InCpuRun || !RunActive) return;
  EnterStopped();
}

void TfrmMain::EnterStopped() {
  if (DebugFile) std::fclose(DebugFile);
  DebugFile = nullptr;
  RunActive = false;
  RunRequest = crQuit;
  StopInReset = InReset;
  Gauge->hide();
  SetRunButtons(false);
  Machine.KeyChar = TMachine::NoKey;
  Keys.Clear();  // and with it a paste under way
  WindowKeysQueued = 0;
  TypingNote.clear();
  PasteShown = false;
  pnlStatus->setText(QString());
  RefreshScreen();
}

void TfrmMain::sbResetClick() {
  if (!InCpuRun || InReset || RunRequest != crNone) return;
  InReset = true;
  StopInReset = false;
  RunRequest = crQuit;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  Sleep(ResetPauseMs);
  InReset = false;
  // A Stop delivered in the event step above wins: the run ends with this frame.
  if (StopInReset) return;
  RunRequest = crNone;
  CpuReset(Machine.Regs);
  DebugRecordReplaced();
  Machine.KeyChar = TMachine::NoKey;
  // The firmware starts again: the rest of a paste would be typed into
  // the monitor's prompt, so the paste ends here, as at Stop.
  if (Keys.PasteState().Active) Keys.CancelPaste();
  MachineStateReplaced();
}

void TfrmMain::sbAboutClick() {
  if (frmAbout) frmAbout->exec();
}

void TfrmMain::sbCloseClick() { close(); }

void TfrmMain::FormCloseQuery(bool& canClose) {
  // Never while CpuRun is active, Reset's event step and a Stop in the
  // current event pass included.
  canClose = RunRequest == crQuit && !InCpuRun;
}

void TfrmMain::FormClose() {
  ScreenImage = QImage();
  ScaledPicture = QImage();
  ScreenShown = false;
  EndCaptures();
  SaveSettings();
  CloseSound();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    // Said only while the run goes on, not behind a Stop in this event pass.
    if (InCpuRun && (RunRequest == crNone || (InReset && !StopInReset)))
      ShowNote(QStringLiteral("Prije izlaza zaustavite Kavor"));
    return;
  }
  event->accept();
  FormClose();
  // The main window ends the program, whatever other window is still shown.
  QCoreApplication::quit();
}

void TfrmMain::OpenSound() {
  if (!Audio) Audio = std::make_unique<TSdlAudio>();
  // Without a device the machine runs silently: its blocks go nowhere. The
  // terminal hears of it once, in one line.
  const bool open = Audio->Open();
  Machine.Audio = &Loop.Sound;
  Loop.Sound.Speaker = open ? Audio.get() : nullptr;
  if (!open && !SoundOffSaid) {
    SoundOffSaid = true;
    std::string why = Audio->OpenFailure();
    std::replace(why.begin(), why.end(), '\n', ' ');
    std::fprintf(stderr, "Kavor emulator: sound is off (%s).\n", why.empty() ? "no sound device" : why.c_str());
  }
}

void TfrmMain::CloseSound() {
  Machine.Audio = nullptr;
  Loop.Sound.Speaker = nullptr;
  if (Audio) Audio->Close();
}

// While the machine runs, keys reach it in the event steps of cpuLoop,
// through the queue; while it is stopped no frame passes, and they go
// straight in.
void TfrmMain::FormKeyDown(uint16_t key, TShiftState shift) {
  if (!InCpuRun) {
    Machine.KeyDown(key, shift);  // F5, F6 and F12 come back through FunctionKey
    return;
  }
  Keys.KeyDown(key, shift);
  // The window's own keys act as they arrive, not behind a paste or keys
  // typed ahead; their key-down still takes its place in the queue. While
  // the debugger holds the machine inside a frame they wait there, as every
  // key does, and act when the machine takes them.
  if (key == vkF5 || key == vkF6 || key == vkF12) {
    if (Keys.HeldBackNow())
      ++WindowKeysQueued;
    else
      WindowKey(key);
  }
}

void TfrmMain::FormKeyPress(uint8_t key) {
  if (InCpuRun)
    Keys.KeyPress(key);
  else
    Machine.KeyPress(key);
}

void TfrmMain::FormKeyUp(uint16_t key) {
  if (InCpuRun)
    Keys.KeyUp(key);
  else
    Machine.KeyUp();
}

void TfrmMain::FunctionKey(uint16_t vk) {
  // While running, FormKeyDown has acted on the key already, unless it came
  // while the debugger held the keys back.
  if (!InCpuRun) {
    WindowKey(vk);
  } else if (WindowKeysQueued > 0) {
    --WindowKeysQueued;
    WindowKey(vk);
  }
}

void TfrmMain::WindowKey(uint16_t vk) {
  if (vk == vkF5) {
    if (sbLoad->isEnabled()) sbLoadClick();
  } else if (vk == vkF6) {
    if (sbSave->isEnabled()) sbSaveClick();
  } else if (vk == vkF12 && frmDump) {
    frmDump->ShowViewer();
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Keys released in another window are never seen released here.
  if (type == QEvent::WindowDeactivate && watched == this) Keys.ForgetHeldKeys();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (ExtraKey(*key, type == QEvent::KeyPress)) return true;
  if (type == QEvent::KeyPress) {
    const bool repeat = HostRepeat(*key);
    // A repeat the queue cannot take yet is dropped: it would type on after
    // the key is released. The firmware repeats its held keys itself.
    if (repeat && InCpuRun && Keys.Waiting() > 0) return true;
    FormKeyDown(KeyToVk(key->key(), key->modifiers()), ShiftStateOf(key->key(), key->modifiers()));
    for (uint8_t ch : TextToWin1250(key->key(), key->text())) FormKeyPress(ch);
  } else if (!key->isAutoRepeat()) {
    FormKeyUp(KeyToVk(key->key(), key->modifiers()));
  } else {
    // The host's auto-repeat brings key-downs only, no key-ups between them:
    // this one waits to see whether the key-down after it is a repeat.
    RepeatUpKey = key->key();
    RepeatUpVk = KeyToVk(key->key(), key->modifiers());
  }
  return true;
}

bool TfrmMain::HostRepeat(const QKeyEvent& key) {
  // On X, Qt takes a key-up followed by a key-down of the same key with the
  // same timestamp for the host's auto-repeat, and marks both. Two real
  // presses of one key come that way too, typed quickly or stamped alike by
  // a busy server: dropped as repeats they lost letters ("đđ", "Đđ"). A real
  // repeat comes only once the key has been held for the repeat delay, so a
  // marked key-down sooner than that after the key's last real one is a
  // real press, and the key-up held back before it goes on first.
  const bool marked = key.isAutoRepeat();
  const bool repeat = marked && key.key() == RepeatKey && key.timestamp() - RepeatKeySince >= MinRepeatDelayMs;
  if (!repeat) {
    if (marked && RepeatUpKey == key.key()) FormKeyUp(RepeatUpVk);
    RepeatKey = key.key();
    RepeatKeySince = key.timestamp();
  }
  RepeatUpKey = 0;
  return repeat;
}
