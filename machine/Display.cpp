// The text display: 16 rows of 48 cells, each a character code in screen
// memory drawn through its 8 x 8 glyph of the character generator.
#include "machine/Machine.h"

void TMachine::RenderScreen() {
  for (unsigned row = 0; row < 16; ++row) {
    // Of each 64-byte stride from $B000 + 64 x row, offsets 15 to 62 are shown.
    const uint8_t* cells = Mem + ScreenBase + 64 * row;
    uint8_t* out = ScreenBmp + 8 * ScreenStride * row;
    for (unsigned column = 0; column < 48; ++column, ++out) {
      const uint8_t* glyph = CharRom + 8 * cells[column];
      for (unsigned k = 0; k < 8; ++k) out[ScreenStride * k] = BitReverse[glyph[k]];
    }
  }
}
