/*
 * Measures, places and paints one list row from the data roles of its index. boxesOf gives every
 * part its rectangle; paintRow draws into those rectangles and chipBox hands one of them out, so
 * both agree on where the chip goes. sizeHint and contentWidth don't call boxesOf but repeat its
 * insets and gaps, so a spacing changed in one place has to change in the others. Fonts are read
 * from the view's theme on each call, and only the measured line heights are kept between calls.
 */
#include "uikit/lists/record_row_delegate.h"

#include "uikit/fields/text_direction.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QTextOption>

namespace qiv {

namespace {

struct Fonts {
  QFont title, small;
};

Fonts fontsOf(const QWidget* view) {
  const auto theme = OrvaneThemeX::of(view);
  return {theme->font(theme->text().title), theme->font(theme->text().small)};
}

// Rounded up, so that a fractional font height never makes a line box shorter than its text.
int lineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

// One line cut with an ellipsis, aligned to the reading side of the interface
// and laid out in `direction`.
void drawLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color,
              Qt::LayoutDirection interface, Qt::LayoutDirection direction) {
  const QFontMetricsF fm(font);
  // AlignAbsolute keeps left and right literal. Without it Qt swaps them for right-to-left text,
  // and a title in the other script would jump to the wrong side of the row.
  QTextOption option((interface == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                     Qt::AlignVCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  p->setFont(font);
  p->setPen(color);
  // simplified() turns line breaks and runs of spaces into single spaces, which keeps the text to
  // one line before it is cut to the box.
  p->drawText(box, elidedAtItsEnd(fm, text.simplified(), box.width()), option);
}

}  // namespace

namespace {

// Where a row's parts stand, left to right (mirrored when painted).
struct RowBoxes {
  // A part the row doesn't have keeps its null rectangle.
  QRect icon, mark, trailing, title, subtitle, chip;
};

// Takes space from `content` in turn: the icon or mark from the left, the trailing text from the
// right, and the texts get what is left. An invalid `chip` reserves nothing.
RowBoxes boxesOf(const QStyleOptionViewItem& option, const QModelIndex& index, const Fonts& fonts, QSize chip) {
  RowBoxes b;
  const QRect all = option.rect;
  QRect content = all.adjusted(RecordRowDelegate::kInset, RecordRowDelegate::kInset, -RecordRowDelegate::kInset,
                               -RecordRowDelegate::kInset);
  if (index.data(RecordListModelBase::IconRole).isValid()) {
    const int size = RecordRowDelegate::kIconSize;
    // The 1 makes up for QRect::center() rounding down: in a row 56 high starting at 0 the centre
    // is 27, so the icon starts at 16 and leaves 16 above and below.
    b.icon = QRect(content.left(), all.center().y() - size / 2 + 1, size, size);
    // QRect::right() is the last pixel inside, hence the 1 before the gap of 16. The same
    // correction recurs with right(), left() and bottom() below.
    content.setLeft(b.icon.right() + 1 + 16);
  } else if (index.data(RecordListModelBase::MarkRole).isValid()) {
    const int size = RecordRowDelegate::kMarkSize;
    b.mark = QRect(content.left(), all.center().y() - size / 2, size, size);
    content.setLeft(b.mark.right() + 1 + 12);
  }
  if (const QString trailing = index.data(RecordListModelBase::TrailingRole).toString(); !trailing.isEmpty()) {
    // Half the content at most, so a long trailing text can't push the title out; drawLine then
    // cuts it with an ellipsis.
    const int width =
        std::min(int(std::ceil(QFontMetricsF(fonts.small).horizontalAdvance(trailing))) + 1, content.width() / 2);
    b.trailing = QRect(content.right() + 1 - width, content.top(), width, content.height());
    content.setRight(b.trailing.left() - 1 - 12);
  }
  const bool second = !index.data(RecordListModelBase::SubtitleRole).toString().isEmpty();
  const int titleHeight = lineHeight(fonts.title);
  const int textHeight = titleHeight + (second ? 4 + lineHeight(fonts.small) : 0);
  // The text block is centred, but in a row too low for it starts at the inset rather than above
  // it.
  const int top = content.top() + std::max(0, (content.height() - textHeight) / 2);
  b.title = QRect(content.left(), top, content.width(), titleHeight);
  if (!second) return b;
  b.subtitle = QRect(content.left(), b.title.bottom() + 1 + 4, content.width(), lineHeight(fonts.small));
  if (chip.isValid()) {
    const int width = std::min(chip.width(), content.width() / 2);
    // Centred on the subtitle's line, which a taller chip overhangs evenly: a chip of 20 on a line
    // of 16 reaches 2 past it above and below.
    b.chip = QRect(content.right() + 1 - width, b.subtitle.center().y() + 1 - chip.height() / 2, width, chip.height());
    b.subtitle.setRight(b.chip.left() - 1 - 8);
  }
  return b;
}

}  // namespace

void RecordRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  paintRow(p, option, index, QSize());
}

// Matches the room paintRow leaves only when given the same option, index and chip size. The
// result is already mirrored, in the coordinates of option.rect.
QRect RecordRowDelegate::chipBox(const QStyleOptionViewItem& option, const QModelIndex& index, QSize chip) {
  if (!chip.isValid()) return {};
  return QStyle::visualRect(option.direction, option.rect, boxesOf(option, index, fontsOf(option.widget), chip).chip);
}

// Leaves the chip's room empty; drawing the chip is up to the caller, with chipBox.
void RecordRowDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 QSize chip) const {
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Fonts fonts = fontsOf(view);
  const Qt::LayoutDirection dir = option.direction;
  // Boxes are worked out left to right and mirrored with visualRect.
  const QRect all = option.rect;
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, all, logical); };
  const RowBoxes b = boxesOf(option, index, fonts, chip);

  p->save();
  // Selection is tested first, so a selected row under the mouse keeps the selection's tint.
  if (option.state & QStyle::State_Selected) p->fillRect(all, c.brandTint);
  else if (option.state & QStyle::State_MouseOver) p->fillRect(all, c.hover);

  // Icon before mark, in the same order as boxesOf: a row with both has a box for the icon only.
  if (const QVariant icon = index.data(RecordListModelBase::IconRole); icon.isValid()) {
    paintAppIcon(*p, AppIconKind(icon.toInt()), mirrored(b.icon), c.inkSoft);
  } else if (const QVariant mark = index.data(RecordListModelBase::MarkRole); mark.isValid()) {
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(mark.value<QColor>());
    p->drawEllipse(mirrored(b.mark));
  }
  if (const QString trailing = index.data(RecordListModelBase::TrailingRole).toString(); !trailing.isEmpty()) {
    const QColor ink = index.data(RecordListModelBase::TrailingWarnsRole).toBool() ? c.danger : c.inkSoft;
    drawLine(p, mirrored(b.trailing), trailing, fonts.small, ink, dir, ownTextDirection(trailing).value_or(dir));
  }

  const QString title = index.data(Qt::DisplayRole).toString();
  const QString subtitle = index.data(RecordListModelBase::SubtitleRole).toString();
  // Texts run in their own direction as DirectedText lays them out (one
  // without letters in the interface's); a title that is no name in the interface's.
  const bool name = index.data(RecordListModelBase::TitleIsNameRole).toBool();
  drawLine(p, mirrored(b.title), title, fonts.title, c.ink, dir, name ? ownTextDirection(title).value_or(dir) : dir);
  if (!subtitle.isEmpty())
    drawLine(p, mirrored(b.subtitle), subtitle, fonts.small, c.inkMuted, dir, ownTextDirection(subtitle).value_or(dir));
  p->restore();
}

