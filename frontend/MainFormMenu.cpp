// The main window's extras: the context menu of the screen area and the
// function keys the Kavor's keyboard does not use (F2-F4, F7, F8, F10, F11).
// F5, F6, F9 and F12 stay with the machine's key-down; keys with Ctrl or Alt
// and a character belong to the Kavor.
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
  const Qt::KeyboardModifiers mods = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key.key() == Qt::Key_F11 && mods == Qt::NoModifier) {
    if (down && !key.isAutoRepeat()) ShowDebugWindow(*this);
    return true;
  }
  return false;
}
