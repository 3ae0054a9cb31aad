/*
 * Builds a map from user id to a person's name and answers from it who charted an exam. The
 * loading step reads members, then providers, and passes both to from, which does the merging
 * without touching storage. Lookups afterwards use only the finished map.
 */
#include "domain/perio/perio_examiners.h"

#include "core/utils/app_logger.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/perio.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/provider_repository.h"

namespace qiv {

QCoro::Task<PerioExaminers> PerioExaminers::load(ClinicMemberRepository* members, ProviderRepository* providers) {
  try {
    // Thrown inside the try so that a null repository ends like a failed read: logged, then an
    // empty result.
    if (!members || !providers) throw std::runtime_error("the clinic's members or providers are not here");
    const QList<ClinicMember> roster = co_await members->getMembers();
    QHash<QString, QString> providerNames;
    for (const Provider& p : co_await providers->getProviders(false)) providerNames.insert(p.id, p.name);
    co_return from(roster, providerNames);
  } catch (const std::exception& e) {
    AppLogger::failure(QStringLiteral("Perio"), QStringLiteral("examiner names load failed"), e);
  }
  co_return PerioExaminers();
}

PerioExaminers PerioExaminers::from(const QList<ClinicMember>& members, const QHash<QString, QString>& providerNames) {
  PerioExaminers out;
  for (const ClinicMember& m : members) {
    QString name;
    // A link to a provider that is not in the map yields an empty string, so such a member falls
    // back to the display name. Trimming makes a name of spaces count as empty too.
    if (m.providerId) name = providerNames.value(*m.providerId).trimmed();
    if (name.isEmpty()) name = m.displayName.value_or(QString()).trimmed();
    if (!name.isEmpty()) out.names_.insert(m.userId, name);
  }
  return out;
}

std::optional<QString> PerioExaminers::of(const PerioExam& exam) const {
  if (!exam.createdBy) return std::nullopt;
  const auto it = names_.constFind(*exam.createdBy);
  if (it == names_.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace qiv
