#pragma once

// The background queue that turns the member's recorded clips into words:
// each clip is stored at once with its audio, sent to the speech service,
// tried again on the dictation schedule (for ever while offline or signed
// out), and kept in the encrypted store until its words are taken or it is
// discarded. At most two tries run at once.

#include "core/utils/value_watch.h"
#include "domain/dictation/recorded_clip.h"
#include "domain/entities/speech_clip.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class SpeechClient;
class SpeechClipStore;
class SyncTimer;
class SyncTimers;

class DictationQueue : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTriesAtOnce = 2;
  static constexpr std::chrono::seconds kBusyWait{2};

  // `newId` names new jobs (a random UUID by default); the retry timers and
  // the clock run on `timers`.
  DictationQueue(SpeechClient& client, ClinicSession& session, SpeechClipStore& store,
                 std::shared_ptr<SyncTimers> timers, std::function<QString()> newId = {});
  ~DictationQueue() override;

  // Runs again and sends the member's unfinished clips, those left sending by a stopped app too.
  QCoro::Task<> start();
  // Stores the recording as a new clip and sends it.
  QCoro::Task<SpeechClip> add(QString target, RecordedClip clip, SpeechPurpose purpose = SpeechPurpose::general,
                              std::optional<QString> language = std::nullopt,
                              std::optional<QString> patientId = std::nullopt);
  // Schedules nothing more; tries under way still store their outcome.
  QCoro::Task<> stop();

  std::unique_ptr<ValueWatch<QList<SpeechClip>>> watch(QString target);
  // The clip with its words, removed from the store; none unless it was ready and still there.
  QCoro::Task<std::optional<SpeechClip>> take(QString id);
  // Puts back a clip that was taken but not placed.
  QCoro::Task<> restore(SpeechClip clip);
  QCoro::Task<> discard(QString id);
  // Sends a waiting or failed clip again from a clean count.
  QCoro::Task<> retry(QString id);

  bool running() const { return running_; }
  int triesUnderWay() const { return int(underWay_.size()); }
  bool hasTimer(const QString& id) const { return timers_.contains(id); }

 private:
  void kick(const QString& id);
  QCoro::Task<> send(QString id);
  QCoro::Task<bool> tryOnce(QString id, bool withAudio);
  void later(const QString& id, std::chrono::milliseconds delay);
  void cancelTimer(const QString& id);
  void forget(const QString& id);

  SpeechClient& client_;
  ClinicSession& session_;
  SpeechClipStore& store_;
  std::shared_ptr<SyncTimers> clock_;
  std::function<QString()> newId_;
  bool running_ = true;
  QSet<QString> underWay_;
  QHash<QString, std::shared_ptr<SyncTimer>> timers_;
  QHash<QString, quint64> runs_;
  quint64 nextRun_ = 0;
};

}  // namespace qiv
