/*
 * Words the clinic's appointment reminders. The installed hook reads the clinic's locale and time
 * zone, picks the language and returns a copy with a ready subject and a function for the body.
 * That function runs later, once for a given visit start: it moves the start to the clinic's wall
 * clock and only then formats date and time.
 */
#include "presentation/shared/records/reminder_copy.h"

#include "core/utils/app_date.h"
#include "core/utils/device_timezone.h"
#include "core/utils/digits.h"
#include "data/reminders/reminder_automation.h"
#include "data/session/clinic_config.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace qiv {

namespace {

bool patientLanguageFa(const QString& clinicLocale) {
  // Cuts at the first hyphen or underscore, so "en-US", "en_GB" and "EN" all count as English. An
  // empty locale is not "en" and gives Persian.
  const qsizetype cut = clinicLocale.indexOf(QRegularExpression(QStringLiteral("[-_]")));
  const QString language = (cut < 0 ? clinicLocale : clinicLocale.left(cut)).trimmed().toLower();
  if (language == u"en") return false;
  return true;
}

}  // namespace

// With a zone 3:30 ahead of UTC, 05:35 UTC comes back as 09:05 labelled UTC. The result is for
// formatting only; compared with real instants it would be off by the zone's offset.
DateTime reminderWallClock(const DateTime& time, const QString& timeZone) {
  const QString zone = timeZone.trimmed();
  if (zone.isEmpty()) return time;
  // Comes before the zone is built, so that the lookup by name finds its database ready.
  DeviceTimezone::ensureDatabase();
  const QTimeZone tz(zone.toUtf8());
  if (!tz.isValid()) return time;
  const QDateTime wall = time.toQDateTime().toTimeZone(tz);
  if (!wall.isValid()) return time;
  const QDate d = wall.date();
  const QTime t = wall.time();
  return DateTime::utc(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// Prints the hour and minute as they stand and knows no zone, so the time must already have passed
// through reminderWallClock.
QString reminderEmailTime(const DateTime& time, bool persian) {
  const QTime t = time.toQDateTime().time();
  if (persian)
    return faDigits(
        QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0')));
  // Hours 0 and 12 leave remainder 0 and must read 12: 00:05 becomes "12:05 AM", 12:05 becomes
  // "12:05 PM", and 13:05 becomes "1:05 PM".
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  return QStringLiteral("%1:%2 %3")
      .arg(hour12)
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

ReminderCopy appointmentReminderCopy(const AppLocalizations& texts, bool persian, const QString& timeZone) {
  ReminderCopy copy;
  copy.subject = texts.reminderSubject();
  // The two localizations live as long as the process, so the body may keep one.
  const AppLocalizations* t = &texts;
  copy.bodyFor = [t, persian, timeZone](const DateTime& start) {
    const DateTime wall = reminderWallClock(start, timeZone);
    return t->reminderBody(AppDate::formatFor(wall, persian), reminderEmailTime(wall, persian));
  };
  return copy;
}

ReminderCopy clinicAppointmentReminderCopy(const QString& clinicLocale, const QString& timeZone) {
  const bool fa = patientLanguageFa(clinicLocale);
  return appointmentReminderCopy(lookupAppLocalizations(QLocale(fa ? QLocale::Persian : QLocale::English)), fa,
                                 timeZone);
}

void installAppointmentReminderCopy() {
  ClinicConfig* config = &ClinicConfig::instance();
  // Both hooks keep a pointer to the single configuration and read it when called, not now.
  ReminderAutomation::install(
      [config] { return clinicAppointmentReminderCopy(config->defaultLocale, ClinicConfig::timezone()); },
      [config](int weekday) { return config->worksOn(weekday); });
}

}  // namespace qiv
