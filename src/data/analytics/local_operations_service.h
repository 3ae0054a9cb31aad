#pragma once

#include "data/analytics/operations_service.h"
#include "data/session/member_roster.h"
#include "domain/alerts/alert_view.h"
#include "domain/follow_ups/follow_up_due_rules.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

namespace qiv {

class Database;

// The clinic settings the worklists read.
struct OperationsSettings {
  int recallIntervalMonths = 6;
  QList<int> workingDays;  // 1 = Monday ... 7 = Sunday; empty: every day
  int overdueBalanceDays = 60;
  QString defaultLocale;
  std::optional<Money> examFee;      // the clinic's fee for "D0120"
  std::optional<Money> cleaningFee;  // and for "D1110"
};

// The signed-in member, as the wrap-up backlog and the follow-up figures see them.
struct OperationsViewer {
  bool canSignVisits = false;
  std::optional<QString> providerId;
  FollowUpViewer followUps;
  // Who the member is for the alerts bound to a treating provider: the
  // board counts the urgent interviews the member's alerts list shows.
  AlertMember alerts;
};

struct OperationsDeps {
  std::function<OperationsSettings()> settings;
  std::function<OperationsViewer()> viewer;
  // Whether another member holds a capability (the access layer's member rule).
  MemberCapabilityRule memberRule;
  // The follow-up engine's rules; none while this build has none.
  std::function<const FollowUpDueRules*()> followUpRules;
};

// The operations service over the local store.
class LocalOperationsService : public OperationsService {
  Q_OBJECT

 public:
  LocalOperationsService(Database& database, OperationsDeps deps, QObject* parent = nullptr);

  bool available() const override { return true; }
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
  // The states read ahead are the first caller's (without its own instant)
  // while they are as it would read them: read under the settings in force,
  // the same clinic day and within a minute, with no write to their tables
  // since; any other caller reads them anew.
  QCoro::Task<PatientDerivedStates> patientDerivedStates(Now now = std::nullopt) override;
  void readPatientDerivedStatesAhead() override;
  QCoro::Task<QList<TreatmentBacklog>> unscheduledTreatment() override;
  QCoro::Task<QList<NoShowCandidate>> recentNoShows(Now now = std::nullopt) override;
  QCoro::Task<QList<ReactivationCandidate>> reactivationCandidates(Now now = std::nullopt) override;
  QCoro::Task<QList<BalanceDue>> overdueBalances() override;
  QCoro::Task<QList<BalanceDue>> pastDueBalances(Now now = std::nullopt,
                                                 std::optional<int> olderThanDays = std::nullopt) override;

  // Non-deleted patients' display names by id.
  QCoro::Task<QHash<QString, QString>> patientNames();
  // The same, of these patients only: a worklist of a few rows does not read
  // the whole register for their names.
  QCoro::Task<QHash<QString, QString>> patientNames(QStringList ids);
  // Patients kept off every worklist: deleted, archived, non-patients, demo rows.
  QCoro::Task<QSet<QString>> notOnWorklists();
  // The same, among these patients only.
  QCoro::Task<QSet<QString>> notOnWorklists(QStringList ids);
  // (plan id, visit number) of every live, open appointment booked against a plan.
  QCoro::Task<QSet<QPair<QString, qint64>>> bookedPlanVisits();

 private:
  OperationsSettings settings() const;
  QCoro::Task<PatientDerivedStates> readPatientDerivedStates(const OperationsSettings& s, const DateTime& now);

  Database& db_;
  OperationsDeps deps_;
  struct DerivedAhead;
  std::shared_ptr<DerivedAhead> derivedAhead_;
};

}  // namespace qiv
