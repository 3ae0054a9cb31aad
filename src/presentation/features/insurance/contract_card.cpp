/*
 * Lays out and paints insurance contract cards in a grid, one tile per model row, and answers taps
 * and tooltips on them. A contract first becomes a set of display texts, which painting, name
 * eliding and the tooltip all read from the tile. Geometry is worked out left to right inside the
 * card and then mirrored for right-to-left pages by QStyle::visualRect. Painting, hit testing and
 * tooltips call the same rect helpers, so what is drawn and what reacts stay together. The row
 * height is computed apart from the painting, from the same constants and fonts, so the two must
 * change together.
 */
#include "presentation/features/insurance/contract_card.h"

#include "core/utils/app_date.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/insurance_codes.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_style.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// These sizes feed the height, the drawing and the tap rects alike.
constexpr int kContractPadX = 16;
constexpr int kContractPadY = 14;
constexpr int kContractMenu = 40;
constexpr int kContractSpinner = 18;
constexpr int kContractRadius = 16;
// Falls below the header and below each of the three term lines, so the card's height counts it
// four times.
constexpr int kContractLineGap = 6;
// The switch takes taps this far around its box.
constexpr int kContractSwitchReach = 8;

}  // namespace

QString contractShareLabel(bool fa) { return pick(fa, u"Patient share / franchise (%)", u"فرانشیز — سهم بیمار (٪)"); }
QString contractCeilingLabel(bool fa) {
  return pick(fa, u"Default annual ceiling", u"سقف تعهد سالانهٔ پیش‌فرض");
}
QString contractReferralLabel(bool fa) {
  return pick(fa, u"Referral letter required", u"نیاز به معرفی‌نامه");
}

// Leaves out an empty ceiling or referral so that the tooltip, which joins this list with
// newlines, has no blank lines: four entries at least, six with both terms.
QStringList ContractTexts::shown() const {
  QStringList out{name, kind, share};
  if (!ceiling.isEmpty()) out << ceiling;
  if (!referral.isEmpty()) out << referral;
  out << state;
  return out;
}

// An empty ceiling or referral means the contract has no such term, and the painter skips that
// line.
ContractTexts contractTexts(const PayerContract& c, bool fa) {
  ContractTexts t;
  t.name = c.nameFor(fa);
  t.kind = payerKindLabel(fa, c.kind);
  t.share = contractShareLabel(fa) + QStringLiteral(": ") + formatMoney(fa, c.patientSharePercent) +
            (fa ? QStringLiteral("٪") : QStringLiteral("%"));
  // Tests whether a ceiling is present, not its amount, so a ceiling of zero still gets its line.
  if (c.defaultAnnualCeiling)
    t.ceiling =
        contractCeilingLabel(fa) + QStringLiteral(": ") + ClinicConfig::instance().money(fa, *c.defaultAnnualCeiling);
  if (c.requiresReferral) t.referral = contractReferralLabel(fa);
  t.state = c.active ? pick(fa, u"Active", u"فعال") : pick(fa, u"Inactive", u"غیرفعال");
  return t;
}

ContractCardDelegate::ContractCardDelegate(RecordListModel<ContractTile>* model, QObject* parent)
    : CardListDelegate(parent), model_(model) {}

ContractCardDelegate::Fonts::Fonts(const OrvaneTheme& theme)
    : title(theme.font(theme.text().title)),
      small(theme.font(theme.text().small)),
      chip(theme.font(theme.text().chip)) {
  titleHeight = cardLineHeight(title);
  smallHeight = cardLineHeight(small);
  // The height is measured on a sample text because no record is at hand here; the header height
  // relies on a chip being equally tall for other texts.
  chipHeight = statusChipSize(QStringLiteral("0"), chip, false).height();
}

// Used by both sizeHint and paint; with small fonts the header still keeps 28 pixels.
int ContractCardDelegate::headerHeight(const Fonts& f) const { return std::max({f.titleHeight, f.chipHeight, 28}); }

// Asks the application's style and ignores the widget, so the height, the switch's box and its tap
// area work from one size.
QSize ContractCardDelegate::indicatorSize(const QWidget*) {
  const QStyle* style = QApplication::style();
  return {style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight)};
}

QSize ContractCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? cardGridWidth(view) : option.rect.width();
  const int columns = cardGridColumns(width, kMinColumn, kMaxColumns);
  // The view wraps a row that reaches its last pixel.
  const int cellWidth = std::max(1, (width - 1) / columns);
  const Fonts& f = fonts_.of(option.widget);
  const int bottom = std::max(f.smallHeight, indicatorSize(option.widget).height());
  // Room for all three term lines is reserved even when a contract has fewer, so the height
  // doesn't depend on the record. With a 28 header, 16 text and an 18 indicator the body is 28 + 6
  // + 3 * 22 + 18 = 118.
  const int body = headerHeight(f) + kContractLineGap + 3 * (f.smallHeight + kContractLineGap) + bottom;
  return {cellWidth, 2 * kContractPadY + body + 2 * kHalfGap};
}

