// The main window: the tool bar, the Kavor's screen, the status bar, and the
// run control around the CPU core.
//
// How to drive it: construct one TfrmMain (its constructor is the start-up,
// FormCreate) and assign it to frmMain, then run the Qt event loop. Run
// (sbRunClick) calls CpuRun and stays inside it until Stop; once per frame
// the core calls FrameCallback, which is cpuLoop: the shared frame order of
// Loop (machine/FrameLoop.h) with the painting, the sleep it asks for, the
// status line and one pass over the pending events. Every other handler
// runs either while stopped or nested in that pass. Tests replace Clock and
// Sleep to drive the pacing.
#pragma once

#include <QImage>
#include <QString>
#include <QFont>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/FrameLoop.h"
#include "machine/KeyQueue.h"
#include "machine/Machine.h"

class QAction;
class QFileDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class TfrmAbout;
class TfrmSetup;
class TfrmDump;
class TSdlAudio;
struct TCaptures;

// Shows a failure: a message box with an error icon, one button and the text
// followed by a full stop. While ErrorBoxHook is set, the text goes to it
// instead (tests record it there).
void ShowErrorBox(const std::string& message);
extern std::function<void(const std::string&)> ErrorBoxHook;

// A TErrorReport that shows every report through ShowErrorBox.
class TErrorBoxReport : public TErrorReport {
 public:
  void ReportError(const std::string& message) override;
};

class TfrmMain : public QWidget, public TKeyHook {
 public:
  // Builds the controls and does the start-up (FormCreate).
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // --- controls ------------------------------------------------------------
  QFrame* Panel1 = nullptr;  // tool bar
  QToolButton* sbRun = nullptr;
  QToolButton* sbStop = nullptr;
  QToolButton* sbLoad = nullptr;
  QToolButton* sbSave = nullptr;
  QToolButton* sbReset = nullptr;
  QToolButton* sbSetup = nullptr;
  QToolButton* sbAbout = nullptr;
  QFrame* Panel3 = nullptr;  // holds sbClose at the tool bar's right end
  QToolButton* sbClose = nullptr;
  QLabel* pnlStatus = nullptr;
  QFrame* pnlSpeed = nullptr;
  QProgressBar* Gauge = nullptr;
  QFileDialog* SaveDialog1 = nullptr;  // the snapshot dialogs, made at first use
  QFileDialog* OpenDialog1 = nullptr;
  QMenu* ScreenMenu = nullptr;  // the screen area's context menu of extras
  QAction* actPaste = nullptr;       // "Zalijepi tekst" (F2)
  QAction* actCancelPaste = nullptr; // "Prekini lijepljenje"
  QAction* actCopyScreen = nullptr;  // "Kopiraj ekran" (F3)
  QAction* actLoadBasic = nullptr;   // "Učitaj BASIC program…"
  QAction* actSaveBasic = nullptr;   // "Spremi BASIC program…"
  QFileDialog* BasicOpenDialog = nullptr;  // the BASIC program dialogs, made at first use
  QFileDialog* BasicSaveDialog = nullptr;

  // --- fields --------------------------------------------------------------
  TCpuRequest RunRequest = crQuit;  // crQuit while stopped, crNone while running
  std::FILE* DebugFile = nullptr;   // "DEBUG.TXT", open from Run to Stop where it can be made
  bool RunActive = false;           // from Run to Stop
  bool DebugFileSaid = false;       // the status line said DEBUG.TXT could not be made
  QImage ScreenImage;               // the last rendered picture (the screen bitmap)
  bool ScreenShown = false;         // ScreenImage holds a rendered picture
  uint64_t ShownChanges = 0;        // Machine.PictureChanges when ScreenImage last matched ScreenBmp
  int32_t SavedTop = 0;
  int32_t SavedLeft = 1;
  QString VersionText;
  TMachine Machine;  // Regs, Mem, CharRom, keyboard, screen and speaker
  TKeyQueue Keys{Machine};  // host keys and pasted text on their way to Machine
  TFrameLoop Loop{Machine, Keys};  // the frame order, pacing, rewind and sound routes
  int32_t DoubleSize = 0;  // 1: double screen size
  int32_t& Throttle = Loop.Throttle;  // 1: paced to the Kavor's speed
  int32_t DumpAddr = 0;    // first address the memory viewer shows

  // The millisecond clock of the pacing and the sleep (Reset's pause too).
  std::function<uint32_t()> Clock;
  std::function<void(uint32_t)> Sleep;

