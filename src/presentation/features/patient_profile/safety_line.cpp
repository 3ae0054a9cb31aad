/*
 * Draws the safety texts as one clickable line and lays it out for either reading direction. New
 * texts and language changes both lead to refresh(), which rebuilds the cached summary that
 * sizeHint() and paintEvent() read. The button holds no open or closed state of its own; whoever
 * connects to clicked() decides what follows.
 */
#include "presentation/features/patient_profile/safety_line.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace qiv {
namespace {

constexpr int kLinePad = 10;
constexpr int kLineIcon = 18;
constexpr int kGap = 8;

}  // namespace

SafetyLineButton::SafetyLineButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  refresh();
}

void SafetyLineButton::setTexts(const QStringList& texts) {
  texts_ = texts;
  refresh();
}

QString SafetyLineButton::countText() const {
  if (texts_.size() < 2) return {};
  const QString n = QString::number(texts_.size());
  return AppDate::isFa(this) ? faDigits(n) : n;
}

// Has to run after a change of texts_ or of the language. updateGeometry() is needed besides
// update(): a longer summary changes sizeHint(), and the layout asks for it again only when told.
void SafetyLineButton::refresh() {
  const bool fa = AppDate::isFa(this);
  summary_ = safety::summary(texts_, fa);
  setText(summary_);
  setAccessibleName(summary_);
  setAccessibleDescription(fa ? QStringLiteral("نمایش همهٔ هشدارها") : QStringLiteral("Show all alerts"));
  setToolTip(accessibleDescription());
  updateGeometry();
  update();
}

QSize SafetyLineButton::sizeHint() const {
  const QFontMetrics fm(OrvaneThemeX::font(this, &OrvaneText::body));
  return {fm.horizontalAdvance(summary_) + 2 * kLineIcon + 3 * kGap + 2 * kLinePad + fm.horizontalAdvance(countText()),
          std::max(kLineIcon, fm.height()) + 2 * kLinePad};
}

QSize SafetyLineButton::minimumSizeHint() const {
  // Lets a long summary be cut instead of widening the page: 36 for two icons, 20 of padding, 16
  // of gaps and 40 for text make 112.
  return {2 * kLineIcon + 2 * kLinePad + 2 * kGap + 40, sizeHint().height()};
}

void SafetyLineButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) refresh();
}

void SafetyLineButton::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The full card's tint and border, so the two forms read as one thing.
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(box, c.dangerTint);
  p.setPen(QPen(QColor(c.danger.red(), c.danger.green(), c.danger.blue(), hasFocus() ? 200 : 80), 1));
  p.drawPath(box);

  // Laid out start to end, then mirrored for right-to-left.
  const QRect inner = rect().adjusted(kLinePad, 0, -kLinePad, 0);
  // x counts from the start edge, and visualRect() flips the box in a right-to-left layout: in a
  // width of 300, a box at 10 that is 18 wide lands at 272.
  const auto place = [&](int x, int w) {
    return QStyle::visualRect(layoutDirection(), rect(), QRect(x, 0, w, height()));
  };
  const QFont font = OrvaneThemeX::font(this, &OrvaneText::body);
  const QFontMetrics fm(font);
  const QString count = countText();
  const int countWidth = count.isEmpty() ? 0 : fm.horizontalAdvance(count) + kGap;
  int x = inner.left();
  const QRect warn = place(x, kLineIcon);
  paintAppIcon(p, AppIconKind::errorOutline, QRectF(warn.x(), (height() - kLineIcon) / 2.0, kLineIcon, kLineIcon),
               c.danger);
  x += kLineIcon + kGap;
  // The text gets what the fixed parts leave. With a width of 300 and a count 7 wide, x is 36 and
  // 289 - 36 - 15 - 18 - 8 = 212; the count then starts at 256 and the chevron at 271.
  const int textWidth = std::max(0, inner.right() - x - countWidth - kLineIcon - kGap);
  p.setFont(font);
  p.setPen(c.ink);
  const Qt::LayoutDirection dir = summary_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  // The alignment follows the screen while the painter's direction follows the summary's own
  // script; AlignAbsolute keeps Qt from swapping left and right when the two differ.
  const int align =
      Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  p.setLayoutDirection(dir);
  p.drawText(place(x, textWidth), align, elidedAtItsEnd(fm, summary_, textWidth));
  x += textWidth + kGap;
  if (!count.isEmpty()) {
    p.setPen(c.danger);
    p.drawText(place(x, countWidth - kGap), Qt::AlignCenter, count);
    x += countWidth;
  }
  const QRect more = place(inner.right() - kLineIcon, kLineIcon);
  paintAppIcon(p, AppIconKind::chevronDown, QRectF(more.x(), (height() - kLineIcon) / 2.0, kLineIcon, kLineIcon),
               c.inkSoft);
}

}  // namespace qiv
