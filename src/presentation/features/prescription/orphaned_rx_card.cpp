/*
 * Turns an unsigned draft into three texts and paints them as a card of fixed height. The wording
 * comes from orphanedRxTexts, which the tile calls through its texts(); shownTexts then cuts it to
 * the card's width, and paint draws exactly those strings. Size, painting, hit areas and tooltips
 * share the same rectangle helpers and constants, so what is drawn and what answers the pointer
 * stay in step. Positions are worked out left to right and mirrored inside the card for a
 * right-to-left layout.
 */
#include "presentation/features/prescription/orphaned_rx_card.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

constexpr int kOrphanPadX = 16;
constexpr int kOrphanPadY = 14;
constexpr int kOrphanIcon = 28;
constexpr int kOrphanDelete = 40;
constexpr int kOrphanRadius = 16;
constexpr int kOrphanLineGap = 4;

// `text` wrapped to `width` on at most two lines, the second cut with "…" when more would follow.
QStringList atMostTwoLines(const QString& text, const QFont& font, int width) {
  // Only the first line is laid out; whatever follows it goes to the second line as one piece and
  // is elided there.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  QStringList lines;
  int rest = int(text.size());
  if (first.isValid()) {
    first.setLineWidth(width);
    lines.append(text.mid(first.textStart(), first.textLength()).trimmed());
    // The offset counts the spaces that trimming hides. If "Amoxicillin, Ibuprofen" breaks after
    // the space, the first line shows 12 characters but rest is 13, so the second starts at
    // "Ibuprofen".
    rest = first.textStart() + first.textLength();
  }
  layout.endLayout();
  if (rest < text.size()) lines.append(elidedAtItsEnd(QFontMetrics(font), text.mid(rest).trimmed(), width));
  return lines;
}

}  // namespace

OrphanedRxTexts orphanedRxTexts(const OrphanedRxDraft& d, bool fa) {
  const MoneyContext money(fa);
  OrphanedRxTexts t;
  t.title = d.patientName.isEmpty() ? pick(fa, u"Unknown patient", u"بیمار نامشخص") : d.patientName;
  const QString author =
      rxIsolate(d.authorName.isEmpty() ? pick(fa, u"a former team member", u"یکی از کارکنان سابق") : d.authorName);
  t.line1 = money.joinParts(
      {AppDate::formatAtFor(d.prescription.date, fa),
       fa ? QStringLiteral("تهیه‌کننده: ") + author : QStringLiteral("Prepared by ") + author});
  QList<std::optional<QString>> shown;
  for (const Medication& m : decodeMedications(d.prescription.medicationsJson)) {
    // Entries without a name are skipped, so a draft holding nothing else reads as having no
    // medications. A name the catalog does not know is shown as typed, trimmed.
    if (m.name.trimmed().isEmpty()) continue;
    // The name as a prescription shows it (the catalog's, in the screen's language), without the rest of its line.
    const DrugEntry* entry = catalogDrugNamed(m.name);
    shown << rxIsolate(entry ? entry->name(fa) : m.name.trimmed());
  }
  t.line2 = shown.isEmpty() ? pick(fa, u"No medications yet", u"هنوز دارویی ثبت نشده است") : money.joinParts(shown);
  return t;
}

OrphanedRxCardDelegate::OrphanedRxCardDelegate(RecordListModel<OrphanedRxTile>* model, QObject* parent)
    : CardListDelegate(parent), model_(model) {}

QRect OrphanedRxCardDelegate::cardRect(const QRect& cell) { return cell.adjusted(0, kHalfGap, 0, -kHalfGap); }

QRect OrphanedRxCardDelegate::deleteRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect card = cardRect(cell);
  // QRect::right() is one less than the true edge, hence the + 1. In a card at 0 that is 300 wide
  // the button starts at 300 - 8 - 40 = 252 and leaves 8 free; mirrored, it starts at 8.
  const QRect logical(card.right() + 1 - 8 - kOrphanDelete, card.top() + 6, kOrphanDelete, kOrphanDelete);
  return QStyle::visualRect(direction, card, logical);
}

OrphanedRxCardDelegate::Fonts::Fonts(const OrvaneTheme& theme)
    : title(theme.font(theme.text().bodyStrong)), small(theme.font(theme.text().small)) {
  titleHeight = cardLineHeight(title);
  smallHeight = cardLineHeight(small);
}

QRect OrphanedRxCardDelegate::cardIn(const QModelIndex&, const QRect& cell) const { return cardRect(cell); }

QList<CardButton> OrphanedRxCardDelegate::buttonsOf(const QModelIndex& index, const QRect& cell,
                                                    const QAbstractItemView* view) const {
  const OrphanedRxTile* tile = model_->recordAt(index.row());
  // The rectangle handed out is the one paint uses for the icon, and both depend on actions, so a
  // button that is not drawn cannot be pressed.
  if (!tile || !tile->actions) return {};
  return {{QStringLiteral("delete"),
           deleteRect(cell, view ? view->layoutDirection() : Qt::LeftToRight),
           {},
           -1,
           pick(AppDate::isFa(view), u"Delete", u"حذف")}};
}

bool OrphanedRxCardDelegate::opensOnTap(const QModelIndex& index) const {
  const OrphanedRxTile* tile = model_->recordAt(index.row());
  return tile && tile->actions;
}

