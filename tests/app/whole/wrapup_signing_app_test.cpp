// Signing a visit through the app's own wiring: the composition root's signer
// over the app's encrypted store signs the seeded visit, writing its plan
// completion and charge, chart finding, prescription draft, lab case,
// follow-up and problem once; a retry after a failed lock writes nothing twice; a member
// without the visit-sign right is refused before anything is written.

#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/follow_ups/follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/wrapup/visit_wrapup_signer.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/access/access_refused.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/wrapup_visit_seed.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

// The wrap-up store with its lock failing once, as a lost connection would.
class LockFailsOnce : public VisitWrapupRepository {
 public:
  explicit LockFailsOnce(VisitWrapupRepository& inner) : inner_(inner) {}
  QCoro::Task<std::optional<VisitRecord>> getRecord(QString id) override { return inner_.getRecord(id); }
  std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> watchRecord(QString id) override {
    return inner_.watchRecord(id);
  }
  QCoro::Task<QList<VisitRecord>> recordsForPatient(QString id) override { return inner_.recordsForPatient(id); }
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForPatient(QString id) override {
    return inner_.watchRecordsForPatient(id);
  }
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsByIds(QList<QString> ids) override {
    return inner_.watchRecordsByIds(ids);
  }
  QCoro::Task<QList<VisitRecord>> signedRecordsForPatients(QList<QString> ids) override {
    return inner_.signedRecordsForPatients(ids);
  }
  QCoro::Task<std::optional<DateTime>> firstRecordedAt() override { return inner_.firstRecordedAt(); }
  QCoro::Task<> createDraftIfAbsent(VisitRecord r) override { return inner_.createDraftIfAbsent(r); }
  QCoro::Task<> saveRecord(VisitRecord r) override { return inner_.saveRecord(r); }
  QCoro::Task<> signRecord(VisitRecord r) override {
    if (!failed_) {
      failed_ = true;
      throw AppException(QStringLiteral("connection lost"));
    }
    return inner_.signRecord(r);
  }
  QCoro::Task<> amendSigned(QString id, std::optional<QString> d, std::optional<VisitOutcome> o, QString s) override {
    return inner_.amendSigned(id, d, o, s);
  }
  QCoro::Task<QList<ClinicalEntry>> entriesFor(QString id) override { return inner_.entriesFor(id); }
  std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> watchEntries(QString id) override {
    return inner_.watchEntries(id);
  }
  QCoro::Task<QList<ClinicalEntry>> signedEntriesForPatient(QString id) override {
    return inner_.signedEntriesForPatient(id);
  }
  QCoro::Task<QList<ClinicalProblem>> problemsFor(QString id) override { return inner_.problemsFor(id); }
  std::unique_ptr<ValueWatch<QList<ClinicalProblem>>> watchProblems(QString id) override {
    return inner_.watchProblems(id);
  }
  QCoro::Task<QList<VisitWrapupRun>> runsFor(QString id) override { return inner_.runsFor(id); }
  std::unique_ptr<ValueWatch<QList<VisitWrapupRun>>> watchRuns(QString id) override { return inner_.watchRuns(id); }
  QCoro::Task<> saveEntries(QList<ClinicalEntry> e, bool audited) override { return inner_.saveEntries(e, audited); }
  QCoro::Task<> saveProblems(QList<ClinicalProblem> p) override { return inner_.saveProblems(p); }

 private:
  VisitWrapupRepository& inner_;
  bool failed_ = false;
};

ClinicalEntry signRow(const char* id, EntrySection section, const char* kind, const char* text, const char* progress,
                      QList<QString> links = {}, QList<int> teeth = {}) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.patientId = Seed::patient;
  e.recordId = Seed::draft().id;
  e.section = section;
  e.kind = QString::fromLatin1(kind);
  e.text = QString::fromUtf8(text);
  e.progress = QString::fromLatin1(progress);
  e.links = std::move(links);
  e.subject.teeth = std::move(teeth);
  e.source = EntrySource::doctorManual;
  return e;
}

