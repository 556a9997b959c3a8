// The look every window shares: the window font, the fixed-pitch font of
// hexadecimal columns, and the buttons' glyphs,
// painted at start-up: the main tool bar's (16 x 16, sbClose 18 x 18), the
// memory viewer's page arrows (16 x 16) and the dialog buttons' tick and
// cross (18 x 18). Each has its greyed disabled look where
// the button has two images.
#pragma once

#include <QFont>
#include <QIcon>
#include <QStringList>

// The font of every window: Tahoma at a height of 11 pixels. Where the system
// has no Tahoma, the one a font package installs under /usr/share/wine/fonts
// is loaded for the program; failing that, a narrow sans-serif face.
QFont WindowFont();
// The font of hexadecimal columns (the memory viewer, the debugger):
// "Lucida Console" at 13 pixels, or where the host lacks it the first
// fixed-pitch font it has, so that the columns line up.
QFont FixedFont();

// The Tahoma files WindowFont loads when the system has none, regular first;
// read at its first call (a test empties the list to see the fallback).
extern QStringList TahomaFiles;

// The family WindowFont uses: "Tahoma" when the system has it, else the
// family of the first of tahomaFiles that loads, else a fallback that fits.
QString WindowFontFamily(const QStringList& tahomaFiles);

enum TGlyph {
  glRun, glStop, glLoad, glSave, glReset, glSetup, glAbout, glClose,
  glPageLeft, glPageRight, glAccept, glCancel,
};

// The icon of one button: the enabled image, and for buttons with two
// glyphs a greyed image for the disabled state.
QIcon MakeGlyph(TGlyph glyph);
