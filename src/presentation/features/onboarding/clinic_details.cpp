#include "presentation/features/onboarding/clinic_details.h"

#include "core/utils/digits.h"
#include "domain/entities/clinic_settings.h"
#include "l10n/countries.h"

namespace qiv {

ClinicDetails ClinicDetails::of(const ClinicSettings& s) {
  return {s.clinicName, s.clinicPhone, s.clinicMobile, s.clinicCountry, s.clinicCity, s.clinicAddress};
}

QList<QString> ClinicDetails::missing() const {
  QList<QString> keys;
  if (clinicName.trimmed().isEmpty()) keys << QStringLiteral("clinicName");
  if (clinicPhone.trimmed().isEmpty()) keys << QStringLiteral("clinicPhone");
  if (clinicMobile.trimmed().isEmpty() || phoneProblem(clinicMobile)) keys << QStringLiteral("clinicMobile");
  if (!Countries::of(clinicCountry)) keys << QStringLiteral("clinicCountry");
  if (clinicCity.trimmed().isEmpty()) keys << QStringLiteral("clinicCity");
  if (clinicAddress.trimmed().isEmpty()) keys << QStringLiteral("clinicAddress");
  return keys;
}

int clinicDetailMaxLength(const QString& key) {
  if (key == u"clinicAddress") return 300;
  if (key == u"clinicPhone" || key == u"clinicMobile") return 32;
  return 120;
}

std::optional<QString> clinicDetailProblem(const QString& key, const QString& text, bool fa) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  const int limit = clinicDetailMaxLength(key);
  if (text.size() > limit)
    return fa ? QStringLiteral("حداکثر %1 نویسه.").arg(faDigits(QString::number(limit)))
              : QStringLiteral("At most %1 characters.").arg(limit);
  if (key == u"clinicPhone" || key == u"clinicMobile") {
    if (const auto problem = phoneProblem(text)) {
      if (*problem == PhoneProblem::vozeMobileLength)
        return fa ? QStringLiteral(
                        "شمارهٔ همراهی که با ۰۹ شروع می‌شود باید ۱۱ رقم داشته باشد.")
                  : QStringLiteral("A mobile number starting with 09 has 11 digits.");
      return fa ? QStringLiteral("این شماره تلفن معتبر نیست.") : QStringLiteral("That isn't a valid phone number.");
    }
  }
  return std::nullopt;
}

}  // namespace qiv
