/*
 * Paints patient rows at one height and fades the first rows of a list in through a second
 * delegate wrapped around the first. PatientRowDelegate::paint takes room from the ends of the
 * row, first the avatar, then the chevron and the trailing text; what is left holds the name and
 * the details line, which layDetailsLine and placeChips share out. Boxes stay in left-to-right
 * coordinates until they are drawn. RowEntranceDelegate picks up the view's delegate when it is
 * built, so the row delegate has to be set on the view before that; its paint works out a row's
 * look from the elapsed time.
 */
#include "presentation/features/patients/patient_row_delegate.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/motion.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace qiv {

namespace {

constexpr int kInsetH = 16;
constexpr int kInsetV = 12;
constexpr int kGap = 12;
constexpr int kChevron = 18;
constexpr int kChipGap = 8;
constexpr int kChipPadH = 8;
constexpr int kChipPadV = 2;

// Rounded up, so that a fractional font height never makes a box too short for its text.
int lineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

// The two directions do different jobs: `interface` picks the side the text is aligned to,
// `direction` orders its characters. A Latin name in a right-to-left interface thus sits at the
// right but still reads left to right. simplified() turns line breaks into spaces, which keeps the
// text on one line.
void drawLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color,
              Qt::LayoutDirection interface, Qt::LayoutDirection direction) {
  QTextOption option((interface == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                     Qt::AlignVCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  p->setFont(font);
  p->setPen(color);
  p->drawText(box, elidedAtItsEnd(QFontMetricsF(font), text.simplified(), box.width()), option);
}

// A translucent row tint laid over the opaque ground under the row.
QColor rowGroundOver(const QColor& tint, const QColor& under) {
  // With a tint channel of 0 at alpha 0.25 over a ground of 1, the result is 0.75. A fully
  // transparent tint gives the ground back unchanged, as for a row neither chosen nor pointed at.
  const double a = tint.alphaF();
  return QColor::fromRgbF(float(tint.redF() * a + under.redF() * (1 - a)),
                          float(tint.greenF() * a + under.greenF() * (1 - a)),
                          float(tint.blueF() * a + under.blueF() * (1 - a)));
}

QFont chipFont(const QWidget* view) {
  QFont f = OrvaneThemeX::font(view, &OrvaneText::small);
  f.setWeight(QFont::DemiBold);
  return f;
}

}  // namespace

// Placing, measuring the details' room and drawing the count all use this size, so a change of
// padding here stays in step everywhere. A text 40.2 wide gives a chip of 41 + 2 * 8 = 57.
QSize patientChipSize(const QString& text, const QFont& font) {
  const QFontMetricsF fm(font);
  return {int(std::ceil(fm.horizontalAdvance(text))) + 2 * kChipPadH, lineHeight(font) + 2 * kChipPadV};
}

// A chip's words are drawn in its colour, darkened or lightened as far as they
// need to read at 4.5:1 on the chip's wash over any ground the row can have.
void paintPatientChip(QPainter& p, const QRect& box, const PatientRowChip& chip, const QFont& font,
                      const QList<QColor>& grounds) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = chip.color, border = chip.color, ink = chip.color;
  fill.setAlphaF(0.14);
  border.setAlphaF(0.5);
  // The ink is carried from one ground to the next, so each pass starts from the colour the
  // earlier grounds led to. Each ground is first covered with the chip's own fill, since that is
  // what lies behind the words.
  for (const QColor& ground : grounds) ink = VisitStatusVisuals::readableOn(ink, rowGroundOver(fill, ground), 0, 4.6);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  // Half a pixel inwards on each side, so the 1 px border falls on whole pixels and stays inside
  // the box.
  const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(font);
  p.setPen(ink);
  QTextOption option(Qt::AlignCenter);
  option.setTextDirection(ownTextDirection(chip.text).value_or(Qt::LeftToRight));
  p.drawText(QRectF(box), chip.text, option);
  p.restore();
}