QSize OrphanedRxCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? cardGridWidth(view) : option.rect.width();
  const Fonts& f = fonts_.of(option.widget);
  // Three small lines are counted whether or not the medications need their second one, which
  // keeps the height the same for all cards, as the page's uniform item sizes require. With a
  // title of 20 and small lines of 16 the text takes 20 + 3 * 20 = 80, and the cell 28 + 80 + 10 =
  // 118.
  const int text = f.titleHeight + 3 * (kOrphanLineGap + f.smallHeight);
  return {std::max(1, width), 2 * kOrphanPadY + std::max(kOrphanIcon, text) + 2 * kHalfGap};
}

// A card 360 wide leaves 360 - 112 = 248 for text, from 56 to 304, with the button at 312. The
// floor of 40 keeps a very narrow card from giving a zero or negative width.
int OrphanedRxCardDelegate::textWidth(const QRect& card) {
  return std::max(40, card.width() - kOrphanPadX - kOrphanIcon - 12 - 8 - kOrphanDelete - 8);
}

// Gives three entries, or an empty list when the row has no record. The third may hold a line
// break, which paint splits on again.
QStringList OrphanedRxCardDelegate::shownTexts(const QModelIndex& index, const QRect& cell, const QWidget* view) const {
  const OrphanedRxTile* tile = model_->recordAt(index.row());
  if (!tile) return {};
  const Fonts& f = fonts_.of(view);
  const int width = textWidth(cardRect(cell));
  return {elidedAtItsEnd(QFontMetrics(f.title), tile->texts().title, width),
          elidedAtItsEnd(QFontMetrics(f.small), tile->texts().line1, width),
          atMostTwoLines(tile->texts().line2, f.small, width).join(u'\n')};
}

void OrphanedRxCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const OrphanedRxTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  const bool fa = AppDate::isFa(view);
  const QRect card = cardRect(option.rect);
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const Fonts& f = fonts_.of(view);

  p->save();
  p->setLayoutDirection(dir);
  p->setRenderHint(QPainter::Antialiasing);
  // Only a card the member may open answers the pointer.
  paintCardFace(*p, option, card, kOrphanRadius, c.surface, c.line, tile->actions ? withAlphaF(c.ink, 0.04) : QColor());

  const int top = card.top() + kOrphanPadY;
  paintAppIcon(*p, AppIconKind::receipt,
               QRectF(mirrored(QRect(card.left() + kOrphanPadX, top, kOrphanIcon, kOrphanIcon))), c.brand);

  const QStringList shown = shownTexts(index, option.rect, view);
  const int textLeft = card.left() + kOrphanPadX + kOrphanIcon + 12;
  const int width = textWidth(card);
  // AlignAbsolute stops Qt from swapping left and right by each text's own direction, so a Latin
  // name on a Persian card still sits at the right edge.
  const Qt::Alignment leading = (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  // Each line may hold a name of the other script: it keeps that script's direction on the reading side.
  const auto draw = [&](const QString& text, const QRect& logical) {
    QTextOption o(leading);
    o.setTextDirection(ownTextDirection(text).value_or(dir));
    o.setWrapMode(QTextOption::NoWrap);
    p->drawText(mirrored(logical), text, o);
  };
  p->setFont(f.title);
  p->setPen(c.ink);
  draw(shown.value(0), QRect(textLeft, top, width, f.titleHeight));
  int y = top + f.titleHeight + kOrphanLineGap;
  p->setFont(f.small);
  p->setPen(c.inkSoft);
  draw(shown.value(1), QRect(textLeft, y, width, f.smallHeight));
  p->setPen(c.inkMuted);
  // y still stands at the day and author line, so it moves down before each draw. With the heights
  // 20 and 16 and a top of 19, that line is at 43 and the medications at 63 and 83.
  for (const QString& line : shown.value(2).split(u'\n')) {
    y += f.smallHeight + kOrphanLineGap;
    draw(line, QRect(textLeft, y, width, f.smallHeight));
  }

  if (tile->actions) {
    const QRect remove = deleteRect(option.rect, dir);
    // The icon is drawn at 24 inside the button's 40, while the whole 40 takes the press.
    paintAppIcon(*p, AppIconKind::deleteOutline, QRectF(remove).adjusted(8, 8, -8, -8), c.inkSoft, dir);
  }
  p->restore();
}

bool OrphanedRxCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  const OrphanedRxTile* tile = model_->recordAt(index.row());
  if (event->type() != QEvent::ToolTip || !tile) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const bool fa = AppDate::isFa(view);
  const QRect remove = deleteRect(option.rect, option.direction);
  // The button lies inside the card, so it is tested first; otherwise the medications' tip would
  // cover it. The rectangle passed along hides the tip once the pointer leaves it.
  if (tile->actions && remove.contains(event->pos())) {
    QToolTip::showText(event->globalPos(), pick(fa, u"Delete", u"حذف"), view->viewport(), remove);
    return true;
  }
  // Medications cut short show whole under the pointer.
  QToolTip::showText(event->globalPos(), tile->texts().line2, view->viewport(), cardRect(option.rect));
  return true;
}

}  // namespace qiv
