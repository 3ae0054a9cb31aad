/*
 * Lays out the phone header once, in the TopBar constructor, and paints its round icon buttons.
 * Afterwards only the subtitle and the unread count change: setUnread passes the count to the
 * bell, which repaints its badge, and puts the same number into words for screen readers. Texts
 * and the subtitle's colour are chosen at construction, while the button colours are read from the
 * theme at each paint.
 */
#include "presentation/features/navigation/top_bar.h"

#include "core/utils/app_date.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qiv {

namespace {

constexpr int kCircle = 38;
constexpr int kBadgeFrom = 21;

// Below 1 the result is empty, which clears the spoken description. English has a singular, so 1
// gives "1 new alert" and 2 gives "2 new alerts"; the Persian wording is the same for every count
// and uses Persian digits.
QString alertsValue(int n, bool fa) {
  if (n < 1) return {};
  const QString count =
      fa ? QLocale(QLocale::Persian, QLocale::Iran).toString(n) : QLocale(QLocale::English).toString(n);
  if (fa) return count + QStringLiteral(" هشدار جدید");
  return n == 1 ? QStringLiteral("1 new alert") : count + QStringLiteral(" new alerts");
}

}  // namespace

RoundIconButton::RoundIconButton(AppIconKind icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
}

void RoundIconButton::setCount(std::optional<int> count) {
  count_ = count;
  // Going from no count to a count, or back, changes sizeHint, so the layout has to ask for it
  // again.
  updateGeometry();
  update();
}

void RoundIconButton::setDot(bool dot) {
  dot_ = dot;
  update();
}

int RoundIconButton::widestBadge() const {
  QFont f = OrvaneThemeX::font(this, &OrvaneText::micro);
  f.setBold(true);
  const int text = QFontMetrics(f).horizontalAdvance(ShellNavigation::bellBadgeText(100, AppDate::isFa(this)));
  // This is 3 px more than the painted pill's text + 8, which leaves room for the pill's outline
  // at the widget's edge.
  return std::max(14, text + 11);
}

QSize RoundIconButton::sizeHint() const {
  // Even a count of 0 reserves the badge width. If the widest text measures 20 px, the badge needs
  // 31 and the button is 21 + 31 = 52 px wide instead of 38.
  const int width = count_ ? std::max(kCircle, widestBadge() + kBadgeFrom) : kCircle;
  return {width, kCircle};
}

void RoundIconButton::paintIcon(QPainter& p, const QRectF& box, const QColor& color) const {
  paintAppIcon(p, icon_, box, color);
}

void RoundIconButton::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The half-pixel offset puts the 1 px ring on whole pixels. In right-to-left layouts the circle
  // sits at the right edge and the reserved badge space lies to its left.
  const QRectF circle(rtl ? width() - kCircle + 0.5 : 0.5, 0.5, kCircle - 1, kCircle - 1);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  p.drawEllipse(circle);
  paintIcon(p, QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)), c.inkSoft);
  // A positive count hides the dot; with a count of 0 or none, the dot can show.
  if (count_ && *count_ > 0) {
    QFont f = OrvaneThemeX::font(this, &OrvaneText::micro);
    f.setBold(true);
    p.setFont(f);
    const QString text = ShellNavigation::bellBadgeText(*count_, AppDate::isFa(this));
    const int w = std::max(14, QFontMetrics(f).horizontalAdvance(text) + 8);
    // Mirrored around the widget: at a width of 52 with a 28 px pill, it spans 21 to 49 left to
    // right and 3 to 31 right to left.
    const QRectF pill(rtl ? width() - kBadgeFrom - w : kBadgeFrom, 2, w, 14);
    p.setPen(QPen(c.surface, 1.5));
    p.setBrush(c.warn);
    p.drawRoundedRect(pill, 7, 7);
    p.setPen(c.onBrand);
    p.drawText(pill, Qt::AlignCenter, text);
  } else if (dot_) {
    const QPointF at(rtl ? circle.left() + 6 : circle.right() - 6, circle.top() + 6);
    p.setPen(QPen(c.surface, 1.5));
    p.setBrush(c.warn);
    p.drawEllipse(at, 3.5, 3.5);
  }
}

TopBar::TopBar(TopBarOptions options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("topBar"));
  setFixedHeight(kHeight);
  const bool fa = AppDate::isFa(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 12, 0);
  row->setSpacing(8);
  row->addWidget(new QivLogo(30, OrvaneThemeX::mc(this).brand, this));
  subtitle_ = new QLabel(options.subtitle, this);
  subtitle_->setFont(OrvaneThemeX::font(this, &OrvaneText::small));
  // The name includes the alpha channel, so a translucent muted ink keeps its opacity in the style
  // sheet.
  subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(OrvaneThemeX::mc(this).inkMuted.name(QColor::HexArgb)));
  row->addWidget(subtitle_, 1);
  if (options.syncButton) row->addWidget(options.syncButton(this));
  search_ = new RoundIconButton(AppIconKind::search, this);
  search_->setObjectName(QStringLiteral("topBarSearch"));
  search_->setAccessibleName(fa ? QStringLiteral("جست‌وجو") : QStringLiteral("Search"));
  // The search button is shown even without a handler; an empty std::function must not be
  // connected, as calling it on a click would throw.
  if (options.onSearch) connect(search_, &QAbstractButton::clicked, this, options.onSearch);
  row->addWidget(search_);
  if (options.onBell) {
    bell_ = new RoundIconButton(AppIconKind::notifications, this);
    bell_->setObjectName(QStringLiteral("topBarBell"));
    bell_->setAccessibleName(fa ? QStringLiteral("هشدارها") : QStringLiteral("Alerts"));
    connect(bell_, &QAbstractButton::clicked, this, options.onBell);
    row->addWidget(bell_);
  }
  auto* account = new AccountMenuButton(options.account, this);
  row->addWidget(account);
  // Has to come after the bell is created, because setUnread does nothing while bell_ is null.
  setUnread(options.unread);
}

void TopBar::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

void TopBar::setUnread(int unread) {
  if (!bell_) return;
  bell_->setCount(unread);
  bell_->setAccessibleDescription(alertsValue(unread, AppDate::isFa(this)));
}

void TopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), OrvaneThemeX::mc(this).canvas);
}

}  // namespace qiv
