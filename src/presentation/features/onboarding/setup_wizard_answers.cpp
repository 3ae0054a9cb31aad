/*
 * Turns what is known about a clinic into a full set of setup answers, then writes those answers
 * back onto a copy of its settings. Seeding prefers stored values where they count as chosen, then
 * falls back to defaults derived from the country, language or device. Applying sends nearly every
 * answer through SettingsSchema, and the checks run that same apply step, so a problem is reported
 * against the settings a save would produce. Nothing here stores anything; callers receive new
 * values.
 */
#include "presentation/features/onboarding/setup_wizard_answers.h"

#include "core/utils/device_timezone.h"
#include "core/utils/digits.h"
#include "domain/entities/clinic_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/countries.h"
#include "presentation/features/onboarding/clinic_details.h"
#include "presentation/features/settings/setting_value_checks.h"
#include "presentation/features/settings/settings_schema.h"
#include "uikit/fields/currency_preset.h"

#include <algorithm>

namespace qiv {

namespace {

// One character between U+0600 and U+06FF is enough; empty text gives false.
bool arabicScript(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

}  // namespace

// Numbering starts at 1 and uses Latin digits: "Chair" with 3 gives "Chair 1", "Chair 2", "Chair
// 3". A count below 1 gives an empty list.
QList<QString> defaultOperatoryNames(const QString& prefix, qint64 count) {
  QList<QString> names;
  for (qint64 i = 1; i <= count; ++i) names << prefix + u' ' + QString::number(i);
  return names;
}

// Existing names survive only when their number equals the count. Otherwise the whole list is
// generated anew, not extended or cut: three custom names with a count of 4 become four numbered
// ones.
QList<QString> operatoryNamesForCount(const QString& prefix, qint64 count, const QList<QString>& names) {
  if (count < 1) return {};
  if (count == names.size()) return names;
  return defaultOperatoryNames(prefix, count);
}

// Case and surrounding spaces don't matter, so " us " gives "universal"; an empty country gives
// "fdi".
QString defaultToothNumbering(const QString& country) {
  return country.trimmed().toUpper() == u"US" ? QStringLiteral("universal") : QStringLiteral("fdi");
}

// As ISO weekdays, the first list leaves Thursday and Friday off, the second Saturday and Sunday.
QList<int> defaultWorkingDays(const QString& language, bool vozeRegion) {
  if (language == u"fa" || vozeRegion) return {1, 2, 3, 6, 7};
  return {1, 2, 3, 4, 5};
}

QString defaultCurrencySymbol(const QString& country, bool vozeRegion) {
  // The clinic settings' own table of countries: one place decides a country's
  // currency. The language a form was shown in says nothing about the clinic's money.
  if (const auto preset = currencyPresetForCountry(country)) return currencySymbol(*preset);
  // The region matters only for a country that has no preset.
  if (vozeRegion) return QStringLiteral("تومان");
  return QStringLiteral("$");
}

// Non-blank stored names win, then the configured chairs, then two chairs whose names are still to
// be generated. Stored {"A", " "} gives (1, {"A"}).
std::pair<qint64, QList<QString>> SetupWizardAnswers::seedChairs(const QList<QString>& configChairs,
                                                                 const std::optional<QSet<QString>>& chairsInUse,
                                                                 const QList<QString>& storedChairs) {
  QList<QString> kept;
  for (const QString& name : storedChairs)
    if (!name.trimmed().isEmpty()) kept << name;
  if (!kept.isEmpty()) return {kept.size(), kept};
  // Unknown usage counts as used, so configured names that appointments may refer to are not
  // dropped. A known but empty set means that none is in use.
  const bool used = !chairsInUse || std::any_of(configChairs.begin(), configChairs.end(),
                                                [&](const QString& c) { return chairsInUse->contains(c); });
  if (!configChairs.isEmpty() && used) return {configChairs.size(), configChairs};
  return {2, {}};
}

SetupWizardAnswers SetupWizardAnswers::seed(const SeedInput& in) {
  const ClinicSettings* stored = in.settings;
  const OnboardingProgress progress = OnboardingProgress::fromJson(stored ? stored->onboardingJson : QString());
  SetupWizardAnswers a;
  // The country is settled first because the currency, time zone and tooth numbering defaults
  // below all depend on it.
  if (in.typedCountry && !in.typedCountry->trimmed().isEmpty()) a.clinicCountry = in.typedCountry->trimmed();
  else if (stored && !stored->clinicCountry.trimmed().isEmpty()) a.clinicCountry = stored->clinicCountry;
  else a.clinicCountry = defaultClinicCountry(in.deviceCountry, in.vozeRegion);

  // Until the setup is done, a stored currency or zone counts only when someone
  // chose it: the bare column default "$" and a zone outside the country (a
  // device's own, filled in at sign-in) give way to the country's.
  const bool setUp = stored && progress.wizardCompleted;
  const QString storedCurrency = in.fresh || !stored ? QString() : stored->currencySymbol.trimmed();
  // Before completion, a stored "$" leaves the field empty, so the next line fills in the
  // country's currency. After completion the "$" is kept.
  if (setUp || storedCurrency != u"$") a.currencySymbol = storedCurrency;
  if (a.currencySymbol.isEmpty()) a.currencySymbol = defaultCurrencySymbol(a.clinicCountry, in.vozeRegion);
  const QString storedZone = in.fresh || !stored ? QString() : stored->defaultTimezone.value_or(QString()).trimmed();
  // Once setup is completed, a stored zone is kept even if it lies outside the country.
  if (setUp || timezoneInCountry(storedZone, a.clinicCountry)) a.defaultTimezone = storedZone;
  if (a.defaultTimezone.isEmpty()) a.defaultTimezone = countryTimezone(a.clinicCountry, in.deviceZone);
  a.toothNumbering = in.fresh || !stored ? QString() : stored->toothNumbering.trimmed();
  if (a.toothNumbering.isEmpty()) a.toothNumbering = defaultToothNumbering(a.clinicCountry);
  a.defaultLocale = stored && stored->defaultLocale ? stored->defaultLocale->trimmed() : QString();
  if (a.defaultLocale.isEmpty()) a.defaultLocale = in.language;

  // The two hours are taken only as a valid pair. With a stored 18 to 9, both defaults, 9 and 18,
  // stay, rather than mixing one stored hour with one default.
  if (!in.fresh && stored && stored->dayStartHour >= 0 && stored->dayStartHour < stored->dayEndHour) {
    a.dayStartHour = stored->dayStartHour;
    a.dayEndHour = stored->dayEndHour;
  }
  if (!in.fresh && stored) {
    a.breakStartHour = stored->breakStartHour;
    a.breakEndHour = stored->breakEndHour;
  }
  a.workingDays =
      stored && !stored->workingDays.isEmpty() ? stored->workingDays : defaultWorkingDays(in.language, in.vozeRegion);
  // For a fresh clinic the empty set marks the configured chairs as unused, so they are passed
  // over; stored chair names still take precedence.
  const auto [count, names] =
      seedChairs(in.configChairs, in.fresh ? std::optional<QSet<QString>>(QSet<QString>()) : in.chairsInUse,
                 stored ? stored->operatories : QList<QString>());
  a.chairCount = count;
  a.chairNames = names;
  if (stored) {
    a.clinicPhone = stored->clinicPhone;
    a.clinicAddress = stored->clinicAddress;
    a.clinicMobile = stored->clinicMobile;
    a.clinicCity = stored->clinicCity;
  }
  a.clinicName = in.clinicName;
  a.chairPrefix = in.chairPrefix;
  a.focusCategories = progress.focusCategories;
  a.billsInsurance = progress.billsInsurance;
  return a;
}

// Works on a copy, and each put replaces that copy with the schema's result, so later writes build
// on earlier ones.
ClinicSettings SetupWizardAnswers::apply(const ClinicSettings& settings, bool everything, bool markCompleted) const {
  // Every answer is written as the settings screens write it, through the schema.
  ClinicSettings s = settings;
  const auto put = [&s](const char* key, const QVariant& value) {
    s = SettingsSchema::put(s, QString::fromLatin1(key), value);
  };
  // A blank answer leaves the stored value in place, so emptying a field in the wizard does not
  // clear the setting.
  const auto putAnswer = [&put](const char* key, const QString& answer) {
    if (!answer.trimmed().isEmpty()) put(key, answer);
  };
  putAnswer("clinicName", clinicName);
  putAnswer("clinicPhone", clinicPhone);
  putAnswer("clinicAddress", clinicAddress);
  putAnswer("clinicMobile", clinicMobile);
  putAnswer("clinicCountry", clinicCountry);
  putAnswer("clinicCity", clinicCity);
  // The short form ends here with only the clinic details written: no normalizing and no completed
  // mark.
  if (!everything) return s;

  // Without names of its own, the answer set measures the count against the stored chairs: a count
  // of 3 with three stored chairs keeps their names, while 2 generates two new ones.
  const QList<QString> base = chairNames.isEmpty() ? settings.operatories : chairNames;
  QList<QString> chairs = operatoryNamesForCount(chairPrefix, chairCount, base);
  // Generated names in the Persian interface carry Persian digits.
  if (chairCount != base.size() && arabicScript(chairPrefix))
    for (QString& name : chairs) name = faDigits(name);
  put("operatories", QStringList(chairs));
  QVariantList days;
  for (int day : workingDays) days << day;
  put("workingDays", days);
  put("dayStartHour", dayStartHour);
  put("dayEndHour", dayEndHour);
  put("breakStartHour", breakStartHour);
  put("breakEndHour", breakEndHour);
  putAnswer("currencySymbol", currencySymbol);
  putAnswer("defaultTimezone", defaultTimezone);
  put("toothNumbering", toothNumbering);
  put("defaultLocale", defaultLocale);
  put("focusCategories", QStringList(focusCategories));
  put("billsInsurance", billsInsurance);
  // Assigned directly instead of through put, and before normalize so that it works on the final
  // channels.
  if (followUpChannels) s.followUpChannels = *followUpChannels;
  s = SettingsSchema::normalize(s);
  if (markCompleted) {
    // Progress is read from the updated copy, not from the settings passed in, so changes made to
    // onboardingJson above are not overwritten by the completed mark.
    OnboardingProgress progress = OnboardingProgress::fromJson(s.onboardingJson);
    progress.wizardCompleted = true;
    s.onboardingJson = progress.toJson();
  }
  return s;
}

ClinicSettings SetupWizardAnswers::applyTo(const ClinicSettings& settings) const { return apply(settings, true, true); }

// A fresh clinic gets every answer written, but the wizard stays uncompleted, so a later seed
// still treats a stored "$" as not chosen.
ClinicSettings SetupWizardAnswers::applyFirstScreen(const ClinicSettings& settings, bool fresh) const {
  return apply(settings, fresh, false);
}

// Applies the answers to the given settings and compares the result with those same settings, so
// the check covers what applyTo would return.
QMap<QString, QString> SetupWizardAnswers::problems(const ClinicSettings& settings, bool fa) const {
  return clinicSettingsProblems(applyTo(settings), settings, fa);
}

QMap<QString, QString> SetupWizardAnswers::firstScreenProblems(const ClinicSettings& settings, bool fresh,
                                                               bool fa) const {
  return clinicSettingsProblems(applyFirstScreen(settings, fresh), settings, fa);
}

// An empty map means that no problem was found. Should a key be reported twice, the later message
// replaces the earlier one.
QMap<QString, QString> clinicSettingsProblems(const ClinicSettings& next, const ClinicSettings& current, bool fa) {
  const AppLocalizations& texts = lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                            : QLocale(QLocale::English, QLocale::UnitedStates));
  QMap<QString, QString> found;
  for (const auto& [key, problem] : SettingsSchema::problems(next, current))
    found.insert(key, settingProblemText(texts, SettingsSchema::byKey(key), problem));
  return found;
}

}  // namespace qiv
