#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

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
  // One cell of a role's column, changed by the server (value none: back to
  // the built-in default). Completes once the server took it; throws its
  // MemberAdminException otherwise, with nothing written here.
  virtual QCoro::Task<> setRolePermission(QString role, QString capability, std::optional<bool> value) = 0;
};

}  // namespace qiv
