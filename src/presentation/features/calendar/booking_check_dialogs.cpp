/*
 * Words and shows the questions a member must answer before a doubtful booking goes on: a time in
 * the past, a clash, a closed day or an hour outside opening times. The text builders return plain
 * strings in Persian or English and make no widgets. The confirm coroutines wrap such text in a
 * body widget and pass it to ask(), which opens the dialog, waits for its end and gives true only
 * for the confirming button.
 */
#include "presentation/features/calendar/booking_check_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

// A question with Cancel and a confirming button; true only when confirmed.
QCoro::Task<bool> ask(QWidget* context, const QString& name, const QString& title, QWidget* body, const QString& yes) {
  const bool fa = AppDate::isFa(context);
  // The dialog belongs to the context's window, which may be destroyed during the wait and take
  // the dialog with it. The QPointer then turns null, which is tested before deleteLater().
  QPointer<QDialog> dialog = new QDialog(context->window());
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
  // Qt does not pass a parent's locale or layout direction on to a separate window, so both are
  // copied; otherwise a Persian page could open a left-to-right dialog.
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, dialog);
  heading->setObjectName(QStringLiteral("title"));
  column->addWidget(heading);
  // The body arrives without a parent; from here on the dialog owns it and deletes it.
  body->setParent(dialog);
  column->addWidget(body, 1);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"),
                                  [d = dialog.data()] { d->done(0); });
  cancel->setObjectName(QStringLiteral("cancel"));
  // The buttons become the dialog's children through its layout, so the raw pointer in their
  // callbacks does not outlive it. Only done(1) counts as yes; Esc ends with 0, just as Cancel
  // does.
  auto* confirm = new OrvaneButton(OrvaneButton::Variant::filled, yes, [d = dialog.data()] { d->done(1); });
  confirm->setObjectName(QStringLiteral("confirm"));
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  column->addLayout(actions);
  // open() blocks the parent window but returns at once, so the coroutine can wait without a
  // nested event loop as exec() would start.
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return result == 1;
}

// Returns a label without a parent, so the caller has to put it in a layout or hand it to ask().
// The minimum width keeps wrapped text from folding into a narrow column.
QWidget* paragraph(const QString& text) {
  auto* label = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::inkSoft);
  label->setWordWrap(true);
  label->setMinimumWidth(320);
  return label;
}

QString bookAnyway(bool fa) { return pick(fa, u"Book anyway", u"با این حال ثبت کن"); }

}  // namespace

// Falls back to the patient's id when the visit carries no patient record. trimmed() removes the
// space left over when the first or last name is empty.
QString bookingClashWho(const AppointmentClash& clash) {
  const auto& p = clash.appointment.patient;
  if (!p) return clash.appointment.patientId;
  return (p->firstName + u' ' + p->lastName).trimmed();
}

QString bookingTimeText(const DateTime& instant, bool fa) {
  const DateTime wall = ClinicClock::wall(instant);
  return bookingTimeOfDayText(QTime(wall.hour(), wall.minute()), fa);
}

QString bookingTimeOfDayText(const QTime& time, bool fa) {
  const QLocale locale =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  // The language decides the pattern, but the English locale writes it, so the digits come out
  // Latin and localDigits() converts them in one place. 14:05 reads "2:05 PM" in English and 14:05
  // in Persian digits on a Persian screen.
  const QString text = QLocale(QLocale::English, QLocale::UnitedStates)
                           .toString(QTime(time.hour(), time.minute()), locale.timeFormat(QLocale::ShortFormat));
  return MoneyContext(fa).localDigits(text);
}

namespace {

// What the clash is over: a chair's name in the screen's digits ("Chair ۱" on
// a Persian screen, as the board and the day's list write it), a provider's
// name as it is.
QString clashResource(bool fa, const AppointmentClash& clash, const ClashResourceNamer& resource) {
  const QString what = resource ? resource(clash) : clash.appointment.operatoryId;
  return clash.byProvider ? what : ClinicConfig::instance().chairLabel(what, fa);
}

}  // namespace

// The tests are independent, so one issue can give several lines: a clash on a closed day gives
// two, each opening with the date. An issue with nothing set gives an empty list.
QStringList bookingIssueLines(bool fa, const BookingDateIssue& issue, const ClashResourceNamer& resource) {
  const QString date = AppDate::formatAtFor(issue.date, fa, true);
  QStringList lines;
  if (issue.clash) {
    const QString who = bookingClashWho(*issue.clash);
    // The patient's own overlap is told without a chair or provider, as the problem is the person
    // being in two places; the resource is looked up only in the other case.
    if (issue.clash->samePatient)
      lines << (fa ? date + QStringLiteral(": ") + who + QStringLiteral(" در همین ساعت نوبت دیگری دارد")
                   : date + QStringLiteral(": ") + who + QStringLiteral(" already has a visit at this time"));
    else {
      const QString what = clashResource(fa, *issue.clash, resource);
      lines << (fa ? date + QStringLiteral(": ") + what + QStringLiteral(" برای ") + who +
                         QStringLiteral(" رزرو شده است")
                   : date + QStringLiteral(": ") + what + QStringLiteral(" is already booked for ") + who);
    }
  }
  if (issue.closedDay)
    lines << date + (fa ? QStringLiteral(": مطب تعطیل است") : QStringLiteral(": the clinic is closed"));
  if (issue.outsideHours) {
    const ClinicDay day = ClinicConfig::instance().day();
    const auto hour = [fa](int h) {
      // Pads the hour to two digits: 9 becomes "09:00", then takes the screen's digits.
      return MoneyContext(fa).localDigits(QStringLiteral("%1:00").arg(h, 2, 10, QChar(u'0')));
    };
    const QString hours = hour(day.dayStartHour) + QStringLiteral("–") + hour(day.dayEndHour);
    // Adds the visit's time, because the date alone would not show why the hour is a problem.
    lines << date + u' ' + bookingTimeText(issue.date, fa) +
                 (fa ? QStringLiteral(": بیرون از ساعت کاری مطب (") + hours + u')'
                     : QStringLiteral(": outside the clinic's hours (") + hours + u')');
  }
  if (issue.unreadable)
    lines << date + (fa ? QStringLiteral(": این روز بررسی نشد") : QStringLiteral(": could not check this day"));
  return lines;
}