// The reference points into the delegate's one cache entry, so a later call with other fonts
// overwrites what it refers to.
const RecordRowDelegate::LineHeights& RecordRowDelegate::lineHeights(const QWidget* view) const {
  Fonts fonts = fontsOf(view);
  // A height of 0 means nothing was measured yet. The fonts are compared as well, so a theme
  // change refreshes the entry by itself.
  if (heights_.titleHeight == 0 || fonts.title != heights_.title || fonts.small != heights_.small) {
    heights_.titleHeight = lineHeight(fonts.title);
    heights_.smallHeight = lineHeight(fonts.small);
    heights_.title = std::move(fonts.title);
    heights_.small = std::move(fonts.small);
  }
  return heights_;
}

// Works boxesOf backwards, so its cap on the trailing text has to be met too. With a text of 100
// and a trailing text of 150, 100 + 12 + 150 = 262 would cap the trailing text at 131; twice 150
// gives 300, where it fits whole and 138 remain for the title. Room for a chip is not counted.
int RecordRowDelegate::contentWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Fonts fonts = fontsOf(option.widget);
  const auto width = [](const QFont& font, const QString& text) {
    return text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font).horizontalAdvance(text.simplified()))) + 1;
  };
  int lead = 0;
  if (index.data(RecordListModelBase::IconRole).isValid()) lead = kIconSize + 16;
  else if (index.data(RecordListModelBase::MarkRole).isValid()) lead = kMarkSize + 12;
  const int text = std::max(width(fonts.title, index.data(Qt::DisplayRole).toString()),
                            width(fonts.small, index.data(RecordListModelBase::SubtitleRole).toString()));
  const int trailing = width(fonts.small, index.data(RecordListModelBase::TrailingRole).toString());
  // The trailing text may take half the row's content and no more (boxesOf).
  const int content = trailing ? std::max(text + 12 + trailing, 2 * trailing) : text;
  return 2 * kInset + lead + content;
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LineHeights& heights = lineHeights(option.widget);
  int text = heights.titleHeight;
  if (!index.data(RecordListModelBase::SubtitleRole).toString().isEmpty()) text += 4 + heights.smallHeight;
  const bool icon = index.data(RecordListModelBase::IconRole).isValid();
  // The icon sets a minimum height: a lone title line of 20 beside an icon gives 32 + 24 = 56,
  // while a title of 20 with a subtitle of 16 gives 32 + 40 = 72.
  return {option.rect.width(), 2 * kInset + std::max(text, icon ? kIconSize : 0)};
}

}  // namespace qiv
