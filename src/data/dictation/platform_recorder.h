#pragma once

// The device's microphone as the speech recorder needs it. On a desktop
// without a recorder of its own (Linux), NoMicrophoneRecorder: it has no
// microphone to open, and the text boxes are typed.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

// How a recording is written: AAC-LC in an MPEG-4 audio file, mono, with the
// device's own processing off and a pause on an interruption.
struct RecordingFormat {
  QString encoder = QStringLiteral("aac-lc");
  int bitRate = 64000;
  int sampleRate = 44100;
  int channels = 1;
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
  bool pauseOnInterruption = true;
  friend bool operator==(const RecordingFormat&, const RecordingFormat&) = default;
};

class PlatformRecorder {
 public:
  virtual ~PlatformRecorder() = default;
  virtual bool isRecording() const = 0;
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Throws when the platform does not start.
  virtual QCoro::Task<> start(QString path, RecordingFormat format) = 0;
  // The input level now, in dB relative to full scale (0 the loudest).
  virtual double levelDbfs() = 0;
  // The finished file's path, or none.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  // Stops and drops the recording.
  virtual QCoro::Task<> cancel() = 0;
};

class NoMicrophoneRecorder : public PlatformRecorder {
 public:
  bool isRecording() const override { return false; }
  QCoro::Task<bool> hasPermission() override;
  // Throws SpeechRecorderException "no_microphone".
  QCoro::Task<> start(QString path, RecordingFormat format) override;
  double levelDbfs() override;
  QCoro::Task<std::optional<QString>> stop() override;
  QCoro::Task<> cancel() override;
};

}  // namespace qiv
