/*
 * Asks for one calendar day and answers it as local midnight, or nothing when the dialog is
 * dismissed. The two public coroutines first settle the start day and the bounds, then await the
 * Jalali dialog for a Persian context or the Gregorian month picker otherwise. Both dialogs open
 * without blocking and suspend the coroutine on dialogEnd, so the window beneath may be destroyed
 * meanwhile; a QPointer tells whether the dialog survived. Inside the Jalali dialog the calendar's
 * signals come back to showDay, which keeps the stored day, the highlighted day and the text
 * beneath in step.
 */
#include "presentation/features/calendar/booking_date_picker.h"

#include "core/utils/app_date.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/booking_rules.h"
#include "presentation/shared/visits/clinic_week_look.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {
DateTime midnight(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }
}  // namespace

// `now` decides what the Today button picks and whether it can be pressed; an absent bound leaves
// that side open.
JalaliBookingDateDialog::JalaliBookingDateDialog(const QDate& initial, const QDate& now, std::optional<QDate> first,
                                                 std::optional<QDate> last, QWidget* parent)
    : QDialog(parent), first_(first), last_(last), now_(now) {
  setObjectName(QStringLiteral("booking-date-dialog"));
  // Qt does not pass locale and layout direction down to a child that is itself a window, so both
  // are copied by hand, before the texts below are chosen.
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  const bool fa = AppDate::isFa(this);
  setWindowTitle(qiv::pick(fa, u"Pick a date", u"انتخاب تاریخ"));
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  auto* heading = new QLabel(windowTitle(), this);
  heading->setObjectName(QStringLiteral("title"));
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  column->addWidget(heading);
  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  calendar_ = new JalaliCalendar(content);
  calendar_->setSystem(JalaliCalendar::System::jalali, 6);
  calendar_->setToday(ClinicClock::today().toQDateTime().date());
  // The calendar gets the same bounds that inBounds applies to the start day, so the two must be
  // changed together.
  calendar_->setBounds(first_, last_);
  inner->addWidget(calendar_);
  selectedText_ = new QLabel(content);
  selectedText_->setObjectName(QStringLiteral("selected-day"));
  selectedText_->setAlignment(Qt::AlignCenter);
  inner->addWidget(selectedText_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->setFixedWidth(360);
  scroll->setMinimumHeight(360);
  column->addWidget(scroll, 1);
  auto* actions = new QHBoxLayout();
  today_ = new QPushButton(qiv::pick(fa, u"Today", u"امروز"), this);
  today_->setObjectName(QStringLiteral("today"));
  cancel_ = new QPushButton(qiv::pick(fa, u"Cancel", u"انصراف"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  confirm_ = new QPushButton(qiv::pick(fa, u"Confirm", u"تأیید"), this);
  confirm_->setObjectName(QStringLiteral("confirm"));
  confirm_->setDefault(true);
  actions->addWidget(today_);
  actions->addStretch(1);
  actions->addWidget(cancel_);
  actions->addWidget(confirm_);
  column->addLayout(actions);
  // A day that clamping leaves unchanged lies within the bounds. With a first day of 10 May and
  // now_ on 8 May, inBounds gives 10 May, the two differ and the button is disabled.
  today_->setEnabled(inBounds(now_) == now_);
  connect(today_, &QPushButton::clicked, this, [this] { showDay(now_, now_); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
  connect(calendar_, &JalaliCalendar::daySelected, this,
          [this](const QDate& selected, const QDate& focused) { showDay(selected, focused); });
  // Turning a page moves only the focused day. selected_ and the text stay as they were, so
  // Confirm still answers the day last selected even when another month is in view.
  connect(calendar_, &JalaliCalendar::pageChanged, this,
          [this](const QDate& focused) { calendar_->setFocusedDay(focused); });
  connect(calendar_, &JalaliCalendar::formatChanged, this,
          [this](JalaliCalendar::Format format) { calendar_->setFormat(format); });
  // An initial day outside the bounds is pulled to the nearer one, so Confirm pressed at once
  // answers a day within them. showDay runs last because it writes to calendar_ and selectedText_.
  const QDate start = inBounds(initial);
  showDay(start, start);
}

// Clamps to the bounds that are set, both inclusive. With 10 to 20 May, 3 May gives 10 May, 25 May
// gives 20 May, and 20 May stays.
QDate JalaliBookingDateDialog::inBounds(const QDate& day) const {
  if (first_ && day < *first_) return *first_;
  if (last_ && day > *last_) return *last_;
  return day;
}

// selected_ is what pick() answers, so a new way of selecting a day should go through here rather
// than set the calendar alone.
void JalaliBookingDateDialog::showDay(const QDate& selected, const QDate& focused) {
  selected_ = selected;
  calendar_->setSelectedDay(selected);
  calendar_->setFocusedDay(focused);
  selectedText_->setText(AppDate::formatFor(midnight(selected), AppDate::isFa(this), true));
}

// The arguments are taken by value because the coroutine outlives the caller's expressions while
// it is suspended. `context` is used only before the wait and may be gone after it.
QCoro::Task<std::optional<QDate>> JalaliBookingDateDialog::pick(QWidget* context, QDate initial, QDate now,
                                                                std::optional<QDate> first, std::optional<QDate> last) {
  QPointer<JalaliBookingDateDialog> dialog = new JalaliBookingDateDialog(initial, now, first, last, context->window());
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  // The dialog is a child of the context's window and dies with it; that counts as a cancel.
  if (!dialog) co_return std::nullopt;
  // Copied out while the dialog still exists, as selected() hands back a reference into it.
  const QDate selected = dialog->selected();
  dialog->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return selected;
}

namespace {

// The toolkit's Gregorian month picker in a dialog with Cancel and OK.
QCoro::Task<std::optional<QDate>> pickGregorian(QWidget* context, QDate initial, QDate first, QDate last) {
  const bool fa = AppDate::isFa(context);
  QPointer<QDialog> dialog = new QDialog(context->window());
  dialog->setObjectName(QStringLiteral("booking-date-dialog"));
  dialog->setWindowTitle(qiv::pick(fa, u"Pick a date", u"انتخاب تاریخ"));
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  auto* calendar = new QCalendarWidget(dialog);
  markClinicWeek(calendar);
  calendar->setObjectName(QStringLiteral("gregorian-calendar"));
  calendar->setDateRange(first, last);
  // std::clamp needs first <= last, otherwise its behaviour is undefined; callers must pass
  // ordered days.
  calendar->setSelectedDate(std::clamp(initial, first, last));
  column->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Double-clicking a day or pressing Enter on it confirms it just as OK does.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  // `calendar` is a plain pointer but a child of the dialog, so the check above covers it too.
  const QDate selected = calendar->selectedDate();
  dialog->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return selected;
}

}  // namespace

QCoro::Task<std::optional<DateTime>> pickAppointmentDate(QWidget* context, DateTime initial,
                                                         std::optional<DateTime> now,
                                                         std::optional<DateTime> notBefore) {
  const DateTime wallNow = now.value_or(ClinicClock::wall(DateTime::now()));
  // Moved before the bounds are computed, so that they are worked out from the day the picker
  // really starts on. Only calendar days are compared: with initial 5 May and notBefore 9 May
  // 14:00, the start becomes 9 May.
  if (notBefore && calendarDate(*notBefore) > calendarDate(initial)) initial = *notBefore;
  auto [first, last] = BookingRules::pickerBounds(initial, wallNow);
  // The computed range may still begin earlier than notBefore, so its first day is raised as well.
  // In the same example a first day of 1 May becomes 9 May, and 9 May itself stays pickable
  // although notBefore falls in its afternoon.
  if (notBefore && calendarDate(*notBefore) > calendarDate(first)) first = *notBefore;
  std::optional<QDate> chosen;
  if (AppDate::isFa(context))
    chosen = co_await JalaliBookingDateDialog::pick(context, calendarDate(initial), calendarDate(wallNow),
                                                    calendarDate(first), calendarDate(last));
  else chosen = co_await pickGregorian(context, calendarDate(initial), calendarDate(first), calendarDate(last));
  if (!chosen) co_return std::nullopt;
  co_return midnight(*chosen);
}

// `first` must not fall on a later day than `last`, as the Gregorian branch clamps between them.
// `now` serves only the Jalali dialog's Today button; the Gregorian picker has no use for it.
QCoro::Task<std::optional<DateTime>> pickDayWithin(QWidget* context, DateTime initial, DateTime now, DateTime first,
                                                   DateTime last) {
  std::optional<QDate> chosen;
  if (AppDate::isFa(context))
    chosen = co_await JalaliBookingDateDialog::pick(context, calendarDate(initial), calendarDate(now),
                                                    calendarDate(first), calendarDate(last));
  else
    chosen = co_await pickGregorian(context, std::clamp(calendarDate(initial), calendarDate(first), calendarDate(last)),
                                    calendarDate(first), calendarDate(last));
  if (!chosen) co_return std::nullopt;
  co_return midnight(*chosen);
}

}  // namespace qiv