// The seeded visit as the wrap-up would sign it: the filling done, a caries
// diagnosis on 36, a rinse prescribed, a crown sent to the lab, a history
// fact, a follow-up call, a proposed row never confirmed, and the earlier
// problem resolved.
SignRequest seededSigning(ServiceRegistry& registry) {
  SignRequest r;
  r.record = Seed::draft();
  r.record.problems = {
      {.id = QStringLiteral("draft-p"), .match = Seed::problem, .title = QString(), .status = ProblemStatus::resolved}};
  r.facts = runTask(registry.get<WrapupFactsReader>().read(r.record, false));
  ClinicalEntry dx = signRow("s-dx", EntrySection::entry, "diagnosis", "caries", "", {}, {36});
  dx.attrs = {{QStringLiteral("dx"), QStringLiteral("caries")}};
  ClinicalEntry lab = signRow("s-crown", EntrySection::entry, "procedure", "crown impression", "started",
                              {QStringLiteral("plan:") + Seed::crownLine}, {36});
  lab.attrs = {{QStringLiteral("lab_item"), QStringLiteral("zirconia crown")}};
  ClinicalEntry history = signRow("s-hx", EntrySection::entry, "history", "takes warfarin daily", "");
  history.attr = QStringLiteral("med.anticoag");
  history.polarity = QStringLiteral("present");
  ClinicalEntry proposed = signRow("s-ai", EntrySection::entry, "finding", "possible crack", "");
  proposed.status = QStringLiteral("proposed");
  proposed.source = EntrySource::wrapupAi;
  r.rows = {signRow("s-fill", EntrySection::entry, "procedure", "composite filling", "done",
                    {QStringLiteral("plan:") + Seed::fillingLine}, {36}),
            dx,
            signRow("s-rx", EntrySection::entry, "prescription", "Chlorhexidine rinse", ""),
            lab,
            history,
            signRow("s-call", EntrySection::followUps, "call", "call tomorrow", ""),
            proposed};
  const WrapupCatalog catalog = runTask(registry.get<WrapupCatalogLoader>().load());
  for (const SyncItem& item :
       planRecordSync(catalog, {}, false, r.facts, keptRows(r.rows), r.record.problems, r.catalog, true))
    if (syncTicked(item, r.record.answers)) r.ticked.append(item);
  r.events = visitEvents(r.facts);
  r.outcome = VisitOutcome::done;
  r.doctorName = QStringLiteral("Dr. Karimi");
  return r;
}

struct Written {
  int charges = 0;
  int findings = 0;
  int drafts = 0;
  int labs = 0;
  int entries = 0;
  int lines = 0;
  int calls = 0;  // follow-ups made from the call row
  int alerts = 0;
  int intakeForms = 0;
  QString filedConditions;  // of the intake form the record filed into
  QString fillingStatus;
  QString crownStatus;
  QString problemStatus;
  QString recordStatus;
  friend bool operator==(const Written&, const Written&) = default;
};

Written writtenFor(ServiceRegistry& registry) {
  return runTask(registry.get<AppDatabase>().run([](Connection& c) {
    Written w;
    const SqlParams patient{Seed::patient};
    const QString live = QStringLiteral("WHERE deleted = 0 AND patient_id = ?");
    w.charges = int(c.selectRows<LedgerEntriesTable>(live, patient).size());
    w.findings = int(c.selectRows<ClinicalRecordsTable>(live, patient).size());
    w.drafts = int(c.selectRows<PrescriptionsTable>(live + QStringLiteral(" AND status = 'draft'"), patient).size());
    w.labs = int(c.selectRows<LabCasesTable>(live, patient).size());
    w.entries =
        int(c.selectRows<ClinicalEntriesTable>(QStringLiteral("WHERE record_id = ?"), {Seed::draft().id}).size());
    w.alerts = int(c.selectRows<PatientAlertsTable>(live, patient).size());
    w.intakeForms = int(c.selectRows<IntakeFormsTable>(live, patient).size());
    if (const auto form = c.selectOne<IntakeFormsTable>(QStringLiteral("WHERE id = ?"),
                                                        {runItemId(Seed::draft().id, QStringLiteral("intake"))}))
      w.filedConditions = form->conditionsJson;
    w.calls =
        int(c.selectRows<FollowUpsTable>(QStringLiteral("WHERE source_id = 's-call' AND kind = 'manual'")).size());
    const auto lines = c.selectRows<TreatmentPlanItemsTable>(QStringLiteral("WHERE deleted = 0"));
    w.lines = int(lines.size());
    for (const auto& l : lines) {
      if (l.id == Seed::fillingLine) w.fillingStatus = l.status;
      if (l.id == Seed::crownLine) w.crownStatus = l.status;
    }
    if (const auto p = c.selectOne<ClinicalProblemsTable>(QStringLiteral("WHERE id = ?"), {Seed::problem}))
      w.problemStatus = p->status;
    if (const auto r = c.selectOne<VisitRecordsTable>(QStringLiteral("WHERE id = ?"), {Seed::draft().id}))
      w.recordStatus = r->status;
    return w;
  }));
}

