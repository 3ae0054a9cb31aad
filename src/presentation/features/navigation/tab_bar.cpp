/*
 * Builds and paints the bottom bar from the arguments of the last setTabs call. That call compares
 * them with the stored copy and, on a difference, throws the whole row away and creates new
 * buttons, so a button's state is fixed when it is constructed. The buttons draw themselves with
 * theme colours read at each paint. A click only emits a signal; the highlight moves when setTabs
 * is called with another selected slot.
 */
#include "presentation/features/navigation/tab_bar.h"

#include "core/utils/app_date.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace qiv {

namespace {

// Slot 5 takes its flag from the default case. A slot that label does not know, such as 2, would
// get the flag with an empty caption, so a new slot needs an entry in both switches.
AppIconKind iconOf(int slot) {
  switch (slot) {
    case 0: return AppIconKind::home;
    case 1: return AppIconKind::eventAvailable;
    case 3: return AppIconKind::search;
    case 4: return AppIconKind::sparkle;
    default: return AppIconKind::flag;
  }
}

class Tab : public QAbstractButton {
 public:
  Tab(AppIconKind icon, const QString& text, bool selected, QWidget* parent)
      : QAbstractButton(parent), icon_(icon), selected_(selected) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = selected_ ? c.brand : c.ink;
    if (!selected_) ink.setAlphaF(0.4);
    // Measured from the bottom edge: the icon ends at height - 22 and the caption starts 2 px
    // below it. At the 44 px minimum height the icon's top is exactly at 0.
    paintAppIcon(p, icon_, QRectF((width() - 22) / 2.0, height() - 44, 22, 22), ink);
    QFont f = OrvaneThemeX::font(this, &OrvaneText::tab);
    f.setWeight(selected_ ? QFont::Bold : QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    const QRect textBox(2, height() - 20, width() - 4, 18);
    p.drawText(textBox, Qt::AlignCenter, elidedAtItsEnd(p.fontMetrics(), text(), textBox.width()));
  }

 private:
  AppIconKind icon_;
  bool selected_;
};

// allowed_ only changes the colours. The button stays enabled when booking is not allowed, so
// bookTapped is still emitted and its receiver has to handle that case.
class BookButton : public QAbstractButton {
 public:
  BookButton(const QString& text, bool allowed, QWidget* parent) : QAbstractButton(parent), allowed_(allowed) {
    setObjectName(QStringLiteral("tab:book"));
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(64, TabBar::kHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    // At the minimum height of 78 px the circle spans 2 to 54 and the caption starts at 58.
    const QRectF circle((width() - 52) / 2.0, 2, 52, 52);
    p.setPen(QPen(c.canvas, 3));
    p.setBrush(allowed_ ? c.brand : c.surfaceSunken);
    p.drawEllipse(circle);
    QColor soft = c.ink;
    soft.setAlphaF(0.4);
    paintAppIcon(p, AppIconKind::add, circle.adjusted(14, 14, -14, -14), allowed_ ? c.onBrand : soft);
    QFont f = OrvaneThemeX::font(this, &OrvaneText::tab);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(allowed_ ? c.brand : soft);
    p.drawText(QRect(0, height() - 20, width(), 18), Qt::AlignCenter, text());
  }

 private:
  bool allowed_;
};

}  // namespace

TabBar::TabBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabBar"));
  setFixedHeight(kHeight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 0, 8, 6);
  row_->setSpacing(0);
}

QString TabBar::label(int slot, bool fa) {
  switch (slot) {
    case 0: return fa ? QStringLiteral("خانه") : QStringLiteral("Home");
    case 1: return fa ? QStringLiteral("زمان‌بندی") : QStringLiteral("Schedule");
    case 3: return fa ? QStringLiteral("بیماران") : QStringLiteral("Patients");
    case 4: return fa ? QStringLiteral("هوش مصنوعی") : QStringLiteral("AI");
    case 5: return fa ? QStringLiteral("لابراتوار") : QStringLiteral("Lab");
    default: return {};
  }
}

void TabBar::setTabs(const QList<int>& slots, int selectedSlot, bool showBook, bool bookAllowed) {
  const bool fa = AppDate::isFa(this);
  // An unchanged call keeps the existing buttons, and with them the keyboard focus and a press in
  // progress.
  if (slots == slots_ && selectedSlot == selected_ && showBook == showBook_ && bookAllowed == bookAllowed_ &&
      fa == persian_)
    return;
  slots_ = slots;
  persian_ = fa;
  selected_ = selectedSlot;
  showBook_ = showBook;
  bookAllowed_ = bookAllowed;
  while (QLayoutItem* item = row_->takeAt(0)) {
    // The layout item can go at once, but the widget waits for the event loop: setTabs may be
    // running inside the clicked signal of one of these buttons, which must outlive its own
    // handler.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // Rounding up puts the odd tab before Book: four tabs split 2 and 2, three split 2 and 1. The
  // loop runs one pass beyond the last tab so that Book is still added when firstHalf equals the
  // size, as with one tab or none.
  const qsizetype firstHalf = (slots.size() + 1) / 2;
  for (qsizetype i = 0; i <= slots.size(); ++i) {
    if (i == firstHalf && showBook) {
      auto* book = new BookButton(fa ? QStringLiteral("ثبت نوبت") : QStringLiteral("Book"), bookAllowed, this);
      connect(book, &QAbstractButton::clicked, this, &TabBar::bookTapped);
      row_->addWidget(book, 1, Qt::AlignBottom);
    }
    if (i == slots.size()) break;
    const int slot = slots[i];
    auto* tab = new Tab(iconOf(slot), label(slot, fa), slot == selectedSlot, this);
    tab->setObjectName(QStringLiteral("tab:%1").arg(slot));
    connect(tab, &QAbstractButton::clicked, this, [this, slot] { Q_EMIT tabTapped(slot); });
    row_->addWidget(tab, 1, Qt::AlignBottom);
  }
}

void TabBar::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.fillRect(rect(), c.canvas);
  p.setPen(c.lineSoft);
  p.drawLine(0, 0, width(), 0);
}

}  // namespace qiv