PatientRowDelegate::Placed PatientRowDelegate::placeChips(const QList<PatientRowChip>& chips, const QFont& font,
                                                          const QRect& line) {
  Placed placed;
  const auto widthOf = [&](qsizetype k) { return patientChipSize(chips[k].text, font).width(); };
  const auto countRoom = [&](qsizetype n) {
    return kChipGap + patientChipSize(QStringLiteral("+%1").arg(n), font).width();
  };
  // The room the kept chips still to come need, and how many others follow.
  int keptRoom = 0;
  qsizetype othersLeft = 0;
  for (qsizetype k = 0; k < chips.size(); ++k) {
    if (chips[k].kept) keptRoom += kChipGap + widthOf(k);
    else ++othersLeft;
  }
  int x = line.left();
  // QRect::right() is the last pixel inside, so one is added to get the end that x + width is
  // compared with.
  const int end = line.right() + 1;
  const int height = lineHeight(font) + 2 * kChipPadV;
  const int top = line.top() + (line.height() - height) / 2;
  bool folding = false;
  for (qsizetype k = 0; k < chips.size(); ++k) {
    const int width = widthOf(k);
    bool fits = false;
    if (chips[k].kept) {
      // Takes this chip's share out first, so that keptRoom covers just the kept chips after it.
      keptRoom -= kChipGap + width;
      // A kept chip ignores `folding` and gives way only when it would itself run past the line's
      // end; it then counts as hidden like any other.
      fits = x + width <= end;
    } else {
      --othersLeft;
      // Any other chip leaves room for the kept ones after it and for "+N"
      // while more could give way; once one gives way, those after it do too.
      fits = !folding && x + width + keptRoom + (othersLeft > 0 ? countRoom(othersLeft) : 0) <= end;
      folding = !fits;
    }
    if (!fits) {
      ++placed.hidden;
      continue;
    }
    placed.chips.append({k, QRect(x, top, width, height)});
    x += width + kChipGap;
  }
  return placed;
}

PatientRowDelegate::PatientRowDelegate(int avatarRadius, bool chevron, ChipsOf chips, QObject* parent)
    : QStyledItemDelegate(parent), radius_(avatarRadius), chevron_(chevron), chips_(std::move(chips)) {}

int PatientRowDelegate::detailsRoom(int lineWidth, const QList<PatientRowChip>& chips, const QFont& chipFont) {
  int room = lineWidth;
  qsizetype others = 0;
  for (const PatientRowChip& chip : chips) {
    if (chip.kept) room -= patientChipSize(chip.text, chipFont).width() + kChipGap;
    else ++others;
  }
  if (others > 0) room -= patientChipSize(QStringLiteral("+%1").arg(others), chipFont).width() + kChipGap;
  return std::max(0, room);
}

PatientRowDelegate::DetailsLine PatientRowDelegate::layDetailsLine(int detailsWidth, const QList<PatientRowChip>& chips,
                                                                   const QFont& chipFont, const QRect& line) {
  DetailsLine laid;
  QRect rest = line;
  if (detailsWidth > 0) {
    // The file number and the phone come whole before any chip but a kept
    // one: chips that do not fit after them fold into "+N", which keeps its room.
    laid.detailsWidth = std::min(detailsRoom(line.width(), chips, chipFont), detailsWidth);
    // Going on with those numbers, details 250 wide are cut to 194 and the chips start at 202. The
    // kept chip ends at 262 and "+2" runs from 270 to 300, which fills the line exactly. Without
    // details the chips start at the line's left edge.
    rest.setLeft(line.left() + laid.detailsWidth + kChipGap);
  }
  laid.placed = placeChips(chips, chipFont, rest);
  return laid;
}

void PatientRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->setLayoutDirection(option.direction);
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const QFont title = OrvaneThemeX::font(view, &OrvaneText::title);
  const QFont small = OrvaneThemeX::font(view, &OrvaneText::small);
  const QFont chips = chipFont(view);
  const Qt::LayoutDirection dir = option.direction;
  const QRect all = option.rect;
  // Boxes are worked out left to right and mirrored with visualRect.
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, all, logical); };

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_Selected) p->fillRect(all, c.brandTint);
  else if (option.state & QStyle::State_MouseOver) p->fillRect(all, c.hover);
  // The row lies on the page or on a card, under its own tint when it is chosen or pointed at.
  const QColor tint = option.state & QStyle::State_Selected    ? c.brandTint
                      : option.state & QStyle::State_MouseOver ? c.hover
                                                               : QColor(Qt::transparent);
  QList<QColor> grounds;
  for (const QColor& under : {c.canvas, c.surface}) grounds << rowGroundOver(tint, under);

  QRect content = all.adjusted(kInsetH, kInsetV, -kInsetH, -kInsetV);
  const QString name = index.data(Qt::DisplayRole).toString();
  // QRect::center() rounds down for even heights, hence the + 1: in a row 64 high with radius 20
  // the circle starts at 12 and leaves 12 px both above and below.
  const QRect avatar(content.left(), all.center().y() - radius_ + 1, 2 * radius_, 2 * radius_);
  p->setPen(Qt::NoPen);
  p->setBrush(c.brandTint.darker(option.state & QStyle::State_Selected ? 108 : 100));
  p->drawEllipse(mirrored(avatar));
  QFont initialsFont = title;
  initialsFont.setWeight(QFont::Bold);
  // A radius of 24 gives 16 px. The lower bound is there because a font's pixel size must be above
  // zero.
  initialsFont.setPixelSize(std::max(1, int(0.7 * radius_)));
  p->setFont(initialsFont);
  p->setPen(c.brandOnTint);
  const QString initials = ShellNavigation::avatarInitials(name);
  p->drawText(mirrored(avatar), Qt::AlignCenter, initials.isEmpty() ? QStringLiteral("?") : initials);
  // From here on `content` is the room still free; each part drawn below cuts its own box and a
  // gap off it, so the order of these blocks sets the order on the row.
  content.setLeft(avatar.right() + 1 + kGap);

  if (chevron_) {
    const QRect box(content.right() + 1 - kChevron, all.center().y() - kChevron / 2 + 1, kChevron, kChevron);
    // The chevron points the reading way.
    paintAppIcon(*p, AppIconKind::chevronRight, mirrored(box), c.inkMuted, dir);
    content.setRight(box.left() - 1 - kGap);
  }
  if (const QString trailing = index.data(RecordListModelBase::TrailingRole).toString(); !trailing.isEmpty()) {
    // At most a third of the free width, so that a long trailing text cannot push the name out;
    // drawLine cuts it short instead.
    const int width =
        std::min(int(std::ceil(QFontMetricsF(small).horizontalAdvance(trailing))) + 1, content.width() / 3);
    const QRect box(content.right() + 1 - width, content.top(), width, content.height());
    drawLine(p, mirrored(box), trailing, small, c.inkSoft, dir, ownTextDirection(trailing).value_or(dir));
    content.setRight(box.left() - 1 - kGap);
  }

  const QString details = index.data(RecordListModelBase::SubtitleRole).toString();
  // The chips are asked for by row number, so the callback has to follow the model's current
  // order. An empty callback must not be called, as std::function would throw.
  const QList<PatientRowChip> rowChips = chips_ ? chips_(index.row()) : QList<PatientRowChip>{};
  const int titleHeight = lineHeight(title);
  // The height of a chip is counted even when the row has none, which keeps the name at the same
  // place on each row.
  const int detailsHeight = std::max(lineHeight(small), lineHeight(chips) + 2 * kChipPadV);
  // Centres the two lines in the content; the lower bound stops them from starting above it when
  // the row is too low.
  const int top = content.top() + std::max(0, (content.height() - titleHeight - 4 - detailsHeight) / 2);
  const QRect titleBox(content.left(), top, content.width(), titleHeight);
  drawLine(p, mirrored(titleBox), name, title, c.ink, dir, ownTextDirection(name).value_or(dir));

  // The 4 px between the lines also stands in `top` above and in sizeHint, and the three must
  // change together.
  const QRect line(content.left(), titleBox.bottom() + 1 + 4, content.width(), detailsHeight);
  // Measured on the simplified text because that is what drawLine draws.
  const int detailsWidth =
      details.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(small).horizontalAdvance(details.simplified()))) + 1;
  const DetailsLine laid = layDetailsLine(detailsWidth, rowChips, chips, line);
  if (laid.detailsWidth > 0)
    drawLine(p, mirrored(QRect(line.left(), line.top(), laid.detailsWidth, line.height())), details, small, c.inkMuted,
             dir, ownTextDirection(details).value_or(dir));
  const Placed& placed = laid.placed;
  for (const Shown& shown : placed.chips)
    paintPatientChip(*p, mirrored(shown.box), rowChips[shown.chip], chips, grounds);
  if (placed.hidden > 0) {
    const QString count = QStringLiteral("+%1").arg(placed.hidden);
    const QString more = AppDate::isFa(option.widget) ? faDigits(count) : count;
    // The count follows the last chip shown, or stands where the first chip would have started
    // when none is.
    const int x = placed.chips.isEmpty() ? line.left() + (laid.detailsWidth > 0 ? laid.detailsWidth + kChipGap : 0)
                                         : placed.chips.last().box.right() + 1 + kChipGap;
    const QSize size = patientChipSize(more, chips);
    const QRect box(x, line.top() + (line.height() - size.height()) / 2, size.width(), size.height());
    // The count is measured again in the digits it is drawn with, and is left out if it would run
    // past the line.
    if (box.right() <= line.right()) paintPatientChip(*p, mirrored(box), {more, c.inkMuted}, chips, grounds);
  }
  p->restore();
}