// count is the number of dates with a problem, not of lines shown below. Only English needs a
// separate singular; the Persian noun stays the same after a number.
QString bookingIssuesLead(bool fa, int count) {
  const QString n = MoneyContext(fa).localDigits(QString::number(count));
  if (fa)
    return n +
           QStringLiteral(
               " نوبت با نوبت دیگری هم‌زمان است یا در روز یا ساعتی می‌افتد که مطب بسته است:");
  if (count == 1)
    return QStringLiteral("1 visit clashes with another booking or falls on a day or at an hour the clinic is closed:");
  return n + QStringLiteral(" visits clash with another booking or fall on a day or at an hour the clinic is closed:");
}

QString pastBookingText(bool fa, const DateTime& start) {
  const QString when = joinParts({AppDate::formatAtFor(start, fa), bookingTimeText(start, fa)}, fa);
  return fa ? when + QStringLiteral(" گذشته است. نوبت برای همین زمان ثبت شود؟")
            : when + QStringLiteral(" is in the past. Book the visit for that time anyway?");
}

// Unlike the lines of the issue list, this text gives no date, so it suits a question about a
// single visit.
QString doubleBookingText(bool fa, const AppointmentClash& clash, const ClashResourceNamer& resource) {
  const QString who = bookingClashWho(clash);
  if (clash.samePatient)
    return fa ? who + QStringLiteral(" در این ساعت نوبت دیگری دارد. باز هم نوبت ثبت شود؟")
              : who + QStringLiteral(" already has a visit at this time. Book anyway?");
  const QString what = clashResource(fa, clash, resource);
  return fa ? what + QStringLiteral(" در این ساعت برای ") + who + QStringLiteral(" رزرو شده است. باز هم نوبت ثبت شود؟")
            : what + QStringLiteral(" is already booked at this time for ") + who + QStringLiteral(". Book anyway?");
}

QCoro::Task<bool> confirmScheduleQuestion(QWidget* context, QString dialogName, QString title, QString text,
                                          QString yes) {
  // ask() takes its strings by reference; they stay valid because this coroutine holds its own
  // copies until ask() is done.
  co_return co_await ask(context, dialogName, title, paragraph(text), yes);
}

QCoro::Task<bool> confirmPastBooking(QWidget* context, DateTime start) {
  const bool fa = AppDate::isFa(context);
  co_return co_await ask(context, QStringLiteral("booking-past"),
                         pick(fa, u"This time has already passed", u"این زمان گذشته است"),
                         paragraph(pastBookingText(fa, start)), bookAnyway(fa));
}

QCoro::Task<bool> confirmBookingIssues(QWidget* context, QList<BookingDateIssue> issues, ClashResourceNamer resource) {
  const bool fa = AppDate::isFa(context);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(paragraph(bookingIssuesLead(fa, int(issues.size()))));
  for (const BookingDateIssue& issue : issues)
    for (const QString& line : bookingIssueLines(fa, issue, resource)) {
      QWidget* p = paragraph(line);
      p->setObjectName(QStringLiteral("issue-line"));
      column->addWidget(p);
    }
  // Keeps the lines together at the top when the scroll area is taller than they are.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("issues"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the content here. Qt wants the content's layout set before
  // this call, or the content may not show.
  scroll->setWidget(content);
  // With the width fixed and the content resizable, long lines wrap to the area instead of
  // widening the dialog.
  scroll->setFixedWidth(420 + 16);
  // Grows with the number of issues up to a cap: 3 give 60 + 84 = 144, while 11 would give 368 and
  // are held at 360. Lines beyond the visible height scroll.
  scroll->setMinimumHeight(std::min(360, 60 + 28 * int(issues.size())));
  co_return co_await ask(context, QStringLiteral("booking-issues"),
                         pick(fa, u"Check these dates", u"این تاریخ‌ها را بررسی کنید"), scroll,
                         bookAnyway(fa));
}

QCoro::Task<bool> confirmDoubleBooking(QWidget* context, AppointmentClash clash, ClashResourceNamer resource) {
  const bool fa = AppDate::isFa(context);
  // The text is built before the dialog opens, so the namer is not called again after the wait.
  co_return co_await ask(context, QStringLiteral("booking-double"),
                         pick(fa, u"Possible double-booking", u"احتمال رزرو هم‌زمان"),
                         paragraph(doubleBookingText(fa, clash, resource)), bookAnyway(fa));
}

}  // namespace qiv
