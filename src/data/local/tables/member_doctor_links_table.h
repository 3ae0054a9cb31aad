#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_member_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    MemberDoctorLinksTable, "member_doctor_links", MemberDoctorLinkRow, MemberDoctorLinksCompanion,
    QIV_MEMBER_DOCTOR_LINKS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static MemberDoctorLinksCompanion insert(QString id, QString clinicId, QString memberId, QString doctorMemberId,
                                             DateTime updatedAt);)

}  // namespace qiv
