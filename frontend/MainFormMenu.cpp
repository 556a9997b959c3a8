// The main window's extras: the context menu of the screen area and the
// function keys the Kavor's keyboard does not use (F2-F4, F7, F8, F10, F11).
// F5, F6, F9 and F12 stay with the machine's key-down; keys with Ctrl or Alt
// and a character belong to the Kavor.
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "frontend/DebugForm.h"
#include "frontend/MainForm.h"

void TfrmMain::CreateScreenMenu() {
  ScreenMenu = new QMenu(this);
  ScreenMenu->setFont(font());
  // Each group of commands adds its actions here, with its key shown in the
  // item ("F2") and handled by ExtraKey below.
  actPaste = ScreenMenu->addAction(QStringLiteral("Zalijepi tekst\tF2"), this, [this] { PasteText(); });
  actCancelPaste = ScreenMenu->addAction(QStringLiteral("Prekini lijepljenje"), this, [this] { CancelPaste(); });
  actCopyScreen = ScreenMenu->addAction(QStringLiteral("Kopiraj ekran\tF3"), this, [this] { CopyScreen(); });
  ScreenMenu->addSeparator();
  actLoadBasic = ScreenMenu->addAction(QStringLiteral("Učitaj BASIC program…"), this, [this] { LoadBasicClick(); });
  actSaveBasic = ScreenMenu->addAction(QStringLiteral("Spremi BASIC program…"), this, [this] { SaveBasicClick(); });
  connect(ScreenMenu, &QMenu::aboutToShow, this, [this] {
    // A paste, and a program loaded, types into a running machine; the
    // screen copies, and the program saves, in both states.
    actPaste->setEnabled(Running() && RunRequest == crNone);
    actLoadBasic->setEnabled(Running() && RunRequest == crNone);
    actCancelPaste->setEnabled(Keys.PasteState().Active);
  });
  ScreenMenu->addSeparator();
  CreateCaptureMenu();
  ScreenMenu->addSeparator();
  ScreenMenu->addAction(QStringLiteral("Praćenje programa\tF11"), this, [this] { ShowDebugWindow(*this); });
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
  const TScreenRect r = ScreenRect();
  const QRect screen(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  if (!screen.contains(event->pos()) || ScreenMenu->isEmpty()) {
    event->ignore();
    return;
  }
  ScreenMenu->popup(event->globalPos());
}

bool TfrmMain::ExtraKey(const QKeyEvent& key, bool down) {
  // With Ctrl or Alt a function key belongs to the Kavor; a key-up still
  // ends what its key-down began (the rewind of a held F10).
  const bool kavorKey = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  if ((!kavorKey || !down) && CaptureKey(key, down)) return true;
  if (kavorKey) return false;
  const bool act = down && !key.isAutoRepeat();
  switch (key.key()) {
    case Qt::Key_F2:
      if (act) PasteText();
      return true;
    case Qt::Key_F3:
      if (act) CopyScreen();
      return true;
    case Qt::Key_F11:
      if (key.modifiers() & Qt::ShiftModifier) return false;
      if (act) ShowDebugWindow(*this);
      return true;
    default:
      return false;
  }
}
