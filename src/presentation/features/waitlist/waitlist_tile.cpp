/*
 * Turns a request into ready-made card texts, then measures, paints and hit-tests the card in a
 * grid. waitlistTile() settles every word beforehand, and the delegate reads the finished tile
 * from the model by row. sizeHint() and paint() work out the same geometry separately, so a
 * changed padding, gap or line limit must reach both or text will overrun its card. Fonts are kept
 * per theme and heights per request id. Rectangles are laid out left to right and mirrored at the
 * end for right-to-left views.
 */
#include "presentation/features/waitlist/waitlist_tile.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/waitlist/waitlist_text.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace qiv {

namespace {

// Inside the card, as its widget form had them.
constexpr int kTilePadStart = 14;
constexpr int kPadEnd = 10;
constexpr int kPadY = 12;
constexpr int kDisc = 40;
constexpr int kTileMenu = 32;
constexpr int kTileRadius = 16;
// These limits serve both measuring and painting; a card is only as tall as the lines counted
// under them.
constexpr int kTitleLines = 2;
constexpr int kSubtitleLines = 3;

// Rounded up so that stacked lines do not overlap: a font height of 20.3 takes 21 pixels.
int lineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

// The lines `text` takes at `width`, at most `maxLines`; the last one shown
// is cut with an ellipsis when more would follow.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
  // No lines for an empty text, so cardHeight adds no gap for an empty subtitle.
  if (text.isEmpty()) return {};
  const QFontMetricsF fm(font);
  // Most texts fit one line: no layout needed.
  if (fm.horizontalAdvance(text) <= width && !text.contains(u'\n')) return {text};
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before textLength() is read, because setting it is what fills the
    // line.
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text, not just its own share, so that the
    // ellipsis shows something was cut. With a limit of 2, this happens at the second line.
    if (lines.size() == maxLines - 1) {
      lines.append(elidedAtItsEnd(fm, text.mid(line.textStart()).simplified(), width));
      break;
    }
    // The blank at a wrap point is dropped, or it would shift a line aligned to the right edge.
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

struct Chip {
  QString text;
  bool online = false;
};

// Online comes before status, as in WaitlistTile::chips(); cardHeight tests the same two texts to
// decide whether a chip row needs room.
QList<Chip> chipsOf(const WaitlistTile& t) {
  QList<Chip> out;
  if (!t.online.isEmpty()) out.append({t.online, true});
  if (!t.status.isEmpty()) out.append({t.status, false});
  return out;
}

// The 24 is 12 pixels of padding on each side, and the 18 is a 14-pixel icon with a gap of 4. A
// text 40.2 wide counts as 42, giving a chip of 66, or 84 with the icon.
QSize chipSize(const Chip& chip, const QFont& font) {
  const QFontMetricsF fm(font);
  const int text = int(std::ceil(fm.horizontalAdvance(chip.text))) + 1;
  return {24 + text + (chip.online ? 18 : 0), std::max(int(std::ceil(fm.height())), chip.online ? 14 : 0) + 8};
}

}  // namespace

QStringList WaitlistTile::chips() const {
  QStringList out;
  if (!online.isEmpty()) out << online;
  if (!status.isEmpty()) out << status;
  return out;
}

// These words are keys, not labels: waitlistMenuLabel() translates them. A waiting request gets
// schedule, edit, cancel, delete; any other gets edit, waiting, delete, where "waiting" puts it
// back.
QStringList WaitlistTile::menuChoices() const {
  QStringList out;
  if (waiting) out << QStringLiteral("schedule");
  out << QStringLiteral("edit");
  out << (waiting ? QStringLiteral("cancel") : QStringLiteral("waiting"));
  out << QStringLiteral("delete");
  return out;
}

WaitlistTile waitlistTile(const AppointmentRequest& r, const WaitlistMatch* match, bool menu, bool fa) {
  WaitlistTile t;
  t.request = r;
  t.menu = menu;
  t.title = requestTitle(r, fa);
  t.subtitle = requestSubtitle(r, match, fa);
  if (!requestIsReachable(r)) t.noContact = pick(fa, u"No contact details", u"بدون اطلاعات تماس");
  if (r.isPublic()) t.online = pick(fa, u"Online", u"آنلاین");
  // A waiting request gets no status chip. Every other status except "scheduled" reads as
  // Cancelled, so a new status would need its own case here.
  if (!r.isWaiting())
    t.status = r.status == u"scheduled" ? pick(fa, u"Scheduled", u"زمان‌بندی‌شده")
                                        : pick(fa, u"Cancelled", u"لغوشده");
  t.menuTip = pick(fa, u"More", u"بیشتر");
  t.urgent = r.isUrgent();
  t.waiting = r.isWaiting();
  return t;
}

