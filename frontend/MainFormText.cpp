// Text in and out of the Kavor: the clipboard's text typed through the key
// queue ("Zalijepi tekst", F2), and the screen copied as Unicode text
// ("Kopiraj ekran", F3). The status line follows a paste while it types.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include "frontend/MainForm.h"
#include "machine/ScreenText.h"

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
  QString text;
  if (paste.Active)
    text = QStringLiteral("Lijepljenje %1/%2").arg(paste.Typed).arg(paste.Total);
  else if (paste.Cancelled)
    text = QStringLiteral("Lijepljenje prekinuto %1/%2").arg(paste.Typed).arg(paste.Total);
  else if (paste.Total == 0)
    text = QStringLiteral("Nema znakova koje Kavor može upisati");
  else
    text = QStringLiteral("Zalijepljeno %1/%2").arg(paste.Typed).arg(paste.Total);
  if (paste.Skipped > 0) text += QStringLiteral(", preskočeno %1").arg(paste.Skipped);
  if (paste.Refused > 0) text += QStringLiteral(", odbijeno %1 (red tipki je pun)").arg(paste.Refused);
  return text;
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
