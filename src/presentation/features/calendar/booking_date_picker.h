#pragma once

#include "core/utils/date_time.h"
#include "presentation/features/calendar/jalali_calendar.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

namespace qiv {

// "Pick a date" in Jalali months: a day within optional bounds, "Today" when
// today lies within them.
class JalaliBookingDateDialog : public QDialog {
  Q_OBJECT
 public:
  JalaliBookingDateDialog(const QDate& initial, const QDate& now, std::optional<QDate> first, std::optional<QDate> last,
                          QWidget* parent = nullptr);

  JalaliCalendar* calendar() const { return calendar_; }
  QPushButton* todayButton() const { return today_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* confirmButton() const { return confirm_; }
  const QDate& selected() const { return selected_; }
  QDate inBounds(const QDate& day) const;

  // Opens the dialog over the context's window; the chosen day, or none.
  static QCoro::Task<std::optional<QDate>> pick(QWidget* context, QDate initial, QDate now, std::optional<QDate> first,
                                                std::optional<QDate> last);

 private:
  void showDay(const QDate& selected, const QDate& focused);

  std::optional<QDate> first_;
  std::optional<QDate> last_;
  QDate now_;
  QDate selected_;
  JalaliCalendar* calendar_;
  QLabel* selectedText_;
  QPushButton* today_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

// The date picking of the booking form and other date fields: the Jalali
// dialog in Persian, a Gregorian month picker otherwise, both within the
// booking picker's bounds. `initial` and the answer are calendar days (local
// midnight); `now` is the clinic's wall clock (now when absent). With
// `notBefore`, no earlier day is offered and the picker starts there at the earliest.
QCoro::Task<std::optional<DateTime>> pickAppointmentDate(QWidget* context, DateTime initial,
                                                         std::optional<DateTime> now = std::nullopt,
                                                         std::optional<DateTime> notBefore = std::nullopt);

// A calendar day between `first` and `last` (calendar days): the Jalali
// dialog in Persian, the Gregorian month picker otherwise; none when cancelled.
QCoro::Task<std::optional<DateTime>> pickDayWithin(QWidget* context, DateTime initial, DateTime now, DateTime first,
                                                   DateTime last);

}  // namespace qiv
