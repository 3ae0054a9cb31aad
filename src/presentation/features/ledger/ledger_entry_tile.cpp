/*
 * Turns a ledger row into texts and a tone, then paints them as a card. ledgerTileView makes the
 * content decisions without touching a painter; LedgerEntryDelegate::paint calls it each time it
 * draws a row and handles only geometry, fonts and colours. Positions are worked out as if the
 * layout ran left to right and are mirrored just before drawing.
 */
#include "presentation/features/ledger/ledger_entry_tile.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "presentation/features/ledger/ledger_labels.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/fields/text_direction.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QStyle>

namespace qiv {

LedgerTileView ledgerTileView(const LedgerRowItem& row, bool fa,
                              const std::function<std::optional<QString>(const std::optional<QString>&)>& staffBy) {
  const LedgerEntry& e = row.entry;
  LedgerTileView v;
  // Direction is kept apart from tone, so a reversed entry that raises the balance still gets its
  // plus badge, only in the muted colour.
  v.raises = ledgerEntryRaises(e);
  v.tone = row.reversed ? LedgerTileView::Tone::muted
                        : (v.raises ? LedgerTileView::Tone::raises : LedgerTileView::Tone::lowers);
  v.struck = row.reversed;
  v.title = ledgerEntryDisplayTitle(e, fa);
  const MoneyContext money(fa);
  QList<std::optional<QString>> parts;
  parts.append(AppDate::formatAtFor(e.date, fa));
  // The description is trimmed first, so one made only of spaces counts as absent and adds no kind
  // label.
  if (!e.description.trimmed().isEmpty()) parts.append(ledgerRowKindLabel(e, fa));
  if (row.reversed) parts.append(QString::fromUtf16(fa ? u"برگشت‌خورده" : u"Reversed"));
  // Calling an empty std::function throws, so this test lets a caller pass none and leave the
  // author out.
  if (staffBy) parts.append(staffBy(e.createdBy));
  v.subtitle = money.joinParts(parts);
  const Money magnitude = e.amount.isNegative() ? -e.amount : e.amount;
  v.amount = money.money(magnitude.toReal());
  return v;
}

LedgerEntryDelegate::LedgerEntryDelegate(RecordListModel<LedgerRowItem>* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize LedgerEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Before the view has given the option a width, 600 stands in. The height is the same 76 for
  // each row, whatever the text.
  return {option.rect.width() > 0 ? option.rect.width() : 600, kRowHeight};
}

void LedgerEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LedgerRowItem* row = model_->recordAt(index.row());
  if (!row) return;
  auto* view = const_cast<QWidget*>(option.widget);
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const bool fa = AppDate::isFa(view);
  const LedgerTileView v =
      ledgerTileView(*row, fa, [view](const std::optional<QString>& id) { return StaffByContext::staffBy(view, id); });
  const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
  QRect bounds = option.rect;
  if (bounds.width() > kMaxWidth) {
    // Centres the capped card: in a 1400 wide row, x moves by 160 and the width becomes 1080.
    // QRect::setX keeps the right edge and so changes the width, which is why setWidth has to
    // follow it.
    bounds.setX(bounds.x() + (bounds.width() - kMaxWidth) / 2);
    bounds.setWidth(kMaxWidth);
  }
  // Mirrors a rectangle within bounds when the layout is right to left: a 36 wide badge at x 32 of
  // 1080 moves to x 1012. Left to right it is returned unchanged.
  const auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, bounds, logical); };
  // visualAlignment also sets AlignAbsolute, so the painter does not mirror the flag a second time
  // when its own direction is right to left.
  const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
  const Qt::Alignment trailing = QStyle::visualAlignment(dir, Qt::AlignRight);
  const QColor ink = v.tone == LedgerTileView::Tone::muted    ? c.inkMuted
                     : v.tone == LedgerTileView::Tone::raises ? c.danger
                                                              : c.brandDeep;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setLayoutDirection(dir);

  // The half-pixel inset puts the 1 pixel outline on pixel centres, which keeps it sharp. The card
  // needs no mirroring because its margins are symmetric.
  const QRectF card = QRectF(bounds.adjusted(16, 4, -16, -4)).adjusted(0.5, 0.5, -0.5, -0.5);
  p->setPen(QPen(c.line, 1));
  p->setBrush(option.state & QStyle::State_MouseOver ? c.hover : c.surface);
  p->drawRoundedRect(card, 14, 14);

  // The badge: a plus in a circle for what raises the balance, a minus otherwise.
  const QRect badge(bounds.x() + 32, bounds.y() + (bounds.height() - 36) / 2, 36, 36);
  const QRectF disc = visual(badge);
  QColor fill = ink;
  fill.setAlphaF(0.12);
  p->setPen(Qt::NoPen);
  p->setBrush(fill);
  p->drawEllipse(disc);
  const QRectF ring = disc.adjusted(9, 9, -9, -9);
  p->setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(ring);
  const QPointF mid = ring.center();
  const double arm = ring.width() * 0.28;
  // This stroke alone is the minus; the vertical one below completes the plus.
  p->drawLine(QPointF(mid.x() - arm, mid.y()), QPointF(mid.x() + arm, mid.y()));
  if (v.raises) p->drawLine(QPointF(mid.x(), mid.y() - arm), QPointF(mid.x(), mid.y() + arm));

  // The amount at the far end.
  QFont amountFont = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
  amountFont.setStrikeOut(v.struck);
  const QFontMetrics am(amountFont);
  // The amount is measured before the title and subtitle are placed, because they get only the
  // width it leaves over.
  const int amountWidth = am.horizontalAdvance(v.amount) + 4;
  const QRect amountBox(bounds.x() + bounds.width() - 32 - amountWidth, bounds.y(), amountWidth, bounds.height());
  p->setFont(amountFont);
  p->setPen(ink);
  p->drawText(visual(amountBox), trailing | Qt::AlignVCenter, v.amount);

  const int textStart = 32 + 36 + 14;
  // With bounds 600 wide and an amount box of 100, the text gets 600 - 82 - 32 - 100 - 14 = 372.
  // The floor of 40 keeps the width given to eliding positive in a narrow row.
  const int textWidth = std::max(40, bounds.width() - textStart - 32 - amountWidth - 14);
  const QFont titleFont = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
  const QFontMetrics tm(titleFont);
  const QFont subFont = OrvaneThemeX::font(view, &OrvaneText::small);
  const QFontMetrics sm(subFont);
  const int block = tm.lineSpacing() + 3 + sm.lineSpacing();
  const QRect titleBox(bounds.x() + textStart, bounds.y() + (bounds.height() - block) / 2, textWidth, tm.lineSpacing());
  // The title in its own writing direction, on the reading side.
  const Qt::LayoutDirection own = ownTextDirection(v.title).value_or(dir);
  // The inner save and restore confine the title's direction to the title; the subtitle is drawn
  // in the interface's direction again.
  p->save();
  p->setLayoutDirection(own);
  p->setFont(titleFont);
  p->setPen(c.ink);
  // The alignment comes from the interface and the direction from the text, so an English title in
  // a Persian list runs left to right yet sits at the right.
  QTextOption titleOption(leading | Qt::AlignVCenter);
  titleOption.setTextDirection(own);
  titleOption.setWrapMode(QTextOption::NoWrap);
  p->drawText(visual(titleBox), elidedAtItsEnd(tm, v.title, textWidth), titleOption);
  p->restore();
  p->setFont(subFont);
  p->setPen(c.inkMuted);
  const QRect subBox(titleBox.x(), titleBox.bottom() + 3, textWidth, sm.lineSpacing());
  p->drawText(visual(subBox), leading | Qt::AlignVCenter, elidedAtItsEnd(sm, v.subtitle, textWidth));
  p->restore();
}

}  // namespace qiv
