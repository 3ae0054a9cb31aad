#include "data/dictation/speech_recorder.h"

#include "core/utils/app_support_dir.h"
#include "core/utils/new_uuid.h"
#include "data/dictation/platform_recorder.h"
#include "data/sync/sync_timers.h"
#include "domain/dictation/speech_errors.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>
#include <cmath>

namespace qiv {

// Permission is granted so that the caller goes on to start(), which gives the real reason.
QCoro::Task<bool> NoMicrophoneRecorder::hasPermission() { co_return true; }

QCoro::Task<> NoMicrophoneRecorder::start(QString, RecordingFormat) {
  throw SpeechRecorderException(QStringLiteral("no_microphone"));
  // Makes the function a coroutine, so the exception arrives through the awaited task and not at
  // the call itself.
  co_return;
}

double NoMicrophoneRecorder::levelDbfs() { return -160; }

QCoro::Task<std::optional<QString>> NoMicrophoneRecorder::stop() { co_return std::nullopt; }

QCoro::Task<> NoMicrophoneRecorder::cancel() { co_return; }

PluginSpeechRecorder::PluginSpeechRecorder(std::unique_ptr<PlatformRecorder> platform,
                                           std::shared_ptr<SyncTimers> timers, QString folder)
    : platform_(std::move(platform)), timers_(std::move(timers)), folder_(std::move(folder)) {}

// Defined here because the header only forward-declares the types its unique_ptrs delete.
PluginSpeechRecorder::~PluginSpeechRecorder() = default;

std::optional<double> PluginSpeechRecorder::levelOf(double dbfs) {
  if (!std::isfinite(dbfs)) return std::nullopt;
  // -30 dB gives 0.5, -75 dB gives 0 and +3 dB gives 1.
  return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0);
}

QCoro::Task<bool> PluginSpeechRecorder::ensurePermission() { co_return co_await platform_->hasPermission(); }

QCoro::Task<> PluginSpeechRecorder::start() {
  QPointer<PluginSpeechRecorder> self(this);
  // Must come before the folder is emptied, or a second start would delete the file being
  // recorded.
  if (platform_->isRecording()) throw SpeechRecorderException(QStringLiteral("busy"));
  const QString folder = folder_.isEmpty() ? AppSupportDir::get() + QStringLiteral("/dictation") : folder_;
  QDir dir(folder);
  dir.mkpath(QStringLiteral("."));
  // Files an earlier recording left (a crash): audio is never kept here.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
  const QString path = folder + u'/' + newUuid() + QStringLiteral(".m4a");
  try {
    co_await platform_->start(path, RecordingFormat{});
  } catch (const SpeechRecorderException&) {
    throw;
  } catch (...) {
    throw SpeechRecorderException(QStringLiteral("failed"));
  }
  // The recorder may have been destroyed during the wait; its members must not be touched then.
  if (!self) co_return;
  path_ = path;
  peak_ = 0;
  heard_ = false;
  startedAt_ = timers_->monotonic().count();
  elapsed_ = 0;
  poll_ = timers_->start(kLevelEvery, true, [self] {
    if (self) self->read();
  });
}

void PluginSpeechRecorder::read() {
  const double dbfs = platform_->levelDbfs();
  // -160 or a reading that is no number does not count as sound heard, though it is still emitted
  // as level 0.
  if (std::isfinite(dbfs) && dbfs > -160) heard_ = true;
  const double value = levelOf(dbfs).value_or(0.0);
  peak_ = std::max(peak_, value);
  Q_EMIT level(value);
}

void PluginSpeechRecorder::endReadings() {
  // A live timer marks a running recording, so a repeated call keeps the first elapsed time.
  if (poll_) elapsed_ = timers_->monotonic().count() - startedAt_;
  poll_.reset();
}

QCoro::Task<std::optional<RecordedClip>> PluginSpeechRecorder::stop() {
  QPointer<PluginSpeechRecorder> self(this);
  endReadings();
  // Everything needed is copied before the wait, so a recording started meanwhile cannot change
  // this result.
  const qint64 elapsed = elapsed_;
  const double peak = peak_;
  const bool heard = heard_;
  const std::optional<QString> remembered = std::exchange(path_, std::nullopt);
  const std::optional<QString> answered = co_await platform_->stop();
  const std::optional<QString> path = answered ? answered : remembered;
  if (!path) co_return std::nullopt;
  QFile file(*path);
  if (!file.exists()) co_return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    QFile::remove(*path);
    throw SpeechRecorderException(QStringLiteral("failed"));
  }
  const QByteArray bytes = file.readAll();
  file.close();
  QFile::remove(*path);
  if (bytes.isEmpty()) co_return std::nullopt;
  RecordedClip clip;
  clip.bytes = bytes;
  // Microseconds to whole milliseconds: 2345678 becomes 2345.
  clip.duration = std::chrono::milliseconds(elapsed / 1000);
  // No level means that no usable reading came, which differs from a measured peak of 0.
  if (heard) clip.level = peak;
  co_return clip;
}

QCoro::Task<> PluginSpeechRecorder::cancel() {
  endReadings();
  path_.reset();
  co_await platform_->cancel();
}

}  // namespace qiv
