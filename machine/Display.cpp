// The text display: 16 rows of 48 cells, each a character code in screen
// memory drawn through its 8 x 8 glyph of the character generator.
#include "machine/Machine.h"

void TMachine::RenderScreen() {
  uint8_t* line = ScreenBmp;
  for (unsigned row = 0; row < 16; ++row) {
    // Of each 64-byte stride from $B000 + 64 x row, offsets 15 to 62 are shown.
    const uint8_t* cells = Mem + ScreenBase + 64 * row;
    for (unsigned k = 0; k < 8; ++k, line += ScreenStride) {
      const uint8_t* glyphs = CharRom + k;
      for (unsigned column = 0; column < 48; ++column)
        line[column] = BitReverse[glyphs[8 * cells[column]]];
    }
  }
}
