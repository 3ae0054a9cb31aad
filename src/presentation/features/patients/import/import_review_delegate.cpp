/*
 * Paints the review list's rows, chip included, straight from the roles of ImportReviewModel,
 * without a widget per row. sizeHint and paint must agree on one vertical layout: padding, title,
 * status, detail lines, the chip if offered, padding. A change to one without the other makes the
 * text and chip overlap or leaves a gap. anywayChipRect serves both drawing and hit testing, so
 * the clickable area is the visible pill. A click only emits anywayToggled; the row looks
 * different once the model's data has changed.
 */
#include "presentation/features/patients/import/import_review_delegate.h"

#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/patients/import/import_review_model.h"
#include "presentation/features/patients/import/import_row_views.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qiv {

namespace {

constexpr int kRowPad = 10;
constexpr int kIconSize = 18;
// The 18 of the icon plus a gap of 12.
constexpr int kIndent = 30;  // the text and the chip start after the icon
constexpr int kChipHeight = 28;

// The tone arrives as a plain int out of a QVariant; a value without a case gets the secondary
// colour.
QColor toneColour(const OrvaneColors& c, int tone) {
  switch (ImportRowLine::Tone(tone)) {
    case ImportRowLine::Tone::error: return c.dangerDeep;
    case ImportRowLine::Tone::warning: return c.warnDeep;
    case ImportRowLine::Tone::secondary: break;
  }
  return c.inkSoft;
}

AppIconKind statusIcon(ImportRowStatus status) {
  switch (status) {
    case ImportRowStatus::needsAttention: return AppIconKind::warningAmber;
    case ImportRowStatus::duplicate: return AppIconKind::search;
    case ImportRowStatus::addedAnyway: return AppIconKind::person;
    case ImportRowStatus::added: break;
  }
  return AppIconKind::checkCircle;
}

QColor statusColour(const OrvaneColors& c, ImportRowStatus status) {
  switch (status) {
    case ImportRowStatus::needsAttention: return c.danger;
    case ImportRowStatus::duplicate: return c.inkMuted;
    // Both kinds of added rows share the brand colour, so only the icon tells them apart here.
    case ImportRowStatus::addedAnyway:
    case ImportRowStatus::added: break;
  }
  return c.brand;
}

int lineHeightOf(const QFont& font) { return QFontMetrics(font).height(); }

}  // namespace

ImportReviewDelegate::ImportReviewDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}

QString ImportReviewDelegate::chipLabel() const {
  return pick(AppLocalizations::of(view_).isPersian(), u"Add anyway", u"با این حال اضافه شود");
}

const ImportReviewDelegate::LineHeights& ImportReviewDelegate::lineHeights() const {
  // The view measures every row of the file: the fonts' heights are taken
  // once per theme, and a row's lines counted without their texts.
  std::shared_ptr<const OrvaneTheme> theme = OrvaneThemeX::of(view_);
  // Themes are compared by pointer. Holding the shared pointer also keeps the measured theme
  // alive, so a new theme can't appear at its address and pass for the old one.
  if (theme != heights_.theme) {
    heights_.theme = std::move(theme);
    heights_.body = lineHeightOf(OrvaneThemeX::font(view_, &OrvaneText::bodyStrong));
    heights_.small = lineHeightOf(OrvaneThemeX::font(view_, &OrvaneText::small));
  }
  return heights_;
}

QSize ImportReviewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LineHeights& h = lineHeights();
  // LineCountRole has to equal the number of strings in LinesRole, which paint draws; a lower
  // count would push the last lines into the chip or the next row.
  const int lines = index.data(ImportReviewModel::LineCountRole).toInt();
  // With a body height of 20, a small height of 16 and two lines: 10 + 20 + 2 + 16 + 2 × 18 + 10 =
  // 94, and 128 with the chip.
  int height = kRowPad + h.body + 2 + h.small + lines * (h.small + 2) + kRowPad;
  if (index.data(ImportReviewModel::AnywayOfferedRole).toBool()) height += kChipHeight + 6;
  // No width of its own: a list takes the rows across its viewport, so they
  // follow it when the scroll bar comes (a width measured before the bar
  // pushed the row numbers under it and gave the list a sideways bar).
  Q_UNUSED(option);
  return {0, height};
}

QRect ImportReviewDelegate::anywayChipRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The empty rectangle doubles as "no chip": paint tests it with isEmpty, and in editorEvent it
  // contains no point.
  if (!index.data(ImportReviewModel::AnywayOfferedRole).toBool()) return {};
  const QFont chip = OrvaneThemeX::font(view_, &OrvaneText::chip);
  // The label is centred, so the extra 28 leaves 14 on either side.
  const int width = QFontMetrics(chip).horizontalAdvance(chipLabel()) + 28;
  const QRect row = option.rect;
  // Measured up from the row's bottom, so the number of lines isn't needed. QRect::bottom() is top
  // + height - 1, hence the + 1: a row from 0 with height 128 puts the chip at 127 - 10 - 28 + 1 =
  // 90.
  const int top = row.bottom() - kRowPad - kChipHeight + 1;
  const bool rtl = option.direction == Qt::RightToLeft;
  // The mirrored case keeps the same indent from the right edge: in a row from 0 to 399 a chip 100
  // wide starts at 270 and ends at 369, with 30 left over.
  const int left = rtl ? row.right() - kIndent - width + 1 : row.left() + kIndent;
  return {left, top, width, kChipHeight};
}

void ImportReviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const OrvaneColors c = OrvaneThemeX::mc(view_);
  const QFont body = OrvaneThemeX::font(view_, &OrvaneText::bodyStrong);
  const QFont small = OrvaneThemeX::font(view_, &OrvaneText::small);
  const QFont chipFont = OrvaneThemeX::font(view_, &OrvaneText::chip);
  const bool rtl = option.direction == Qt::RightToLeft;
  // Leading and trailing as the painter's direction reads them: right and left in Persian.
  const Qt::Alignment start = Qt::AlignLeading | Qt::AlignVCenter;
  const Qt::Alignment end = Qt::AlignTrailing | Qt::AlignVCenter;
  // The view uses the same painter for its other rows, so direction, opacity and antialiasing must
  // be undone by the restore at the end.
  painter->save();
  painter->setLayoutDirection(option.direction);
  // While a new plan is computed the rows stay, at half strength.
  if (!(option.state & QStyle::State_Enabled)) painter->setOpacity(0.5);
  const QRect row = option.rect;
  painter->setPen(c.lineFaint);
  painter->drawLine(row.bottomLeft(), row.bottomRight());

  const auto status = ImportRowStatus(index.data(ImportReviewModel::StatusRole).toInt());
  // In right-to-left rows the indent is on the right, so the text starts at the row's left edge
  // and only its width shrinks.
  const int textLeft = rtl ? row.left() : row.left() + kIndent;
  const int textWidth = row.width() - kIndent;
  int y = row.top() + kRowPad;
  const int titleHeight = lineHeightOf(body);
  // Centred on the title's line, not on the row, so the icon stays beside the title however many
  // lines follow.
  const QRect iconBox(rtl ? row.right() - kIconSize + 1 : row.left(), y + (titleHeight - kIconSize) / 2, kIconSize,
                      kIconSize);
  paintAppIcon(*painter, statusIcon(status), iconBox, statusColour(c, status));

  const QRect titleBox(textLeft, y, textWidth, titleHeight);
  const QString trailing = index.data(ImportReviewModel::TrailingRole).toString();
  painter->setFont(small);
  // The row number keeps a gap from the list's far edge, where its scroll bar stands.
  constexpr int kEndGap = 8;
  // Text width plus 8 towards the title and 8 at the edge: a number 24 wide reserves 40. Without a
  // number the title gets the full width.
  const int trailingWidth = trailing.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(trailing) + 8 + kEndGap;
  if (!trailing.isEmpty()) {
    painter->setPen(c.inkMuted);
    painter->drawText(titleBox.adjusted(rtl ? kEndGap : 0, 0, rtl ? 0 : -kEndGap, 0), int(end), trailing);
  }
  painter->setFont(body);
  painter->setPen(c.ink);
  const QString title = index.data(ImportReviewModel::TitleRole).toString();
  // The box and the cut use the same reduced width, so a long title is shortened before it reaches
  // the row number.
  painter->drawText(titleBox.adjusted(rtl ? trailingWidth : 0, 0, rtl ? 0 : -trailingWidth, 0), int(start),
                    elidedAtItsEnd(QFontMetrics(body), title, textWidth - trailingWidth));
  y += titleHeight + 2;

  painter->setFont(small);
  const int smallHeight = lineHeightOf(small);
  painter->setPen(status == ImportRowStatus::needsAttention ? c.dangerDeep
                  : status == ImportRowStatus::duplicate    ? c.inkMuted
                                                            : c.brandDeep);
  painter->drawText(QRect(textLeft, y, textWidth, smallHeight), int(start),
                    index.data(ImportReviewModel::StatusTextRole).toString());
  y += smallHeight + 2;
  const QStringList lines = index.data(ImportReviewModel::LinesRole).toStringList();
  const QVariantList tones = index.data(ImportReviewModel::LineTonesRole).toList();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // The tones come in a separate list that may be shorter than the lines, so the index is
    // checked before use.
    painter->setPen(toneColour(c, i < tones.size() ? tones[i].toInt() : 0));
    painter->drawText(QRect(textLeft, y, textWidth, smallHeight), int(start),
                      elidedAtItsEnd(QFontMetrics(small), lines[i], textWidth));
    y += smallHeight + 2;
  }

  const QRect chip = anywayChipRect(option, index);
  if (!chip.isEmpty()) {
    const bool on = index.data(ImportReviewModel::AnywayOnRole).toBool();
    QPainterPath pill;
    // Inset by half a pixel so that the one-pixel outline lies on pixel centres inside the chip,
    // not across its edge; a radius of half the height rounds the ends fully.
    pill.addRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2.0, kChipHeight / 2.0);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(pill, on ? c.brandTint : c.surface);
    painter->setPen(on ? c.brand : c.line);
    painter->drawPath(pill);
    painter->setFont(chipFont);
    painter->setPen(on ? c.brandOnTint : c.inkSoft);
    painter->drawText(chip, Qt::AlignCenter, chipLabel());
  }
  painter->restore();
}

bool ImportReviewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  // Acts on the release, and only while the row is enabled: rows dimmed during a new plan don't
  // take the click.
  if (event->type() == QEvent::MouseButtonRelease && (option.state & QStyle::State_Enabled)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && anywayChipRect(option, index).contains(mouse->position().toPoint())) {
      // Sends the model's RowRole value, not the position in the list, together with the state
      // wanted next: a chip that is on asks for off.
      Q_EMIT anywayToggled(index.data(ImportReviewModel::RowRole).toInt(),
                           !index.data(ImportReviewModel::AnywayOnRole).toBool());
      // Returning true marks the event as handled; other events go on to the base class.
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace qiv
