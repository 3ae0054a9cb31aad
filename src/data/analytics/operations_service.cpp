/*
 * Names the tables behind each view and supplies the form of the service whose reads all fail. The
 * table sets are fixed data that any caller shares by reference. The failing reads are coroutines,
 * so calling one does not throw: the exception is kept in the returned task and comes out where
 * the caller awaits it. The two watch methods return an object normally. The board's watch reports
 * its failure once it is started, and the one for signed visits holds no value.
 */
#include "data/analytics/operations_service.h"

#include "core/errors/not_available_yet.h"

namespace qiv {
namespace {

// Marked noreturn because nothing after a call to it runs; the co_return lines that follow such
// calls are never reached.
[[noreturn]] void notYet() { throw NotAvailableYetException(QStringLiteral("The operations service")); }

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const QSet<QString>& OperationsService::homeTables() {
  static const QSet<QString> tables{QStringLiteral("appointments"),    QStringLiteral("appointment_requests"),
                                    QStringLiteral("reminders"),       QStringLiteral("patients"),
                                    QStringLiteral("providers"),       QStringLiteral("ledger_entries"),
                                    QStringLiteral("treatment_plans"), QStringLiteral("treatment_plan_items"),
                                    QStringLiteral("patient_alerts"),  QStringLiteral("lab_cases"),
                                    QStringLiteral("patient_tags"),    QStringLiteral("inventory_items"),
                                    QStringLiteral("clinic_settings"), QStringLiteral("follow_ups"),
                                    QStringLiteral("alerts")};
  return tables;
}

// Each table here is also in homeTables(), so a write that concerns the patient list concerns the
// home screens too.
const QSet<QString>& OperationsService::patientListTables() {
  static const QSet<QString> tables{QStringLiteral("appointments"), QStringLiteral("appointment_requests"),
                                    QStringLiteral("reminders"), QStringLiteral("treatment_plans"),
                                    QStringLiteral("patient_tags")};
  return tables;
}

// insurance_claims appears in this set alone; a write to it concerns none of the other three.
const QSet<QString>& OperationsService::patientProfileTables() {
  static const QSet<QString> tables{QStringLiteral("appointments"),     QStringLiteral("ledger_entries"),
                                    QStringLiteral("treatment_plans"),  QStringLiteral("treatment_plan_items"),
                                    QStringLiteral("insurance_claims"), QStringLiteral("reminders")};
  return tables;
}

// Not a subset of homeTables(): appointment_types, patient_coverages, payer_contracts and families
// are only here. A write to families, for example, concerns the board but not the home set.
const QSet<QString>& OperationsService::todayBoardTables() {
  static const QSet<QString> tables{
      QStringLiteral("patients"),          QStringLiteral("providers"),       QStringLiteral("appointments"),
      QStringLiteral("appointment_types"), QStringLiteral("reminders"),       QStringLiteral("appointment_requests"),
      QStringLiteral("inventory_items"),   QStringLiteral("lab_cases"),       QStringLiteral("patient_tags"),
      QStringLiteral("patient_coverages"), QStringLiteral("payer_contracts"), QStringLiteral("families"),
      QStringLiteral("follow_ups"),        QStringLiteral("alerts")};
  return tables;
}

// The co_return is what makes this body a coroutine. Without it the exception would leave the call
// itself instead of the awaited task. The same holds for the reads below.
QCoro::Task<TodayBoard> OperationsServiceNotYet::today(Now) {
  notYet();
  co_return {};
}

// Creating the stream does not fail. Its first read does, after start(), and the listener hears of
// it through readFailed. The lambda captures nothing, so its coroutine does not depend on the
// closure.
std::unique_ptr<TodayBoardStream> OperationsServiceNotYet::watchToday() {
  return std::make_unique<TodayBoardStream>([]() -> QCoro::Task<TodayBoard> {
    notYet();
    co_return {};
  });
}

// An empty optional is a real answer of this method, so the missing service has to throw to be
// told apart from it.
QCoro::Task<std::optional<FollowUpFigures>> OperationsServiceNotYet::followUpFigures(Now) {
  notYet();
  co_return std::nullopt;
}

std::unique_ptr<ValueWatch<QSet<QString>>> OperationsServiceNotYet::watchSignedVisits() {
  // Never announces a set: no value is not an empty set.
  return std::make_unique<ValueWatch<QSet<QString>>>();
}

QCoro::Task<QList<LabCaseDue>> OperationsServiceNotYet::labCasesDue(Now) {
  notYet();
  co_return {};
}
QCoro::Task<QList<UnconfirmedAppointment>> OperationsServiceNotYet::upcomingUnconfirmed(Now) {
  notYet();
  co_return {};
}
QCoro::Task<QList<WrapupDue>> OperationsServiceNotYet::wrapupBacklogForMe(Now) {
  notYet();
  co_return {};
}
QCoro::Task<QList<WaitlistEntry>> OperationsServiceNotYet::waitlist() {
  notYet();
  co_return {};
}
QCoro::Task<QList<WaitlistEntry>> OperationsServiceNotYet::leads() {
  notYet();
  co_return {};
}
QCoro::Task<QList<RecallCandidate>> OperationsServiceNotYet::recallsDue(bool, Now) {
  notYet();
  co_return {};
}
QCoro::Task<PatientDerivedFlags> OperationsServiceNotYet::derivedStateFor(QString, Now) {
  notYet();
  co_return {};
}
QCoro::Task<PatientDerivedStates> OperationsServiceNotYet::patientDerivedStates(Now) {
  notYet();
  co_return {};
}
QCoro::Task<QList<TreatmentBacklog>> OperationsServiceNotYet::unscheduledTreatment() {
  notYet();
  co_return {};
}
QCoro::Task<QList<NoShowCandidate>> OperationsServiceNotYet::recentNoShows(Now) {
  notYet();
  co_return {};
}
QCoro::Task<QList<ReactivationCandidate>> OperationsServiceNotYet::reactivationCandidates(Now) {
  notYet();
  co_return {};
}
QCoro::Task<QList<BalanceDue>> OperationsServiceNotYet::overdueBalances() {
  notYet();
  co_return {};
}
// Throws before either argument matters, so an absent age is not replaced by the clinic's own
// here.
QCoro::Task<QList<BalanceDue>> OperationsServiceNotYet::pastDueBalances(Now, std::optional<int>) {
  notYet();
  co_return {};
}

}  // namespace qiv
