/*
 * Decides which of a clinic's identity details are still missing and words the problem with a
 * typed one, taking limits and checks from the settings schema so that they match those of the
 * settings themselves.
 */
#include "presentation/features/onboarding/clinic_details.h"

#include "core/utils/digits.h"
#include "domain/entities/clinic_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/countries.h"
#include "presentation/features/settings/setting_value_checks.h"
#include "presentation/features/settings/settings_schema.h"

namespace qiv {

ClinicDetails ClinicDetails::of(const ClinicSettings& s) {
  // Filled by position, and all six are strings: reordering the struct's fields without this list
  // would swap values with no compile error.
  return {s.clinicName, s.clinicPhone, s.clinicMobile, s.clinicCountry, s.clinicCity, s.clinicAddress};
}

QList<QString> ClinicDetails::missing() const {
  QList<QString> keys;
  if (clinicName.trimmed().isEmpty()) keys << QStringLiteral("clinicName");
  if (clinicPhone.trimmed().isEmpty() || phoneProblem(clinicPhone)) keys << QStringLiteral("clinicPhone");
  if (clinicMobile.trimmed().isEmpty() || phoneProblem(clinicMobile)) keys << QStringLiteral("clinicMobile");
  if (!Countries::of(clinicCountry)) keys << QStringLiteral("clinicCountry");
  if (clinicCity.trimmed().isEmpty()) keys << QStringLiteral("clinicCity");
  if (clinicAddress.trimmed().isEmpty()) keys << QStringLiteral("clinicAddress");
  return keys;
}

// The schema's own limit wins; 200 applies only to a setting that declares none.
int clinicDetailMaxLength(const QString& key) { return SettingsSchema::byKey(key).maxLength.value_or(200); }

std::optional<QString> clinicDetailProblem(const QString& key, const QString& text, bool fa) {
  // An empty text gets no message here although missing() lists it, so an untouched form is
  // incomplete without showing errors.
  if (text.trimmed().isEmpty()) return std::nullopt;
  const SettingSpec& spec = SettingsSchema::byKey(key);
  const auto problem = spec.problemFor(QVariant(text.trimmed()));
  if (!problem) return std::nullopt;
  return settingProblemText(lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                      : QLocale(QLocale::English, QLocale::UnitedStates)),
                            spec, *problem);
}

}  // namespace qiv
