/*
 * Draws a pill with an icon and a short label that follow a SyncIndicator's view. render() puts
 * the headline's icon, colour role, label and tooltip into the widget and asks for a new layout;
 * sizeHint() measures that label, and paintEvent() places the icon and draws as much of the label
 * as fits.
 */
#include "presentation/features/sync_status/sync_status_button.h"

#include "l10n/app_localizations.h"
#include "presentation/features/sync_status/sync_icons.h"
#include "presentation/features/sync_status/sync_status_texts.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qiv {
namespace {
constexpr int kIcon = 18;
constexpr int kPad = 12;
constexpr int kGap = 8;
}  // namespace

SyncStatusButton::SyncStatusButton(SyncStatus* status, std::function<void()> openSheet,
                                   std::shared_ptr<SyncTimers> timers, QWidget* parent)
    : QAbstractButton(parent), indicator_(new SyncIndicator(status, std::move(timers), this)) {
  setObjectName(QStringLiteral("syncStatusButton"));
  setCursor(Qt::PointingHandCursor);
  icon_ = new SyncIconView(SyncIcon::cloudOff, kIcon, &OrvaneColors::inkMuted, this);
  connect(this, &QAbstractButton::clicked, this, [openSheet = std::move(openSheet)] {
    if (openSheet) openSheet();
  });
  connect(indicator_, &SyncIndicator::viewChanged, this, [this](const SyncIndicatorView& view) { render(view); });
  watchTheme(this, [this] { update(); });
  // The signal brings changes from here on, so the view already there is rendered by hand.
  render(indicator_->view());
}

void SyncStatusButton::render(const SyncIndicatorView& view) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const SyncLook look = syncHeadlineLook(view.headline);
  icon_->setIcon(look.icon);
  icon_->setColorRole(look.color);
  setText(syncRailLabel(t, view.headline, view.headlineSnapshot));
  const QString label = syncHeadlineLabel(t, view.headline, view.headlineSnapshot);
  setToolTip(label);
  setAccessibleName(label);
  // A banner says it louder; the clock skew one leaves room beside it.
  setVisible(!view.bannerShowing());
  // The label may have a new width, and sizeHint() is built from it.
  updateGeometry();
  update();
}

QSize SyncStatusButton::sizeHint() const {
  const QFontMetrics fm(OrvaneThemeX::font(this, &OrvaneText::small));
  // A label 60 wide asks for 12 + 18 + 8 + 60 + 12 = 110. The height is at least 32 and grows with
  // a large font.
  return {kPad + kIcon + kGap + fm.horizontalAdvance(text()) + kPad, std::max(32, fm.height() + 14)};
}

void SyncStatusButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
  p.fillPath(pill, underMouse() ? c.hover : c.surface);
  p.setPen(QPen(c.lineSoft, 1));
  p.drawPath(pill);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int iconX = rtl ? width() - kPad - kIcon : kPad;
  // The icon is a child widget that no layout holds, so it is moved here to suit the present size
  // and direction.
  icon_->move(iconX, (height() - kIcon) / 2);
  p.setFont(OrvaneThemeX::font(this, &OrvaneText::small));
  // Text in the muted ink is drawn in inkSoft instead; other colours are shared with the icon. The
  // test compares colours, not roles.
  p.setPen(c.*(icon_->colorRole()) == c.inkMuted ? c.inkSoft : c.*(icon_->colorRole()));
  // Both directions leave the same width, 60 for a button of 110, which matches sizeHint(); in a
  // narrower button the label is fitted to what is left.
  const QRect textRect = rtl ? QRect(kPad, 0, width() - 2 * kPad - kIcon - kGap, height())
                             : QRect(kPad + kIcon + kGap, 0, width() - 2 * kPad - kIcon - kGap, height());
  const QFontMetrics fm(p.font());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading,
             fittedRailLabel(text(), textRect.width(), [&fm](const QString& s) { return fm.horizontalAdvance(s); }));
}

void SyncStatusButton::changeEvent(QEvent* event) {
  // render() fetches the label in the new language and repaints, which mirrors icon and text.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange)
    render(indicator_->view());
  QAbstractButton::changeEvent(event);
}

}  // namespace qiv