class WrapupSigningApp : public ::testing::Test {
 protected:
  bool startAs(const char* role) {
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return false;
    const QString clinic = app_.demoClinicId();
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    return true;
  }
  AppHarness app_;
};

TEST_F(WrapupSigningApp, SigningWritesEachFeaturesRowsOnceAndARetryWritesNothingTwice) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  runTask(store.createDraftIfAbsent(Seed::draft()));
  const Written before = writtenFor(registry);
  const SignRequest request = seededSigning(registry);

  // The lock fails after every other write: the record stays a draft.
  LockFailsOnce failing(store);
  VisitWrapupSigner::Stores stores{.wrapups = failing,
                                   .appointments = registry.get<AppointmentRepository>(),
                                   .plans = registry.get<TreatmentPlanRepository>(),
                                   .chart = registry.get<ClinicalRecordRepository>(),
                                   .notes = registry.get<ClinicalNoteRepository>(),
                                   .prescriptions = registry.get<PrescriptionRepository>(),
                                   .consents = registry.get<ConsentRepository>(),
                                   .labs = registry.get<LabCaseRepository>(),
                                   .permissions = registry.get<Permissions>(),
                                   .followUps = &registry.get<FollowUpRepository>(),
                                   .filing = registry.get<HistoryFiling>()};
  VisitWrapupSigner signer(stores);
  EXPECT_THROW(runTask(signer.sign(request)), AppException);
  const Written afterFailure = writtenFor(registry);
  EXPECT_EQ(afterFailure.recordStatus, "draft");
  EXPECT_EQ(afterFailure.charges, before.charges + 1) << "the filling's charge";
  EXPECT_EQ(afterFailure.fillingStatus, "Completed");
  EXPECT_EQ(afterFailure.crownStatus, "In-Progress");
  EXPECT_EQ(afterFailure.findings, before.findings + 1) << "caries on 36";
  EXPECT_EQ(afterFailure.drafts, before.drafts + 1);
  EXPECT_EQ(afterFailure.labs, before.labs + 1);
  EXPECT_EQ(afterFailure.problemStatus, "resolved");
  EXPECT_EQ(afterFailure.calls, 1) << "the follow-up call";
  // The blood thinner, from the history row, into the intake form and alerts.
  EXPECT_EQ(afterFailure.alerts, before.alerts + 1);
  EXPECT_EQ(afterFailure.intakeForms, before.intakeForms + 1);
  EXPECT_TRUE(afterFailure.filedConditions.contains(u"anticoagulants")) << afterFailure.filedConditions.toStdString();

  // Signing again through the composed signer writes over the same rows.
  const SignOutcome outcome = runTask(registry.get<VisitWrapupSigner>().sign(request));
  const Written signedOnce = writtenFor(registry);
  EXPECT_EQ(signedOnce.recordStatus, "signed");
  Written same = signedOnce;
  same.recordStatus = afterFailure.recordStatus;
  EXPECT_EQ(same, afterFailure) << "nothing written twice";
  EXPECT_TRUE(outcome.skipped.isEmpty()) << outcome.skipped.join(u',').toStdString();

  const std::optional<VisitRecord> record = runTask(store.getRecord(Seed::draft().id));
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->isSigned());
  EXPECT_EQ(record->outcome, VisitOutcome::done);
  EXPECT_EQ(record->soapNoteId, Seed::noteToday) << "the dentist's note of the visit stands for it";
  EXPECT_EQ(record->interviewId, Seed::interview);
  EXPECT_FALSE(record->summary.isEmpty());
  EXPECT_FALSE(record->digest.isEmpty());
  EXPECT_EQ(record->digestSource, DigestSource::template_);
  const QList<ClinicalEntry> rows = runTask(store.entriesFor(Seed::draft().id));
  const QList<ClinicalEntry> kept = keptRows(rows);
  EXPECT_EQ(record->entryCount, kept.size());
  const auto proposed = std::find_if(rows.begin(), rows.end(), [](const ClinicalEntry& e) { return e.id == u"s-ai"; });
  ASSERT_NE(proposed, rows.end());
  EXPECT_TRUE(proposed->deleted);
  EXPECT_EQ(proposed->status, "proposed");
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const ClinicalEntry& e) { return e.ord == 900; }))
      << "the visit's events as rows";

  // A signed record is not signed again: the second signing writes nothing.
  EXPECT_THROW(runTask(registry.get<VisitWrapupSigner>().sign(request)), AppException);
  EXPECT_EQ(writtenFor(registry), signedOnce);

  // An addendum: the row is saved, then the digest gains its line and the
  // summary is built again; the dentist's own note of the visit is left alone.
  ClinicalEntry late = signRow("s-late", EntrySection::entry, "procedure", "fluoride varnish", "done");
  late.addendumKind = AddendumKind::late;
  late.addendumOf = Seed::draft().id;
  runTask(store.saveEntries({late}));
  QList<ClinicalEntry> withLate = runTask(store.entriesFor(Seed::draft().id));
  runTask(registry.get<VisitWrapupSigner>().amend(QStringLiteral("Addendum: fluoride varnish"), false, request.facts,
                                                  std::nullopt, *record, withLate, {}));
  const std::optional<VisitRecord> amended = runTask(store.getRecord(Seed::draft().id));
  ASSERT_TRUE(amended);
  EXPECT_TRUE(amended->digest.endsWith(u"\nAddendum: fluoride varnish"));
  EXPECT_TRUE(amended->summary.contains(u"fluoride varnish"));
  EXPECT_EQ(amended->entryCount, record->entryCount) << "amending keeps the signed count";
  EXPECT_EQ(amended->signedAt, record->signedAt);
}

