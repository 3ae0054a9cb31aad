/*
 * Gives each consent type a fixed title in two languages and uses the same titles to tell a custom
 * title from a built-in one.
 */
#include "domain/entities/consent.h"

namespace qiv {

QString consentTypeTitle(ConsentType type, bool persian) {
  switch (type) {
    case ConsentType::treatment: return persian ? QStringLiteral("رضایت درمان") : QStringLiteral("Treatment consent");
    case ConsentType::financial: return persian ? QStringLiteral("توافق مالی") : QStringLiteral("Financial agreement");
    case ConsentType::privacy:
      return persian ? QStringLiteral("رضایت حریم خصوصی") : QStringLiteral("Privacy / data consent");
    case ConsentType::general: break;
  }
  return persian ? QStringLiteral("رضایت عمومی") : QStringLiteral("General consent");
}

std::optional<QString> Consent::customTitle() const {
  const QString t = title.trimmed();
  // Only this type's titles are dropped: "General consent" on a treatment consent still counts as
  // custom.
  if (t.isEmpty() || t == consentTypeTitle(type, false) || t == consentTypeTitle(type, true)) return std::nullopt;
  return t;
}

}  // namespace qiv
