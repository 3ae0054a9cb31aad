#pragma once

#include "data/local/table.h"

namespace qiv {

// One stored film or clinical photo of a patient. The file's path is of this
// device only; its uploaded copy's reference arrives once the upload succeeded
// (local_path set and remote_url null: the file waits for upload). Who stored
// the film and who wrote its note, and when, the backend records from the
// writer's session: never sent, taken from a pulled row that carries them.
// A film whose file named another person than the patient it was filed
// into keeps who it named (`named_in_file`, JSON), so every device marks it.
#define QIV_RADIOGRAPHS_COLUMNS(C)                                        \
  C(QString, id, "id", col.key())                                         \
  C(QString, patientId, "patient_id", col)                                \
  C(QString, type, "type", col.def("other"))                              \
  C(std::optional<QString>, toothNumbers, "tooth_numbers", col)           \
  C(std::optional<QString>, localPath, "local_path", col.localOnly())     \
  C(std::optional<QString>, remoteUrl, "remote_url", col)                 \
  C(QString, source, "source", col.def("import"))                         \
  C(DateTime, captureDate, "capture_date", col)                           \
  C(std::optional<QString>, note, "note", col)                            \
  C(std::optional<QString>, noteBy, "note_by", col.author())              \
  C(std::optional<DateTime>, noteAt, "note_at", col.author())             \
  C(std::optional<QString>, aiFindings, "ai_findings", col)               \
  C(std::optional<QString>, imageEdits, "image_edits", col)               \
  C(std::optional<QString>, annotations, "annotations", col)              \
  C(std::optional<double>, pixelSpacingMm, "pixel_spacing_mm", col)       \
  C(std::optional<QString>, calibrationSource, "calibration_source", col) \
  C(std::optional<QString>, namedInFile, "named_in_file", col)            \
  C(std::optional<DateTime>, patientMovedAt, "patient_moved_at", col)     \
  C(std::optional<QString>, createdBy, "created_by", col.author())        \
  C(QString, clinicId, "clinic_id", col)                                  \
  C(DateTime, updatedAt, "updated_at", col)                               \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    RadiographsTable, "radiographs", RadiographRow, RadiographsCompanion, QIV_RADIOGRAPHS_COLUMNS,
    /* The change set of a new row: the required columns, in column order; the others stay absent. */
    static RadiographsCompanion insert(QString id, QString patientId, DateTime captureDate, QString clinicId,
                                       DateTime updatedAt);
    /* The values a save replaces in a prepared change set: a named value (absent included)
       replaces that column's, every other column stays as it is. */
    struct Replaced {
      std::optional<::qiv::Value<QString>> createdBy;
      std::optional<::qiv::Value<QString>> noteBy;
      std::optional<::qiv::Value<DateTime>> noteAt;
      std::optional<::qiv::Value<DateTime>> updatedAt;
    };
    RadiographsCompanion copyWith(const Replaced& replaced) const;)

}  // namespace qiv
