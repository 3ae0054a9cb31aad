#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_member_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    ClinicMembersTable, "clinic_members", ClinicMemberRow, ClinicMembersCompanion,
    QIV_CLINIC_MEMBERS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ClinicMembersCompanion insert(QString id, QString clinicId, QString userId, DateTime updatedAt);)

}  // namespace qiv
