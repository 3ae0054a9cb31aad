#pragma once

// The signed-in member's dictated clips, audio and all, in the encrypted app
// database's speech_clips table. The table never syncs: a clip's audio
// leaves the device only in the dictation queue's upload. Every read and
// delete keeps to the clinic and member signed in when it was asked.

#include "core/utils/value_watch.h"
#include "domain/entities/speech_clip.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class Database;

class SpeechClipStore {
 public:
  SpeechClipStore(Database& db, ClinicSession& session);

  // Writes the whole clip, as a new row or over the row of its id.
  QCoro::Task<> save(SpeechClip clip);
  // Writes the whole clip over the row of its id only; false when that row is
  // gone (the clip was taken or discarded meanwhile), and nothing is written.
  QCoro::Task<bool> update(SpeechClip clip);
  // Deletes the member's clip; false when no row of theirs had that id.
  QCoro::Task<bool> remove(QString id);
  QCoro::Task<std::optional<SpeechClip>> get(QString id);
  // The member's clips waiting to be sent or sent when the app stopped, oldest first.
  QCoro::Task<QList<SpeechClip>> pending();
  // The member's clips for `target`, oldest first, again after every change of the table.
  std::unique_ptr<ValueWatch<QList<SpeechClip>>> watch(QString target);

 private:
  struct Scope {
    QString clinicId;
    QString userId;
  };
  Scope scope() const;

  Database& db_;
  ClinicSession& session_;
};

}  // namespace qiv
