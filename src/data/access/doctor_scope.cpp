/*
 * Decides whether a patient falls within the member's doctor scope by testing the providers of the
 * patient's appointments against the member's rights. The rights alone settle the plain cases, so
 * the appointments are read only when a capability is held for some patients but not for all. The
 * coroutine form carries a copy of the rights into the database unit, and `clinicalScopeRefusal`
 * builds on it for callers that want a refusal to show.
 */
#include "data/access/doctor_scope.h"

#include "core/utils/app_logger.h"
#include "data/local/database.h"

namespace qiv {

bool doctorScopeIncludes(const ProviderTest& test, const QStringList& providerIds) {
  // With the ids " " and " d2 " and a test that admits only "d2", the blank is skipped and the
  // trimmed second id passes. An empty list passes only for a member who is not limited.
  if (test(std::nullopt)) return true;
  for (const QString& raw : providerIds) {
    const QString id = raw.trimmed();
    if (!id.isEmpty() && test(id)) return true;
  }
  return false;
}

QStringList patientAppointmentProviders(Connection& c, const QString& clinicId, const QString& patientId,
                                        bool pushedOnly) {
  // Soft-deleted appointments still tie the patient to the provider.
  QString sql = QStringLiteral(
      "SELECT DISTINCT provider_id FROM appointments WHERE patient_id = ? AND clinic_id = ? AND provider_id IS NOT "
      "NULL");
  // The appointment drops out as a whole, so a provider found only on waiting appointments is not
  // returned.
  if (pushedOnly)
    sql += QStringLiteral(" AND id NOT IN (SELECT row_id FROM outbox_entries WHERE remote_table = 'appointments')");
  QStringList ids;
  c.query(sql, {patientId, clinicId}, [&ids](const ResultRow& row) { ids.append(row.text(0)); });
  return ids;
}

bool patientInDoctorScope(Connection& c, const MemberRights& rights, Capability capability, const QString& patientId,
                          const PatientScopeOptions& options) {
  if (rights.can(capability)) return true;
  if (!rights.can(capability, {.ignoreScope = true})) return false;
  const QStringList providers =
      patientAppointmentProviders(c, options.clinicId.value_or(rights.clinicId()), patientId, options.pushedOnly);
  return doctorScopeIncludes(
      [&](const std::optional<QString>& id) { return rights.can(capability, {.providerId = id}); }, providers);
}

QCoro::Task<bool> patientInDoctorScope(Database& db, const Permissions& permissions, Capability capability,
                                       QString patientId, PatientScopeOptions options) {
  // Taken once, before the suspension: the unit then decides on the same rights as the two tests
  // here, even if the session changes meanwhile.
  const MemberRights rights = permissions.rights();
  if (rights.can(capability)) co_return true;
  if (!rights.can(capability, {.ignoreScope = true})) co_return false;
  co_return co_await db.run([rights, capability, patientId, options](Connection& c) {
    return patientInDoctorScope(c, rights, capability, patientId, options);
  });
}

QCoro::Task<std::optional<DoctorScopeRefused>> clinicalScopeRefusal(Database& db, const Permissions& permissions,
                                                                    QString patientId,
                                                                    std::optional<QString> clinicId) {
  if (!permissions.narrowedByDoctorScope()) co_return std::nullopt;
  bool inside = false;
  try {
    inside = co_await patientInDoctorScope(db, permissions, Capability::clinicalChartWrite, patientId,
                                           {.clinicId = clinicId});
  } catch (const std::exception& e) {
    // Never let a write through on a question that was not answered.
    AppLogger::warning(QStringLiteral("DoctorScope"), QStringLiteral("scope check failed: ") + errorLogText(e));
    throw AccessRefused(Capability::clinicalChartWrite, AccessRefusal::scopeUndecided);
  }
  if (inside) co_return std::nullopt;
  co_return DoctorScopeRefused();
}

}  // namespace qiv
