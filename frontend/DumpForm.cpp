#include "frontend/DumpForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include "frontend/WindowLook.h"
#include "machine/Machine.h"

QString DumpLine(const uint8_t* mem, int32_t address) {
  static const char hex[] = "0123456789ABCDEF";
  char line[29];
  const unsigned a = static_cast<unsigned>(address) & 0xFFFF;
  line[0] = hex[(a >> 12) & 15];
  line[1] = hex[(a >> 8) & 15];
  line[2] = hex[(a >> 4) & 15];
  line[3] = hex[a & 15];
  line[4] = ':';
  for (int j = 0; j < 8; ++j) {
    // The address wraps within the 64 KiB space, so no read leaves Mem.
    const uint8_t b = mem[(a + j) & 0xFFFF];
    line[5 + 3 * j] = ' ';
    line[6 + 3 * j] = hex[b >> 4];
    line[7 + 3 * j] = hex[b & 15];
  }
  return QString::fromLatin1(line, sizeof line);
}

namespace {

// Every line of the list is 13 pixels high, so all 16 fit the list box.
class TLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 13);
  }
};

}  // namespace

TfrmDump::TfrmDump(const uint8_t* mem, int32_t& dumpAddr, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Mem(mem),
      DumpAddr(dumpAddr) {
  setWindowTitle(QStringLiteral("Pregled sadržaja memorije"));
  // Wide enough for the window manager to show the caption whole; the room
  // this leaves holds the address field.
  setFixedSize(ClientWidth, 281);
  setFont(WindowFont());
  move(192, 114);

  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 8, ClientWidth - 17, 265);

  auto pageButton = [this](int x, bool right) {
    auto* button = new QToolButton(this);
    button->setGeometry(x, 16, 33, 25);
    button->setIcon(MakeGlyph(right ? glPageRight : glPageLeft));
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  sbMinus = pageButton(16, false);
  sbPlus = pageButton(50, true);
  connect(sbMinus, &QToolButton::clicked, this, &TfrmDump::sbMinusClick);
  connect(sbPlus, &QToolButton::clicked, this, &TfrmDump::sbPlusClick);

  ListBox = new QListWidget(this);
  ListBox->setGeometry(16, 48, ClientWidth - 33, 217);
  ListBox->setFont(FixedFont());
  ListBox->setUniformItemSizes(true);
  ListBox->setItemDelegate(new TLineDelegate(ListBox));
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox->installEventFilter(this);

  btnZatvori = new QPushButton(QStringLiteral("Zatvori"), this);
  btnZatvori->setGeometry(ClientWidth - 98, 16, 81, 25);
  QFont bold = WindowFont();
  bold.setBold(true);
  btnZatvori->setFont(bold);
  btnZatvori->setIcon(MakeGlyph(glCancel));
  btnZatvori->setIconSize(QSize(18, 18));
  btnZatvori->setAutoDefault(false);
  btnZatvori->installEventFilter(this);
  connect(btnZatvori, &QPushButton::clicked, this, &TfrmDump::btnZatvoriClick);

  // Go to an address: the page that holds it.
  lblAdresa = new QLabel(QStringLiteral("Adresa:"), this);
  lblAdresa->setGeometry(90, 16, 44, 25);
  lblAdresa->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edAdresa = new QLineEdit(this);
  edAdresa->setGeometry(138, 16, 52, 25);
  edAdresa->setFont(FixedFont());
  edAdresa->setMaxLength(5);
  edAdresa->setPlaceholderText(QStringLiteral("B000"));
  edAdresa->setToolTip(QStringLiteral("Heksadecimalna adresa, Enter: stranica s njom"));
  connect(edAdresa, &QLineEdit::returnPressed, this, &TfrmDump::edAdresaEnter);
  lblAdresa->setBuddy(edAdresa);

  setTabOrder(ListBox, btnZatvori);
  setTabOrder(btnZatvori, edAdresa);
  ListBox->setFocus();

  Timer = new QTimer(this);
  Timer->setInterval(10);
  connect(Timer, &QTimer::timeout, this, &TfrmDump::TimerTimer);
}

void TfrmDump::ShowViewer() {
  if (!isVisible()) {
    show();
    return;
  }
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TfrmDump::UpdatePageButtons() {
  const int32_t addr = DumpAddr;
  sbMinus->setEnabled(addr > 0);
  sbPlus->setEnabled(addr < 0xFF80);
}

void TfrmDump::sbMinusClick() {
  DumpAddr -= 128;
  UpdatePageButtons();
}

void TfrmDump::sbPlusClick() {
  DumpAddr += 128;
  UpdatePageButtons();
}

void TfrmDump::btnZatvoriClick() { close(); }

int32_t TfrmDump::PageOf(const QString& text) {
  QString digits = text.trimmed();
  if (digits.startsWith(QLatin1Char('$'))) digits.remove(0, 1);
  if (digits.isEmpty() || digits.size() > 4) return -1;
  bool ok = false;
  const uint32_t address = digits.toUInt(&ok, 16);
  if (!ok) return -1;
  return static_cast<int32_t>(address & ~0x7Fu);
}

void TfrmDump::edAdresaEnter() {
  const int32_t page = PageOf(edAdresa->text());
  // A field that names no address turns red and leaves the page alone.
  QPalette look = edAdresa->palette();
  look.setColor(QPalette::Text, page < 0 ? Qt::red : QApplication::palette().color(QPalette::Text));
  edAdresa->setPalette(look);
  if (page < 0) return;
  DumpAddr = page;
  UpdatePageButtons();
}

void TfrmDump::TimerTimer() {
  // Mem is read as it stands, not through the bus: showing the keyboard
  // ports at $BFE0-$BFE7 reads no keyboard row.
  // The 16 lines are rewritten in place rather than emptied and added
  // again: a list emptied at every tick lays its items out only after the
  // paint, so that while running (one event pass a frame) it painted blank.
  // As with a rebuilt list, a line the user selected is deselected.
  if (ListBox->count() != 16) {
    ListBox->clear();
    for (int i = 0; i < 16; ++i) ListBox->addItem(QString());
  }
  for (int i = 0; i < 16; ++i) ListBox->item(i)->setText(DumpLine(Mem, DumpAddr + 8 * i));
  ListBox->clearSelection();
  ListBox->setCurrentRow(-1);
}

void TfrmDump::FormShow() {
  UpdatePageButtons();
  ListBox->clear();
  Timer->start();
}

void TfrmDump::FormClose() { Timer->stop(); }

void TfrmDump::FormKeyDown(uint16_t key) {
  if (key == vkLeft && sbMinus->isEnabled()) sbMinusClick();
  if (key == vkRight && sbPlus->isEnabled()) sbPlusClick();
}

void TfrmDump::showEvent(QShowEvent* event) {
  // A window restored by the system is shown again without being opened.
  if (!event->spontaneous()) FormShow();
  QWidget::showEvent(event);
}

void TfrmDump::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TfrmDump::hideEvent(QHideEvent* event) {
  // Hidden by any means but minimising: the timer stops with the window.
  if (!event->spontaneous()) Timer->stop();
  QWidget::hideEvent(event);
}

static uint16_t VirtualKey(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      return vkLeft;
    case Qt::Key_Right:
      return vkRight;
    default:
      return 0;
  }
}

bool TfrmDump::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the window sees a key before the focused control, and
  // leaves it to the control as well.
  if (watched == ListBox || watched == btnZatvori) {
    if (event->type() == QEvent::KeyPress) {
      FormKeyDown(VirtualKey(static_cast<QKeyEvent*>(event)));
      PreviewedKey = event;
    } else if (event->type() == QEvent::KeyRelease) {
      PreviewedKey = nullptr;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmDump::keyPressEvent(QKeyEvent* event) {
  // A key the focused control passed on to the window was previewed
  // already; the address field keeps its arrows for its text.
  if (event != PreviewedKey && focusWidget() != edAdresa) FormKeyDown(VirtualKey(event));
  PreviewedKey = nullptr;
  event->accept();
}
