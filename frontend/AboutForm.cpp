#include "frontend/AboutForm.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "frontend/MainForm.h"
#include "frontend/WindowLook.h"

QStringList AboutScreenLines() {
  return {QStringLiteral("KAVOR  monitor 1.0"), QStringLiteral("Upišite ? za popis naredbi."), QStringLiteral(">")};
}

namespace {

// The Kavor on a desk: the monitor with the start-up text on its screen and
// the keyboard in front of it, 300 x 225 in 256 colours.
QImage AboutPicture() {
  QImage img(300, 225, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, 225);
  sky.setColorAt(0, QColor(16, 24, 64));
  sky.setColorAt(1, QColor(0, 0, 0));
  p.fillRect(img.rect(), sky);

  // The desk.
  p.fillRect(QRect(0, 196, 300, 29), QColor(70, 44, 24));
  p.fillRect(QRect(0, 196, 300, 3), QColor(110, 72, 40));

  // The monitor and its stand.
  p.setPen(QPen(QColor(60, 60, 56), 1));
  p.setBrush(QColor(214, 206, 184));
  p.drawRoundedRect(QRectF(58, 12, 184, 120), 8, 8);
  p.drawRect(QRectF(132, 132, 36, 10));
  p.setBrush(QColor(8, 8, 8));
  p.drawRoundedRect(QRectF(70, 22, 160, 84), 4, 4);
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(8);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(170, 255, 170));
  // Our firmware's screen after a reset, its cursor after the prompt.
  QStringList lines = AboutScreenLines();
  lines.back() += QLatin1Char('_');
  for (int i = 0; i < lines.size(); ++i) p.drawText(QPointF(76, 36 + 11 * i), lines[i]);
  // Power lamp and name plate.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 40, 30));
  p.drawEllipse(QPointF(226, 120), 3, 3);
  p.setBrush(QColor(150, 140, 120));
  p.drawRect(QRectF(80, 114, 60, 8));

  // The keyboard: a wedge with four rows of keys and a space bar.
  p.setPen(QPen(QColor(60, 60, 56), 1));
  p.setBrush(QColor(196, 188, 166));
  QPolygonF wedge;
  wedge << QPointF(34, 150) << QPointF(266, 150) << QPointF(280, 200) << QPointF(20, 200);
  p.drawPolygon(wedge);
  p.setPen(QPen(QColor(20, 20, 20), 1));
  for (int row = 0; row < 4; ++row) {
    const double y = 155 + row * 9.5;
    const double left = 38 + row;
    const int keys = row == 3 ? 11 : 13;
    for (int k = 0; k < keys; ++k) {
      const bool special = k == 12 || (row == 3 && k == 0);
      p.setBrush(special ? QColor(150, 60, 40) : QColor(52, 52, 56));
      p.drawRoundedRect(QRectF(left + k * 17.5, y, 14, 7.5), 1.5, 1.5);
    }
  }
  p.setBrush(QColor(52, 52, 56));
  p.drawRoundedRect(QRectF(96, 190.5, 108, 6), 1.5, 1.5);
  p.end();
  return img.convertToFormat(QImage::Format_Indexed8);
}

QLabel* WhiteLabel(QWidget* parent, QRect place, const QFont& font, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(pal);
  return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("O programu"));
  setFixedSize(316, 346);
  setModal(true);
  setFont(WindowFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setGeometry(8, 8, 300, 225);
  Image1->setPixmap(QPixmap::fromImage(AboutPicture()));

  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(12);
  arial.setBold(true);
  Label1 = WhiteLabel(this, QRect(8, 248, 305, 17), arial, QString());
  Label2 = WhiteLabel(this, QRect(8, 264, 305, 17), WindowFont(),
                      QStringLiteral("Emulator računala Kavor"));
  Label3 = WhiteLabel(this, QRect(8, 284, 305, 13), WindowFont(),
                      QStringLiteral("Napisano u C++ uz Qt 6 i SDL2"));

  Button1 = new QPushButton(QStringLiteral("U redu"), this);
  Button1->setGeometry(128, 312, 65, 25);
  Button1->setDefault(true);
  Button1->setFocus();
  connect(Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
}

void TfrmAbout::Button1Click() { close(); }

void TfrmAbout::FormShow() {
  Label1->setText(QStringLiteral("Kavor emulator - verzija ") + frmMain->VersionText);
  // Centred on the screen, not on the main window; the client area is
  // placed, so that every showing lands in the same place.
  if (QScreen* where = screen()) setGeometry(QRect(where->availableGeometry().center() - rect().center(), size()));
}

void TfrmAbout::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
  // No cancel button: Esc leaves the box open.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
