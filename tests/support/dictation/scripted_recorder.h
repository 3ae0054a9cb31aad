#pragma once

// A microphone that records what a test scripts: the bytes of the file it
// writes, the dB readings it gives in turn (the last repeats), or no
// permission, or a refused start.

#include "data/dictation/platform_recorder.h"
#include "support/dictation/tiny_wav.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <stdexcept>

namespace qiv::test {

class ScriptedRecorder : public PlatformRecorder {
 public:
  struct Script {
    QByteArray bytes = tinyWav();
    QList<double> dbfs{-30};
    bool permission = true;
    bool refuseStart = false;
  };
  // The script stays the test's: it may change it between recordings.
  explicit ScriptedRecorder(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  bool isRecording() const override { return recording_; }
  QCoro::Task<bool> hasPermission() override { co_return script_->permission; }
  QCoro::Task<> start(QString path, RecordingFormat format) override {
    if (script_->refuseStart) throw std::runtime_error("the platform refused");
    path_ = path;
    format_ = format;
    readings_ = 0;
    recording_ = true;
    co_return;
  }
  double levelDbfs() override {
    const QList<double>& d = script_->dbfs;
    return d.isEmpty() ? -160 : d[std::min<qsizetype>(readings_++, d.size() - 1)];
  }
  QCoro::Task<std::optional<QString>> stop() override {
    recording_ = false;
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly)) file.write(script_->bytes);
    co_return path_;
  }
  QCoro::Task<> cancel() override {
    recording_ = false;
    co_return;
  }

  QString lastPath() const { return path_; }
  RecordingFormat lastFormat() const { return format_; }

 private:
  std::shared_ptr<Script> script_;
  bool recording_ = false;
  QString path_;
  RecordingFormat format_;
  qsizetype readings_ = 0;
};

}  // namespace qiv::test
