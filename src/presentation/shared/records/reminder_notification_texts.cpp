/*
 * Builds the title, body, route and channel of a reminder's notification. The describer gathers
 * what can change or fail, namely the alert language, the visit's start and the 24-hour choice,
 * and then hands plain values to reminderNotificationText, which does the wording. Instants become
 * the clinic's wall time in one helper, so the date and the clock come from the same converted
 * value.
 */
#include "presentation/shared/records/reminder_notification_texts.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "l10n/alert_localizations.h"
#include "l10n/app_localizations.h"

#include <QTime>
#include <exception>

namespace qiv {

namespace {

QString titleFor(const AppLocalizations& l, ReminderType type) {
  switch (type) {
    case ReminderType::appointment: return l.reminderTitleAppointment();
    case ReminderType::recall: return l.reminderTitleRecall();
    case ReminderType::labCase: return l.reminderTitleLabCase();
    case ReminderType::custom: break;
  }
  return l.reminderTitleCustom();
}

QString clockOf(const DateTime& wall, bool persian) {
  const QString text =
      QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QLatin1Char('0')).arg(wall.minute(), 2, 10, QLatin1Char('0'));
  return persian ? faDigits(text) : text;
}

// Gives date and time with a space between. Without a locale `use24HourFormat` has no effect, as
// the clock is then written in 24 hours. Persian text gets Persian digits either way.
QString when(const DateTime& instant, bool use24HourFormat, bool persian, const std::optional<QLocale>& timeLocale) {
  // Must come first: near midnight the clinic's date can differ from the instant's UTC date.
  const DateTime wall = ClinicClock::wall(instant);
  QString time;
  if (timeLocale) {
    const QTime t(wall.hour(), wall.minute());
    time = use24HourFormat ? timeLocale->toString(t, QStringLiteral("HH:mm"))
                           : timeLocale->toString(t, QLocale::ShortFormat);
    if (persian) time = faDigits(time);
  } else {
    time = clockOf(wall, persian);
  }
  return AppDate::formatFor(wall, persian) + u' ' + time;
}

}  // namespace

ReminderNotificationText reminderNotificationText(const AppLocalizations& localizations, const Reminder& reminder,
                                                  bool use24HourFormat, const std::optional<QLocale>& timeLocale,
                                                  const std::optional<DateTime>& visitStart) {
  const bool persian = localizations.isPersian();
  QString words = reminder.title.trimmed();
  std::optional<QString> whenPart;
  if (reminder.type == ReminderType::appointment) {
    // The automatic title of a visit reminder says nothing the notification's title does not.
    if (words == u"Appointment") words.clear();
    // The prefix marks the reminder's own due time, so that it is not read as the time of the
    // visit. Other reminder types get no time at all.
    whenPart = visitStart
                   ? when(*visitStart, use24HourFormat, persian, timeLocale)
                   : localizations.reminderTimePrefix() + when(reminder.dueDate, use24HourFormat, persian, timeLocale);
  }
  const QString body =
      joinParts({isolatedText(words), whenPart, isolatedText(reminder.note.value_or(QString()))}, persian);
  ReminderNotificationText text;
  text.title = titleFor(localizations, reminder.type);
  // An empty body is left unset instead of being passed on as blank text, as for a custom reminder
  // without title or note.
  if (!body.isEmpty()) text.body = body;
  text.route = reminderNotificationRoute(reminder);
  text.channelName = localizations.reminderChannelName();
  return text;
}

// Keeps a pointer to `prefs`, which must therefore outlive the returned function.
ReminderDescriber reminderNotificationDescriber(const Preferences& prefs, ReminderVisitStart visitStart,
                                                std::function<bool()> use24HourFormat) {
  const Preferences* store = &prefs;
  // The captured values live in this function object and not in the coroutine it starts, so the
  // object must stay alive until each description has finished. The reminder is taken by value and
  // is held by the coroutine itself.
  return [store, visitStart = std::move(visitStart),
          use24HourFormat = std::move(use24HourFormat)](Reminder reminder) -> QCoro::Task<ReminderNotificationText> {
    const AppLocalizations& localizations = currentAlertLocalizations(*store);
    std::optional<DateTime> start;
    // Only a visit reminder causes the lookup, and a describer made without a lookup function goes
    // on as if the visit were unknown.
    if (reminder.type == ReminderType::appointment && visitStart) {
      try {
        start = co_await visitStart(reminder);
      } catch (const std::exception&) {
        // Without a start the wording falls back to the reminder's due time, so a failed lookup
        // costs precision, not the alarm.
        start.reset();
      }
    }
    const std::optional<QLocale> timeLocale = QLocale(localizations.isPersian() ? QLocale::Persian : QLocale::English);
    bool use24 = false;
    try {
      // An empty function counts as false, like one that throws.
      use24 = use24HourFormat && use24HourFormat();
    } catch (const std::exception&) {
      use24 = false;
    }
    co_return reminderNotificationText(localizations, reminder, use24, timeLocale, start);
  };
}

bool systemUses24HourClock() {
  // Qt writes the AM/PM marker with the letter a in either case, so "h:mm AP" means a 12-hour
  // clock and "HH:mm" a 24-hour one.
  const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
  return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

}  // namespace qiv
