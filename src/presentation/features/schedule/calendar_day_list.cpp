/*
 * Draws the day's visits as shared record rows with an interview chip, and makes that chip
 * pressable when its badge has a tap target. The delegate and the model each ask a badge function
 * by appointment id whenever they need a badge and keep none, so a repaint is enough to show a new
 * one. Painting and hit testing both size the chip with badgeSize() and place it with chipBox(),
 * which keeps the pressable area on the painted chip.
 */
#include "presentation/features/schedule/calendar_day_list.h"

#include "core/utils/text_helpers.h"
#include "domain/interview/interview_badges.h"
#include "presentation/shared/visits/day_interviews.h"
#include "uikit/components/status_chip.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QPainter>

namespace qiv {

namespace {

// The board's interview chips wear the same icon.
constexpr AppIconKind kBadgeIcon = AppIconKind::factCheck;

QSize badgeSize(const QWidget* view, const InterviewBadge& badge) {
  return statusChipSize(badge.label, OrvaneThemeX::font(view, &OrvaneText::chip), true);
}

}  // namespace

const QString CalendarDayListDelegate::kInterviewButton = QStringLiteral("interview");

CalendarDayListDelegate::CalendarDayListDelegate(BadgeOf badgeOf, QObject* parent)
    : CardListDelegate(parent), badgeOf_(std::move(badgeOf)), rows_(this) {}

std::optional<InterviewBadge> CalendarDayListDelegate::badgeAt(const QModelIndex& index) const {
  if (!badgeOf_ || !index.isValid()) return std::nullopt;
  return badgeOf_(index.data(RecordListModelBase::IdRole).toString());
}

QRect CalendarDayListDelegate::cardIn(const QModelIndex&, const QRect& cell) const { return cell; }

// Rebuilds a style option from the cell and the view, since no painter's option exists here. Rect,
// widget and direction must match those used in paint(), or the button would lie beside its chip.
// No badge, a badge without a tap or an empty box gives no button.
QList<CardButton> CalendarDayListDelegate::buttonsOf(const QModelIndex& index, const QRect& cell,
                                                     const QAbstractItemView* view) const {
  const std::optional<InterviewBadge> badge = badgeAt(index);
  if (!badge || badge->tap == InterviewChipTap::none) return {};
  QStyleOptionViewItem option;
  option.rect = cell;
  option.widget = view;
  option.direction = view->layoutDirection();
  const QRect face = RecordRowDelegate::chipBox(option, index, badgeSize(view, *badge));
  if (face.isEmpty()) return {};
  return {CardButton{kInterviewButton, face, {}, -1, badge->label}};
}

void CalendarDayListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const std::optional<InterviewBadge> badge = badgeAt(index);
  // A row without a badge passes an empty size and is painted without a chip.
  const QSize chip = badge ? badgeSize(option.widget, *badge) : QSize();
  rows_.paintRow(p, option, index, chip);
  if (!badge) return;
  const QRect box = RecordRowDelegate::chipBox(option, index, chip);
  if (box.isEmpty()) return;
  const QColor ink = badge->colour.value_or(OrvaneThemeX::mc(option.widget).inkMuted);
  paintStatusChip(*p, box, badge->label, ink, withAlphaF(ink, 0.12), kBadgeIcon,
                  OrvaneThemeX::font(option.widget, &OrvaneText::chip), option.direction);
}

CalendarDayModel::CalendarDayModel(RowOf rowOf, VisitBadgeOf badgeOf, QObject* parent)
    : RecordListModel<Appointment>([](const Appointment& a) { return a.id; }, std::move(rowOf), parent),
      badgeOf_(std::move(badgeOf)) {}

// Adds the badge's label to the accessible text and leaves the other roles as the base model
// returns them.
QVariant CalendarDayModel::data(const QModelIndex& index, int role) const {
  QVariant value = RecordListModel<Appointment>::data(index, role);
  if (role != Qt::AccessibleTextRole || !badgeOf_ || !index.isValid()) return value;
  if (const std::optional<InterviewBadge> badge = badgeOf_(idAt(index.row())))
    return value.toString() + listComma(persian()) + badge->label;
  return value;
}

QSize CalendarDayListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return rows_.sizeHint(option, index);
}

}  // namespace qiv
