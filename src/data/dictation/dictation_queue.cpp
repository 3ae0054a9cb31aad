/*
 * Carries recorded speech from a saved clip to written words that can be taken once. A clip is
 * stored first, and then a detached run per id reads it back, sends it to the speech client and
 * writes the outcome over the stored row, so the store and not memory holds the state of a job. A
 * run that has to wait leaves a timer that starts the next run. The running flag gates runs and
 * timers: they do nothing until a start, an add or a retry sets it. The queue may be destroyed
 * during a wait, so code that resumes checks its guarded pointer before it touches members.
 */
#include "data/dictation/dictation_queue.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_timers.h"
#include "domain/dictation/dictation_rules.h"

#include <QPointer>
#include <QUuid>

namespace qiv {

namespace {

const QString kDictationQueueTag = QStringLiteral("Dictation");

}  // namespace

// Without an id maker, ids come from newUuid.
DictationQueue::DictationQueue(SpeechClient& client, ClinicSession& session, SpeechClipStore& store,
                               std::shared_ptr<SyncTimers> timers, std::function<QString()> newId)
    : client_(client),
      session_(session),
      store_(store),
      clock_(std::move(timers)),
      newId_(newId ? std::move(newId) : std::function<QString()>(newUuid)) {}

DictationQueue::~DictationQueue() = default;

QCoro::Task<> DictationQueue::start() {
  QPointer<DictationQueue> self(this);
  // Set before the store is read, so a failed read, which is logged and not thrown, still leaves
  // the queue running for new clips.
  running_ = true;
  QList<SpeechClip> waiting;
  try {
    waiting = co_await store_.pending();
  } catch (const std::exception& e) {
    AppLogger::failure(kDictationQueueTag, QStringLiteral("resume failed"), e);
    co_return;
  }
  if (!self) co_return;
  for (const SpeechClip& clip : waiting) kick(clip.id);
}

QCoro::Task<SpeechClip> DictationQueue::add(QString target, RecordedClip recorded, SpeechPurpose purpose,
                                            std::optional<QString> language, std::optional<QString> patientId) {
  QPointer<DictationQueue> self(this);
  SpeechClip clip;
  clip.id = newId_();
  clip.clinicId = session_.clinicId;
  clip.userId = session_.userId.value_or(QString());
  clip.target = std::move(target);
  clip.purpose = purpose;
  clip.language = std::move(language);
  clip.patientId = std::move(patientId);
  clip.format = QStringLiteral("m4a");
  // A count of 2500 milliseconds becomes 2.5 seconds.
  clip.seconds = double(recorded.duration.count()) / 1000.0;
  clip.audio = std::move(recorded.bytes);
  clip.state = SpeechClipState::queued;
  clip.createdAt = clip.updatedAt = clock_->now();
  // The save must come before the kick, since the run finds the clip in the store by its id.
  co_await store_.save(clip);
  if (self) {
    running_ = true;
    kick(clip.id);
  }
  co_return clip;
}

// A request already sent is not called off: it still writes its outcome, but no new timer is set
// after it.
QCoro::Task<> DictationQueue::stop() {
  running_ = false;
  timers_.clear();  // each timer is cancelled as it goes
  co_return;
}

std::unique_ptr<ValueWatch<QList<SpeechClip>>> DictationQueue::watch(QString target) {
  return store_.watch(std::move(target));
}

QCoro::Task<std::optional<SpeechClip>> DictationQueue::take(QString id) {
  QPointer<DictationQueue> self(this);
  const std::optional<SpeechClip> clip = co_await store_.get(id);
  if (!clip || clip->state != SpeechClipState::ready || !clip->words) co_return std::nullopt;
  // The words go only to a caller whose removal succeeded, so a clip that went between the read
  // and this line is not handed out.
  if (!co_await store_.remove(id)) co_return std::nullopt;
  if (self) forget(id);
  co_return clip;
}

// Saves the clip as given and starts no run; one still in the ready state can be taken again.
QCoro::Task<> DictationQueue::restore(SpeechClip clip) { co_await store_.save(std::move(clip)); }

QCoro::Task<> DictationQueue::discard(QString id) {
  QPointer<DictationQueue> self(this);
  cancelTimer(id);
  const bool removed = co_await store_.remove(id);
  if (removed && self) forget(id);
}

QCoro::Task<> DictationQueue::retry(QString id) {
  QPointer<DictationQueue> self(this);
  const std::optional<SpeechClip> clip = co_await store_.get(id);
  // A clip without audio has nothing to send again, and a ready one already has its words.
  if (!self || !clip || clip->state == SpeechClipState::ready || !clip->audio) co_return;
  cancelTimer(id);
  SpeechClip again = *clip;
  // The server may have thrown the job away: a new job starts with the audio.
  const bool newJob = clip->error == QStringLiteral("no_speech") || clip->error == QStringLiteral("gone");
  if (newJob) {
    again.id = newId_();
    again.serverHasAudio = false;
  }
  again.state = SpeechClipState::queued;
  // Back to zero, so that the clip gets its full number of tries again.
  again.attempts = 0;
  again.error.reset();
  again.updatedAt = clock_->now();
  co_await store_.save(again);
  // The old row goes only after the new one is saved: if that save throws, the recording is still
  // there under its old id.
  if (newJob) co_await store_.remove(id);
  if (!self) co_return;
  running_ = true;
  kick(again.id);
}

// One run per id at a time; a second kick during a run does nothing. The run number lets a run
// that ends erase only the entry it made itself.
void DictationQueue::kick(const QString& id) {
  if (runs_.contains(id)) return;
  const quint64 run = ++nextRun_;
  runs_.insert(id, run);
  QPointer<DictationQueue> self(this);
  // The lambda takes its values as parameters, not captures: parameters are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the first suspension.
  startDetached(
      [](QPointer<DictationQueue> queue, QString job, quint64 run) -> QCoro::Task<> {
        try {
          co_await queue->send(job);
        } catch (...) {
          if (queue && queue->runs_.value(job) == run) queue->runs_.remove(job);
          throw;
        }
        if (queue && queue->runs_.value(job) == run) queue->runs_.remove(job);
      }(self, id, run),
      kDictationQueueTag, QStringLiteral("send"));
}

QCoro::Task<> DictationQueue::send(QString id) {
  QPointer<DictationQueue> self(this);
  if (!running_) co_return;
  // Over the limit the clip is not refused, only put off by kBusyWait, and its try count stays as
  // it was.
  if (underWay_.size() >= kTriesAtOnce) {
    later(id, kBusyWait);
    co_return;
  }
  underWay_.insert(id);
  try {
    const bool again = co_await tryOnce(id, false);
    // The second try carries the audio and cannot ask for a third, as tryOnce returns true only
    // when called without it.
    if (again && self) co_await tryOnce(id, true);
  } catch (...) {
    if (self) underWay_.remove(id);
    throw;
  }
  if (self) underWay_.remove(id);
}

// True means only "try again at once with the audio"; waits and later retries are set here by
// timer and return false.
QCoro::Task<bool> DictationQueue::tryOnce(QString id, bool withAudio) {
  QPointer<DictationQueue> self(this);
  const std::optional<SpeechClip> read = co_await store_.get(id);
  if (!self || !read || !read->audio || read->state == SpeechClipState::ready || read->state == SpeechClipState::failed)
    co_return false;
  const bool sendAudio = withAudio || !read->serverHasAudio;
  SpeechClip clip = *read;
  clip.state = SpeechClipState::sending;
  clip.updatedAt = clock_->now();
  // Counted and stored before the request, so a try cut short by the app closing still counts.
  clip.attempts += 1;

  // Every save after the read writes only over a clip still there: one
  // discarded meanwhile stays gone, audio and all.
  const auto store = [this, self](SpeechClip changed) -> QCoro::Task<bool> {
    if (!self) co_return false;
    changed.updatedAt = clock_->now();
    co_return co_await store_.update(std::move(changed));
  };

  // The exception is kept for later because C++ allows no co_await inside a catch block, and
  // handling it needs the store.
  std::exception_ptr failure;
  std::optional<SpeechReply> reply;
  try {
    if (!co_await store_.update(clip)) co_return false;
    if (!self) co_return false;
    reply = co_await client_.transcribe(clip, sendAudio);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;

  if (reply) {
    if (const auto* words = std::get_if<SpeechWords>(&*reply)) {
      const QString said = words->text.trimmed();
      SpeechClip done = clip;
      if (said.isEmpty()) {
        // The audio stays on the clip here, which is what lets retry send it under a new id.
        done.state = SpeechClipState::failed;
        done.error = QStringLiteral("no_speech");
      } else {
        done.state = SpeechClipState::ready;
        done.words = said;
        done.audio.reset();
        done.error.reset();
      }
      co_await store(done);
      co_return false;
    }
    const auto wait = std::get<SpeechWorking>(*reply).wait;
    SpeechClip waiting = clip;
    waiting.state = SpeechClipState::queued;
    // No timer for a clip that was discarded during the request.
    if (co_await store(waiting) && self) later(id, wait);
    co_return false;
  }

  const SpeechException e = speechErrorOf(failure);
  // The server no longer has the audio it was thought to hold. From zero attempts, this try stored
  // 1 and the resend that follows stores 2.
  if (e.code() == QStringLiteral("no_audio") && !withAudio) {
    SpeechClip resend = clip;
    resend.state = SpeechClipState::queued;
    resend.serverHasAudio = false;
    co_return co_await store(resend);
  }
  AppLogger::failure(kDictationQueueTag, QStringLiteral("transcribe failed"), e);
  // Codes that retry forever ignore the count; for other retryable errors, the try numbered
  // kDictationMaxTries is the last.
  const bool again = dictationRetriesForever(e.code()) || (e.retryable() && clip.attempts < kDictationMaxTries);
  SpeechClip after = clip;
  after.state = again ? SpeechClipState::queued : SpeechClipState::failed;
  after.error = e.code();
  // The upload arrived although the try failed, so the next one goes without the audio.
  if (e.stored()) after.serverHasAudio = true;
  if (co_await store(after) && again && self) later(id, dictationRetryDelay(clip.attempts));
  co_return false;
}

void DictationQueue::later(const QString& id, std::chrono::milliseconds delay) {
  if (!running_) return;
  // One timer per id: the newer delay replaces the older.
  cancelTimer(id);
  QPointer<DictationQueue> self(this);
  timers_.insert(id, std::shared_ptr<SyncTimer>(clock_->start(delay, false, [self, id] {
                   if (!self) return;
                   // The timer is let go of after this call: its own firing must not destroy it.
                   const auto keep = self->timers_.take(id);
                   // The old timer has to be out of the map by now, since this run may set a new
                   // one under the same id.
                   self->kick(id);
                   QMetaObject::invokeMethod(
                       self, [keep] {}, Qt::QueuedConnection);
                 })));
}

void DictationQueue::cancelTimer(const QString& id) { timers_.remove(id); }

// Detached, so that take and discard need not wait for the server.
void DictationQueue::forget(const QString& id) {
  QCoro::Task<> call = client_.forget(id);
  startDetached(std::move(call), kDictationQueueTag, QStringLiteral("forget"));
}

}  // namespace qiv
