/*
 * Turns open invitations into ready-made row texts and paints those rows as cards. teamPendingTile
 * works out the strings and flags of one row, and TeamPendingTiles keeps finished rows by
 * invitation id, so a repeated call reuses them. The delegate formats no invitation data itself:
 * it reads a finished tile from the model by row number and lays it out. sizeHint, revokeRect and
 * paint share the same constants and the gap below the card, so a change to one of these measures
 * must suit all three. The spinner moves only through the angle set from outside before a repaint.
 */
#include "presentation/features/team/team_pending_tile.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "uikit/fields/text_direction.h"
#include "uikit/lists/card_paint.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPolygonF>
#include <QTextOption>

namespace qiv {

namespace {

constexpr int kPendingPadX = 14;
constexpr int kPendingPadY = 10;
constexpr int kGlyph = 40;
constexpr int kPendingRadius = 16;
// Also a lower bound in sizeHint, so large or small fonts never make a card shorter than its
// button.
constexpr int kButtonHeight = 36;

// Rounds up because font heights can be fractional; rounding down could clip the line.
int pendingLineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

void drawLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment, Qt::LayoutDirection direction) {
  // The caller has already picked left or right for the interface, and AlignAbsolute stops Qt from
  // flipping that choice again for right-to-left text.
  QTextOption option(alignment | Qt::AlignAbsolute | Qt::AlignVCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  p->setFont(font);
  p->setPen(color);
  // Elided to the box width first, since the option forbids wrapping and a long name would
  // otherwise run under the button.
  p->drawText(box, elidedAtItsEnd(QFontMetricsF(font), text, box.width()), option);
}

}  // namespace

TeamPendingTile teamPendingTile(const PendingInvitation& i, const AdminTeamState& s, bool mayManage, bool fa,
                                const DateTime& now, const std::function<QString(const QString&)>& phone) {
  TeamPendingTile t;
  t.id = i.id;
  t.title = inviteLabel(i, fa);
  // This one flag picks both the wording of the date below and the subtitle's colour in paint. An
  // invitation without an expiry is not expired and gets no date part.
  t.expired = inviteExpired(i, now);
  QList<std::optional<QString>> parts{userRoleLabel(i.role, fa)};
  const QString contact = i.contactPhone.value_or(QString()).trimmed();
  // A blank phone adds no part; without a formatter the number is still isolated from the
  // surrounding text.
  if (!contact.isEmpty()) parts.append(phone ? phone(contact) : isolatedText(contact));
  if (i.expiresAt)
    parts.append((t.expired ? (fa ? QStringLiteral("منقضی\u200cشده در ") : QStringLiteral("Expired "))
                            : (fa ? QStringLiteral("اعتبار تا ") : QStringLiteral("Expires "))) +
                 AppDate::formatAtFor(*i.expiresAt, fa));
  t.subtitle = joinParts(parts, fa);
  t.busy = s.busyInvites.contains(i.id);
  t.mayRevoke = mayManage;
  t.revokeText = fa ? QStringLiteral("لغو") : QStringLiteral("Revoke");
  return t;
}

QList<TeamPendingTile> TeamPendingTiles::tilesFor(const AdminTeamState& s, const TeamViewer& viewer, bool fa,
                                                  const DateTime& now,
                                                  const std::function<QString(const QString&)>& phone) {
  // Filled from this call's invitations alone, so entries of invitations that have gone are
  // dropped when it replaces kept_.
  QHash<QString, Kept> next;
  next.reserve(s.pending.size());
  QList<TeamPendingTile> out;
  out.reserve(s.pending.size());
  for (const PendingInvitation& i : s.pending) {
    const bool mayManage = i.role != UserRole::manager || viewer.isOwner;
    const auto kept = kept_.constFind(i.id);
    // The expiry flag is compared as well because time passes without the invitation changing: a
    // row built at 11:59 for a 12:00 expiry says "Expires", and at 12:01 the flags differ, so it
    // is rebuilt as "Expired".
    Kept k = kept != kept_.constEnd() && kept->invitation == i && kept->fa == fa &&
                     kept->tile.expired == inviteExpired(i, now)
                 ? *kept
                 : Kept{i, fa, teamPendingTile(i, s, mayManage, fa, now, phone)};
    // A reused tile still carries the flags of the previous call, so both are overwritten.
    k.tile.busy = s.busyInvites.contains(i.id);
    k.tile.mayRevoke = mayManage;
    // The copy must come before the next line moves k away.
    out.append(k.tile);
    next.insert(i.id, std::move(k));
  }
  kept_ = std::move(next);
  return out;
}

// The model is held as a plain pointer and not owned, so it must outlive any painting.
TeamPendingDelegate::TeamPendingDelegate(RecordListModel<TeamPendingTile>* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize TeamPendingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : option.rect.width();
  const int text = pendingLineHeight(OrvaneThemeX::font(option.widget, &OrvaneText::bodyStrong)) + 2 +
                   pendingLineHeight(OrvaneThemeX::font(option.widget, &OrvaneText::small));
  // The row is the card plus the gap below it. With 38 pixels of text the glyph's 40 wins: 40 + 20
  // + 8 = 68.
  return {width, std::max({kGlyph, kButtonHeight, text}) + 2 * kPendingPadY + kGap};
}

QRect TeamPendingDelegate::revokeRect(const QRect& row, Qt::LayoutDirection direction, const QWidget* view,
                                      const QString& text) {
  const QRect card = row.adjusted(0, 0, 0, -kGap);
  const int width = QFontMetrics(OrvaneThemeX::font(view, &OrvaneText::button)).horizontalAdvance(text) + 24;
  // QRect::right() and center() fall one pixel short on even sizes, hence the + 1. For a 400 by 68
  // row at the origin the card is 60 high; a 46 pixel text gives a width of 70, so the box starts
  // at x 322 and y 12. Right to left it starts at x 8.
  const QRect logical(card.right() + 1 - 8 - width, card.center().y() + 1 - kButtonHeight / 2, width, kButtonHeight);
  return QStyle::visualRect(direction, card, logical);
}

void TeamPendingDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->setLayoutDirection(option.direction);
  const TeamPendingTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
  // Positions are worked out as if left to right, then flipped within the card.
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  // A name in the other script keeps to the row's reading side.
  const Qt::Alignment side = dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const bool focused = (option.state & QStyle::State_HasFocus) && view && view->hasFocus();
  paintCard(*p, card, kPendingRadius, c.surface, focused ? c.brand : c.line, focused ? 2 : 1);

