// Text in and out of the Kavor: the clipboard's text typed through the key
// queue ("Zalijepi tekst", F2), and the screen copied as Unicode text
// ("Kopiraj ekran", F3). The status line follows a paste while it types.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include "frontend/MainForm.h"
#include "machine/ScreenText.h"
#include "machine/StatusLine.h"

namespace {

// How long a paste's end or a copy stays in the status line.
constexpr uint32_t NoteMs = 4000;

}  // namespace

void TfrmMain::ShowNote(const QString& note) {
  TypingNote = note;
  NoteUntil = Clock() + NoteMs;
  // Stopped, no frame rewrites the status line: the note stays until Run.
  if (!InCpuRun || RunRequest != crNone)
    pnlStatus->setText(QStringLiteral(" ") + note);
  else
    pnlStatus->setText(RunningStatus());
}

QString TfrmMain::RunningStatus() {
  return StatusText(Machine.Mem[0x0202], Machine.GraphicsLock) + CaptureStatus() + TypingStatus();
}

QString TfrmMain::PasteStatusText(const TPasteState& paste) {
  return QString::fromStdString(::PasteStatusText(paste));
}

QString TfrmMain::TypingStatus() {
  const TPasteState& paste = Keys.PasteState();
  if (paste.Active) {
    PasteShown = true;
    return QStringLiteral("  ") + PasteStatusText(paste);
  }
  // The paste has just ended: its count stays a while.
  if (PasteShown) {
    PasteShown = false;
    ShowNote(PasteStatusText(paste));
  }
  if (TypingNote.isEmpty()) return QString();
  if (static_cast<int32_t>(Clock() - NoteUntil) >= 0) {
    TypingNote.clear();
    return QString();
  }
  return QStringLiteral("  ") + TypingNote;
}

void TfrmMain::PasteText() {
  if (!InCpuRun || RunRequest != crNone) {
    ShowNote(QStringLiteral("Tekst se lijepi samo dok Kavor radi"));
    return;
  }
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) {
    ShowNote(QStringLiteral("Međuspremnik nema teksta"));
    return;
  }
  TypeIn(text.toStdU32String());
}

void TfrmMain::TypeIn(std::u32string text) {
  const TPasteState& paste = Keys.Paste(text);
  // A paste that typed nothing, or all of itself at once, ends here.
  PasteShown = true;
  if (!paste.Active) TypingStatus();
}

void TfrmMain::CancelPaste() { Keys.CancelPaste(); }

void TfrmMain::CopyScreen() {
  QGuiApplication::clipboard()->setText(QString::fromStdU32String(ScreenText(Machine.Mem)));
  ShowNote(QStringLiteral("Ekran kopiran"));
}
