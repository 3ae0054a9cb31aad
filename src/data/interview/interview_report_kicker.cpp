/*
 * Asks the engine for the report of each recently ended interview that still owes one. Timer
 * ticks, start and endInterviewNow all enter through kick, which either begins a run or joins the
 * one in progress; a run repeats pass for as long as kicks came in meanwhile. A pass takes each
 * interview from the store's list through the spacing check, reportOwed and the upload before it
 * reaches the engine. Since the object may be destroyed at any suspension, the coroutines hold a
 * QPointer and test it before touching members again.
 */
#include "data/interview/interview_report_kicker.h"

#include "core/utils/app_logger.h"
#include "core/utils/date_time.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "data/interview/interview_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/interview/report_view.h"

#include <QPointer>

namespace qiv {
namespace {
const QString kKickerTag = QStringLiteral("Interview");
}

InterviewReportKicker::InterviewReportKicker(InterviewRepository& store, InterviewEngine& engine, SyncTimers& timers,
                                             QObject* parent)
    : QObject(parent), store_(store), engine_(engine), timers_(timers) {}

InterviewReportKicker::~InterviewReportKicker() = default;

void InterviewReportKicker::start() {
  timer_ = timers_.start(kInterval, true,
                         [this] { startDetached(kick(), kKickerTag, QStringLiteral("report kicker tick")); });
  startDetached(kick(), kKickerTag, QStringLiteral("report kicker start"));
}

void InterviewReportKicker::stop() {
  timer_.reset();
  // A run compares this with the value it began with, so raising it ends that run. running_ stays
  // set until the run itself unwinds.
  ++generation_;
  again_ = false;
}

QCoro::Task<> InterviewReportKicker::kick() {
  if (running_) {
    again_ = true;
    co_await signalOrGone(this, &InterviewReportKicker::runEnded);
    co_return;
  }
  co_await run();
}

QCoro::Task<> InterviewReportKicker::run() {
  QPointer<InterviewReportKicker> self(this);
  running_ = true;
  const qint64 generation = generation_;
  do {
    // Cleared before the pass, not after, so a kick arriving while the pass is suspended is kept;
    // several such kicks share one further pass.
    again_ = false;
    try {
      co_await pass(generation);
    } catch (const std::exception& e) {
      if (!self) co_return;
      AppLogger::failure(kKickerTag, QStringLiteral("report kicker pass failed"), e);
    }
    if (!self) co_return;
  } while (again_ && generation == generation_);
  // Cleared before the signal, so a waiter that resumes and kicks again starts a run instead of
  // waiting for a signal already sent.
  running_ = false;
  Q_EMIT runEnded();
  // A kick that came after a stop ended the run still gets its pass.
  if (self && again_) {
    again_ = false;
    startDetached(kick(), kKickerTag, QStringLiteral("report kick"));
  }
}

QCoro::Task<> InterviewReportKicker::pass(qint64 generation) {
  QPointer<InterviewReportKicker> self(this);
  const DateTime now = timers_.now();
  const std::vector<Interview> ended =
      co_await store_.getEndedWithoutReport(now.subtract(std::chrono::duration_cast<Micros>(kLookBack)));
  if (!self) co_return;
  for (const Interview& interview : ended) {
    if (generation != generation_) co_return;
    const auto asked = lastAsked_.constFind(interview.id);
    const qint64 spacing = std::chrono::duration_cast<Micros>(kSpacing).count();
    // With passes two minutes apart, an interview asked for at minute 0 is skipped through minute
    // 14 and asked for again at minute 16.
    if (asked != lastAsked_.constEnd() && now.microsecondsSinceEpoch() - *asked < spacing) continue;
    const std::vector<InterviewTurn> turns = co_await store_.getTurns(interview.id);
    if (!self) co_return;
    if (!reportOwed(interview, turns)) continue;
    // The engine reads the interview and its turns from the server.
    const bool uploaded = co_await store_.flush(interview.id);
    if (!self) co_return;
    if (!uploaded || generation != generation_) continue;
    // Recorded before the call, so a refusal or timeout also waits out the spacing, while a failed
    // upload is tried again on the next pass.
    lastAsked_.insert(interview.id, now.microsecondsSinceEpoch());
    try {
      const QString state = co_await engine_.structure(interview.id, false);
      if (!self) co_return;
      AppLogger::info(kKickerTag, QStringLiteral("report asked for ") + interview.id + QStringLiteral(": ") + state);
    } catch (const EngineException& e) {
      // Caught per interview, so one refusal does not keep the rest of the list from being asked
      // for.
      if (!self) co_return;
      AppLogger::info(kKickerTag,
                      QStringLiteral("report not asked for ") + interview.id + QStringLiteral(": ") + e.code());
    }
  }
}

QCoro::Task<bool> InterviewReportKicker::endInterviewNow(InterviewRepository& store, QString interviewId,
                                                         InterviewReportKicker* kicker) {
  QPointer<InterviewReportKicker> guard(kicker);
  const bool ended = co_await store.endInterview(
      interviewId, {QStringLiteral("went_to_chair"), QStringLiteral("ask_report")}, InterviewEndReason::staff);
  if (ended && guard) startDetached(guard->kick(), kKickerTag, QStringLiteral("report kick"));
  co_return ended;
}

}  // namespace qiv
