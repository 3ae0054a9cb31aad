/*
 * Defines the speech clips table and assembles the change set a newly queued clip starts from.
 */
#include "data/local/tables/speech_clips_table.h"

namespace qiv {

QIV_DEFINE_TABLE(SpeechClipsTable, QIV_SPEECH_CLIPS_COLUMNS)

SpeechClipsCompanion SpeechClipsCompanion::insert(QString id, QString clinicId, QString userId, QString target,
                                                  QString purpose, QString format, double seconds, QString state,
                                                  DateTime createdAt, DateTime updatedAt) {
  // The first six arguments are all texts, so their order is the caller's to keep. attempts and
  // serverHasAudio are not set here; their columns declare the defaults 0 and false.
  SpeechClipsCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.userId = std::move(userId);
  c.target = std::move(target);
  c.purpose = std::move(purpose);
  c.format = std::move(format);
  c.seconds = std::move(seconds);
  c.state = std::move(state);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
