#pragma once

// The patient side of the doctor scope: a patient lies inside an
// assistant's scope when one of the providers of the patient's
// appointments is admitted. Writes check it through WriteCheck::require;
// these are the pieces, for reads (the audit log hides rows outside the
// scope) and for screens that decide whether a per-patient check is needed.

#include "core/errors/app_error_kind.h"
#include "data/access/permissions.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class Connection;
class Database;

// A test on provider ids; asked with nothing first: whether the member is
// not limited at all.
using ProviderTest = std::function<bool(const std::optional<QString>& providerId)>;

// Whether the test admits a record with these provider ids (trimmed; empty
// ones skipped).
bool doctorScopeIncludes(const ProviderTest& test, const QStringList& providerIds);

// The distinct providers of the patient's appointments in the clinic,
// soft-deleted ones included. `pushedOnly`: appointments whose latest change
// still waits in the outbox do not count.
QStringList patientAppointmentProviders(Connection& c, const QString& clinicId, const QString& patientId,
                                        bool pushedOnly = false);

struct PatientScopeOptions {
  // Absent: the member's clinic.
  std::optional<QString> clinicId;
  bool pushedOnly = false;
};

// Whether the member holds `capability` for this patient. Reads nothing when
// no scope applies; database failures reach the caller.
bool patientInDoctorScope(Connection& c, const MemberRights& rights, Capability capability, const QString& patientId,
                          const PatientScopeOptions& options = {});
QCoro::Task<bool> patientInDoctorScope(Database& db, const Permissions& permissions, Capability capability,
                                       QString patientId, PatientScopeOptions options = {});

// The doctor-scope refusal of writing this patient's clinical records;
// nothing when the member may, or when the plain capability check refuses
// anyway. A scope that cannot be read refuses: AccessRefused (retryable)
// is thrown and a warning logged.
QCoro::Task<std::optional<DoctorScopeRefused>> clinicalScopeRefusal(Database& db, const Permissions& permissions,
                                                                    QString patientId,
                                                                    std::optional<QString> clinicId = std::nullopt);

}  // namespace qiv
