#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// Which dentists' patients a member with a narrowed patient view may see.
#define QIV_MEMBER_DOCTOR_LINKS_COLUMNS(C)            \
  C(QString, id, "id", col.key())                     \
  C(QString, clinicId, "clinic_id", col)              \
  C(QString, memberId, "member_id", col)              \
  C(QString, doctorMemberId, "doctor_member_id", col) \
  C(DateTime, updatedAt, "updated_at", col)           \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    MemberDoctorLinksTable, "member_doctor_links", MemberDoctorLinkRow, MemberDoctorLinksCompanion,
    QIV_MEMBER_DOCTOR_LINKS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static MemberDoctorLinksCompanion insert(QString id, QString clinicId, QString memberId, QString doctorMemberId,
                                             DateTime updatedAt);)

}  // namespace qiv
