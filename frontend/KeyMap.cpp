#include "frontend/KeyMap.h"

#include <QList>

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

// Signs, by the key that types them on the usual layouts: the shifted signs
// of the digit row give the digit, the rest the OEM key codes.
constexpr TKeyPair SignKeys[] = {
    {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},           {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},      {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},     {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},  {Qt::Key_Semicolon, 186},    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},       {Qt::Key_Plus, 187},         {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},        {Qt::Key_Minus, 189},        {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},      {Qt::Key_Greater, 190},      {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},    {Qt::Key_QuoteLeft, 192},    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219},    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},         {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},  {Qt::Key_QuoteDbl, 222},
    // The Croatian letters (Qt names them by their capital's code point)
    // on their layout's OEM keys: Š, Đ, Č, Ć, Ž.
    {0x0160, 219},              {0x0110, 221},               {0x010C, 186},
    {0x0106, 222},              {0x017D, 220},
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
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(qtKey);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<uint16_t>(112 + (qtKey - Qt::Key_F1));
  for (const TKeyPair& k : FixedKeys)
    if (k.Qt == qtKey) return k.Vk;
  for (const TKeyPair& k : SignKeys)
    if (k.Qt == qtKey) return k.Vk;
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
