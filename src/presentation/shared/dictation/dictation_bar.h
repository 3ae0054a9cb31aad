#pragma once

// The row under a text box that dictates: records speech, hands each
// recording to the dictation queue, shows the state of the box's clips, and
// writes finished words into the box at the cursor in the order they were
// spoken. Nothing shows unless dictation is offered or words wait.

#include "core/utils/value_watch.h"
#include "domain/dictation/speech_purpose.h"
#include "domain/entities/speech_clip.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace qiv {

class DictationQueue;
class SpeechRecorder;
class SyncTimer;
class SyncTimers;
class TextEditingController;

struct DictationBarDeps {
  DictationQueue* queue = nullptr;
  SpeechRecorder* recorder = nullptr;
  std::shared_ptr<SyncTimers> timers;  // the tick and the stopwatch
};

struct DictationBarOptions {
  QString target;  // the box's key for its clips
  SpeechPurpose purpose = SpeechPurpose::general;
  std::optional<QString> patientId;
  bool active = true;  // the box takes text (enabled and not read-only)
  QString label;       // of the record button; empty: "Dictate"
};

class DictationBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::minutes kLongest{5};

  DictationBar(TextEditingController* controller, DictationBarDeps deps, DictationBarOptions options,
               QWidget* parent = nullptr);
  ~DictationBar() override;

  void setActive(bool active);
  bool recording() const { return recording_; }
  bool sayAgainOffered() const;
  // What the strip's clock shows ("04:39", "20 s left").
  QString clockText() const;
  double level() const { return level_; }
  const QList<SpeechClip>& clips() const { return clips_; }

  // The buttons, as a user presses them.
  QCoro::Task<> record();
  QCoro::Task<> finish(bool silent = false);
  QCoro::Task<> discardRecording();
  QCoro::Task<> sayAgain();

 Q_SIGNALS:
  // The box's text after each change the bar made.
  void textChanged(const QString& text);
  void notice(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool offered() const;
  bool live() const { return offered() && options_.active; }
  bool fa() const;
  void render();
  void tick();
  void place();
  QCoro::Task<> placing();
  void tell(const QString& en, const QString& fa);
  QString reason(const std::optional<QString>& code) const;

  TextEditingController* controller_;
  DictationBarDeps deps_;
  DictationBarOptions options_;
  QHBoxLayout* row_;
  std::unique_ptr<ValueWatch<QList<SpeechClip>>> watch_;
  QList<SpeechClip> clips_;
  bool recording_ = false;
  bool opening_ = false;
  qint64 startedAt_ = 0;
  std::chrono::milliseconds elapsed_{0};
  double level_ = 0;
  std::unique_ptr<SyncTimer> tick_;
  QMetaObject::Connection levels_;
  bool placing_ = false;
  bool placeAgain_ = false;
  QString language_ = QStringLiteral("en");
  struct Placement {
    QString text;  // right after the words went in
    QString before;
    int beforeStart = 0;
    int beforeEnd = 0;
  };
  std::optional<Placement> last_;
};

}  // namespace qiv
