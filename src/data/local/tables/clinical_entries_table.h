#pragma once

#include "data/local/table.h"

namespace qiv {

// Structured rows of a visit record, filed by section and subject. The column "text" is the
// field entryText (a plain "text" would read badly in code) and keeps "text" as its JSON key.
#define QIV_CLINICAL_ENTRIES_COLUMNS(C)                            \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(QString, recordId, "record_id", col)                           \
  C(std::optional<QString>, problemId, "problem_id", col)          \
  C(std::optional<QString>, runId, "run_id", col)                  \
  C(QString, section, "section", col.def("entry"))                 \
  C(QString, kind, "kind", col.def(""))                            \
  C(QString, attr, "attr", col.def(""))                            \
  C(QString, polarity, "polarity", col.def(""))                    \
  C(QString, subjectType, "subject_type", col.def(""))             \
  C(QString, teethJson, "teeth_json", col.def("[]"))               \
  C(QString, site, "site", col.def(""))                            \
  C(QString, side, "side", col.def(""))                            \
  C(QString, entryText, "text", col.def("").jsonKey("text"))       \
  C(QString, quote, "quote", col.def(""))                          \
  C(QString, certainty, "certainty", col.def(""))                  \
  C(QString, progress, "progress", col.def(""))                    \
  C(QString, attrsJson, "attrs_json", col.def("[]"))               \
  C(QString, about, "about", col.def(""))                          \
  C(QString, linksJson, "links_json", col.def("[]"))               \
  C(QString, citesJson, "cites_json", col.def("[]"))               \
  C(QString, why, "why", col.def(""))                              \
  C(qint64, inDays, "in_days", col.def(0))                         \
  C(qint64, ord, "ord", col.def(0))                                \
  C(QString, source, "source", col)                                \
  C(QString, status, "status", col.def("confirmed"))               \
  C(bool, edited, "edited", col.def(false))                        \
  C(std::optional<QString>, addendumOf, "addendum_of", col)        \
  C(QString, addendumKind, "addendum_kind", col.def(""))           \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(DateTime, createdAt, "created_at", col)                        \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(ClinicalEntriesTable, "clinical_entries", ClinicalEntryRow, ClinicalEntriesCompanion,
                  QIV_CLINICAL_ENTRIES_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                   the others stay absent. */
                  static ClinicalEntriesCompanion insert(QString id, QString patientId, QString recordId,
                                                         QString source, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);)

}  // namespace qiv
