/*
 * Turns what a user types at sign-in into the e-mail the backend knows. An e-mail passes straight
 * through, while a username is looked up in a map and, if missing there, asked of the server once
 * and remembered. The map is filled from the preferences on first use and written back whole after
 * a change, so hydrate() has to run before anything is inserted. Trouble with the stored copy is
 * logged and does not stop a sign-in.
 */
#include "data/auth/voze_identity_strategy.h"

#include "backend/functions_client.h"
#include "core/errors/backend_errors.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/auth/auth_failure.h"
#include "domain/auth/auth_flow_exception.h"

namespace qiv {
namespace {
const QString kVozeIdentityStrategyTag = QStringLiteral("VozeIdentity");
}

VozeIdentityStrategy::VozeIdentityStrategy(FunctionsClient& functions, Preferences* prefs,
                                           std::chrono::milliseconds timeout)
    : functions_(functions), prefs_(prefs), timeout_(timeout) {}

// The one form under which names are stored: folded, then lower-cased, so "Anna" and "ANNA" share
// an entry. toAuthEmail() builds the same key by hand from its folded text.
QString VozeIdentityStrategy::keyOf(const QString& identifier) { return foldLoginIdentifier(identifier).toLower(); }

bool VozeIdentityStrategy::isCached(const QString& identifier) {
  const QString folded = foldLoginIdentifier(identifier);
  if (folded.isEmpty() || folded.contains(QLatin1Char('@'))) return false;
  hydrate();
  return !cache_.value(keyOf(identifier)).isEmpty();
}

QCoro::Task<QString> VozeIdentityStrategy::toAuthEmail(QString identifier) {
  const QString folded = foldLoginIdentifier(identifier);
  // Anything with an "@" is taken as an e-mail and returned folded, but not lower-cased. An empty
  // name comes back empty without a server call.
  if (folded.isEmpty() || folded.contains(QLatin1Char('@'))) co_return folded;
  const QString key = folded.toLower();
  // Must come before the insert below: persist() writes the whole map, so names stored earlier
  // would be lost if they had not been loaded.
  hydrate();
  if (const QString cached = cache_.value(key); !cached.isEmpty()) co_return cached;
  const QString email = co_await resolveViaEdgeFn(functions_, key, timeout_);
  // Reached only when the lookup succeeded, since a refusal throws. Failed names are therefore not
  // cached and are asked again next time.
  cache_.insert(key, email);
  persist();
  co_return email;
}

void VozeIdentityStrategy::forget(const QString& identifier) {
  if (cache_.remove(keyOf(identifier)) > 0) persist();
}

QCoro::Task<QString> VozeIdentityStrategy::resolveViaEdgeFn(FunctionsClient& functions, QString username,
                                                            std::chrono::milliseconds timeout) {
  FunctionOptions options;
  options.call.timeout = timeout;
  FunctionResponse answer;
  try {
    answer = co_await functions.invoke(QStringLiteral("resolve-username"), Json{{"username", username}}, options);
  } catch (const FunctionCallException& e) {
    if (onboardingNoAnswer(e)) throw;
    AppLogger::info(kVozeIdentityStrategyTag, QStringLiteral("resolve-username refused (%1)").arg(e.status()));
    // The order matters, as 429 is also below 500. So 429 gives rateLimited, 404 gives
    // invalidCredentials and 503 gives unexpected.
    const auto kind = e.status() == 429  ? AuthFlowErrorKind::rateLimited
                      : e.status() < 500 ? AuthFlowErrorKind::invalidCredentials
                                         : AuthFlowErrorKind::unexpected;
    throw AuthFlowException(kind, QStringLiteral("resolve-username %1").arg(e.status()));
  }
  if (answer.data.is_object()) {
    const auto it = answer.data.find("synthetic_email");
    if (it != answer.data.end() && it->is_string() && !it->get<std::string>().empty())
      co_return QString::fromStdString(it->get<std::string>());
  }
  // A successful answer without a usable e-mail is treated like an unknown username.
  throw AuthFlowException(AuthFlowErrorKind::invalidCredentials,
                          QStringLiteral("resolve-username: no synthetic_email"));
}

void VozeIdentityStrategy::hydrate() {
  if (hydrated_) return;
  // Set before reading, so unreadable preferences are tried once and not on every sign-in.
  hydrated_ = true;
  if (!prefs_) return;
  try {
    const auto stored = prefs_->value(QString::fromLatin1(kCacheKey));
    if (!stored) return;
    const QString text = stored->toString();
    if (text.isEmpty()) return;
    const auto json = tryParseJson(text);
    if (!json || !json->is_object()) return;
    for (auto it = json->begin(); it != json->end(); ++it) {
      if (!it.value().is_string()) continue;
      const QString key = QString::fromStdString(it.key());
      // An entry already in memory wins over the stored one.
      if (!cache_.contains(key)) cache_.insert(key, QString::fromStdString(it.value().get<std::string>()));
    }
  } catch (const std::exception& e) {
    AppLogger::info(kVozeIdentityStrategyTag, QStringLiteral("username cache hydrate skipped: ") + errorLogText(e));
  }
}

// Rewrites the stored object from the full map. A refused or failed write is only logged: the name
// stays usable in memory for this run.
void VozeIdentityStrategy::persist() {
  if (!prefs_) return;
  Json all = Json::object();
  for (auto it = cache_.cbegin(); it != cache_.cend(); ++it) all[it.key().toStdString()] = it.value().toStdString();
  try {
    if (!prefs_->setValue(QString::fromLatin1(kCacheKey), QString::fromStdString(all.dump())))
      AppLogger::info(kVozeIdentityStrategyTag, QStringLiteral("username cache persist skipped: refused"));
  } catch (const std::exception& e) {
    AppLogger::info(kVozeIdentityStrategyTag, QStringLiteral("username cache persist skipped: ") + errorLogText(e));
  }
}

}  // namespace qiv