QString waitlistMenuLabel(const QString& choice, bool fa) {
  if (choice == u"schedule") return pick(fa, u"Schedule now", u"همین حالا زمان‌بندی کن");
  // While BookGate reports a refusal, the same choice is labelled Open instead of Edit; the key
  // stays "edit".
  if (choice == u"edit") return BookGate::refusal() ? pick(fa, u"Open", u"باز کردن") : pick(fa, u"Edit", u"ویرایش");
  if (choice == u"cancel")
    return pick(fa, u"Mark cancelled", u"علامت‌گذاری به‌عنوان لغوشده");
  if (choice == u"waiting") return pick(fa, u"Back to waiting", u"بازگرداندن به فهرست انتظار");
  // Any key not named above is labelled Delete, so a new choice needs its branch before this line.
  return pick(fa, u"Delete", u"حذف");
}

// The model is only pointed to, not owned, and must outlive the delegate's use of it.
WaitlistCardDelegate::WaitlistCardDelegate(RecordListModel<WaitlistTile>* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

int WaitlistCardDelegate::layoutWidth(const QAbstractItemView* view) { return cardGridWidth(view); }

int WaitlistCardDelegate::columnsFor(int width) { return cardGridColumns(width, kMinColumn, kMaxColumns); }

// Half a gap on each side makes a whole gap between neighbouring cards.
QRect WaitlistCardDelegate::cardRect(const QRect& cell) {
  return cell.adjusted(kHalfGap, kHalfGap, -kHalfGap, -kHalfGap);
}

QRect WaitlistCardDelegate::menuRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect card = cardRect(cell);
  // The + 1 is there because QRect::right() is the last pixel inside. A card 300 wide at x = 0
  // puts the button at 300 - 10 - 32 = 258, or at 10 when mirrored. The 4 pixels taken off the top
  // match the icon's inset in paint(), which lines the icon up with the first line of text.
  const QRect logical(card.right() + 1 - kPadEnd - kTileMenu, card.top() + kPadY - 4, kTileMenu, kTileMenu);
  return QStyle::visualRect(direction, card, logical);
}

// The height of a card alone, for the text column's width.
int WaitlistCardDelegate::cardHeight(int row, int textWidth, const Fonts& fonts) const {
  const WaitlistTile* t = model_->recordAt(row);
  if (!t) return 0;
  // Looking up an unknown id creates its entry. A measured height is at least 2 * 12 + 40 = 64, so
  // the test for a height above 0 tells a filled entry from a fresh one.
  Kept& kept = kept_[t->request.id];
  const bool chips = !t->online.isEmpty() || !t->status.isEmpty();
  // Everything the height depends on must be compared here, or a stale height is returned. Chip
  // wording is left out because only the presence of a chip row counts, and the menu button acts
  // through textWidth.
  if (kept.height > 0 && kept.width == textWidth && kept.fontKey == fonts.key && kept.title == t->title &&
      kept.subtitle == t->subtitle && kept.noContact == !t->noContact.isEmpty() && kept.chips == chips)
    return kept.height;
  // The gaps of 4, 4 and 6 repeat the steps of `y` in paint(). One title line of 21 and two
  // subtitle lines of 17 make 21 + 4 + 34 = 59, so the card is 83 tall; shorter text leaves the
  // disc to set the height.
  int text = int(wrappedLines(t->title, fonts.title, textWidth, kTitleLines).size()) * fonts.titleHeight;
  if (const int lines = int(wrappedLines(t->subtitle, fonts.small, textWidth, kSubtitleLines).size()); lines > 0)
    text += 4 + lines * fonts.smallHeight;
  if (!t->noContact.isEmpty()) text += 4 + fonts.smallHeight;
  if (chips) text += 6 + fonts.chipHeight;
  kept = {t->title, t->subtitle, fonts.key, !t->noContact.isEmpty(),
          chips,    t->menu,     textWidth, 2 * kPadY + std::max(kDisc, text)};
  return kept.height;
}

