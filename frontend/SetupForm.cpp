#include "frontend/SetupForm.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <cstdint>

#include "frontend/WindowLook.h"
#include "frontend/MainForm.h"

namespace {

// A drop-down list whose text can also be typed in.
QComboBox* DropDown(QWidget* parent, int x, int y, int width, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  // A typed text never becomes an item of the list.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(items);
  box->setGeometry(x, y, width, box->sizeHint().height());
  return box;
}

// A label sized to its text at x, y; a font wider than Tahoma moves it to
// the left, so that its end stays clear of the lists at x = 160.
QLabel* FieldLabel(QWidget* parent, int x, int y, const QString& text) {
  constexpr int RightLimit = 157;
  auto* label = new QLabel(text, parent);
  label->setFont(parent->font());
  label->adjustSize();
  label->move(std::min(x, RightLimit - label->width()), y);
  return label;
}

QPushButton* Button(QWidget* parent, int x, int y, const QString& text, TGlyph glyph) {
  auto* button = new QPushButton(MakeGlyph(glyph), text, parent);
  button->setIconSize(QSize(18, 18));
  button->setGeometry(x, y, 73, 25);
  return button;
}

// The index for value if the list has such an item, else -1.
int IndexFor(const QComboBox* box, int64_t value) {
  return value >= 0 && value < box->count() ? static_cast<int>(value) : -1;
}

}  // namespace

TfrmSetup::TfrmSetup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QStringLiteral("Postavke"));
  setFont(WindowFont());
  setFixedSize(345, 113);

  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 9, 329, 64);

  Label2 = FieldLabel(this, 78, 20, QStringLiteral("Veličina ekrana:"));
  ComboBox2 = DropDown(this, 160, 16, 105, {QStringLiteral("normalno"), QStringLiteral("dvostruko")});
  Label3 = FieldLabel(this, 73, 44, QStringLiteral("Brzina emulacije:"));
  ComboBox3 = DropDown(this, 160, 40, 169,
                       {QStringLiteral("uspori na brzinu Kavora"), QStringLiteral("najbrže što može")});
  BitBtn1 = Button(this, 184, 80, QStringLiteral("&Prihvati"), glAccept);
  BitBtn2 = Button(this, 264, 80, QStringLiteral("&Otkaži"), glCancel);
  // Enter in a list accepts nothing by itself; only the focused button acts.
  BitBtn1->setAutoDefault(false);
  BitBtn2->setAutoDefault(false);

  setTabOrder(ComboBox2, ComboBox3);
  setTabOrder(ComboBox3, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

int TfrmSetup::ItemIndex(const QComboBox* box) {
  return box->findText(box->currentText(), Qt::MatchExactly);
}

void TfrmSetup::FormShow() {
  if (!frmMain) return;
  ComboBox2->setCurrentIndex(IndexFor(ComboBox2, frmMain->DoubleSize));
  // In 64 bits: 1 - Throttle of the most negative value does not fit 32.
  ComboBox3->setCurrentIndex(IndexFor(ComboBox3, 1 - int64_t{frmMain->Throttle}));
  ComboBox2->setFocus();
}

void TfrmSetup::BitBtn1Click() {
  if (frmMain) {
    frmMain->DoubleSize = ItemIndex(ComboBox2);
    frmMain->Throttle = 1 - ItemIndex(ComboBox3);
  }
  done(mrOk);
}

void TfrmSetup::BitBtn2Click() { done(mrCancel); }

void TfrmSetup::reject() { done(mrCancel); }

void TfrmSetup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Centred on the screen at each showing. The client area is placed, not
  // the frame: the frame is unknown before the first mapping, so a move()
  // would place the first showing by one rule and the later ones by another.
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    setGeometry(QRect(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2), size()));
  FormShow();
}
