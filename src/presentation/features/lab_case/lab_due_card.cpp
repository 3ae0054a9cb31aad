/*
 * Paints each due lab case as a card in a grid and answers for its size, its button and its
 * tooltips. A tile's texts come from labDueTexts through LabDueTile::texts(), which keeps them, so
 * painting and measuring read the same strings. Positions start from cardRect and are laid out
 * left to right, then mirrored inside the card for right-to-left. The button's rectangle serves
 * painting, tapping and tooltips alike, so a change in receivedRect moves all three. Heights come
 * from the Fonts measured for the view's theme.
 */
#include "presentation/features/lab_case/lab_due_card.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "presentation/features/lab_case/lab_flask_badge.h"
#include "uikit/components/status_chip.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace qiv {

namespace {

// Start and end are reading sides: in a right-to-left layout the 16 px stand on the right.
constexpr int kDuePadStart = 16;
constexpr int kDuePadEnd = 12;
constexpr int kDuePadY = 14;
constexpr int kBadge = 40;
constexpr int kReceived = 40;
constexpr int kDueRadius = 16;

}  // namespace

// Nought days gives "Due today", a negative count (not due yet) gives an empty string, and that
// empty string is what makes the card leave out its chip. English tells 1 from the rest: 1 gives
// "1 day overdue", 3 gives "3 days overdue"; Persian uses one wording for both.
QString labDueLabel(bool fa, int daysLate) {
  if (daysLate == 0) return pick(fa, "Due today", u"سررسید امروز");
  if (daysLate < 0) return {};
  const QString n = QLocale(fa ? QLocale::Persian : QLocale::English).toString(daysLate);
  if (fa) return MoneyContext(true).localDigits(n) + QStringLiteral(" روز از موعد گذشته");
  return daysLate == 1 ? QStringLiteral("1 day overdue") : n + QStringLiteral(" days overdue");
}

namespace {
// A plain int without a lock, so the count holds while labDueTexts is called from one thread.
int textsWorkedOut = 0;
}  // namespace

int labDueTextsWorkedOut() { return textsWorkedOut; }

// The result depends on the tile and the language alone: lateness is counted against tile.now, not
// a clock read here. Kept texts therefore stay right for their tile, and a new day needs a tile
// with a new `now`.
LabDueTexts labDueTexts(const LabDueTile& tile, bool fa) {
  ++textsWorkedOut;
  const LabCase& c = tile.due.labCase;
  LabDueTexts t;
  // Trimmed first, so a name made of spaces counts as unknown.
  const QString name = tile.due.patientName.trimmed();
  t.title = name.isEmpty() ? pick(fa, "Unknown patient", u"بیمار نامشخص") : name;
  t.line =
      MoneyContext(fa).joinParts({AppDate::formatFor(c.expectedReturnDate, fa), isolatedText(c.labName), tile.author});
  const int days = labCaseDaysLate(c, tile.now);
  t.label = labDueLabel(fa, days);
  // Tone and tint are pointers to members of OrvaneColors, not colours, so kept texts outlive a
  // theme change: paint looks them up in the view's current colours. A case not yet due keeps the
  // brand pair set in LabDueTexts.
  if (days > 0) {
    t.tone = &OrvaneColors::danger;
    t.tint = &OrvaneColors::dangerTint;
  } else if (days == 0) {
    t.tone = &OrvaneColors::warn;
    t.tint = &OrvaneColors::warnTint;
  }
  return t;
}

LabDueCardDelegate::LabDueCardDelegate(RecordListModel<LabDueTile>* model, QObject* parent)
    : CardListDelegate(parent), model_(model) {}

int LabDueCardDelegate::layoutWidth(const QAbstractItemView* view) { return cardGridWidth(view); }

int LabDueCardDelegate::columnsFor(int width) { return cardGridColumns(width, kMinColumn, kMaxColumns); }

// Each side gives up 7 px, so two neighbouring cards stand 14 px apart and a cell 374 wide holds a
// card 360 wide.
QRect LabDueCardDelegate::cardRect(const QRect& cell) {
  return cell.adjusted(kHalfGap, kHalfGap, -kHalfGap, -kHalfGap);
}

