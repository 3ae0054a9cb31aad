#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// One row per membership of an account in the clinic: role, owner and provider flags,
// invitation status and the member's capability overrides (a JSON object).
#define QIV_CLINIC_MEMBERS_COLUMNS(C)                           \
  C(QString, id, "id", col.key())                               \
  C(QString, clinicId, "clinic_id", col)                        \
  C(QString, userId, "user_id", col)                            \
  C(QString, role, "role", col.def("receptionist"))             \
  C(bool, isOwner, "is_owner", col.def(false))                  \
  C(bool, isProvider, "is_provider", col.def(false))            \
  C(std::optional<QString>, providerId, "provider_id", col)     \
  C(QString, status, "status", col.def("invited"))              \
  C(QString, capabilities, "capabilities", col.def("{}"))       \
  C(std::optional<QString>, displayName, "display_name", col)   \
  C(std::optional<QString>, contactPhone, "contact_phone", col) \
  C(DateTime, updatedAt, "updated_at", col)                     \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    ClinicMembersTable, "clinic_members", ClinicMemberRow, ClinicMembersCompanion,
    QIV_CLINIC_MEMBERS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ClinicMembersCompanion insert(QString id, QString clinicId, QString userId, DateTime updatedAt);)

}  // namespace qiv