TEST(WrapupSignerRows, EventRowsStandForTheVisitsEventsFrom900) {
  VisitRecord record = Seed::draft();
  const QList<ClinicalEntry> rows = VisitWrapupSigner::eventRows(
      record, {{QStringLiteral("plan:l1"),
                QStringLiteral("procedure"),
                QStringLiteral("Filling 36"),
                {36},
                QStringLiteral("done")},
               {QStringLiteral("rx:p1"), QStringLiteral("prescription"), QStringLiteral("Amoxicillin"), {}, {}}});
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].id, runItemId(record.id, QStringLiteral("event/plan:l1")));
  EXPECT_EQ(rows[0].ord, 900);
  EXPECT_EQ(rows[0].subject, (ClinicalSubject{.type = SubjectType::tooth, .teeth = {36}}));
  EXPECT_EQ(rows[0].links, QList<QString>{"plan:l1"});
  EXPECT_EQ(rows[0].source, EntrySource::record);
  EXPECT_EQ(rows[0].progress, "done");
  EXPECT_EQ(rows[1].ord, 901);
  EXPECT_EQ(rows[1].subject, (ClinicalSubject{.type = SubjectType::patient}));
  EXPECT_EQ(rows[1].status, "confirmed");
}

TEST_F(WrapupSigningApp, AMemberWithoutTheVisitSignRightIsRefusedAndNothingIsWritten) {
  ASSERT_TRUE(startAs("assistant"));
  ServiceRegistry& registry = app_.registry();
  ASSERT_FALSE(registry.get<Permissions>().can(Capability::visitSign));
  const Written before = writtenFor(registry);
  const SignRequest request = seededSigning(registry);
  EXPECT_THROW(runTask(registry.get<VisitWrapupSigner>().sign(request)), AccessRefused);
  EXPECT_EQ(writtenFor(registry), before);
  VisitRecord record = Seed::draft();
  EXPECT_ANY_THROW(runTask(registry.get<VisitWrapupRepository>().signRecord(record)))
      << "the store's lock refuses the member too";
  EXPECT_EQ(writtenFor(registry), before);
}

}  // namespace
}  // namespace qiv::test
