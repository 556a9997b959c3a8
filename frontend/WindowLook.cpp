/*
 * Supplies fonts and painted button icons to the program's windows. WindowFont settles a family
 * once, through WindowFontFamily, and builds a pixel-sized font from it at each call; FixedFont
 * instead measures its candidates anew at each call. MakeGlyph creates a transparent pixmap, has
 * PaintGlyph draw on it with vector calls, and passes the result through Greyed when the icon
 * needs its own disabled image. Fonts and pixmaps both belong to Qt's GUI side, so the
 * QApplication must exist before any of these functions is called.
 */
#include "frontend/WindowLook.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

QString WindowFontFamily(const QStringList& tahomaFiles) {
  const QString tahoma = QStringLiteral("Tahoma");
  if (QFontDatabase::hasFamily(tahoma)) return tahoma;
  // A Tahoma of its own, as a font package installs it; its bold face too.
  QString family;
  // The loop does not end at the first success: later files must be registered as well, while
  // family keeps the name from the first that gave one. A file that cannot be loaded yields -1 and
  // is passed over.
  for (const QString& file : tahomaFiles) {
    const int id = QFontDatabase::addApplicationFont(file);
    if (id >= 0 && family.isEmpty() && !QFontDatabase::applicationFontFamilies(id).isEmpty())
      family = QFontDatabase::applicationFontFamilies(id).first();
  }
  if (!family.isEmpty()) return family;
  // Sans-serif faces about as narrow as Tahoma, so that the texts still fit
  // their controls; the condensed DejaVu is on nearly every Linux desktop.
  for (const char* name : {"Liberation Sans Narrow", "Arial", "Liberation Sans", "DejaVu Sans Condensed"}) {
    const QString candidate = QString::fromLatin1(name);
    if (QFontDatabase::hasFamily(candidate)) return candidate;
  }
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QStringList TahomaFiles{QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                        QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};

QFont WindowFont() {
  // Being static, the family is looked up and the files are registered only once; changing
  // TahomaFiles afterwards has no effect.
  static const QString family = WindowFontFamily(TahomaFiles);
  QFont font(family);
  font.setPixelSize(11);
  return font;
}

namespace {

// True if every character of hexadecimal text has the same advance in font.
bool ColumnsLineUp(const QFont& font) {
  // Measures the font Qt really resolves, so a missing family replaced by a proportional face is
  // caught here, whatever name was asked for.
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
  for (QChar c : QStringLiteral("0123456789ABCDEF: "))
    if (metrics.horizontalAdvance(c) != advance) return false;
  return true;
}

}  // namespace

QFont FixedFont() {
  QList<QFont> candidates{QFont(QStringLiteral("Lucida Console")),
                          QFontDatabase::systemFont(QFontDatabase::FixedFont),
                          QFont(QStringLiteral("DejaVu Sans Mono")),
                          QFont(QStringLiteral("Liberation Mono")),
                          QFont(QStringLiteral("Courier New"))};
  // Iterates by reference, so the size and style hint stay in the list; the fallback return below
  // relies on that for its first entry.
  for (QFont& font : candidates) {
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    if (ColumnsLineUp(font)) return font;
  }
  return candidates.front();
}

namespace {

// Coordinates are pixels of the 16 or 18 pixel square chosen in MakeGlyph. Edges at half pixels
// keep one-pixel outlines sharp under antialiasing: a pen centred on 3.5 covers exactly 3 to 4.
void PaintGlyph(QPainter& p, TGlyph glyph) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPen outline(QColor(40, 40, 40), 1);
  switch (glyph) {
    case glRun: {  // a green triangle pointing right
      QPainterPath path;
      path.moveTo(4, 2);
      path.lineTo(13, 8);
      path.lineTo(4, 14);
      path.closeSubpath();
      p.setPen(QPen(QColor(0, 90, 0), 1));
      p.setBrush(QColor(40, 170, 40));
      p.drawPath(path);
      break;
    }
    case glStop:  // a red square
      p.setPen(QPen(QColor(120, 0, 0), 1));
      p.setBrush(QColor(210, 30, 30));
      p.drawRect(QRectF(3.5, 3.5, 9, 9));
      break;
    case glLoad: {  // an open folder with an arrow into it
      p.setPen(outline);
      p.setBrush(QColor(230, 190, 60));
      p.drawRect(QRectF(1.5, 6.5, 12, 8));
      p.drawRect(QRectF(1.5, 4.5, 5, 2));
      p.setPen(QPen(QColor(0, 80, 180), 2));
      p.drawLine(QPointF(11, 1), QPointF(11, 8));
      p.drawLine(QPointF(8, 5.5), QPointF(11, 8.5));
      p.drawLine(QPointF(14, 5.5), QPointF(11, 8.5));
      break;
    }
    case glSave:  // a diskette
      p.setPen(outline);
      p.setBrush(QColor(50, 80, 170));
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(QColor(235, 235, 235));
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(4.5, 9.5, 7, 5));
      break;
    case glReset: {  // a circular arrow
      p.setPen(QPen(QColor(200, 100, 0), 2));
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
      // arc runs from 60 to 350 degrees, leaving a 70 degree gap, and the head covers its 60
      // degree end near (10.5, 3.7).
      p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
      QPainterPath head;
      head.moveTo(10, 0.5);
      head.lineTo(14, 4.5);
      head.lineTo(9, 6);
      head.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 100, 0));
      p.drawPath(head);
      break;
    }
    case glSetup: {  // a cog wheel
      p.setPen(outline);
      p.setBrush(QColor(150, 150, 160));
      QPainterPath cog;
      for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        // Sixteen points 22.5 degrees apart alternate between two radii, giving eight teeth: point
        // 0 is (15.2, 8), point 1 about (12.8, 10).
        const double r = (i % 2 == 0) ? 7.2 : 5.2;
        const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
        if (i == 0) cog.moveTo(pt);
        else cog.lineTo(pt);
      }
      cog.closeSubpath();
      QPainterPath hole;
      hole.addEllipse(QPointF(8, 8), 2.2, 2.2);
      // Subtracting the hole leaves the centre transparent, so the button shows through.
      p.drawPath(cog.subtracted(hole));
      break;
    }
    case glAbout: {  // a blue disc with an i
      p.setPen(QPen(QColor(0, 50, 140), 1));
      p.setBrush(QColor(40, 100, 210));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(7, 3.5, 2, 2));
      p.drawRect(QRectF(7, 6.5, 2, 6));
      break;
    }
    case glClose: {  // a door with an arrow leaving it
      p.setPen(outline);
      p.setBrush(QColor(150, 90, 40));
      p.drawRect(QRectF(2.5, 1.5, 8, 15));
      p.setBrush(QColor(240, 220, 120));
      p.drawEllipse(QRectF(8, 9, 1.6, 1.6));
      p.setPen(QPen(QColor(200, 30, 30), 2));
      p.drawLine(QPointF(10, 9), QPointF(17, 9));
      p.drawLine(QPointF(14, 6), QPointF(17, 9));
      p.drawLine(QPointF(14, 12), QPointF(17, 9));
      break;
    }
    case glPageLeft:  // a blue arrow head pointing left
    case glPageRight: {
      QPolygon tri;
      if (glyph == glPageRight)
        tri << QPoint(5, 3) << QPoint(11, 8) << QPoint(5, 13);
      else
        tri << QPoint(10, 3) << QPoint(4, 8) << QPoint(10, 13);
      // Whole-pixel corners with antialiasing off give hard edges; the left arrow is the right one
      // mirrored by x = 15 - x.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QColor(0, 0, 160).darker(150));
      p.setBrush(QColor(0, 0, 160));
      p.drawPolygon(tri);
      break;
    }
    case glAccept:  // a green tick
      p.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(3, 9.5), QPointF(7, 13.5), QPointF(15, 4.5)}));
      break;
    case glCancel:  // a red cross
      p.setPen(QPen(QColor(192, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 4), QPointF(14, 14));
      p.drawLine(QPointF(14, 4), QPointF(4, 14));
      break;
  }
}

