// Qt key events in the host terms the machine uses: Windows virtual-key
// codes, the Shift/Ctrl/Alt set, and characters as Windows-1250 bytes.
//
// How to drive it: for a key press call KeyToVk and ShiftStateOf with the
// event's key and modifiers, then TextToWin1250 with its key and text and
// deliver each byte as one character event.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <vector>

#include "machine/Machine.h"

// The virtual-key code of a Qt key, 0 for keys without one.
uint16_t KeyToVk(int qtKey, Qt::KeyboardModifiers mods);

// The modifiers held with the key; AltGr counts as Ctrl and Alt together.
TShiftState ShiftStateOf(int qtKey, Qt::KeyboardModifiers mods);

// The character events of a key press: its text in Windows-1250, characters
// without a code left out, and none for keys that type nothing (Delete).
std::vector<uint8_t> TextToWin1250(int qtKey, const QString& text);