// Each cell gives up half a gap on every side, so two neighbouring cards stand a whole gap apart.
QRect ContractCardDelegate::cardRect(const QRect& cell) {
  return cell.adjusted(kHalfGap, kHalfGap, -kHalfGap, -kHalfGap);
}

QRect ContractCardDelegate::menuRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect card = cardRect(cell);
  // QRect::right() is the last pixel inside, hence the + 1. For a card at 0 with width 300 the
  // menu starts at 300 - 8 - 40 = 252, or at 8 once mirrored.
  const QRect logical(card.right() + 1 - 8 - kContractMenu, card.top() + 8, kContractMenu, kContractMenu);
  return QStyle::visualRect(direction, card, logical);
}

QRect ContractCardDelegate::spinnerRect(const QRect& cell, Qt::LayoutDirection direction) const {
  const QRect card = cardRect(cell);
  // menuRect is already mirrored, and mirroring it again brings back the left-to-right position
  // that the next step subtracts from.
  const QRect menu = QStyle::visualRect(direction, card, menuRect(cell, direction));
  // QRect::center() rounds down for an even height, and the + 1 makes up for it: a menu spanning 8
  // to 47 has its centre at 27, so the spinner starts at 19 and fills 19 to 36.
  const QRect logical(menu.left() - 4 - kContractSpinner, menu.center().y() - kContractSpinner / 2 + 1,
                      kContractSpinner, kContractSpinner);
  return QStyle::visualRect(direction, card, logical);
}

QRect ContractCardDelegate::switchBox(const QRect& cell, Qt::LayoutDirection direction, const QWidget* view) const {
  const QRect card = cardRect(cell);
  const QSize box = indicatorSize(view);
  const Fonts& f = fonts_.of(view);
  const int bottom = std::max(f.smallHeight, box.height());
  // Measured up from the card's bottom edge, so the switch stays put however many term lines are
  // shown. paint repeats this sum for the state text beside it.
  const int rowTop = card.bottom() + 1 - kContractPadY - bottom;
  const QRect logical(card.right() + 1 - kContractPadX - box.width(), rowTop + (bottom - box.height()) / 2, box.width(),
                      box.height());
  return QStyle::visualRect(direction, card, logical);
}

// An 18 pixel box takes taps over 34 pixels each way.
QRect ContractCardDelegate::switchRect(const QRect& cell, Qt::LayoutDirection direction, const QWidget* view) const {
  return switchBox(cell, direction, view)
      .adjusted(-kContractSwitchReach, -kContractSwitchReach, kContractSwitchReach, kContractSwitchReach);
}

QRect ContractCardDelegate::cardIn(const QModelIndex&, const QRect& cell) const { return cardRect(cell); }

QList<CardButton> ContractCardDelegate::buttonsOf(const QModelIndex&, const QRect& cell,
                                                  const QAbstractItemView* view) const {
  const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
  const bool fa = AppDate::isFa(view);
  // The switch hands over two rects, the box as drawn and the larger one for taps.
  return {{QStringLiteral("menu"), menuRect(cell, dir), {}, -1, pick(fa, u"Actions", u"کارها")},
          {QStringLiteral("switch"), switchBox(cell, dir, view), switchRect(cell, dir, view), 5,
           pick(fa, u"Active", u"فعال")}};
}

// Repeats the header arithmetic of paint, which draws the result, so a change to either must be
// made in both. On a 300 wide card at 0 the end is 248, then 222 beside a spinner, then 154 after
// a 60 wide chip, which leaves 138 for the name.
QString ContractCardDelegate::shownName(const QModelIndex& index, const QRect& cell, const QWidget* view) const {
  const ContractTile* tile = model_->recordAt(index.row());
  if (!tile) return {};
  const ContractTexts& t = tile->texts();
  const Fonts& f = fonts_.of(view);
  const QRect card = cardRect(cell);
  int end = card.right() + 1 - 8 - kContractMenu - 4;
  if (tile->preparing) end -= kContractSpinner + 8;
  // The chip may take a third of the card at most, so a long kind can't push the name out.
  end -= std::min(statusChipSize(t.kind, f.chip, false).width(), card.width() / 3) + 8;
  const int width = std::max(40, end - (card.left() + kContractPadX));
  return elidedAtItsEnd(QFontMetrics(f.title), t.name, width);
}

void ContractCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ContractTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  const bool fa = AppDate::isFa(view);
  const ContractTexts& t = tile->texts();
  const PayerContract& contract = tile->contract;
  const QRect card = cardRect(option.rect);
  // For rects still in left-to-right terms only. Those from menuRect, spinnerRect and switchBox
  // are mirrored already, and passing them through here would flip them back.
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const Fonts& f = fonts_.of(view);

  p->save();
  p->setLayoutDirection(dir);
  p->setRenderHint(QPainter::Antialiasing);
  paintCardFace(*p, option, card, kContractRadius, c.surface, c.line, withAlphaF(c.ink, 0.04));

  // The header: the name from the reading side, then the kind, the spinner and the menu at the end.
  const int top = card.top() + kContractPadY;
  const int header = headerHeight(f);
  const QRect menu = menuRect(option.rect, dir);
  paintAppIcon(*p, AppIconKind::moreVert, QRectF(menu).adjusted(8, 8, -8, -8), c.inkSoft, dir);
  int end = card.right() + 1 - 8 - kContractMenu - 4;
  if (tile->preparing) {
    paintSpinnerArc(*p, QRectF(spinnerRect(option.rect, dir)), turn_, c.brand);
    end -= kContractSpinner + 8;
  }
  const QSize chip = statusChipSize(t.kind, f.chip, false);
  const int chipWidth = std::min(chip.width(), card.width() / 3);
  const QColor kindInk = PayerKind::normalize(contract.kind) == u"basic" ? c.brandDeep : c.warnDeep;
  paintStatusChip(*p, mirrored(QRect(end - chipWidth, top + (header - chip.height()) / 2, chipWidth, chip.height())),
                  t.kind, kindInk, withAlphaF(kindInk, 0.12), std::nullopt, f.chip, dir);
  end -= chipWidth + 8;

  const int textLeft = card.left() + kContractPadX;
  // AlignAbsolute stops Qt from swapping left and right by the text's own direction; without it a
  // Latin name on a Persian page would jump to the far side.
  const Qt::Alignment leading = (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  const auto draw = [&](const QString& text, const QRect& logical, std::optional<Qt::LayoutDirection> own) {
    QTextOption o(leading);
    o.setTextDirection(own.value_or(dir));
    o.setWrapMode(QTextOption::NoWrap);
    p->drawText(mirrored(logical), text, o);
  };
  // A name the clinic typed may be Latin on a Persian page: it keeps its direction on the reading side.
  p->setFont(f.title);
  p->setPen(contract.active ? c.ink : c.inkMuted);
  draw(shownName(index, option.rect, view), QRect(textLeft, top, std::max(40, end - textLeft), header),
       ownTextDirection(t.name));

  const int width = card.width() - 2 * kContractPadX;
  const QFontMetrics small(f.small);
  p->setFont(f.small);
  int y = top + header + kContractLineGap;
  for (const auto& [text, tone] :
       {std::pair{t.share, c.inkSoft}, std::pair{t.ceiling, c.inkSoft}, std::pair{t.referral, c.brand}}) {
    // A missing term takes no line, so the next one moves up and the spare room falls above the
    // state row.
    if (text.isEmpty()) continue;
    p->setPen(tone);
    draw(elidedAtItsEnd(small, text, width), QRect(textLeft, y, width, f.smallHeight), std::nullopt);
    y += f.smallHeight + kContractLineGap;
  }

  const QRect toggle = switchBox(option.rect, dir, view);
  const int bottom = std::max(f.smallHeight, toggle.height());
  const int rowTop = card.bottom() + 1 - kContractPadY - bottom;
  p->setPen(c.inkMuted);
  // Stops 8 pixels short of the switch: on a 300 wide card with an 18 pixel box the text gets 268
  // - 18 - 8 = 242.
  draw(t.state, QRect(textLeft, rowTop, width - toggle.width() - 8, bottom), std::nullopt);
  paintThemeCheckBox(*p, QRectF(toggle), contract.active ? Qt::Checked : Qt::Unchecked, c);
  p->restore();
}

// The small targets are tested before the card as a whole, since they lie inside it. The rect
// given to each tip is the area the pointer must leave for the tip to hide.
bool ContractCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const ContractTile* tile = model_->recordAt(index.row());
  if (event->type() != QEvent::ToolTip || !tile) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const bool fa = AppDate::isFa(view);
  const QRect menu = menuRect(option.rect, option.direction);
  const QRect toggle = switchRect(option.rect, option.direction, view);
  if (menu.contains(event->pos())) {
    QToolTip::showText(event->globalPos(), pick(fa, u"Actions", u"کارها"), view->viewport(), menu);
  } else if (toggle.contains(event->pos())) {
    QToolTip::showText(event->globalPos(), pick(fa, u"Active", u"فعال"), view->viewport(), toggle);
  } else if (tile->preparing && spinnerRect(option.rect, option.direction).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), pick(fa, u"Preparing the PDF…", u"در حال آماده‌سازی PDF…"),
                       view->viewport(), spinnerRect(option.rect, option.direction));
  } else {
    // A name or term cut short shows whole under the pointer.
    QToolTip::showText(event->globalPos(), tile->texts().shown().join(u'\n'), view->viewport(), cardRect(option.rect));
  }
  return true;
}

}  // namespace qiv