// QRect::right() is the last pixel inside, hence the + 1. A card at x 7, 360 wide, has right()
// 366, so the button starts at 367 - 12 - 40 = 315 and ends at 354, with 12 px left after it.
// Mirrored for right-to-left it starts at 19, 12 px from the left edge.
QRect LabDueCardDelegate::receivedRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect card = cardRect(cell);
  const QRect logical(card.right() + 1 - kDuePadEnd - kReceived, card.center().y() - kReceived / 2, kReceived,
                      kReceived);
  return QStyle::visualRect(direction, card, logical);
}

// The chip's height is taken from a one-character sample, so that cards with and without a label
// can reserve the same room.
LabDueCardDelegate::Fonts::Fonts(const OrvaneTheme& theme)
    : title(theme.font(theme.text().bodyStrong)),
      small(theme.font(theme.text().small)),
      chip(theme.font(theme.text().chip)) {
  titleHeight = cardLineHeight(title);
  smallHeight = cardLineHeight(small);
  chipHeight = statusChipSize(QStringLiteral("0"), chip, false).height();
}

QRect LabDueCardDelegate::cardIn(const QModelIndex&, const QRect& cell) const { return cardRect(cell); }

// A row without a record has no button. The direction comes from the view here and from the option
// in paint; the two must agree, or the tap area would lie on the other side from the icon.
QList<CardButton> LabDueCardDelegate::buttonsOf(const QModelIndex& index, const QRect& cell,
                                                const QAbstractItemView* view) const {
  if (!model_->recordAt(index.row())) return {};
  CardButton received{QStringLiteral("received"), receivedRect(cell, view ? view->layoutDirection() : Qt::LeftToRight)};
  received.label = pick(AppDate::isFa(view), "Mark received", u"ثبت دریافت");
  return {received};
}

bool LabDueCardDelegate::opensOnTap(const QModelIndex& index) const {
  const LabDueTile* tile = model_->recordAt(index.row());
  return tile && tile->opensPatient;
}

// The index is not used: the height comes from fonts and constants alone, which keeps all cards
// equally tall whatever they say.
QSize LabDueCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? layoutWidth(view) : option.rect.width();
  // A width of 801 in two columns gives cells of (801 - 1) / 2 = 400, so the row ends at 800. The
  // lower bound of 1 keeps a cell from vanishing in a view that has no width yet.
  const int columns = columnsFor(width);
  // The view wraps a row that reaches its last pixel.
  const int cellWidth = std::max(1, (width - 1) / columns);
  const Fonts& f = fonts_.of(option.widget);
  // The text block is the name, a gap of 4, then the taller of line and chip. paint centres a
  // block of this same height, so both sums must change together.
  const int text = f.titleHeight + 4 + std::max(f.smallHeight, f.chipHeight);
  // With a name 20 high and a lower row of 18 the text is 42, more than the badge's 40, and the
  // cell is 28 + 42 + 14 = 84 high.
  return {cellWidth, 2 * kDuePadY + std::max(kBadge, text) + 2 * kHalfGap};
}

// The 12 is the gap after the badge and the 8 the gap before the button. A card of 360 leaves 360
// - 16 - 40 - 12 - 8 - 40 - 12 = 232; a very narrow one still gets 40.
int LabDueCardDelegate::textWidth(const QRect& card) {
  return std::max(40, card.width() - kDuePadStart - kBadge - 12 - 8 - kReceived - kDuePadEnd);
}

// Returns the name first and the line second, cut to the widths paint gives them, or an empty list
// for a row without a record.
QStringList LabDueCardDelegate::shownTexts(const QModelIndex& index, const QRect& cell, const QWidget* view) const {
  const LabDueTile* tile = model_->recordAt(index.row());
  if (!tile) return {};
  const LabDueTexts& t = tile->texts();
  const Fonts& f = fonts_.of(view);
  const int width = textWidth(cardRect(cell));
  // The chip and a gap of 8 are taken from the line, not from the name: of 232 px a chip 90 wide
  // leaves 134. paint works out the same width, and a difference would make the cut text miss its
  // box.
  const int lineWidth =
      t.label.isEmpty() ? width : std::max(20, width - 8 - statusChipSize(t.label, f.chip, false).width());
  return {elidedAtItsEnd(QFontMetrics(f.title), t.title, width),
          elidedAtItsEnd(QFontMetrics(f.small), t.line, lineWidth)};
}

void LabDueCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LabDueTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  const bool fa = AppDate::isFa(view);
  const LabDueTexts& t = tile->texts();
  const QRect card = cardRect(option.rect);
  // Mirrors inside the card, not the cell, so every part keeps its distance from the card's own
  // edges.
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const Fonts& f = fonts_.of(view);

  // The view uses one painter for many cells, so the direction, pen, font and render hint set
  // below are undone by restore.
  p->save();
  p->setLayoutDirection(dir);
  p->setRenderHint(QPainter::Antialiasing);
  // Only a card that opens its patient answers the pointer.
  paintCardFace(*p, option, card, kDueRadius, c.surface, c.line,
                tile->opensPatient ? withAlphaF(c.ink, 0.04) : QColor());

  const QRect badge = mirrored(QRect(card.left() + kDuePadStart, card.center().y() - kBadge / 2, kBadge, kBadge));
  paintLabFlaskBadge(*p, badge, c.*t.tint, c.*t.tone);

  const QStringList shown = shownTexts(index, option.rect, view);
  const int textLeft = card.left() + kDuePadStart + kBadge + 12;
  const int width = textWidth(card);
  // Centres the name and lower row as one block: in a card 70 high a block of 42 starts 14 px
  // down.
  const int textTop = card.top() + (card.height() - (f.titleHeight + 4 + std::max(f.smallHeight, f.chipHeight))) / 2;
  // AlignAbsolute stops Qt from swapping left and right under a right-to-left direction; the side
  // is already chosen here by language.
  const Qt::Alignment leading = (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  // The name keeps its own script's direction; it stands on the reading side.
  QTextOption titleOption(leading);
  titleOption.setTextDirection(ownTextDirection(t.title).value_or(dir));
  titleOption.setWrapMode(QTextOption::NoWrap);
  p->setFont(f.title);
  p->setPen(c.ink);
  p->drawText(mirrored(QRect(textLeft, textTop, width, f.titleHeight)), shown.value(0), titleOption);

  const int lineTop = textTop + f.titleHeight + 4;
  const int lineHeight = std::max(f.smallHeight, f.chipHeight);
  int lineWidth = width;
  if (!t.label.isEmpty()) {
    const QSize chip = statusChipSize(t.label, f.chip, false);
    lineWidth = std::max(20, width - 8 - chip.width());
    // The chip fills the end of the text column: after a line of 134 and the gap of 8 it starts at
    // 142 and ends at 232. Its width is capped at the column's for narrow cards.
    const QRect box = mirrored(QRect(textLeft + lineWidth + 8, lineTop + (lineHeight - chip.height()) / 2,
                                     std::min(chip.width(), width), chip.height()));
    paintStatusChip(*p, box, t.label, c.*t.tone, withAlphaF(c.*t.tone, 0.12), std::nullopt, f.chip, dir);
  }
  QTextOption lineOption(leading);
  lineOption.setTextDirection(dir);
  lineOption.setWrapMode(QTextOption::NoWrap);
  p->setFont(f.small);
  p->setPen(c.inkMuted);
  p->drawText(mirrored(QRect(textLeft, lineTop, lineWidth, lineHeight)), shown.value(1), lineOption);

  // An inset of 9 on each side leaves a 22 px icon in the 40 px square, while the whole square
  // takes the tap.
  paintAppIcon(*p, AppIconKind::checkCircle, QRectF(receivedRect(option.rect, dir)).adjusted(9, 9, -9, -9), c.brand);
  p->restore();
}

// Events other than tooltips, and rows without a record, go to the base class. The rectangles
// passed to showText are in viewport coordinates, and Qt hides the tip once the pointer leaves
// them.
bool LabDueCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  const LabDueTile* tile = model_->recordAt(index.row());
  if (event->type() != QEvent::ToolTip || !tile) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const bool fa = AppDate::isFa(view);
  const QRect received = receivedRect(option.rect, option.direction);
  // Tested before the card, because the button lies inside it and would otherwise show the card's
  // line.
  if (received.contains(event->pos())) {
    QToolTip::showText(event->globalPos(), pick(fa, "Mark received", u"ثبت دریافت"), view->viewport(), received);
    return true;
  }
  // A line cut short shows whole under the pointer.
  QToolTip::showText(event->globalPos(), tile->texts().line, view->viewport(), cardRect(option.rect));
  return true;
}

}  // namespace qiv
