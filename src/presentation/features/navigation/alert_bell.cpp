/*
 * Draws the alert bell and keeps its words in step with the alert feed. The constructor, the
 * feed's countChanged signal and a language change all lead to show, which sets the accessible
 * texts, the tooltip and, for the round look, the badge. The rail look paints itself from a fresh
 * reading of the count, while the round look leaves its painting to RoundIconButton. Having no
 * feed is a state of its own, told apart from a count of 0 by an empty optional.
 */
#include "presentation/features/navigation/alert_bell.h"

#include "core/utils/app_date.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/navigation/shell_seams.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>

namespace qiv {

namespace {

QString localNumber(int n, bool fa) {
  return fa ? QLocale(QLocale::Persian, QLocale::Iran).toString(n) : QLocale(QLocale::English).toString(n);
}

}  // namespace

AlertBell::AlertBell(AlertFeed* feed, Look look, std::function<void()> onBell, QWidget* parent)
    : RoundIconButton(AppIconKind::notifications, parent), feed_(feed), look_(look), onBell_(std::move(onBell)) {
  setObjectName(look == Look::rail ? QStringLiteral("railBell") : QStringLiteral("alertBell"));
  connect(this, &QAbstractButton::clicked, this, &AlertBell::press);
  if (feed_) connect(feed_, &CountFeed::countChanged, this, [this](int n) { show(n); });
  // Called once by hand, so the texts are set before the first signal and also when there is no
  // feed.
  show(unread());
}

std::optional<int> AlertBell::unread() const {
  // The guarded pointer turns null when the feed is destroyed, so a bell that outlives its feed
  // also answers none.
  if (!feed_) return std::nullopt;
  return std::max(0, feed_->count());
}

QString AlertBell::notAvailableText(bool fa) {
  return fa ? QStringLiteral("هشدارها هنوز در این دستگاه در دسترس نیستند.")
            : QStringLiteral("Alerts aren't available on this device yet.");
}

QString AlertBell::countSentence(std::optional<int> unread, bool fa) {
  if (!unread) return notAvailableText(fa);
  const int n = *unread;
  // Persian uses one wording for 1 and for more, so only English needs the separate singular
  // below.
  if (fa) return n < 1 ? QStringLiteral("هشدار جدیدی نیست") : localNumber(n, true) + QStringLiteral(" هشدار جدید");
  if (n < 1) return QStringLiteral("No new alerts");
  return n == 1 ? QStringLiteral("1 new alert") : localNumber(n, false) + QStringLiteral(" new alerts");
}

// This name hides QWidget::show inside the class: a call here sets the count's texts and does not
// make the widget visible.
void AlertBell::show(std::optional<int> n) {
  const bool fa = AppDate::isFa(this);
  setAccessibleName(fa ? QStringLiteral("هشدارها") : QStringLiteral("Alerts"));
  // Assistive technology reads the count as the bell's value, only from one alert.
  setAccessibleDescription(!n ? notAvailableText(fa) : *n >= 1 ? countSentence(n, fa) : QString());
  // The rail's tooltip tells the count, while the round bell's says just "Alerts" unless there is
  // no feed.
  setToolTip(look_ == Look::rail || !n ? countSentence(n, fa) : accessibleName());
  // The round bell keeps the badge's width from 0 on, so the bar does not move as alerts come.
  if (look_ == Look::round) setCount(n);
  updateGeometry();
  update();
}

void AlertBell::press() {
  if (!feed_) {
    showAppNotice(this, notAvailableText(AppDate::isFa(this)));
    return;
  }
  if (onBell_) onBell_();
}

QSize AlertBell::sizeHint() const {
  if (look_ == Look::round) return RoundIconButton::sizeHint();
  QFont f = OrvaneThemeX::font(this, &OrvaneText::small);
  const int text = QFontMetrics(f).horizontalAdvance(ShellNavigation::bellBadgeText(100, AppDate::isFa(this)));
  // Margin 8, icon 20, gap 4, text, margin 8. Measuring the badge text for 100 keeps the width the
  // same whatever the count: a text 24 wide gives 64.
  return {8 + 20 + 4 + text + 8, 36};
}

void AlertBell::paintEvent(QPaintEvent* event) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const std::optional<int> n = unread();
  if (look_ == Look::round) {
    RoundIconButton::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.railHover);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QColor ink = n && *n > 0 ? c.warn : c.onRailMuted;
  const QRectF icon(rtl ? width() - 8 - 20 : 8, (height() - 20) / 2.0, 20, 20);
  paintAppIcon(p, AppIconKind::notifications, icon, ink);
  if (n && *n > 0) {
    p.setPen(c.warn);
    QFont f = OrvaneThemeX::font(this, &OrvaneText::small);
    f.setBold(true);
    p.setFont(f);
    // The text takes the space beyond the icon, 4 away from it. At width 64 the icon spans 8 to 28
    // and the text 32 to 64; right to left, the icon spans 36 to 56 and the text 0 to 32.
    const QRect text = rtl ? QRect(0, 0, int(icon.left()) - 4, height())
                           : QRect(int(icon.right()) + 4, 0, width() - int(icon.right()) - 4, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, ShellNavigation::bellBadgeText(*n, AppDate::isFa(this)));
  }
}

void AlertBell::paintIcon(QPainter& p, const QRectF& box, const QColor& color) const {
  // Dimmed while there is no alert centre to follow.
  paintAppIcon(p, AppIconKind::notifications, box, feed_ ? color : OrvaneThemeX::mc(this).inkFaint);
}

void AlertBell::changeEvent(QEvent* event) {
  // The texts were built in the earlier language, so they are set again from the present count.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) show(unread());
  RoundIconButton::changeEvent(event);
}

}  // namespace qiv
