#pragma once

#include "data/local/table.h"

namespace qiv {

// The device's queue of dictated clips, of this device only: never synced,
// no soft delete (a clip leaves by a delete of its row). Rows are the
// member's by clinic_id and user_id (the empty text when nobody was signed in).
#define QIV_SPEECH_CLIPS_COLUMNS(C)                           \
  C(QString, id, "id", col.key())                             \
  C(QString, clinicId, "clinic_id", col)                      \
  C(QString, userId, "user_id", col)                          \
  C(QString, target, "target", col)                           \
  C(QString, purpose, "purpose", col)                         \
  C(std::optional<QString>, language, "language", col)        \
  C(std::optional<QString>, patientId, "patient_id", col)     \
  C(QString, format, "format", col)                           \
  C(double, seconds, "seconds", col)                          \
  C(std::optional<QByteArray>, audio, "audio", col)           \
  C(QString, state, "state", col)                             \
  C(std::optional<QString>, words, "words", col)              \
  C(std::optional<QString>, error, "error", col)              \
  C(qint64, attempts, "attempts", col.def(0))                 \
  C(bool, serverHasAudio, "server_has_audio", col.def(false)) \
  C(DateTime, createdAt, "created_at", col)                   \
  C(DateTime, updatedAt, "updated_at", col)
QIV_DECLARE_TABLE(SpeechClipsTable, "speech_clips", SpeechClipRow, SpeechClipsCompanion, QIV_SPEECH_CLIPS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static SpeechClipsCompanion insert(QString id, QString clinicId, QString userId, QString target,
                                                     QString purpose, QString format, double seconds, QString state,
                                                     DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
