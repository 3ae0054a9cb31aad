#pragma once

#include "data/local/table.h"

namespace qiv {

// A mount: a layout template whose numbered slots name films by id (the
// slots document of RadiographMount::encodeSlots; nothing ties the ids to
// rows of radiographs, so a deleted or moved film may still be named).
#define QIV_RADIOGRAPH_MOUNTS_COLUMNS(C)            \
  C(QString, id, "id", col.key())                   \
  C(QString, patientId, "patient_id", col)          \
  C(QString, templateId, "template_id", col)        \
  C(std::optional<QString>, name, "name", col)      \
  C(QString, slots, "slots", col.def("{}").items()) \
  C(DateTime, createdAt, "created_at", col)         \
  C(QString, clinicId, "clinic_id", col)            \
  C(DateTime, updatedAt, "updated_at", col)         \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(RadiographMountsTable, "radiograph_mounts", RadiographMountRow, RadiographMountsCompanion,
                  QIV_RADIOGRAPH_MOUNTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static RadiographMountsCompanion insert(QString id, QString patientId, QString templateId,
                                                          DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
