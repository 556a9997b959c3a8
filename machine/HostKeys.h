// Host keys named by what they type: the virtual-key code a Windows keyboard
// gives for the key of a printable character, whatever the toolkit that
// reports the key. The window (Qt key codes) and the page (the browser's key
// names) both pass the key's character, as its capital, through here.
#pragma once

#include <cstdint>

// The virtual-key code of the key that types c, given as the capital (or
// the unshifted sign) the key shows: A-Z and 0-9 as themselves, the shifted
// signs of the digit row as their digit, the other signs and the Croatian
// letters as the OEM keys of their layouts; 0 when no key is known.
uint16_t PrintableKeyVk(char32_t c);