const WaitlistCardDelegate::Fonts& WaitlistCardDelegate::fontsOf(const QWidget* view) const {
  std::shared_ptr<const OrvaneTheme> theme = OrvaneThemeX::of(view);
  // Comparing pointers is enough because fontsTheme_ keeps the old theme alive, so a new one
  // cannot appear at the same address. The returned reference is refilled when the theme changes.
  if (theme == fontsTheme_) return fonts_;
  const OrvaneText text = theme->text();
  fonts_.title = theme->font(text.bodyStrong);
  fonts_.small = theme->font(text.small);
  fonts_.chip = theme->font(text.chip);
  fonts_.titleHeight = lineHeight(fonts_.title);
  fonts_.smallHeight = lineHeight(fonts_.small);
  fonts_.chipHeight = std::max(int(std::ceil(QFontMetricsF(fonts_.chip).height())), 14) + 8;
  // The key goes into each kept height, so a change of font makes cardHeight measure again.
  fonts_.key = fonts_.title.key() + u'|' + fonts_.small.key() + u'|' + fonts_.chip.key();
  fontsTheme_ = std::move(theme);
  return fonts_;
}

QSize WaitlistCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? layoutWidth(view) : option.rect.width();
  const int columns = columnsFor(width);
  // The view wraps a row that reaches its last pixel.
  const int cellWidth = std::max(1, (width - 1) / columns);
  const int card = cellWidth - 2 * kHalfGap;
  const WaitlistTile* tile = model_->recordAt(index.row());
  // Must equal the text width in paint(), or the lines counted here differ from those drawn. A
  // card of 300 with a menu leaves 300 - 14 - 40 - 12 - 10 - 40 = 184.
  const int textWidth =
      std::max(40, card - kTilePadStart - kDisc - 12 - kPadEnd - (tile && tile->menu ? kTileMenu + 8 : 0));
  const Fonts& fonts = fontsOf(option.widget);
  // The cards of one row are as tall as its tallest.
  const int first = index.row() - index.row() % columns;
  const int rows = model_->rowCount();
  int height = 0;
  for (int r = first; r < std::min(rows, first + columns); ++r)
    height = std::max(height, cardHeight(r, textWidth, fonts));
  // With 5 cards in 2 columns, row 4 starts the last line (4 + 2 >= 5), while row 3 belongs to the
  // line starting at 2. Only the last line carries the extra room below.
  const bool lastRow = first + columns >= rows;
  return {cellWidth, height + 2 * kHalfGap + (lastRow ? bottomSpace_ : 0)};
}

void WaitlistCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->setLayoutDirection(option.direction);
  const WaitlistTile* t = model_->recordAt(index.row());
  if (!t) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  // The cell of the last row holds the room under it too.
  QRect cell = option.rect;
  const auto* list = qobject_cast<const QAbstractItemView*>(view);
  const int columns = columnsFor(list ? layoutWidth(list) : cell.width());
  // Takes off the room that sizeHint() added under the last line; otherwise those cards would be
  // drawn stretched down into it.
  if (index.row() - index.row() % columns + columns >= model_->rowCount()) cell.setBottom(cell.bottom() - bottomSpace_);
  const QRect card = cardRect(cell);
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const Qt::Alignment leading = dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The current cell shows its ring only while the list itself has the keyboard focus.
  const bool focused = (option.state & QStyle::State_HasFocus) && view && view->hasFocus();
  paintCard(*p, card, kTileRadius, c.surface, focused ? c.brand : c.line, focused ? 2 : 1);
  // A waiting card books on a tap.
  if (t->waiting && (option.state & QStyle::State_MouseOver))
    paintCard(*p, card, kTileRadius, withAlphaF(c.ink, 0.04), Qt::transparent);

  const QRect disc = mirrored(QRect(card.left() + kTilePadStart, card.top() + kPadY, kDisc, kDisc));
  paintDisc(*p, disc, t->urgent ? c.warnTint : c.surfaceSunken);
  paintAppIcon(*p, t->urgent ? AppIconKind::flag : AppIconKind::eventAvailable,
               QRectF(disc).adjusted(kDisc / 4.0, kDisc / 4.0, -kDisc / 4.0, -kDisc / 4.0),
               t->urgent ? c.warn : c.inkMuted);

  const int textLeft = card.left() + kTilePadStart + kDisc + 12;
  const int textWidth = std::max(40, card.right() + 1 - kPadEnd - (t->menu ? kTileMenu + 8 : 0) - textLeft);
  const Fonts& fonts = fontsOf(view);
  const QFont& titleFont = fonts.title;
  const QFont& small = fonts.small;
  const int titleHeight = fonts.titleHeight, smallHeight = fonts.smallHeight;
  int y = card.top() + kPadY;
  // Each call moves `y` down past what it drew, so the blocks below must run from top to bottom.
  const auto lines = [&](const QString& text, const QFont& font, const QColor& ink, int height, int maxLines,
                         Qt::LayoutDirection direction) {
    // `leading` is already the real side; AlignAbsolute keeps Qt from swapping it again in
    // right-to-left text.
    QTextOption textOption(leading | Qt::AlignAbsolute | Qt::AlignVCenter);
    textOption.setTextDirection(direction);
    // wrappedLines has already broken the text, and a second wrap could push words out of the
    // line's box.
    textOption.setWrapMode(QTextOption::NoWrap);
    p->setFont(font);
    p->setPen(ink);
    for (const QString& line : wrappedLines(text, font, textWidth, maxLines)) {
      p->drawText(mirrored(QRect(textLeft, y, textWidth, height)), line, textOption);
      y += height;
    }
  };
  // The title reads in its own direction, so a Persian name is ordered correctly in an English
  // view while still starting at the card's leading edge.
  lines(t->title, titleFont, c.ink, titleHeight, kTitleLines, ownTextDirection(t->title).value_or(dir));
  if (!t->subtitle.isEmpty()) {
    y += 4;
    lines(t->subtitle, small, c.inkSoft, smallHeight, kSubtitleLines, dir);
  }
  if (!t->noContact.isEmpty()) {
    y += 4;
    lines(t->noContact, small, c.inkMuted, smallHeight, 1, dir);
  }
  if (const QList<Chip> chips = chipsOf(*t); !chips.isEmpty()) {
    y += 6;
    const QFont& chipFont = fonts.chip;
    int x = textLeft;
    for (const Chip& chip : chips) {
      const QSize size = chipSize(chip, chipFont);
      // A chip gets at most the width that is left. In 184 pixels, a first chip of 84 and its gap
      // of 6 leave 94, so a second one of 110 is cut to 94.
      const QRect logical(x, y, std::min(size.width(), textLeft + textWidth - x), size.height());
      const QRect box = mirrored(logical);
      const QColor ink = chip.online ? c.brand : c.doneInk;
      paintCard(*p, box, box.height() / 2.0, chip.online ? withAlphaF(c.brand, 0.12) : c.doneBg, Qt::transparent);
      QRect inner = mirrored(logical.adjusted(12, 0, -12, 0));
      if (chip.online) {
        paintAppIcon(*p, AppIconKind::openInNew, mirrored(QRect(x + 12, y + (size.height() - 14) / 2, 14, 14)), ink);
        // Text starts after the padding, icon and gap: 12 + 14 + 4 = 30, matching the 18 that
        // chipSize adds.
        inner = mirrored(logical.adjusted(30, 0, -12, 0));
      }
      p->setFont(chipFont);
      p->setPen(ink);
      // Cut only when the card is narrower than the chip.
      const bool fits = logical.width() >= size.width();
      p->drawText(inner, Qt::AlignCenter,
                  fits ? chip.text : elidedAtItsEnd(QFontMetrics(chipFont), chip.text, inner.width()));
      // Advances by the full width, even for a cut chip, so the check below then ends the row.
      x += size.width() + 6;
      if (x >= textLeft + textWidth) break;
    }
  }
  // The whole cell will do here, bottom room included, because menuRect measures from the card's
  // top and sides only.
  if (t->menu)
    paintAppIcon(*p, AppIconKind::moreVert, QRectF(menuRect(option.rect, dir)).adjusted(4, 4, -4, -4), c.inkSoft);
  p->restore();
}

bool WaitlistCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const WaitlistTile* t = model_->recordAt(index.row());
  if (event->type() != QEvent::ToolTip || !t) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QRect menu = menuRect(option.rect, option.direction);
  // Away from the button, an open tip is hidden and the event counts as handled, so the base class
  // shows none of its own.
  if (!t->menu || !menu.contains(event->pos())) {
    QToolTip::hideText();
    return true;
  }
  // Given the button's rectangle, Qt hides the tip once the pointer leaves it. The rectangle is in
  // viewport coordinates, hence the viewport as the widget.
  QToolTip::showText(event->globalPos(), t->menuTip, view->viewport(), menu);
  return true;
}

}  // namespace qiv
