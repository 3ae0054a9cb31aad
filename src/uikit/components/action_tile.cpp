/*
 * Assembles a tappable tile from a card, an icon badge and a title, and draws the small mark for
 * appointments in a series. ActionTile handles no input itself: the action goes to its AppCard,
 * which reacts to clicks and keys.
 */
#include "uikit/components/action_tile.h"

#include "l10n/app_localizations.h"
#include "uikit/components/app_card.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

class IconBadge : public QWidget {
 public:
  IconBadge(AppIconKind icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandTint);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // An inset of 12 on each side centres the 24-pixel icon in the 48-pixel badge.
    paintAppIcon(p, icon_, QRectF(12, 12, 24, 24), c.brand, layoutDirection());
  }

 private:
  AppIconKind icon_;
};

}  // namespace

ActionTile::ActionTile(AppIconKind icon, const QString& title, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
  // Has no parent yet: the card's layout adopts it, as the outer layout below adopts the card.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new IconBadge(icon, content), 0, Qt::AlignLeading);
  column->addSpacing(16);
  // Takes up spare height, so the title stays at the bottom of a tall tile while the 16 above
  // remains the least gap.
  column->addStretch(1);
  auto* label = new DirectedText(title, content);
  label->setMaxLines(2);
  label->setLayoutDirectionOverride(true);
  // Ignored keeps a long title from widening the tile; the label takes the width it is given.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  watchTheme(label, [label] {
    const auto t = OrvaneThemeX::of(label);
    label->setFontAndColor(t->font(t->text().title), t->colors().ink);
  });
  column->addWidget(label);
  card_ = new AppCard(content, {20, 20, 20, 20}, std::move(onTap));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
  setAccessibleName(title);
  setAccessibleDescription(QStringLiteral("button"));
}

RecurringBadge::RecurringBadge(const std::optional<QString>& seriesId, int iconSize, QWidget* parent)
    : QWidget(parent), inSeries_(seriesId && !seriesId->isEmpty()), iconSize_(iconSize) {
  // A missing and an empty series id both end here. The explicit hide() keeps the badge hidden
  // when its parent is shown, and layouts skip it.
  if (!inSeries_) {
    setFixedSize(0, 0);
    hide();
    return;
  }
  setFixedSize(iconSize, iconSize);
  watchTheme(this, [this] {
    // The locale is checked before the localizations are looked up; with an unsupported one the
    // tooltip stays unset.
    if (isSupportedLocale(locale())) setToolTip(AppLocalizations::of(this).recurringSeriesTooltip());
  });
}

QSize RecurringBadge::sizeHint() const { return inSeries_ ? QSize(iconSize_, iconSize_) : QSize(0, 0); }

void RecurringBadge::paintEvent(QPaintEvent*) {
  if (!inSeries_) return;
  QPainter p(this);
  paintAppIcon(p, AppIconKind::repeat, QRectF(rect()), OrvaneThemeX::mc(this).inkMuted);
}

}  // namespace qiv
