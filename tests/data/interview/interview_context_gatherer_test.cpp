// The context gatherer over sources a test scripts: which reads are made,
// a failed read named once and logged by its kind only, the optional stores
// left out without a word, and the visits that left no trace.

#include "data/interview/interview_context_gatherer.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "domain/appointments/appointment_types.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/form_template.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/patient.h"
#include "domain/entities/prescription.h"
#include "domain/entities/radiograph.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"
#include "domain/procedures/procedure_catalog.h"

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

namespace qiv::test {
namespace {

// A fixed current time from which the visits below are counted back, so "yesterday" and "last
// week" do not depend on the day the tests run.
const DateTime kGatherNow = DateTime::local(2026, 3, 10, 9, 30);

// The message carries a made-up name and phone number. Should a log line include the text of the
// exception and not just its type, the checks for those words fail.
class SourceBroke : public std::runtime_error {
 public:
  SourceBroke() : std::runtime_error("row 7: Jane Doe 0912 345 6789") {}
};

// A scripted read that answers with the same value whatever id it is asked for. Given a list, it
// also notes each call as "name:id", for example "records:p1", so a test can tell which reads were
// made and in what order.
template <typename T>
InterviewContextSources::Read<T> gives(T value, QStringList* reads = nullptr, const char* name = "") {
  // The coroutine reads value, reads and name from the closure, not from its own frame, so the
  // sources that hold the closure must outlive the running task. The id is taken by value and
  // therefore lives in the frame.
  return [value, reads, name](QString id) -> QCoro::Task<T> {
    if (reads) reads->append(QString::fromLatin1(name) + u':' + id);
    co_return value;
  };
}

template <typename T>
InterviewContextSources::Read<T> breaks() {
  return [](QString) -> QCoro::Task<T> {
    throw SourceBroke();
    // This line is not reached, but the co_return makes the lambda a coroutine. The exception then
    // travels in the task and comes out when it is awaited; in a plain function it would leave the
    // call itself.
    co_return T{};
  };
}

// A half-hour visit of patient p1. Plan and visit number stay unset unless given, which matters
// for the tests that ask what was planned.
Appointment appointmentAt(const char* id, const DateTime& start, const char* visitStatus, const char* plan = nullptr,
                          std::optional<int> visitNumber = std::nullopt) {
  Appointment a;
  a.id = QString::fromLatin1(id);
  a.patientId = QStringLiteral("p1");
  a.startTime = start;
  a.endTime = start.add(std::chrono::minutes(30));
  a.visitStatus = QString::fromLatin1(visitStatus);
  // The two status fields are kept in step for a completed visit alone. Anything else, "arrived"
  // and "cancelled" included, gets "Scheduled", so a cancelled visit can be told from an open one
  // by visitStatus only.
  a.status = a.visitStatus == u"completed" ? QStringLiteral("Completed") : QStringLiteral("Scheduled");
  if (plan) a.planId = QString::fromLatin1(plan);
  a.visitNumber = visitNumber;
  return a;
}

// The status is "Planned" unless the test says otherwise; a line passed as "Completed" counts as
// done work.
TreatmentPlanItem lineOf(const char* id, const char* plan, const char* description, int visitNumber,
                         const char* status = "Planned") {
  TreatmentPlanItem i;
  i.id = QString::fromLatin1(id);
  i.planId = QString::fromLatin1(plan);
  i.description = QString::fromLatin1(description);
  i.visitNumber = visitNumber;
  i.status = QString::fromLatin1(status);
  return i;
}

TreatmentPlan planOf(const char* id) {
  TreatmentPlan p;
  p.id = QString::fromLatin1(id);
  p.patientId = QStringLiteral("p1");
  return p;
}

VisitRecord recordOf(const char* id, const char* appointment, const DateTime& at, const char* status = "signed") {
  VisitRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.appointmentId = QString::fromLatin1(appointment);
  r.occurredAt = at;
  r.status = QString::fromLatin1(status);
  // The digest contains the record's id, so digests of different records differ.
  r.digest = QStringLiteral("Digest of ") + r.id;
  // A draft gets no signing time, in keeping with its status.
  if (r.isSigned()) r.signedAt = at;
  return r;
}

// A patient with nothing on file anywhere.
InterviewContextSources emptySources() {
  // Each read here succeeds with an empty answer, which is different from a failed one. wrapups
  // and lastSynced are left unset on purpose of the tests that need them absent; a test that wants
  // either one assigns it.
  InterviewContextSources s;
  s.plans = gives(std::vector<TreatmentPlan>{});
  s.planItems = gives(std::vector<TreatmentPlanItem>{});
  s.interviews = gives(std::vector<Interview>{});
  s.interviewItems = gives(std::vector<InterviewItem>{});
  s.appointments = gives(QList<Appointment>{});
  s.latestIntake = gives(std::optional<IntakeForm>{});
  s.alerts = gives(QList<PatientAlert>{});
  s.chart = gives(std::vector<ClinicalRecord>{});
  s.notes = gives(QList<ClinicalNote>{});
  s.prescriptions = gives(QList<Prescription>{});
  s.labCases = gives(QList<LabCase>{});
  s.films = gives(QList<Radiograph>{});
  return s;
}

// firstRecordedAt lies in January 2025, long before the visits of 2026, so by default they all
// fall in the time when the clinic was already recording.
InterviewContextSources::Wrapups emptyWrapups() {
  InterviewContextSources::Wrapups w;
  w.recordsForPatient = gives(QList<VisitRecord>{});
  w.signedEntriesForPatient = gives(QList<ClinicalEntry>{});
  w.problemsFor = gives(QList<ClinicalProblem>{});
  w.entriesFor = gives(QList<ClinicalEntry>{});
  w.runsFor = gives(QList<VisitWrapupRun>{});
  w.firstRecordedAt = []() -> QCoro::Task<std::optional<DateTime>> { co_return DateTime::local(2025, 1, 1); };
  return w;
}

// The gatherer is a local object, and runTask finishes the task before the function returns, so
// the coroutine does not outlive it.
Json gatherFor(InterviewContextSources sources, std::optional<Appointment> today = std::nullopt) {
  InterviewContextGatherer gatherer(std::move(sources));
  return runTask(
      gatherer.gather(std::move(today), false, InterviewKind::newProblem, kGatherNow, QStringLiteral("p1"), {}));
}

// Relies on the line about the device's copy being the first in the pack; idsOf shows its id as
// "device.copy".
QString copyLine(const Json& pack) { return QString::fromStdString(pack["lines"][0]["text"].get<std::string>()); }

QStringList idsOf(const Json& pack) {
  QStringList out;
  for (const Json& l : pack["lines"]) out.append(QString::fromStdString(l["id"].get<std::string>()));
  return out;
}

TEST(InterviewContextGatherer, AFailedReadIsNamedOnceAndLoggedByItsKindOnly) {
  // The recent lines belong to the whole process, so lines left by an earlier test have to go
  // before this one looks at them.
  AppLogger::resetForTesting();
  InterviewContextSources s = emptySources();
  PatientAlert alert;
  alert.label = QStringLiteral("Latex");
  s.alerts = breaks<QList<PatientAlert>>();
  s.plans = gives(std::vector<TreatmentPlan>{planOf("a"), planOf("b"), planOf("c")});
  // Plan a can be read while b and c fail. Two failures of the same kind must lead to a single
  // mention of the treatment plan.
  s.planItems = [](QString plan) -> QCoro::Task<std::vector<TreatmentPlanItem>> {
    if (plan != u"a") throw SourceBroke();
    co_return std::vector<TreatmentPlanItem>{lineOf("i1", "a", "Filling", 1)};
  };
  const Json pack = gatherFor(s);
  EXPECT_EQ(copyLine(pack),
            u"This device had not synced yet. These parts could not be read: the alerts, the treatment plan; unknown, "
            u"not empty");
  // What could be read is kept: the line of plan a is in the pack although the other two plans
  // failed.
  EXPECT_TRUE(idsOf(pack).contains(u"t1"));
  EXPECT_FALSE(idsOf(pack).contains(u"a1"));

  int alertLines = 0;
  for (const QString& line : AppLogger::recentLines()) {
    EXPECT_FALSE(line.contains(u"Jane") || line.contains(u"0912")) << line.toStdString();
    if (line.contains(u"context_source_failed:alerts")) {
      ++alertLines;
      // The log names the source and the type of the exception, and leaves out its message.
      EXPECT_TRUE(line.contains(u"context_source_failed:alerts (SourceBroke)")) << line.toStdString();
    }
  }
  EXPECT_GE(alertLines, 1);
}

TEST(InterviewContextGatherer, TheWrapUpStoreIsReadOnlyWhenThereAndOnlyForOtherVisits) {
  // Without the wrap-up store: no record lines, and nothing named unread.
  InterviewContextSources s = emptySources();
  const Json none = gatherFor(s);
  EXPECT_EQ(idsOf(none), QStringList{QStringLiteral("device.copy")});
  EXPECT_EQ(copyLine(none), u"This device had not synced yet");

  // The only record is today's: entries and problems are not read at all.
  QStringList reads;
  InterviewContextSources::Wrapups w = emptyWrapups();
  const Appointment today = appointmentAt("ap-today", kGatherNow, "arrived");
  w.recordsForPatient = gives(QList<VisitRecord>{recordOf("r-today", "ap-today", kGatherNow)}, &reads, "records");
  w.signedEntriesForPatient = gives(QList<ClinicalEntry>{}, &reads, "entries");
  w.problemsFor = gives(QList<ClinicalProblem>{}, &reads, "problems");
  // w is captured by reference and copied on each call, so a later change to w is seen by the next
  // gather without setting s.wrapups again. Copies of s refer to the same w.
  s.wrapups = [&w] { return std::optional(w); };
  s.appointments = gives(QList<Appointment>{today});
  const Json own = gatherFor(s, today);
  // The full list is compared, so a read of entries or problems would make this fail. Today's own
  // record is left out, and with no other record there is nothing to ask those two for.
  EXPECT_EQ(reads, QStringList{QStringLiteral("records:p1")});
  EXPECT_EQ(idsOf(own), QStringList{QStringLiteral("device.copy")});

  // An earlier signed visit gives its digest; a failed record read names
  // only the visit records, and the reads that depend on it are not made.
  const Appointment before = appointmentAt("ap-before", kGatherNow.add(-std::chrono::hours(24 * 7)), "completed");
  s.appointments = gives(QList<Appointment>{today, before});
  w.recordsForPatient = gives(QList<VisitRecord>{recordOf("r-before", "ap-before", before.startTime)});
  // The completed visit gives v1 and its signed record gives rec.digest.1. Today's appointment
  // adds no line of its own.
  EXPECT_EQ(idsOf(gatherFor(s, today)),
            (QStringList{QStringLiteral("device.copy"), QStringLiteral("v1"), QStringLiteral("rec.digest.1")}));
  w.recordsForPatient = breaks<QList<VisitRecord>>();
  EXPECT_EQ(copyLine(gatherFor(s, today)),
            u"This device had not synced yet. These parts could not be read: the visit records; unknown, not empty");

  // A failed read inside the digests of an unsigned record loses them all.
  w.recordsForPatient = gives(QList<VisitRecord>{recordOf("r-before", "ap-before", before.startTime),
                                                 recordOf("r-draft", "ap-before", before.startTime, "draft")});
  w.runsFor = breaks<QList<VisitWrapupRun>>();
  const Json lost = gatherFor(s, today);
  EXPECT_FALSE(idsOf(lost).contains(u"rec.digest.1"));
  EXPECT_TRUE(copyLine(lost).contains(u"the last visits' digests")) << copyLine(lost).toStdString();
}

TEST(InterviewContextGatherer, TodaysStepIsTheOpenWorkOfTheVisitsPlanVisit) {
  InterviewContextSources s = emptySources();
  s.plans = gives(std::vector<TreatmentPlan>{planOf("plan")});
  // Each line differs in one respect: i1 is done, i2 is open in plan visit 2, and i3 is open in
  // plan visit 3.
  s.planItems =
      gives(std::vector<TreatmentPlanItem>{lineOf("i1", "plan", "Filling", 1, "Completed"),
                                           lineOf("i2", "plan", "Crown", 2), lineOf("i3", "plan", "Cleaning", 3)});
  // With a sync time set, the copy line speaks of the last sync and no longer says that the device
  // has not synced.
  s.lastSynced = [] { return std::optional(kGatherNow); };
  EXPECT_EQ(gatherFor(s, appointmentAt("a", kGatherNow, "arrived", "plan", 2))["todaysStep"], "Crown");
  // Without a visit number every open line of the plan is today's.
  const Json any = gatherFor(s, appointmentAt("a", kGatherNow, "arrived", "plan"));
  // Filling is missing because it is completed, not because of its visit number.
  EXPECT_EQ(any["todaysStep"], "Crown; Cleaning");
  EXPECT_EQ(copyLine(any), u"The record as of this device's last sync");
}

// The visits that happened with nothing recorded: a table over one patient's
// history, each case changing one thing.
TEST(InterviewContextGatherer, UnrecordedVisitsAreThoseAfterTheLastRecordedOne) {
  const DateTime yesterday = kGatherNow.add(-std::chrono::hours(24));
  const DateTime lastWeek = kGatherNow.add(-std::chrono::hours(24 * 7));
  // This visit is linked to plan visit 2, so it can have planned work and can also count as
  // recorded through a finished line. The older visit has no plan.
  const Appointment plain = appointmentAt("ap-y", yesterday, "completed", "plan", 2);
  const Appointment older = appointmentAt("ap-w", lastWeek, "completed");
  // Completed fifty minutes ago and passed to the gatherer as the current visit, so it must not be
  // asked about.
  const Appointment today = appointmentAt("ap-t", kGatherNow.add(-std::chrono::minutes(50)), "completed");
  struct Case {
    const char* name;
    // An empty function means that the case keeps the common setup, so it has to be checked before
    // it is called.
    std::function<void(InterviewContextSources&, InterviewContextSources::Wrapups&)> change;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"both unrecorded", {}, {"ap-w", "ap-y"}},
      {"a note that day",
       [&](InterviewContextSources& s, auto&) {
         ClinicalNote n;
         // The note falls on the day of the older visit, which therefore counts as recorded.
         // Yesterday's visit came later and remains.
         n.date = lastWeek;
         s.notes = gives(QList<ClinicalNote>{n});
       },
       {"ap-y"}},
      {"a record with one live entry",
       [&](auto&, InterviewContextSources::Wrapups& w) {
         // Even a draft counts as a record once it has a live entry. It belongs to yesterday's
         // visit, and as last week's visit lies before the last recorded one, nothing is left to
         // ask about.
         w.recordsForPatient = gives(QList<VisitRecord>{recordOf("r", "ap-y", yesterday, "draft")});
         ClinicalEntry e;
         e.recordId = QStringLiteral("r");
         w.entriesFor = gives(QList<ClinicalEntry>{e});
       },
       {}},
      {"a done line of that plan visit",
       [&](InterviewContextSources& s, auto&) {
         // A finished line in plan visit 2 marks yesterday's visit as recorded, although Crown in
         // the same plan visit is still open. The older visit drops out because it came before.
         s.planItems = gives(std::vector<TreatmentPlanItem>{lineOf("i1", "plan", "Filling", 2, "Completed"),
                                                            lineOf("i2", "plan", "Crown", 2)});
       },
       {}},
      {"answered after last week", {}, {"ap-y"}},
      {"before the clinic recorded anything",
       [&](auto&, InterviewContextSources::Wrapups& w) {
         // With no first recorded time, the missing records say nothing about the visits, so the
         // list is empty.
         w.firstRecordedAt = []() -> QCoro::Task<std::optional<DateTime>> { co_return std::nullopt; };
       },
       {}},
      {"the prescriptions unreadable",
       [&](InterviewContextSources& s, auto&) { s.prescriptions = breaks<QList<Prescription>>(); },
       {}},
  };
  for (const Case& c : cases) {
    InterviewContextSources s = emptySources();
    InterviewContextSources::Wrapups w = emptyWrapups();
    s.appointments = gives(QList<Appointment>{plain, older, today, appointmentAt("ap-x", lastWeek, "cancelled")});
    s.plans = gives(std::vector<TreatmentPlan>{planOf("plan")});
    s.planItems = gives(std::vector<TreatmentPlanItem>{lineOf("i2", "plan", "Crown", 2)});
    // The change has to come after the defaults, which it overrides, and before s.wrapups is set,
    // because that lambda takes a copy of w.
    if (c.change) c.change(s, w);
    s.wrapups = [w] { return std::optional(w); };
    InterviewContextGatherer gatherer(std::move(s));
    // This case is recognised by its name, so the text here must match the one in the table. The
    // answer came two hours after the older visit began, which removes that visit and leaves
    // yesterday's.
    const std::optional<DateTime> answered = QLatin1String(c.name) == QLatin1String("answered after last week")
                                                 ? std::optional(lastWeek.add(std::chrono::hours(2)))
                                                 : std::nullopt;
    const std::vector<UnrecordedVisit> got = runTask(
        gatherer.unrecordedVisitsFor(QStringLiteral("ap-t"), false, kGatherNow, QStringLiteral("p1"), answered));
    QStringList ids;
    for (const UnrecordedVisit& v : got) ids.append(v.id);
    EXPECT_EQ(ids, c.expected) << c.name;
    // Runs where both visits are listed, oldest first. Yesterday's visit brings the open Crown
    // line of plan visit 2, and the older one has no plan to take work from.
    if (ids == QStringList{QStringLiteral("ap-w"), QStringLiteral("ap-y")}) {
      EXPECT_EQ(got[1].planned, std::vector<QString>{QStringLiteral("Crown")});
      EXPECT_TRUE(got[0].planned.empty());
    }
  }
  // Without the wrap-up store nothing is asked about.
  InterviewContextSources s = emptySources();
  s.appointments = gives(QList<Appointment>{plain});
  // The temporary gatherer lives until the end of the full expression, and runTask has finished by
  // then.
  EXPECT_TRUE(
      runTask(InterviewContextGatherer(s).unrecordedVisitsFor(std::nullopt, false, kGatherNow, QStringLiteral("p1")))
          .empty());
}

TEST(InterviewContextGatherer, ALabelNamesTheDayAndTheVisitType) {
  InterviewContextSources s = emptySources();
  InterviewContextSources::Wrapups w = emptyWrapups();
  Appointment a = appointmentAt("ap", DateTime::local(2026, 3, 3, 10), "completed");
  a.typeCode = QStringLiteral("checkup");
  s.appointments = gives(QList<Appointment>{a});
  s.wrapups = [w] { return std::optional(w); };
  AppointmentType type;
  type.code = QStringLiteral("checkup");
  type.nameEn = QStringLiteral("Check-up");
  type.nameFa = QStringLiteral("معاینه");
  InterviewContextGatherer gatherer(s);
  // The visit types are passed in here, so the code "checkup" can be turned into its English name
  // at the end of the label.
  const auto en = runTask(
      gatherer.unrecordedVisitsFor(std::nullopt, false, kGatherNow, QStringLiteral("p1"), std::nullopt, {type}));
  ASSERT_EQ(en.size(), 1u);
  EXPECT_TRUE(en[0].label.endsWith(u", Check-up")) << en[0].label.toStdString();
  // No types are passed this time, so the code cannot be turned into a name. The label must still
  // hold something, even without the visit type.
  const auto fa = runTask(gatherer.unrecordedVisitsFor(std::nullopt, true, kGatherNow, QStringLiteral("p1")));
  ASSERT_EQ(fa.size(), 1u);
  EXPECT_FALSE(fa[0].label.contains(u"معاینه"));
  EXPECT_FALSE(fa[0].label.isEmpty());
}

}  // namespace
}  // namespace qiv::test
