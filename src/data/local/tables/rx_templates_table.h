#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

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
QIV_DECLARE_TABLE(
    RxTemplatesTable, "rx_templates", RxTemplateRow, RxTemplatesCompanion,
    QIV_RX_TEMPLATES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static RxTemplatesCompanion insert(QString id, QString name, DateTime createdAt, QString clinicId,
                                       DateTime updatedAt);)

}  // namespace qiv
