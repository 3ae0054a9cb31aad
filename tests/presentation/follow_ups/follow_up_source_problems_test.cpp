// The open problem behind a follow-up a visit made, read from the real
// encrypted store for the wrap-up that records the follow-up's result: the
// problem of the visit entry the follow-up's source names, in whichever of the
// patient's records it stands, and nothing when the entry names no problem,
// its problem is resolved, the entry is not there, or the store fails.

#include "presentation/features/follow_ups/follow_up_actions.h"

#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/entities/follow_up.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/chart_store_fixture.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Fills the store with two visits, two problems and five entries, then asks
// FollowUpActions::sourceProblems what stands behind a follow-up. The way leads from the
// follow-up's sourceId to the entry of that id, from its problemId to the problem, and ends in a
// draft for the wrap-up. Each entry is a different outcome of that way, and the tests choose among
// them by the source they give followUp(). The tasks are run to their end with runTask.
const QString kPatient = QStringLiteral("patient-1");

class FollowUpSourceProblems : public ChartStoreFixture {
 protected:
  // The base comes first, since the repository is built on the database, engine, session and
  // permissions it sets up.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    store_ = std::make_unique<OfflineVisitWrapupRepository>(*db_, *engine_, session_, *permissions_);
    // Two visits, the older holding the entries the follow-ups came from.
    older_ = openVisit(QStringLiteral("appt-1"), DateTime::utc(2024, 3, 4, 9, 0));
    newer_ = openVisit(QStringLiteral("appt-2"), DateTime::utc(2024, 4, 2, 9, 0));
    // Monitoring counts as open here and resolved doesn't, so prob-open is carried over and
    // prob-done isn't.
    runTask(store_->saveProblems({problem("prob-open", "Pain at 36", ProblemStatus::monitoring, {36}),
                                  problem("prob-done", "Loose filling", ProblemStatus::resolved, {14})}));
    // e-gone names a problem that isn't saved. The newer visit gets an entry too, so the sources
    // sought stand in a record that isn't the patient's latest.
    runTask(store_->saveEntries({entry("e-open", older_, "prob-open"), entry("e-done", older_, "prob-done"),
                                 entry("e-none", older_, {}), entry("e-gone", older_, "prob-missing"),
                                 entry("e-new", newer_, {})}));
  }
  // The repository goes before the base takes down what it was built on. After the failing-store
  // test this closes the store a second time.
  void TearDown() override {
    closeStore();
    store_.reset();
    ChartStoreFixture::TearDown();
  }
  // Returns the record built here, not one read back. Its id is derived from the appointment, and
  // the entries need that id to belong to the visit.
  VisitRecord openVisit(const QString& appointment, const DateTime& at) {
    VisitRecord r;
    r.id = visitRecordIdFor(appointment);
    r.patientId = kPatient;
    r.appointmentId = appointment;
    r.occurredAt = at;
    runTask(store_->createDraftIfAbsent(r));
    return r;
  }
  static ClinicalProblem problem(const char* id, const char* title, ProblemStatus status, QList<int> teeth) {
    ClinicalProblem p;
    p.id = QString::fromUtf8(id);
    p.patientId = kPatient;
    p.title = QString::fromUtf8(title);
    p.status = status;
    p.subject.type = SubjectType::tooth;
    p.subject.teeth = std::move(teeth);
    p.createdAt = DateTime::utc(2024, 3, 4, 9, 30);
    p.updatedAt = p.createdAt;
    return p;
  }
  // Patient and record are both taken from the visit, so an entry can't end up under another
  // patient than its record.
  static ClinicalEntry entry(const char* id, const VisitRecord& record, std::optional<QString> problemId) {
    ClinicalEntry e;
    e.id = QString::fromUtf8(id);
    e.patientId = record.patientId;
    e.recordId = record.id;
    e.section = EntrySection::care;
    e.kind = QStringLiteral("instruction");
    e.text = QStringLiteral("Check the healing");
    e.problemId = std::move(problemId);
    return e;
  }
  // Both links are optional, so a case can leave out the source or the patient. An empty source
  // and a missing one are different inputs.
  static FollowUp followUp(std::optional<QString> source, std::optional<QString> patient = kPatient) {
    FollowUp f;
    f.id = QStringLiteral("f1");
    f.kind = QStringLiteral("post_op");
    f.status = QStringLiteral("open");
    f.patientId = std::move(patient);
    f.sourceId = std::move(source);
    return f;
  }
  // Takes a plain pointer so that a case can pass null for having no records.
  QStringList problemIds(VisitWrapupRepository* store, const FollowUp& f) {
    QStringList ids;
    for (const DraftProblem& p : runTask(FollowUpActions::sourceProblems(store, f))) ids << p.id;
    return ids;
  }

  std::unique_ptr<OfflineVisitWrapupRepository> store_;
  VisitRecord older_;
  VisitRecord newer_;
};

