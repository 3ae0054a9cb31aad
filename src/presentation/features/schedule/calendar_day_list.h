#pragma once

#include "domain/entities/appointment.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_row_delegate.h"

#include <functional>
#include <optional>

namespace qiv {

struct InterviewBadge;

// The rows of the schedule's day list: the shared record row, with the
// visit's interview badge as a chip at the end of its second line. A badge
// that leads somewhere (the start sheet, the report) is a button of its row,
// tapped, reached with Tab and pressed by a screen reader as a card's
// buttons are; one that leads nowhere is only painted.
using VisitBadgeOf = std::function<std::optional<InterviewBadge>(const QString& appointmentId)>;

class CalendarDayListDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  // The one button a row may have.
  static const QString kInterviewButton;
  using BadgeOf = VisitBadgeOf;

  CalendarDayListDelegate(BadgeOf badgeOf, QObject* parent);

  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::optional<InterviewBadge> badgeAt(const QModelIndex& index) const;

  BadgeOf badgeOf_;
  RecordRowDelegate rows_;
};

// The day's visits as rows. The badge is painted apart from the row's texts,
// so a screen reader hears it named after them.
class CalendarDayModel : public RecordListModel<Appointment> {
 public:
  CalendarDayModel(RowOf rowOf, VisitBadgeOf badgeOf, QObject* parent);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  VisitBadgeOf badgeOf_;
};

}  // namespace qiv
