#include "frontend/KeyMap.h"

#include <QList>

#include "machine/HostKeys.h"
#include "machine/Win1250.h"

namespace {

struct TKeyPair {
  int Qt;
  uint16_t Vk;
};

// Keys with a fixed virtual-key code, whatever the layout.
constexpr TKeyPair FixedKeys[] = {
    {Qt::Key_Backspace, 8},  {Qt::Key_Tab, 9},         {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},     {Qt::Key_Return, 13},     {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},     {Qt::Key_Control, 17},    {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},     {Qt::Key_Pause, 19},      {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},      {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},  {Qt::Key_End, 35},        {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},      {Qt::Key_Up, 38},         {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},      {Qt::Key_Select, 41},     {Qt::Key_Printer, 42},
    {Qt::Key_Execute, 43},   {Qt::Key_Print, 44},      {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},    {Qt::Key_Help, 47},       {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},      {Qt::Key_Sleep, 95},      {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
};

// Keypad keys with Num Lock on: VK_NUMPAD0.. and the keypad signs.
uint16_t KeypadVk(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(96 + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period:
    case Qt::Key_Comma: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
  }
}

}  // namespace

uint16_t KeyToVk(int qtKey, Qt::KeyboardModifiers mods) {
  if (mods & Qt::KeypadModifier) {
    if (const uint16_t vk = KeypadVk(qtKey)) return vk;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<uint16_t>(112 + (qtKey - Qt::Key_F1));
  for (const TKeyPair& k : FixedKeys)
    if (k.Qt == qtKey) return k.Vk;
  // Qt names a printable key by its character's code point (a letter's capital).
  if (qtKey > 0x20 && qtKey < 0x110000) return PrintableKeyVk(static_cast<char32_t>(qtKey));
  return 0;
}

TShiftState ShiftStateOf(int qtKey, Qt::KeyboardModifiers mods) {
  TShiftState s = 0;
  if (mods & Qt::ShiftModifier || qtKey == Qt::Key_Shift) s |= ssShift;
  if (mods & Qt::ControlModifier || qtKey == Qt::Key_Control) s |= ssCtrl;
  if (mods & Qt::AltModifier || qtKey == Qt::Key_Alt) s |= ssAlt;
  // AltGr is Ctrl and Alt together on the host, never one of them alone.
  if (mods & Qt::GroupSwitchModifier || qtKey == Qt::Key_AltGr) s |= ssCtrl | ssAlt;
  return s;
}

std::vector<uint8_t> TextToWin1250(int qtKey, const QString& text) {
  std::vector<uint8_t> bytes;
  if (text.isEmpty() || qtKey == Qt::Key_Delete) return bytes;
  // Enter always types a carriage return, whatever the platform puts in the text.
  if ((qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && (text == "\r" || text == "\n")) {
    bytes.push_back(13);
    return bytes;
  }
  for (char32_t c : text.toUcs4()) {
    const int b = UnicodeToWin1250(c);
    if (b >= 0) bytes.push_back(static_cast<uint8_t>(b));
  }
  return bytes;
}
