// The text display: 16 rows of 48 cells, each a character code in screen
// memory drawn through its 8 x 8 glyph of the character generator.
//
// The picture is redrawn where it would change: a cell whose code differs
// from the one last drawn there, or every cell when the generator differs
// from the one last drawn with. Both are compared with copies taken at the
// drawing, so that whatever changed memory or the generator (the processor,
// a snapshot, the memory viewer, a ROM reload) shows at the next render.
#include <cstring>

#include "machine/Machine.h"

void TMachine::RenderScreen() {
  const bool all = !PictureDrawn || std::memcmp(DrawnGlyphs, CharRom, sizeof CharRom) != 0;
  if (all) std::memcpy(DrawnGlyphs, CharRom, sizeof CharRom);
  PictureDrawn = true;
  bool changed = all;
  for (unsigned row = 0; row < 16; ++row) {
    // Of each 64-byte stride from $B000 + 64 x row, offsets 15 to 62 are shown.
    const uint8_t* cells = Mem + ScreenBase + 64 * row;
    uint8_t* drawn = DrawnCells + 48 * row;
    if (!all && std::memcmp(cells, drawn, 48) == 0) continue;
    uint8_t* out = ScreenBmp + 8 * ScreenStride * row;
    for (unsigned column = 0; column < 48; ++column, ++out) {
      const uint8_t code = cells[column];
      if (!all && drawn[column] == code) continue;
      drawn[column] = code;
      changed = true;
      const uint8_t* glyph = CharRom + 8 * code;
      for (unsigned k = 0; k < 8; ++k) out[ScreenStride * k] = BitReverse[glyph[k]];
    }
  }
  if (changed) ++PictureChanges;
}
