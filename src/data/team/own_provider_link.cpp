/*
 * Answers the provider id the session already holds, and otherwise asks the member repository for
 * one, with an exception from that step logged and turned into an empty answer.
 */
#include "data/team/own_provider_link.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "data/session/clinic_session.h"
#include "domain/team/clinic_member_repository.h"

namespace qiv {

QCoro::Task<std::optional<QString>> ownProviderForWork(ClinicSession& session, ClinicMemberRepository* members) {
  // An id of blanks alone counts as no link.
  const QString linked = session.providerId.value_or(QString()).trimmed();
  if (!linked.isEmpty()) co_return linked;
  // A member who is not a provider is never sent to the repository.
  if (!members || !session.isProvider) co_return std::nullopt;
  try {
    const std::optional<QString> provider = co_await members->treatPatients(true);
    if (provider) AppLogger::info(QStringLiteral("OwnProvider"), QStringLiteral("linked to the schedule by her work"));
    co_return provider;
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("OwnProvider"), QStringLiteral("not linked to the schedule: ") + errorLogText(e));
    co_return std::nullopt;
  }
}

}  // namespace qiv
