#pragma once

// The columns of the clinic's providers and of which dentists' patients a member sees:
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