  // An hourglass: two triangles meeting at the middle.
  const QRect glyph = mirrored(QRect(card.left() + kPendingPadX, card.center().y() + 1 - kGlyph / 2, kGlyph, kGlyph));
  paintDisc(*p, glyph, c.surfaceSunken);
  p->setPen(Qt::NoPen);
  p->setBrush(c.inkMuted);
  const QPointF o = glyph.topLeft();
  p->drawPolygon(QPolygonF({o + QPointF(13, 11), o + QPointF(27, 11), o + QPointF(20, 20)}));
  p->drawPolygon(QPolygonF({o + QPointF(20, 20), o + QPointF(27, 29), o + QPointF(13, 29)}));

  const QRect revoke = revokeRect(option.rect, dir, view, tile->revokeText);
  // Flipping twice gives the first position back, so the text's end can be worked out in
  // left-to-right coordinates like its start.
  const QRect logicalRevoke = mirrored(revoke);
  const int textLeft = card.left() + kPendingPadX + kGlyph + 12;
  const int textRight = (tile->showsRevoke() || tile->busy ? logicalRevoke.left() : card.right() - kPendingPadX) - 12;
  const QFont titleFont = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
  const QFont small = OrvaneThemeX::font(view, &OrvaneText::small);
  const int titleHeight = pendingLineHeight(titleFont), smallHeight = pendingLineHeight(small);
  const int top = card.top() + (card.height() - titleHeight - 2 - smallHeight) / 2;
  // Keeps the width positive in a very narrow row.
  const int width = std::max(20, textRight - textLeft);
  drawLine(p, mirrored(QRect(textLeft, top, width, titleHeight)), tile->title, titleFont, c.ink, side, dir);
  drawLine(p, mirrored(QRect(textLeft, top + titleHeight + 2, width, smallHeight)), tile->subtitle, small,
           tile->expired ? c.danger : c.inkMuted, side, dir);

  if (tile->busy) {
    const QRectF arc(revoke.center().x() - 8.5, revoke.center().y() - 8.5, 18, 18);
    p->setPen(QPen(c.brand, 2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing angle turn clockwise. The arc spans three quarters of a circle.
    p->drawArc(arc, int(-angle_ * 16), 270 * 16);
  } else if (tile->showsRevoke()) {
    p->setFont(OrvaneThemeX::font(view, &OrvaneText::button));
    p->setPen(c.brand);
    p->drawText(revoke, Qt::AlignCenter, tile->revokeText);
  }
  p->restore();
}

}  // namespace qiv
