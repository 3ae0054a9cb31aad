#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The clinic's permission matrix: one row per role (id: clinic id, ":", role code).
#define QIV_CLINIC_ROLES_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                \
  C(QString, clinicId, "clinic_id", col)                         \
  C(QString, role, "role", col)                                  \
  C(std::optional<QString>, displayName, "display_name", col)    \
  C(bool, isBuiltin, "is_builtin", col.def(true))                \
  C(QString, permissionsJson, "permissions_json", col.def("{}")) \
  C(DateTime, updatedAt, "updated_at", col)                      \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    ClinicRolesTable, "clinic_roles", ClinicRoleRow, ClinicRolesCompanion,
    QIV_CLINIC_ROLES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ClinicRolesCompanion insert(QString id, QString clinicId, QString role, DateTime updatedAt);)

}  // namespace qiv
