// Every text of the four windows fits its control in the font actually in
// use (whatever the host resolves the window font to): labels, buttons,
// the lists' items and the memory viewer's lines, none cut off and none
// running under a neighbouring control. And the window font is Tahoma
// wherever a Tahoma file is installed.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include "frontend/AboutForm.h"
#include "frontend/DumpForm.h"
#include "frontend/MainForm.h"
#include "frontend/SetupForm.h"
#include "frontend/WindowLook.h"

namespace {

QString Plain(QString text) {
  // "&Prihvati" shows as "Prihvati"; "&&" as "&".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Where a label draws its text, in its parent's coordinates.
QRect TextSpan(const QLabel* label) {
  const QFontMetrics fm(label->font());
  const QRect c = label->contentsRect().translated(label->pos());
  const int w = fm.horizontalAdvance(Plain(label->text()));
  int x = c.left();
  if (label->alignment() & Qt::AlignHCenter) x = c.left() + (c.width() - w) / 2;
  else if (label->alignment() & Qt::AlignRight) x = c.right() + 1 - w;
  return QRect(x, c.top(), w, fm.height());
}

// A problem of every text of window that does not fit, one line each.
QStringList Misfits(QWidget* window) {
  QStringList problems;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisibleTo(window)) continue;
    const QRect span = TextSpan(label);
    const QRect inside = label->contentsRect().translated(label->pos());
    if (span.left() < inside.left() || span.right() > inside.right())
      problems << QStringLiteral("label \"%1\" is cut: %2 px of text in %3 px")
                      .arg(label->text())
                      .arg(span.width())
                      .arg(inside.width());
    if (span.height() > inside.height())
      problems << QStringLiteral("label \"%1\" is cut at the bottom").arg(label->text());
    // No other control covers any of its text.
    for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == label || !other->isVisibleTo(window) || qobject_cast<QLabel*>(other)) continue;
      if (other->geometry().contains(label->geometry())) continue;  // a bevel behind it
      if (other->geometry().intersects(span))
        problems << QStringLiteral("label \"%1\" runs under a %2").arg(label->text(), other->metaObject()->className());
    }
  }
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text().isEmpty() || !button->isVisibleTo(window)) continue;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics fm(button->font());
    int need = fm.horizontalAdvance(Plain(button->text()));
    if (!button->icon().isNull()) need += button->iconSize().width() + 4;
    if (need > room.width())
      problems << QStringLiteral("button \"%1\" needs %2 px, has %3").arg(button->text()).arg(need).arg(room.width());
  }
  for (QComboBox* box : window->findChildren<QComboBox*>()) {
    if (!box->isVisibleTo(window)) continue;
    int room;
    if (QLineEdit* edit = box->lineEdit()) {
      // The edit keeps a margin of two pixels on either side of its text.
      room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
    } else {
      QStyleOptionComboBox option;
      option.initFrom(box);
      room = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
    }
    const QFontMetrics fm(box->font());
    for (int i = 0; i < box->count(); ++i)
      if (fm.horizontalAdvance(box->itemText(i)) > room)
        problems << QStringLiteral("list item \"%1\" needs %2 px, has %3")
                        .arg(box->itemText(i))
                        .arg(fm.horizontalAdvance(box->itemText(i)))
                        .arg(room);
  }
  return problems;
}

}  // namespace

class TTextsFitTest : public QObject {
  Q_OBJECT

  QTemporaryDir WorkDir;

 private slots:
  void initTestCase() {
    QVERIFY(WorkDir.isValid());
#ifdef KAVOR_WITHOUT_TAHOMA_FILE
    // The texts must fit in the fallback font as well.
    TahomaFiles.clear();
#endif
    FilesDirOverride = WorkDir.path().toStdString() + "/";
    ErrorBoxHook = [](const std::string&) {};
    frmMain = new TfrmMain;
    frmAbout = new TfrmAbout(frmMain);
    frmSetup = new TfrmSetup(frmMain);
    frmDump = new TfrmDump(frmMain->Machine.Mem, frmMain->DumpAddr, frmMain);
  }

  void cleanupTestCase() {
    delete frmMain;
    frmMain = nullptr;
    ErrorBoxHook = nullptr;
    FilesDirOverride.clear();
  }

  void windowFontIsTahomaWhereAFileOfItIsInstalled() {
    QCOMPARE(QFontInfo(WindowFont()).pixelSize(), 11);
#ifdef KAVOR_WITHOUT_TAHOMA_FILE
    // Without a file to load, the fallback is a real family of the host.
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) QSKIP("the host has Tahoma");
    QVERIFY(QFontDatabase::hasFamily(QFontInfo(WindowFont()).family()));
    QVERIFY(QFontInfo(WindowFont()).family() != QStringLiteral("Tahoma"));
#else
    if (!QFile::exists(TahomaFiles.value(0)) && !QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
      QSKIP("no Tahoma on this host");
    QCOMPARE(QFontInfo(WindowFont()).family(), QString("Tahoma"));
    QFont bold = WindowFont();
    bold.setBold(true);
    QVERIFY(QFontInfo(bold).bold());
#endif
  }

  void everyTextFitsItsControl_data() {
    QTest::addColumn<QString>("window");
    for (const char* name : {"main", "setup", "about", "viewer"}) QTest::newRow(name) << QString(name);
  }

  void everyTextFitsItsControl() {
    QFETCH(QString, window);
    QWidget* w = window == "main" ? static_cast<QWidget*>(frmMain)
                 : window == "setup" ? static_cast<QWidget*>(frmSetup)
                 : window == "about" ? static_cast<QWidget*>(frmAbout)
                                     : static_cast<QWidget*>(frmDump);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QStringList problems = Misfits(w);
    w->hide();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
  }

  // The widest line of the memory viewer fits its list without a scroll.
  void viewerLinesFitTheirList() {
    frmDump->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmDump));
    const QFontMetrics fm(frmDump->ListBox->font());
    const int line = fm.horizontalAdvance(QStringLiteral("FFF8: FF FF FF FF FF FF FF FF"));
    QVERIFY2(line + 4 <= frmDump->ListBox->viewport()->width(),
             qPrintable(QString("%1 px in %2").arg(line).arg(frmDump->ListBox->viewport()->width())));
    frmDump->hide();
  }
};

QTEST_MAIN(TTextsFitTest)
#include "test_textsfit.moc"
