#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/follow_ups/follow_up_reconciliation.h"
#include "domain/follow_ups/follow_up_vocabulary.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qiv {

struct VisitRecord;
enum class PostOpCheck;

struct FuPatient {
  QString id;
  std::optional<QString> status;
};

// A visit as the follow-up rules read it; `status` is already folded to a
// visit status code (the legacy column decides while the code says
// "scheduled"), and the rules compare it as such.
struct FuVisit {
  QString id;
  QString patientId;
  DateTime start;
  QString status;
  std::optional<QString> confirmationStatus;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  std::optional<QString> providerId;
};

struct FuPlan {
  QString id;
  QString patientId;
  DateTime createdAt;
};

struct FuPlanLine {
  QString id;
  QString planId;
  QString status;      // "Completed", "In-Progress" or another
  QString acceptance;  // "Accepted", "Declined" or anything else (undecided)
  int visitNumber = 1;
  double fee = 0;
  QString description;
  QString procedureCode;
  std::optional<int> toothNumber;
  std::optional<DateTime> acceptedAt;
  std::optional<DateTime> completedAt;

  bool isDone() const { return status == u"Completed"; }
  bool isStarted() const { return status == u"In-Progress"; }
  bool isDeclined() const { return !isDone() && !isStarted() && acceptance == u"Declined"; }
};

// A stored open or waiting automatic follow-up, its id without the clinic prefix.
struct FuStoredCase {
  QString id;
  FollowUpKind kind = FollowUpKind::treatment;
  QString status;
  std::optional<QString> patientId;
  std::optional<QString> sourceId;
  Json reason = Json::object();
};

// A signed wrap-up: what it says about the visit's post-op check-in and the
// patient's recall interval.
struct FuWrapup {
  QString id;
  QString patientId;
  DateTime occurredAt;
  std::optional<QString> appointmentId;
  PostOpCheck postOpCheck{};
  std::optional<int> recallMonths;
  std::optional<DateTime> signedAt;

  // None unless the record is signed and not deleted.
  static std::optional<FuWrapup> ofRecord(const VisitRecord& record);
};

struct SignedWrapupInputs {
  // The deciding wrap-up's check per appointment id, only when not auto.
  QHash<QString, PostOpCheck> postOpChecks;
  // The deciding wrap-up's recall interval per patient, only 1..120 months.
  QHash<QString, int> recallMonths;
};
// Per appointment and per patient the later wrap-up decides: the later
// occurrence, then the later signature, then the greater id.
SignedWrapupInputs signedWrapupInputs(const QList<FuWrapup>& wrapups);

// The clinic days of many instants: each day's span is worked out once
// (two zone conversions), then instants inside it are looked up. Not shared
// between threads. The clinic's zone is a value given here, so that rules
// using it can run off the event loop; none is the zone ClinicClock reads
// when asked.
class ClinicDaySpans {
 public:
  explicit ClinicDaySpans(std::optional<QString> zone = std::nullopt) : zone_(std::move(zone)) {}
  QDate dayOf(const DateTime& instant);
  const std::optional<QString>& zone() const { return zone_; }

 private:
  std::optional<QString> zone_;
  // Day start (µs) -> (next day's start, the day).
  std::map<qint64, std::pair<qint64, QDate>> spans_;
};

// One snapshot of the clinic's data that a pass reads.
struct FollowUpInputs {
  DateTime now;
  QMap<QString, FuPatient> patients;
  QList<FuVisit> visits;
  QList<FuPlan> plans;
  QList<FuPlanLine> lines;
  int recallMonths = 6;
  QList<int> workingDays;
  std::function<bool(const QString& procedureCode)> needsCheckIn;
  QList<FuStoredCase> stored;
  QHash<QString, PostOpCheck> postOpChecks;
  QHash<QString, int> recallMonthsByPatient;
  // The rules' memo of clinic days, with the clinic's zone every rule of the
  // pass reads days in.
  std::shared_ptr<ClinicDaySpans> days = std::make_shared<ClinicDaySpans>();
};

namespace FollowUpRules {

using VisitsByPatient = QHash<QString, QList<FuVisit>>;

// Every automatic follow-up that should exist now, and closing verdicts for
// the stored ones no rule raises any more; one draft per id.
QList<FollowUpDraft> buildFollowUpDrafts(const FollowUpInputs& inputs);

VisitsByPatient visitsByPatient(const QList<FuVisit>& visits);
QList<FollowUpDraft> treatmentDrafts(const FollowUpInputs& inputs, const DateTime& today,
                                     const VisitsByPatient& visits);
QList<FollowUpDraft> recallDrafts(const FollowUpInputs& inputs, const DateTime& today, const VisitsByPatient& visits);

// What a missed visit is already followed up by: an open or waiting plan, or
// a recall due within 30 days of it.
struct MissCover {
  QSet<QString> planIds;
  QHash<QString, DateTime> recallDue;
  std::optional<QString> zone;  // of the visits' days
  static MissCover of(const QList<FollowUpDraft>& drafts, std::optional<QString> zone = std::nullopt);
  bool covers(const FuVisit& visit) const;
};
QList<FollowUpDraft> missedDrafts(const FollowUpInputs& inputs, const MissCover& cover);
QList<FollowUpDraft> postOpDrafts(const FollowUpInputs& inputs, const DateTime& today);

// One open follow-up per clinic day of the last 14 (yesterday included, today
// not) with visits left without a final status, due the day after, counting
// them; every visit counts, whoever the patient.
QList<FollowUpDraft> unclosedDrafts(const QList<FuVisit>& visits, const DateTime& now);
QList<FollowUpDraft> unclosedDrafts(const QList<FuVisit>& visits, const DateTime& now, ClinicDaySpans& days);

// The closing verdict for a stored open or waiting follow-up that no rule
// raised this pass; none for a manual one.
std::optional<FollowUpDraft> resolveOrphan(const FuStoredCase& stored, const FollowUpInputs& inputs,
                                           const DateTime& today, const VisitsByPatient& visits);

// The latest start among the visits that count as completed.
std::optional<DateTime> lastCompletedVisit(const QList<FuVisit>& visits);

}  // namespace FollowUpRules
}  // namespace qiv
