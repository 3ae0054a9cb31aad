/*
 * Builds the short value line shown for a settings page, in English or Persian. settingsPageValue
 * chooses the source by page: the clinic settings, this device's look, the provider list, a
 * callback in the services or a fixed phrase. For the opening hours it leans on weekdaysSummary
 * and dayHoursSummary, which can also be called alone. Nothing is kept between calls, so a changed
 * setting shows only when the caller asks again. A page whose source cannot answer gives no value,
 * which is different from a text such as "Not set".
 */
#include "presentation/features/settings/settings_page_values.h"

#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/setting_value_checks.h"
#include "presentation/features/settings/settings_services.h"

#include <QSet>
#include <cmath>

namespace qiv {

namespace {

// Days run from 1 for Monday to 7 for Sunday. Another number comes back as plain digits, which
// also keeps the index day - 1 inside both arrays.
QString dayName(int day, bool persian) {
  static const char16_t* english[] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
  static const char16_t* farsi[] = {u"دوشنبه", u"سه‌شنبه", u"چهارشنبه", u"پنجشنبه", u"جمعه",
                                    u"شنبه",   u"یکشنبه"};
  if (day < 1 || day > 7) return QString::number(day);
  return QString::fromUtf16(persian ? farsi[day - 1] : english[day - 1]);
}

QString onOff(bool persian, bool on) { return on ? pick(persian, u"On", u"روشن") : pick(persian, u"Off", u"خاموش"); }

}  // namespace

QString dayHoursSummary(const ClinicSettings& s, bool persian) {
  const auto hour = [persian](int h) { return settingHourLabel(h, persian); };
  const QString dash = QStringLiteral("–");
  // A break counts only when it starts after hour 0 and before its own end, so 0 and 0, the stored
  // form of no break, gives a single span. Hours 8 and 19 with a break from 13 to 14 give two
  // spans, 8 to 13 and 14 to 19.
  if (s.breakStartHour <= 0 || s.breakStartHour >= s.breakEndHour)
    return hour(s.dayStartHour) + dash + hour(s.dayEndHour);
  return hour(s.dayStartHour) + dash + hour(s.breakStartHour) +
         (persian ? QStringLiteral("، ") : QStringLiteral(", ")) + hour(s.breakEndHour) + dash + hour(s.dayEndHour);
}

QString weekdaysSummary(const QList<int>& days, const QString& everyDay, bool persian) {
  const QList<int>& order = AppDate::weekdayOrder(persian);
  // The set drops duplicates and makes the order of the input irrelevant; the output follows
  // `order`.
  const QSet<int> set(days.begin(), days.end());
  bool all = true;
  for (int d : order) all = all && set.contains(d);
  if (set.isEmpty() || all) return everyDay;
  QList<QList<int>> runs;
  // `last` is the position in `order` of the latest working day, not its day number, so neighbours
  // are judged by the week of the interface. In a week that begins on Monday, days 1, 2, 3 and 6
  // sit at positions 0, 1, 2 and 5 and form two runs, 1 to 3 and 6 alone. Runs do not wrap, so the
  // first and last day of the week stay apart.
  int last = -2;
  for (int i = 0; i < order.size(); ++i) {
    if (!set.contains(order[i])) continue;
    if (last == i - 1 && !runs.isEmpty()) runs.last() << order[i];
    else runs.append(QList<int>{order[i]});
    last = i;
  }
  QStringList parts;
  for (const QList<int>& run : runs) {
    // Three or more days in a row shrink to the first and the last; a pair is still named day by
    // day, as in "Mon, Tue".
    if (run.size() >= 3)
      parts << dayName(run.first(), persian) + (persian ? QStringLiteral(" تا ") : QStringLiteral("–")) +
                   dayName(run.last(), persian);
    else
      for (int d : run) parts << dayName(d, persian);
  }
  return parts.join(persian ? QStringLiteral("، ") : QStringLiteral(", "));
}

std::optional<QString> settingsPageValue(const AppLocalizations& t, SettingsPageId page,
                                         const QList<Provider>& providers, const ClinicSettings& s,
                                         const SettingsServices* services, const SettingsDeviceLook& look) {
  const bool fa = t.isPersian();
  const MoneyContext money(fa);
  using P = SettingsPageId;
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a page is added.
  switch (page) {
    case P::languageDisplay: {
      QString mode;
      switch (look.themeMode) {
        case ThemeModeSetting::system: mode = pick(fa, u"System", u"سیستم"); break;
        case ThemeModeSetting::light: mode = pick(fa, u"Light", u"روشن"); break;
        case ThemeModeSetting::dark: mode = pick(fa, u"Dark", u"تیره"); break;
      }
      return money.joinParts({ownLanguageName(look.language), mode, money.percent(look.textScale)});
    }
    case P::notifications: {
      // Both the services and the single callback may be absent, and calling an empty
      // std::function would throw, so both are tested first. The callback may also answer that it
      // does not know, which leaves the page without a value.
      if (!services || !services->notificationsOn) return std::nullopt;
      const auto on = services->notificationsOn();
      return on ? std::optional(onOff(fa, *on)) : std::nullopt;
    }
    case P::screenLock: {
      if (!services || !services->appLockOn) return std::nullopt;
      const auto on = services->appLockOn();
      return on ? std::optional(onOff(fa, *on)) : std::nullopt;
    }
    case P::mySchedule: {
      const std::optional<QString> id =
          services && services->defaultProviderId ? services->defaultProviderId() : std::nullopt;
      // An id that matches no provider in the list falls through to "All providers", the same as
      // having no default at all.
      for (const Provider& p : providers)
        if (id && p.id == *id) return p.displayName();
      if (providers.isEmpty()) return std::nullopt;
      return pick(fa, u"All providers", u"همهٔ درمانگران");
    }
    case P::clinicProfile: {
      const QString name = s.clinicName.trimmed();
      return name.isEmpty() ? pick(fa, u"Not set", u"تعیین نشده") : name;
    }
    case P::regionLanguage: {
      std::optional<QString> language;
      if (s.defaultLocale && !s.defaultLocale->trimmed().isEmpty())
        language = ownLanguageName(QLocale(s.defaultLocale->trimmed()));
      // Whatever is not exactly "universal" reads as FDI, the same rule the schema uses when it
      // stores this setting.
      const QString numbering =
          s.toothNumbering == u"universal" ? pick(fa, u"Universal", u"یونیورسال") : QStringLiteral("FDI");
      // The currency in the screen's words, as amounts write it ("Toman" in English).
      return money.joinParts({language, ClinicConfig::currencyIn(s.currencySymbol, fa), numbering});
    }
    case P::hoursChairs: {
      const qint64 chairs = s.operatories.size();
      // Only exactly one chair takes the singular, so an empty list reads "0 chairs". The Persian
      // noun keeps one form for every count.
      const QString chairText =
          fa ? t.number(chairs) + QStringLiteral(" یونیت")
             : t.number(chairs) + (chairs == 1 ? QStringLiteral(" chair") : QStringLiteral(" chairs"));
      return money.joinParts({weekdaysSummary(s.workingDays, pick(fa, u"Every day", u"همهٔ روزها"), fa),
                              dayHoursSummary(s, fa), chairText});
    }
    case P::patientMessages: {
      const int months = s.recallIntervalMonths;
      if (fa) return QStringLiteral("یادآوری مراجعه هر ") + t.number(months) + QStringLiteral(" ماه");
      return months == 1 ? QStringLiteral("Recall every month")
                         : QStringLiteral("Recall every ") + t.number(months) + QStringLiteral(" months");
    }
    case P::onlineBooking: return onOff(fa, s.publicBookingEnabled);
    case P::clinical:
      return pick(fa, u"Services, forms and chart colours", u"خدمات، فرم‌ها و رنگ‌های چارت");
    case P::moneyAlerts: {
      const int days = s.overdueBalanceDays;
      if (fa) return QStringLiteral("معوق پس از ") + t.number(days) + QStringLiteral(" روز");
      return days == 1 ? QStringLiteral("Overdue after 1 day")
                       : QStringLiteral("Overdue after ") + t.number(days) + QStringLiteral(" days");
    }
    case P::teamRoles: return pick(fa, u"Team, roles and providers", u"تیم، نقش‌ها و درمانگران");
    case P::devices: return pick(fa, u"Approve and remove devices", u"تأیید و حذف دستگاه‌ها");
    case P::dataPrivacy:
      return pick(fa, u"Export, audit log and demo data",
                  u"خروجی، گزارش فعالیت و داده‌های نمونه");
    case P::helpAbout: {
      const std::optional<QString> version = services && services->appVersion ? services->appVersion() : std::nullopt;
      if (!version || version->isEmpty()) return std::nullopt;
      // Only the Persian text has its digits converted; in English a version "1.2" becomes "v1.2".
      return fa ? QStringLiteral("نسخهٔ ") + money.localDigits(*version) : QStringLiteral("v") + *version;
    }
  }
  // Every enumerator returns inside the switch, so this is reached only by a value cast from
  // outside the enum.
  return std::nullopt;
}

}  // namespace qiv
