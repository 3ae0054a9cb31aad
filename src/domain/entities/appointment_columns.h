#pragma once

// The columns of a clinic's visits, their series, its visit types and the visits wanted:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// One booked visit. The visit state is kept in two vocabularies written together: `status`, the older display word
// ("Scheduled", "Checked Out", ...), and `visit_status`, the code ("scheduled", "checked_out", ...).
#define QIV_APPOINTMENTS_COLUMNS(C)                                             \
  C(QString, id, "id", col.key())                                               \
  C(QString, patientId, "patient_id", col)                                      \
  C(DateTime, startTime, "start_time", col)                                     \
  C(DateTime, endTime, "end_time", col)                                         \
  C(QString, operatoryId, "operatory_id", col)                                  \
  C(std::optional<QString>, notes, "notes", col)                                \
  C(QString, status, "status", col.def("Scheduled"))                            \
  C(QString, visitStatus, "visit_status", col.def("scheduled"))                 \
  C(QString, confirmationStatus, "confirmation_status", col.def("unconfirmed")) \
  C(std::optional<DateTime>, arrivedAt, "arrived_at", col)                      \
  C(std::optional<QString>, providerId, "provider_id", col)                     \
  C(std::optional<QString>, planId, "plan_id", col)                             \
  C(std::optional<qint64>, visitNumber, "visit_number", col)                    \
  C(std::optional<QString>, seriesId, "series_id", col)                         \
  C(std::optional<QString>, typeCode, "type_code", col)                         \
  C(std::optional<QString>, createdBy, "created_by", col)                       \
  C(std::optional<QString>, statusBy, "status_by", col)                         \
  C(std::optional<QString>, clashesAccepted, "clashes_accepted", col)           \
  C(QString, clinicId, "clinic_id", col)                                        \
  C(DateTime, createdAt, "created_at", col)                                     \
  C(DateTime, updatedAt, "updated_at", col)                                     \
  C(bool, deleted, "deleted", col.def(false))

// The clinic's stored visit types: its changes to the built-in library (id "<clinic>:builtin:<code>") and its own
// types. Nothing makes a code unique: readers settle duplicates.
#define QIV_APPOINTMENT_TYPES_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                                \
  C(QString, code, "code", col)                                  \
  C(QString, kind, "kind", col.def("other"))                     \
  C(QString, nameEn, "name_en", col.def(""))                     \
  C(QString, nameFa, "name_fa", col.def(""))                     \
  C(qint64, color, "color", col.def(4285231744LL))               \
  C(qint64, defaultMinutes, "default_minutes", col.def(30))      \
  C(bool, suggestInterview, "suggest_interview", col.def(false)) \
  C(bool, builtIn, "built_in", col.def(false))                   \
  C(bool, active, "active", col.def(true))                       \
  C(qint64, sortOrder, "sort_order", col.def(0))                 \
  C(DateTime, createdAt, "created_at", col)                      \
  C(QString, clinicId, "clinic_id", col)                         \
  C(DateTime, updatedAt, "updated_at", col)                      \
  C(bool, deleted, "deleted", col.def(false))

// The waitlist and the public booking page's requests: a visit wanted but not (yet) booked. A public request may
// have no patient yet (patient_id empty) and is known by its contact fields.
#define QIV_APPOINTMENT_REQUESTS_COLUMNS(C)                                      \
  C(QString, id, "id", col.key())                                                \
  C(QString, patientId, "patient_id", col)                                       \
  C(QString, reason, "reason", col.def(""))                                      \
  C(std::optional<DateTime>, preferredDate, "preferred_date", col.calendarDay()) \
  C(QString, preferredWindow, "preferred_window", col.def("any"))                \
  C(QString, priority, "priority", col.def("normal"))                            \
  C(QString, notes, "notes", col.def(""))                                        \
  C(QString, status, "status", col.def("waiting"))                               \
  C(QString, source, "source", col.def("staff"))                                 \
  C(QString, contactName, "contact_name", col.def(""))                           \
  C(QString, contactInfo, "contact_info", col.def(""))                           \
  C(std::optional<QString>, appointmentId, "appointment_id", col)                \
  C(DateTime, createdAt, "created_at", col)                                      \
  C(QString, clinicId, "clinic_id", col)                                         \
  C(DateTime, updatedAt, "updated_at", col)                                      \
  C(bool, deleted, "deleted", col.def(false))

// A recurring series of visits booked in one go: how they repeat, from the first start on, and how long each
// lasts. The visits themselves are rows of appointments naming the series.
#define QIV_APPOINTMENT_SERIES_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                             \
  C(QString, patientId, "patient_id", col)                    \
  C(QString, operatoryId, "operatory_id", col)                \
  C(std::optional<QString>, providerId, "provider_id", col)   \
  C(QString, frequency, "frequency", col.def("weekly"))       \
  C(qint64, recurInterval, "recur_interval", col.def(1))      \
  C(qint64, occurrenceCount, "occurrence_count", col.def(1))  \
  C(DateTime, startDate, "start_date", col)                   \
  C(qint64, durationMinutes, "duration_minutes", col.def(60)) \
  C(std::optional<QString>, notes, "notes", col)              \
  C(QString, clinicId, "clinic_id", col)                      \
  C(DateTime, createdAt, "created_at", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                   \
  C(bool, deleted, "deleted", col.def(false))