// The index is not looked at, so the height depends on fonts and radius alone. With a title of 24,
// details of 20 and chip text of 18 the text needs 24 + 4 + 22 = 50; that beats an avatar of 40,
// and the row is 74 high.
QSize PatientRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QWidget* view = option.widget;
  const int text =
      lineHeight(OrvaneThemeX::font(view, &OrvaneText::title)) + 4 +
      std::max(lineHeight(OrvaneThemeX::font(view, &OrvaneText::small)), lineHeight(chipFont(view)) + 2 * kChipPadV);
  return {option.rect.width(), 2 * kInsetV + std::max(text, 2 * radius_)};
}

// The inner delegate is read before this one is set on the view; the other way round it would wrap
// itself and paint without end. Qt views do not own their delegates, so the inner one stays with
// its owner and must live as long as this delegate uses it.
RowEntranceDelegate::RowEntranceDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view), inner_(view->itemDelegate()) {
  view->setItemDelegate(this);
  // Rows that change size say so through the delegate the view knows.
  connect(inner_, &QAbstractItemDelegate::sizeHintChanged, this, &QAbstractItemDelegate::sizeHintChanged);
  clock_.setStartValue(0);
  clock_.setEndValue(1);
  // 11 * 40 + 300 = 740 ms: the last moving row starts at 440 ms and needs 300 ms to fade in.
  clock_.setDuration((kAnimatedRows - 1) * kStaggerMs + kFadeMs);
  // Only the first rows move, and only while they are in sight.
  connect(&clock_, &QVariantAnimation::valueChanged, this, [this] {
    if (!view_ || !view_->isVisible()) return;
    QRect moving;
    // The row count is checked too, for lists with fewer rows than the entrance covers.
    for (int row = 0; row < kAnimatedRows && row < view_->model()->rowCount(); ++row)
      moving |= view_->visualRect(view_->model()->index(row, 0));
    if (moving.intersects(view_->viewport()->rect())) view_->viewport()->update(moving);
  });
  connect(&clock_, &QVariantAnimation::finished, this, [this] {
    // By now running() is false, so this repaint draws the rows plainly through the inner
    // delegate.
    if (view_) view_->viewport()->update();
  });
}

void RowEntranceDelegate::start() {
  // Qt ignores start() on a running animation, so it is stopped first to begin again from zero.
  clock_.stop();
  if (motionEnabled()) clock_.start();
}

RowEntranceDelegate::Look RowEntranceDelegate::lookAt(int row, int elapsedMs) {
  // Rows outside the entrance get the default look: opaque and in place.
  if (row < 0 || row >= kAnimatedRows) return {};
  // Row 3 at 220 ms is (220 - 120) / 300 = 0.33 of the way; eased, that is an opacity of about
  // 0.70 with about 1.5 % of the width left to slide. Before its turn a row is clamped to 0, and
  // after its fade to 1.
  const double t = std::clamp(double(elapsedMs - row * kStaggerMs) / kFadeMs, 0.0, 1.0);
  const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
  return {eased, kSlide * (1 - eased)};
}

void RowEntranceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!running() || index.row() >= kAnimatedRows) {
    inner_->paint(painter, option, index);
    return;
  }
  const Look look = lookAt(index.row(), clock_.currentTime());
  // A row whose turn has not come is not painted at all.
  if (look.opacity <= 0) return;
  painter->save();
  // Multiplied and not set, so an opacity the painter already has is kept.
  painter->setOpacity(painter->opacity() * look.opacity);
  // The row arrives from the end side: the right in a left-to-right list.
  const double shift = look.slide * option.rect.width();
  painter->translate(option.direction == Qt::RightToLeft ? -shift : shift, 0);
  inner_->paint(painter, option, index);
  painter->restore();
}

// The inner delegate's size is used unchanged, so the list's layout is the same during and after
// the entrance.
QSize RowEntranceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return inner_->sizeHint(option, index);
}

// Passed on so that tooltips still come from the inner delegate, which the view no longer knows.
bool RowEntranceDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  return inner_->helpEvent(event, view, option, index);
}

}  // namespace qiv
