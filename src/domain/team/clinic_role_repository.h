#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>

namespace qiv {

// The clinic's own settings of each role's permissions (`clinic_roles`), and
// the matrix of the signed-in member's role kept in the clinic session.
class ClinicRoleRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("clinic_roles");

  virtual ~ClinicRoleRepository() = default;
  // The live role rows of the session's clinic (the clinic as it is when asked).
  virtual std::unique_ptr<ValueWatch<QList<ClinicRole>>> watchRoles() = 0;
  // (Re)starts following the session clinic's role rows and hands the matrix
  // of the member's role to the session; completes once it was handed over.
  virtual QCoro::Task<> primeSession() = 0;
};

}  // namespace qiv
