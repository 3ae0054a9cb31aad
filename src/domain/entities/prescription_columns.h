#pragma once

// The columns of the prescriptions and the clinic's prescription templates:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// A draft or signed prescription with its medication lines and attached images
// as JSON texts. The default status "signed" is what rows older than the column
// read, and what a pulled row without one stores; the writers store
// RxStatus::normalize of theirs. Image paths never leave the device.
// signed_by is the server's: the member whose write signed it, none on a draft.
#define QIV_PRESCRIPTIONS_COLUMNS(C)                                      \
  C(QString, id, "id", col.key())                                         \
  C(QString, patientId, "patient_id", col)                                \
  C(DateTime, date, "date", col)                                          \
  C(QString, medicationsJson, "medications_json", col.items("code|name")) \
  C(std::optional<QString>, notes, "notes", col)                          \
  C(QString, doctorName, "doctor_name", col)                              \
  C(std::optional<QString>, createdBy, "created_by", col.author())        \
  C(QString, imagesJson, "images_json", col.def("[]").items("id"))        \
  C(QString, status, "status", col.def("signed"))                         \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                  \
  C(QString, clinicId, "clinic_id", col)                                  \
  C(DateTime, updatedAt, "updated_at", col)                               \
  C(bool, deleted, "deleted", col.def(false))                             \
  C(std::optional<QString>, signedBy, "signed_by", col.author())

// Named prescription templates: a JSON array of medications and the notes.
#define QIV_RX_TEMPLATES_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                \
  C(QString, name, "name", col)                                  \
  C(QString, medicationsJson, "medications_json", col.def("[]")) \
  C(QString, notes, "notes", col.def(""))                        \
  C(DateTime, createdAt, "created_at", col)                      \
  C(QString, clinicId, "clinic_id", col)                         \
  C(DateTime, updatedAt, "updated_at", col)                      \
  C(bool, deleted, "deleted", col.def(false))
