#pragma once

// The read model of the front desk and of the practice worklists: what needs
// doing, in plain value rows. It only reads the local store; every call reads
// afresh. Every read that depends on the time takes an optional `now` (the
// current time when absent).
//
// Until this build registers the service over the store, the registry holds
// its not-yet form: available() is false and every read fails with
// NotAvailableYetException, so a screen shows "not available" instead of a
// zero or an empty list that looks real.

#include "core/utils/value_watch.h"
#include "data/analytics/operations_rows.h"
#include "data/analytics/today_board_stream.h"
#include "domain/patients/patient_derived_states.h"
#include "domain/reminders/reactivation_candidate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class OperationsService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  using Now = std::optional<DateTime>;

  // The tables behind each change signal, and those the live board follows.
  static const QSet<QString>& homeTables();
  static const QSet<QString>& patientListTables();
  static const QSet<QString>& patientProfileTables();
  static const QSet<QString>& todayBoardTables();

  virtual bool available() const = 0;

  // The clinic day: one read, or a live board that reads again when its tables change.
  virtual QCoro::Task<TodayBoard> today(Now now = std::nullopt) = 0;
  virtual std::unique_ptr<TodayBoardStream> watchToday() = 0;
  // None while this build has no follow-up rules.
  virtual QCoro::Task<std::optional<FollowUpFigures>> followUpFigures(Now now = std::nullopt) = 0;
  // The appointment ids with a signed visit record; a new set only when it differs.
  virtual std::unique_ptr<ValueWatch<QSet<QString>>> watchSignedVisits() = 0;

  virtual QCoro::Task<QList<LabCaseDue>> labCasesDue(Now now = std::nullopt) = 0;
  virtual QCoro::Task<QList<UnconfirmedAppointment>> upcomingUnconfirmed(Now now = std::nullopt) = 0;
  virtual QCoro::Task<QList<WrapupDue>> wrapupBacklogForMe(Now now = std::nullopt) = 0;
  virtual QCoro::Task<QList<WaitlistEntry>> waitlist() = 0;
  virtual QCoro::Task<QList<WaitlistEntry>> leads() = 0;

  virtual QCoro::Task<QList<RecallCandidate>> recallsDue(bool includeInactive = false, Now now = std::nullopt) = 0;
  virtual QCoro::Task<PatientDerivedFlags> derivedStateFor(QString patientId, Now now = std::nullopt) = 0;
  virtual QCoro::Task<PatientDerivedStates> patientDerivedStates(Now now = std::nullopt) = 0;
  // Starts reading the patient list's derived states now (a session's start,
  // while the splash holds) for the first list that asks soon after. None
  // where the service reads nothing.
  virtual void readPatientDerivedStatesAhead() {}

  virtual QCoro::Task<QList<TreatmentBacklog>> unscheduledTreatment() = 0;
  virtual QCoro::Task<QList<NoShowCandidate>> recentNoShows(Now now = std::nullopt) = 0;
  virtual QCoro::Task<QList<ReactivationCandidate>> reactivationCandidates(Now now = std::nullopt) = 0;

  // Every patient who owes, largest first.
  virtual QCoro::Task<QList<BalanceDue>> overdueBalances() = 0;
  // What is owed on charges older than `olderThanDays` (the clinic's overdue age when absent), largest first.
  virtual QCoro::Task<QList<BalanceDue>> pastDueBalances(Now now = std::nullopt,
                                                         std::optional<int> olderThanDays = std::nullopt) = 0;

 Q_SIGNALS:
  // A table behind the home screens, the patient list or the patient profile
  // was written (here or by sync). Listeners only reload.
  void homeChanged();
  void patientListChanged();
  void patientProfileChanged();
};

// What the registry holds until the service is built: nothing to read.
class OperationsServiceNotYet : public OperationsService {
  Q_OBJECT

 public:
  using OperationsService::OperationsService;

  bool available() const override { return false; }
  QCoro::Task<TodayBoard> today(Now now = std::nullopt) override;
  std::unique_ptr<TodayBoardStream> watchToday() override;
  QCoro::Task<std::optional<FollowUpFigures>> followUpFigures(Now now = std::nullopt) override;
  std::unique_ptr<ValueWatch<QSet<QString>>> watchSignedVisits() override;
  QCoro::Task<QList<LabCaseDue>> labCasesDue(Now now = std::nullopt) override;
  QCoro::Task<QList<UnconfirmedAppointment>> upcomingUnconfirmed(Now now = std::nullopt) override;
  QCoro::Task<QList<WrapupDue>> wrapupBacklogForMe(Now now = std::nullopt) override;
  QCoro::Task<QList<WaitlistEntry>> waitlist() override;
  QCoro::Task<QList<WaitlistEntry>> leads() override;
  QCoro::Task<QList<RecallCandidate>> recallsDue(bool includeInactive = false, Now now = std::nullopt) override;
  QCoro::Task<PatientDerivedFlags> derivedStateFor(QString patientId, Now now = std::nullopt) override;
  QCoro::Task<PatientDerivedStates> patientDerivedStates(Now now = std::nullopt) override;
  QCoro::Task<QList<TreatmentBacklog>> unscheduledTreatment() override;
  QCoro::Task<QList<NoShowCandidate>> recentNoShows(Now now = std::nullopt) override;
  QCoro::Task<QList<ReactivationCandidate>> reactivationCandidates(Now now = std::nullopt) override;
  QCoro::Task<QList<BalanceDue>> overdueBalances() override;
  QCoro::Task<QList<BalanceDue>> pastDueBalances(Now now = std::nullopt,
                                                 std::optional<int> olderThanDays = std::nullopt) override;
};

}  // namespace qiv