TEST_F(FollowUpSourceProblems, TheOpenProblemOfTheSourceEntryIsCarriedOverAsItStands) {
  const QList<DraftProblem> found =
      runTask(FollowUpActions::sourceProblems(store_.get(), followUp(QStringLiteral("e-open"))));
  ASSERT_EQ(found.size(), 1);
  const DraftProblem& p = found.first();
  EXPECT_EQ(p.id, u"prob-open");
  // The match holds the stored problem's id, which ties the draft to that problem; edited stays
  // false because nobody has changed it yet.
  EXPECT_EQ(p.match, u"prob-open") << "it continues the stored problem, not a new one";
  EXPECT_EQ(p.title, u"Pain at 36");
  EXPECT_EQ(p.status, ProblemStatus::monitoring);
  EXPECT_EQ(p.subject.type, SubjectType::tooth);
  EXPECT_EQ(p.subject.teeth, QList<int>{36});
  EXPECT_FALSE(p.edited);
}

TEST_F(FollowUpSourceProblems, NothingIsCarriedOverWithoutAnOpenProblemBehindTheSource) {
  struct Case {
    const char* what;
    std::optional<QString> source;
    std::optional<QString> patient;
  };
  // Every case must give an empty list. "appt-1" is the visit's appointment, not an entry, and in
  // the last case the entry exists but under patient-1, so the follow-up's patient has to limit
  // the search.
  const QList<Case> cases{
      {"its problem is resolved", QStringLiteral("e-done"), kPatient},
      {"the entry names no problem", QStringLiteral("e-none"), kPatient},
      {"the entry's problem is not stored", QStringLiteral("e-gone"), kPatient},
      {"the source names no entry of the patient", QStringLiteral("appt-1"), kPatient},
      {"the follow-up has no source", std::nullopt, kPatient},
      {"its source is empty", QString(), kPatient},
      {"the follow-up has no patient", QStringLiteral("e-open"), std::nullopt},
      {"another patient's follow-up", QStringLiteral("e-open"), QStringLiteral("patient-2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(problemIds(store_.get(), followUp(c.source, c.patient)).isEmpty());
  }
  EXPECT_TRUE(problemIds(nullptr, followUp(QStringLiteral("e-open"))).isEmpty()) << "without the records";
  // The same store still finds the open one: the cases above are what empties it.
  EXPECT_EQ(problemIds(store_.get(), followUp(QStringLiteral("e-open"))), QStringList{"prob-open"});
}

TEST_F(FollowUpSourceProblems, AStoreThatFailsGivesNoProblemsAndNoError) {
  closeStore();
  // Starts with one draft in the list, so the empty list at the end must come from the call and
  // not from the starting value.
  QList<DraftProblem> found{DraftProblem{}};
  EXPECT_NO_THROW(found = runTask(FollowUpActions::sourceProblems(store_.get(), followUp(QStringLiteral("e-open")))));
  EXPECT_TRUE(found.isEmpty());
}

}  // namespace
}  // namespace qiv::test
