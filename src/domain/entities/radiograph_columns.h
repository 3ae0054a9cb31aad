#pragma once

// The columns of the clinic's films and their mounts:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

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