  // --- handlers ------------------------------------------------------------
  // The frame callback: frame step, paint, pacing, status line, events.
  TCpuRequest cpuLoop();
  // Run: creates "DEBUG.TXT", resets the processor and stays in CpuRun until Stop.
  void sbRunClick();
  // Stop: the run ends with the current frame; the screen is drawn once more.
  void sbStopClick();
  // Reset: one event step, a pause of a second, then a processor reset.
  void sbResetClick();
  // Setup dialog; accepted, the ROM images are reloaded and the window
  // resized for the chosen screen size where it stands.
  void sbSetupClick();
  // The about box, modal; a running machine pauses meanwhile.
  void sbAboutClick();
  // Asks the window to close, as its close box does.
  void sbCloseClick();
  // Snapshot load and save (F5, F6).
  void sbLoadClick();
  void sbSaveClick();
  // Sets canClose: closing is allowed only while stopped.
  void FormCloseQuery(bool& canClose);
  // The window closes: releases the picture, saves the settings, closes sound.
  void FormClose();
  // The window system destroyed the window: a run is stopped, then the
  // program ends as after a close, settings saved.
  void WindowDestroyed();
  // Host key-down: virtual-key code and modifiers.
  void FormKeyDown(uint16_t key, TShiftState shift);
  // Host character event: one Windows-1250 byte.
  void FormKeyPress(uint8_t key);
  // Host key-up; key is the host key released (0: any). While running, the
  // three go through the key queue, while stopped straight to the machine.
  void FormKeyUp(uint16_t key = 0);

  // Renders the screen from Mem and repaints the screen rectangle.
  void RefreshScreen();
  // Reads the settings file into DoubleSize, SavedLeft, SavedTop, Throttle.
  void LoadSettings();
  // Writes the settings and the window position; a failure is reported and
  // the close goes on.
  void SaveSettings();
  // Places the window at SavedLeft, SavedTop and sizes it for DoubleSize
  // (start-up).
  void ApplyGeometry();
  // Sizes the window for DoubleSize and leaves it where it is.
  void ApplyScreenSize();
  // Opens the audio output; without a device the machine runs silently.
  void OpenSound();
  // Closes the audio output.
  void CloseSound();

  // The screen rectangle for the current DoubleSize.
  TScreenRect ScreenRect() const;
  // The status line for the firmware's byte at $0202 and the graphics lock.
  static QString StatusText(uint8_t mem0202, bool graphicsLock);

  // --- typing, paste and copy (MainFormText.cpp) ---------------------------
  // "Zalijepi tekst" (F2): types the clipboard's text through the key queue.
  void PasteText();
  // "Prekini lijepljenje": drops what is left of the paste.
  void CancelPaste();
  // "Kopiraj ekran" (F3): the screen to the clipboard as Unicode text.
  void CopyScreen();
  // What the status line adds about a paste or a copy, "" for nothing.
  QString TypingStatus();
  // The text of a paste's progress or end.
  static QString PasteStatusText(const TPasteState& paste);
  // Types text into the running machine as a paste; its count goes to the
  // status line.
  void TypeIn(std::u32string text);
  // True while CpuRun is active (inside sbRunClick).
  bool Running() const { return InCpuRun; }

  // --- pause, warp, rewind and captures (MainFormCapture.cpp) --------------
  // The window's names for the loop's states.
  bool& Paused = Loop.Paused;        // F7: the machine holds at a frame boundary, events are served
  bool& Warp = Loop.Warp;            // F8: unpaced and muted; not saved
  bool& Rewinding = Loop.Rewinding;  // F10 held
  // F7: pause or continue (while running).
  void PauseClick();
  // Shift+F7: while paused, runs exactly one frame (once however often it
  // comes within one event step); while running, pauses.
  void FrameAdvanceClick();
  // F8: warp on or off.
  void WarpClick();
  // F4: the picture at its size in the window, as a new PNG beside the snapshots.
  void ScreenshotClick();
  // Starts or stops recording the speaker's blocks as a new WAV file.
  void SoundRecordClick();
  // Starts (while running) or stops a session recording.
  void SessionRecordClick();
  // One step of rewind: about a second back, shown at once.
  void RewindStep();
  // The markers of pause, warp and recording for the status line.
  QString CaptureStatus() const;
  TCaptures& Captures() { return *CaptureState; }

  // --- BASIC programs as text files, dropped files (MainFormFiles.cpp) -----
  // "Učitaj BASIC program…": a chosen .bas or .txt file typed in.
  void LoadBasicClick();
  // "Spremi BASIC program…": the program in memory written to a chosen file.
  void SaveBasicClick();
  // Types the text file at path into the running machine as a paste does.
  void LoadBasicFile(const std::string& path);
  // Writes the program in memory to path as LIST shows it. A failure leaves
  // the old file whole and is shown; so is a damaged program (its sound
  // lines are written) and the lack of one (nothing is written).
  void SaveBasicFile(const std::string& path);
  // Loads the snapshot at path as F5 does after its dialog.
  void LoadSnapshotFile(const std::string& path);
  // Whether a file of this name, dropped now, is taken: a .bas or .txt
  // (typed in) or a .dmp (loaded), while the machine runs.
  bool TakesDroppedFile(const QString& path) const;
  // A dropped file taken: typed in or loaded.
  void DropFile(const QString& path);

