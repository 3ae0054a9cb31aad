#pragma once

// Records speech into a file through the platform's microphone, with a live
// level, and hands the recording back in memory on stop, the file deleted.

#include "domain/dictation/recorded_clip.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class PlatformRecorder;
class SyncTimer;
class SyncTimers;

class SpeechRecorder : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<bool> ensurePermission() = 0;
  // Throws SpeechRecorderException: "busy" while recording, "failed" (or the
  // platform's own code) when the platform does not start.
  virtual QCoro::Task<> start() = 0;
  // The recording, or none when nothing usable came.
  virtual QCoro::Task<std::optional<RecordedClip>> stop() = 0;
  virtual QCoro::Task<> cancel() = 0;

 Q_SIGNALS:
  // The live input level, 0 to 1, one per reading.
  void level(double value);
};

class PluginSpeechRecorder : public SpeechRecorder {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kLevelEvery{100};

  // Files go to `folder` ("<support folder>/dictation" when empty); level
  // readings and the stopwatch run on `timers`.
  PluginSpeechRecorder(std::unique_ptr<PlatformRecorder> platform, std::shared_ptr<SyncTimers> timers,
                       QString folder = {});
  ~PluginSpeechRecorder() override;

  QCoro::Task<bool> ensurePermission() override;
  QCoro::Task<> start() override;
  QCoro::Task<std::optional<RecordedClip>> stop() override;
  QCoro::Task<> cancel() override;

  // A reading in dB as a level: -60 dB and below 0, 0 dB 1; none for a reading that is no number.
  static std::optional<double> levelOf(double dbfs);

 private:
  void read();
  void endReadings();

  std::unique_ptr<PlatformRecorder> platform_;
  std::shared_ptr<SyncTimers> timers_;
  QString folder_;
  std::unique_ptr<SyncTimer> poll_;
  std::optional<QString> path_;
  qint64 startedAt_ = 0;  // µs on the monotonic clock
  qint64 elapsed_ = 0;
  double peak_ = 0;
  bool heard_ = false;
};

}  // namespace qiv
