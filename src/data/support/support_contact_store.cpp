/*
 * Holds the support contact details in the preferences and merges remote config over them, writing
 * only when the merge changes something.
 */
#include "data/support/support_contact_store.h"

#include "core/errors/app_exception.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"

namespace qiv {
namespace {
QString keyOf(const QString& key) { return QStringLiteral("support_contact.") + key; }
}  // namespace

SupportContact SupportContactStore::read() const {
  SupportContact c;
  // The order must match SupportContact::keys(), since key i is read into field i; an unset key
  // gives empty text.
  QString* fields[] = {&c.whatsapp, &c.phone, &c.email, &c.hoursEn, &c.hoursFa};
  for (int i = 0; i < 5; ++i) *fields[i] = prefs_.getString(keyOf(SupportContact::keys()[i])).value_or(QString());
  return c;
}

SupportContact SupportContactStore::apply(const QHash<QString, QString>& config) {
  const SupportContact current = read();
  const SupportContact next = current.merged(config);
  if (next != current)
    for (const auto& [key, value] : next.toMap())
      if (!prefs_.setValue(keyOf(key), value))
        throw AppException(QStringLiteral("the preferences refused ") + keyOf(key));
  return next;
}

// Logs a std::exception instead of passing it on, so refused preferences do not stop the caller;
// values written before it stay.
void SupportContactStore::applyRemoteConfig(Preferences& prefs, const QHash<QString, QString>& config) {
  try {
    SupportContactStore(prefs).apply(config);
  } catch (const std::exception& e) {
    AppLogger::warning(QStringLiteral("Support"), QStringLiteral("config not applied: ") + errorLogText(e));
  }
}

}  // namespace qiv