  // F5, F6 and F12 from the machine's key-down: acted on while stopped;
  // while running FormKeyDown acts on them as they arrive.
  void FunctionKey(uint16_t vk) override;
  // F5 (load), F6 (save) and F12 (the memory viewer).
  void WindowKey(uint16_t vk);
  // A key of the window's extras (down or up): handled, it never reaches the
  // machine.
  bool ExtraKey(const QKeyEvent& key, bool down);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void CreateControls();
  // The screen area's context menu with the extras' commands.
  void CreateScreenMenu();
  void SetRunButtons(bool running);
  // Stop's steps: DebugFile closed, RunActive off, RunRequest crQuit, the stopped tool bar,
  // an empty status line and the screen drawn once more.
  void EnterStopped();
  // The capture commands' part of the menu, keys, sound route and frame end.
  void CreateCaptureMenu();
  bool CaptureKey(const QKeyEvent& key, bool down);
  // After the event step: holds while paused or rewinding, then ends the
  // loop's event step; ends recordings when the run stops.
  void EndEventStep();
  // Reset or a snapshot load replaced the machine's state: a session
  // recording cannot follow that, and ends here.
  void MachineStateReplaced();
  // Ends both recordings (the window closes).
  void EndCaptures();
  // Ends the sound recording; its error, after the file's name, or "".
  std::string CloseSoundRecording();
  void ShowCaptureStatus();
  void RewindKey(bool down);
  // Copies the rendered screen into ScreenImage and repaints what changed;
  // unless now, at most every few milliseconds.
  void ShowPicture(bool now);
  // Scales ScreenImage into ScaledPicture for the current screen rectangle.
  void ScalePicture(int firstRow = 0, int lastRow = TMachine::ScreenHeight - 1);
  QImage ScaledPicture;                // ScreenImage at its size in the window
  std::vector<uint16_t> ScaleColumns;  // picture column of each window column
  uint32_t LastRepaint = 0;
  uint32_t LastPasteStatus = 0;  // when a paste's count was last shown
  bool PasteStatusUp = false;     // the status line shows a paste's count
  bool InCpuRun = false;     // inside CpuRun
  bool InReset = false;      // inside Reset's event step and pause
  bool StopInReset = false;  // a Stop arrived in Reset's event step
  bool RunAgain = false;     // Run clicked after a Stop in the same event pass
  int WindowKeysQueued = 0;  // F5, F6 or F12 waiting in the key queue, not yet acted on
  QString TypingNote;        // a paste's end or a copy, shown until NoteUntil
  uint32_t NoteUntil = 0;
  bool PasteShown = false;   // the status line shows a paste under way
  // Shows note in the status line: for a few seconds while running, until
  // the next Run while stopped.
  void ShowNote(const QString& note);
  // The status line of a running machine: the capitals and graphics locks,
  // the markers of pause, warp and recordings, a paste or a note.
  QString RunningStatus();
  // Whether a key-down is the host's auto-repeat of a held key.
  bool HostRepeat(const QKeyEvent& key);
  // Shorter than any keyboard's repeat delay.
  static constexpr unsigned long MinRepeatDelayMs = 150;
  int RepeatKey = 0;                // the Qt key of the last real key-down
  unsigned long RepeatKeySince = 0; // and its timestamp
  int RepeatUpKey = 0;              // a key-up marked as a repeat, held back
  uint16_t RepeatUpVk = 0;
  std::unique_ptr<TSdlAudio> Audio;
  bool SoundOffSaid = false;  // the terminal was told that sound is off
  std::unique_ptr<TCaptures> CaptureState;
  TErrorBoxReport Errors;
};

// The directory of the settings file (ending with '/'): the executable's, or
// the user's configuration folder when that cannot be written (files/Paths.h).
// FilesDirOverride, when a test sets it, stands for both this and the
// snapshot dialogs' starting folder.
std::string FilesDir();
extern std::string FilesDirOverride;
// Where the snapshot dialogs start, ending with '/': the captures go there too.
std::string SnapshotDir();

// The name of the file at path (the host's encoding) without its folder,
// as the status line shows it.
QString FileNameOf(const std::string& path);

// The program's one object of each window class.
extern TfrmMain* frmMain;
extern TfrmAbout* frmAbout;
extern TfrmSetup* frmSetup;
extern TfrmDump* frmDump;