QPixmap Greyed(const QPixmap& image) {
  // Unpremultiplied 32-bit pixels let the loop set grey and alpha independently.
  QImage img = image.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Maps brightness 0..255 to 128..213, so even black turns mid-grey.
      const int grey = 128 + qGray(line[x]) / 3;
      // About three quarters of the alpha remains: 255 becomes 127 + 63 = 190, and 0 stays 0.
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2 + qAlpha(line[x]) / 4);
    }
  }
  return QPixmap::fromImage(img);
}

}  // namespace

QIcon MakeGlyph(TGlyph glyph) {
  // These three glyphs reach past 16 pixels, such as the door's arrow tip at x = 17, and would be
  // clipped on the smaller square.
  const int size = (glyph == glClose || glyph == glAccept || glyph == glCancel) ? 18 : 16;
  QPixmap image(size, size);
  // A new pixmap's contents are undefined until filled.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is copied into the icon or greyed.
    QPainter p(&image);
    PaintGlyph(p, glyph);
  }
  QIcon icon;
  icon.addPixmap(image, QIcon::Normal);
  // sbRun and sbStop have a single image; the others their own disabled look.
  if (glyph != glRun && glyph != glStop) icon.addPixmap(Greyed(image), QIcon::Disabled);
  return icon;
}
