#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_member_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    ClinicRolesTable, "clinic_roles", ClinicRoleRow, ClinicRolesCompanion,
    QIV_CLINIC_ROLES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ClinicRolesCompanion insert(QString id, QString clinicId, QString role, DateTime updatedAt);)

}  // namespace qiv
