#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/inventory_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>

namespace qiv {

class LabCaseRepository;

// A read of the lab cases that failed after the list was first shown; each
// failure is its own object, so a screen tells a new one from one it showed.
struct LabCaseFailure {
  std::exception_ptr error;
};

// The outcome of a write: no error when it succeeded.
struct LabCaseWriteResult {
  std::exception_ptr error;
};

struct LabCaseState {
  enum class Phase { initial, loading, error, loaded };
  Phase phase = Phase::initial;
  // The cases not done, in work-queue order.
  QList<LabCase> cases;
  bool showFinished = false;
  // The done cases written in the last 30 clinic days, newest write first.
  QList<LabCase> finished;
  std::shared_ptr<const LabCaseFailure> readFailure;

  bool loaded() const { return phase == Phase::loaded; }
  friend bool operator==(const LabCaseState&, const LabCaseState&) = default;
};

// The state holder of the lab cases page: the live list of active cases,
// on request the cases finished in the last 30 days, and the writes the
// page and its editor send. A write answers with its outcome, none on
// success, the error otherwise; writes run side by side, not one after
// another.
class LabCaseBloc : public QObject {
  Q_OBJECT
 public:
  explicit LabCaseBloc(LabCaseRepository& repository, QObject* parent = nullptr);
  ~LabCaseBloc() override;

  const LabCaseState& state() const { return state_; }
  LabCaseRepository& repository() const { return repository_; }

  // Subscribes (again) to the active cases; Retry after a failed read.
  void loadActive();
  // Opens or closes the finished section; opening starts a fresh list from today's clinic day.
  void showFinished(bool show);
  QCoro::Task<LabCaseWriteResult> addLabCase(LabCase labCase);
  // `shown` is the case as the editor showed it, `edited` what the user made of it.
  QCoro::Task<LabCaseWriteResult> editLabCase(LabCase shown, LabCase edited);
  QCoro::Task<LabCaseWriteResult> updateStatus(LabCase labCase, QString status);
  QCoro::Task<LabCaseWriteResult> deleteLabCase(LabCase labCase);
  // A read of either list failed.
  void readFailed(std::exception_ptr error);

  // Ends both subscriptions; later writes answer "closed".
  void close();
  bool closed() const { return closed_; }

 Q_SIGNALS:
  void stateChanged(const qiv::LabCaseState& state);

 private:
  void emitState(LabCaseState next);
  void emitLoaded();
  void follow(ValueWatchBase* watch, const std::function<void()>& arrived);
  template <typename Write>
  QCoro::Task<LabCaseWriteResult> runWrite(Write write);

  LabCaseRepository& repository_;
  LabCaseState state_;
  std::unique_ptr<ValueWatch<QList<LabCase>>> active_;
  std::unique_ptr<ValueWatch<QList<LabCase>>> finished_;
  QList<LabCase> activeCases_;
  QList<LabCase> finishedCases_;
  bool loaded_ = false;
  bool showFinished_ = false;
  bool closed_ = false;
};

}  // namespace qiv
