#pragma once

// The columns of the clinic's team: its members and their roles, its providers, which
// dentists' patients a member sees, its installs and its audit trail:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// The clinic's providers (clinicians); colour as 32-bit ARGB.
#define QIV_PROVIDERS_COLUMNS(C)                           \
  C(QString, id, "id", col.key())                          \
  C(QString, name, "name", col)                            \
  C(QString, title, "title", col.def(""))                  \
  C(std::optional<qint64>, colorValue, "color_value", col) \
  C(bool, active, "active", col.def(true))                 \
  C(QString, clinicId, "clinic_id", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                \
  C(bool, deleted, "deleted", col.def(false))

// Which dentists' patients a member with a narrowed patient view may see.
#define QIV_MEMBER_DOCTOR_LINKS_COLUMNS(C)            \
  C(QString, id, "id", col.key())                     \
  C(QString, clinicId, "clinic_id", col)              \
  C(QString, memberId, "member_id", col)              \
  C(QString, doctorMemberId, "doctor_member_id", col) \
  C(DateTime, updatedAt, "updated_at", col)           \
  C(bool, deleted, "deleted", col.def(false))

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

// The clinic's registry of app installs, written by the backend and pulled.
#define QIV_DEVICES_COLUMNS(C)                                          \
  C(QString, id, "id", col.key())                                       \
  C(QString, clinicId, "clinic_id", col)                                \
  C(QString, userId, "user_id", col)                                    \
  C(QString, deviceId, "device_id", col)                                \
  C(QString, platform, "platform", col.def(""))                         \
  C(std::optional<QString>, appVersion, "app_version", col)             \
  C(std::optional<QString>, region, "region", col)                      \
  C(std::optional<DateTime>, firstSeen, "first_seen", col)              \
  C(std::optional<DateTime>, lastSeen, "last_seen", col)                \
  C(std::optional<QString>, lastIpHash, "last_ip_hash", col)            \
  C(std::optional<qint64>, lastAsn, "last_asn", col)                    \
  C(qint64, refreshTokenFamilies, "refresh_token_families", col.def(0)) \
  C(bool, revoked, "revoked", col.def(false))                           \
  C(bool, blocked, "blocked", col.def(false))                           \
  C(std::optional<QString>, blockedReason, "blocked_reason", col)       \
  C(std::optional<QString>, displayName, "display_name", col)           \
  C(std::optional<DateTime>, approvedAt, "approved_at", col)            \
  C(DateTime, updatedAt, "updated_at", col)                             \
  C(bool, deleted, "deleted", col.def(false))

// One entry per audited change of the clinic's synced records, and notes of exports.
#define QIV_AUDIT_LOG_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                    \
  C(QString, entityTable, "entity_table", col)       \
  C(QString, rowId, "row_id", col)                   \
  C(QString, operation, "operation", col)            \
  C(std::optional<QString>, userId, "user_id", col)  \
  C(DateTime, at, "at", col)                         \
  C(std::optional<double>, amount, "amount", col)    \
  C(std::optional<QString>, summary, "summary", col) \
  C(QString, clinicId, "clinic_id", col)             \
  C(DateTime, updatedAt, "updated_at", col)          \
  C(bool, deleted, "deleted", col.def(false))
