// The tool bar's glyphs, painted at start-up: 16 x 16 (sbClose 18 x 18),
// each with its disabled look where the button has two images.
#pragma once

#include <QIcon>

enum TGlyph { glRun, glStop, glLoad, glSave, glReset, glSetup, glAbout, glClose };

// The icon of one button: the enabled image, and for buttons with two
// glyphs a greyed image for the disabled state.
QIcon MakeGlyph(TGlyph glyph);
