#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace qiv {

class DateTime;
class InterviewEngine;
class InterviewRepository;
class SyncTimer;
class SyncTimers;

// Makes sure every interview that ended owing its report gets it asked for,
// from whichever device it ended on: a pass every two minutes while the
// session runs, and one at once when an interview ends here. An interview
// is asked for once its row and turns are on the server, and this device
// asks again no sooner than 15 minutes later. Nothing of it is stored.
class InterviewReportKicker : public QObject {
  Q_OBJECT

 public:
  // The app's kicker takes its timers and clock from the registry under this name.
  static inline const QString kTimers = QStringLiteral("interviewReports");
  static constexpr std::chrono::milliseconds kInterval{120'000};
  static constexpr std::chrono::hours kLookBack{7 * 24};
  static constexpr std::chrono::minutes kSpacing{15};

  InterviewReportKicker(InterviewRepository& store, InterviewEngine& engine, SyncTimers& timers,
                        QObject* parent = nullptr);
  ~InterviewReportKicker() override;

  // Starts the periodic passes and runs one at once.
  void start();
  // Runs passes now; a kick during a pass makes exactly one more after it.
  // Completes when the run covering this kick has ended; never fails.
  QCoro::Task<> kick();
  // Disarms at once; a pass in progress ends before its next interview.
  void stop();
  // Started and not stopped since: the session's running kicker.
  bool isStarted() const { return timer_ != nullptr; }
  bool isRunning() const { return running_; }

  // Ends an open interview at staff's request (the patient went to the
  // chair) and kicks the kicker when one is given; true when it was open.
  static QCoro::Task<bool> endInterviewNow(InterviewRepository& store, QString interviewId,
                                           InterviewReportKicker* kicker);

 Q_SIGNALS:
  void runEnded();

 private:
  QCoro::Task<> run();
  QCoro::Task<> pass(qint64 generation);

  InterviewRepository& store_;
  InterviewEngine& engine_;
  SyncTimers& timers_;
  std::unique_ptr<SyncTimer> timer_;
  QHash<QString, qint64> lastAsked_;  // microseconds since the epoch
  bool running_ = false;
  bool again_ = false;
  qint64 generation_ = 0;
};

}  // namespace qiv
