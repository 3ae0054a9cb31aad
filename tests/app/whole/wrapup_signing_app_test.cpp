// Signing a visit through the app's own wiring: the composition root's signer
// over the app's encrypted store signs the seeded visit, writing its plan
// completion and charge, chart finding, prescription draft, lab case,
// follow-up and problem once; a retry after a failed lock writes nothing twice; a member
// without the visit-sign right is refused before anything is written.

#include "app/injection/wrapup_signer_stores.h"
#include "core/di/service_registry.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/visit_wrapup_signer.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/access/access_refused.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/entities/consent.h"
#include "domain/entities/prescription.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/plans/plan_rules.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/wrapup_visit_seed.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

// The wrap-up store with its first lock failing, as a lost connection would,
// or not holding: taken, then lost again (the server refused the signature
// and the pull brought the draft back).
class LockFailsOnce : public VisitWrapupRepository {
 public:
  enum class First { fails, isLost };
  explicit LockFailsOnce(VisitWrapupRepository& inner, First first = First::fails) : inner_(inner), first_(first) {}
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
  QCoro::Task<> signRecord(VisitRecord r) override { return inner_.signRecord(r); }
  QCoro::Task<> signAsShown(VisitRecord r, RecordAsShown shown) override {
    if (!failed_) {
      failed_ = true;
      if (first_ == First::isLost) co_return;
      throw AppException(QStringLiteral("connection lost"));
    }
    co_await inner_.signAsShown(r, shown);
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
  First first_;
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
  // The page shows the record and its notes as its store holds them: the
  // problem's status was chosen, and saved, before the member signs (one who
  // may not sign has no draft of hers to save).
  VisitWrapupRepository& wrapups = registry.get<VisitWrapupRepository>();
  if (registry.get<Permissions>().can(Capability::visitSign)) {
    runTask(wrapups.saveRecord(r.record));
    r.record = *runTask(wrapups.getRecord(r.record.id));
  }
  r.notes = runTask(registry.get<VisitNoteRepository>().notesFor(r.record.id));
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
  int notes = 0;            // clinical notes of the patient (the signing writes its visit note)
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
    w.notes = int(c.selectRows<ClinicalNotesTable>(live, patient).size());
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
    // The first pull is over before a test takes the server away: these
    // tests sign on a device that is apart, not on one cut off in the middle
    // of its first download.
    runTask(app_.registry().get<SyncEngine>().syncNow());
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

  // The lock fails: the record stays a draft, and nothing but the wrap-up's
  // own rows and problems is written.
  LockFailsOnce failing(store);
  VisitWrapupSigner signer(wrapupSignerStores(registry, failing));
  EXPECT_THROW(runTask(signer.sign(request)), AppException);
  const Written afterFailure = writtenFor(registry);
  EXPECT_EQ(afterFailure.recordStatus, "draft");
  EXPECT_EQ(afterFailure.problemStatus, "resolved");
  Written untouched = before;
  untouched.entries = afterFailure.entries;
  untouched.problemStatus = afterFailure.problemStatus;
  EXPECT_EQ(afterFailure, untouched) << "no other feature is written before the lock holds";

  // Signing again through the composed signer writes each feature's rows once.
  const SignOutcome outcome = runTask(registry.get<VisitWrapupSigner>().sign(request));
  const Written signedOnce = writtenFor(registry);
  EXPECT_EQ(signedOnce.recordStatus, "signed");
  EXPECT_EQ(signedOnce.entries, afterFailure.entries);
  EXPECT_EQ(signedOnce.charges, before.charges + 1) << "the filling's charge";
  EXPECT_EQ(signedOnce.fillingStatus, "Completed");
  EXPECT_EQ(signedOnce.crownStatus, "In-Progress");
  EXPECT_EQ(signedOnce.findings, before.findings + 2) << "caries on 36, and the filling done there";
  EXPECT_EQ(signedOnce.drafts, before.drafts + 1);
  EXPECT_EQ(signedOnce.labs, before.labs + 1);
  EXPECT_EQ(signedOnce.calls, 1) << "the follow-up call";
  // The blood thinner, from the history row, into the intake form and alerts.
  EXPECT_EQ(signedOnce.alerts, before.alerts + 1);
  EXPECT_EQ(signedOnce.intakeForms, before.intakeForms + 1);
  EXPECT_TRUE(signedOnce.filedConditions.contains(u"anticoagulants")) << signedOnce.filedConditions.toStdString();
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
  runTask(registry.get<VisitWrapupSigner>().amend(QStringLiteral("Addendum: fluoride varnish"), false, std::nullopt,
                                                  *record, withLate, {}));
  const std::optional<VisitRecord> amended = runTask(store.getRecord(Seed::draft().id));
  ASSERT_TRUE(amended);
  EXPECT_TRUE(amended->digest.endsWith(u"\nAddendum: fluoride varnish"));
  EXPECT_TRUE(amended->summary.contains(u"fluoride varnish"));
  EXPECT_EQ(amended->entryCount, record->entryCount) << "amending keeps the signed count";
  EXPECT_EQ(amended->signedAt, record->signedAt);
}

// A row an earlier signing of the record wrote and the clinic changed since
// is left as it is on a signing again, and named among the writes not made.
struct ChangedSince {
  const char* name;
  SyncOp op;  // the item whose row changed
  std::function<void(ServiceRegistry&)> change;
  std::function<void(ServiceRegistry&)> stillChanged;
};

std::ostream& operator<<(std::ostream& out, const ChangedSince& c) { return out << c.name; }

const QString kRx = runItemId(Seed::draft().id, QStringLiteral("rx/s-rx"));
const QString kLab = runItemId(Seed::draft().id, QStringLiteral("lab/s-crown"));
const QString kConsent = runItemId(Seed::draft().id, QStringLiteral("consent"));
const QString kFinding = runItemId(Seed::draft().id, QStringLiteral("chart/s-dx/36"));

template <typename T>
std::optional<T> withId(const auto& list, const QString& id) {
  for (const T& item : list)
    if (item.id == id) return item;
  return std::nullopt;
}

const ChangedSince kChangedSince[] = {
    {"TheLabCaseCameBack", SyncOp::labCase,
     [](ServiceRegistry& r) { ASSERT_TRUE(runTask(r.get<LabCaseRepository>().updateStatus(kLab, "Received"))); },
     [](ServiceRegistry& r) {
       const auto lab = withId<LabCase>(runTask(r.get<LabCaseRepository>().getLabCasesForPatient(Seed::patient)), kLab);
       ASSERT_TRUE(lab);
       EXPECT_EQ(lab->status, "Received");
     }},
    {"TheDentistEditedTheDraft", SyncOp::rxDraft,
     [](ServiceRegistry& r) {
       std::optional<Prescription> rx = runTask(r.get<PrescriptionRepository>().getPrescriptionById(kRx));
       ASSERT_TRUE(rx);
       rx->medicationsJson = encodeMedications(
           {Medication{.name = QStringLiteral("Chlorhexidine rinse 0.12%"), .dosage = QStringLiteral("15 ml")}});
       runTask(r.get<PrescriptionRepository>().savePrescription(*rx));
     },
     [](ServiceRegistry& r) {
       const std::optional<Prescription> rx = runTask(r.get<PrescriptionRepository>().getPrescriptionById(kRx));
       ASSERT_TRUE(rx);
       EXPECT_TRUE(rx->medicationsJson.contains(u"15 ml")) << rx->medicationsJson.toStdString();
     }},
    {"ThePatientSignedTheConsent", SyncOp::consent,
     [](ServiceRegistry& r) {
       const auto shown =
           withId<Consent>(runTask(r.get<ConsentRepository>().getConsentsForPatient(Seed::patient)), kConsent);
       ASSERT_TRUE(shown);
       Consent consent = *shown;
       consent.status = QStringLiteral("signed");
       consent.signerName = QStringLiteral("Sara Karimi");
       consent.signedAt = SyncClock::now().truncatedToSeconds();
       runTask(r.get<ConsentRepository>().saveConsent(consent, shown));
     },
     [](ServiceRegistry& r) {
       const auto consent =
           withId<Consent>(runTask(r.get<ConsentRepository>().getConsentsForPatient(Seed::patient)), kConsent);
       ASSERT_TRUE(consent);
       EXPECT_EQ(consent->status, "signed");
       EXPECT_EQ(consent->signerName, "Sara Karimi");
       ASSERT_TRUE(consent->signedAt);
     }},
    {"TheFindingWasEdited", SyncOp::chart,
     [](ServiceRegistry& r) {
       auto finding = withId<ClinicalRecord>(
           runTask(r.get<ClinicalRecordRepository>().getRecordsForPatient(Seed::patient)), kFinding);
       ASSERT_TRUE(finding);
       finding->notes = QStringLiteral("deep caries, near the pulp");
       runTask(r.get<ClinicalRecordRepository>().saveRecord(*finding));
     },
     [](ServiceRegistry& r) {
       const auto finding = withId<ClinicalRecord>(
           runTask(r.get<ClinicalRecordRepository>().getRecordsForPatient(Seed::patient)), kFinding);
       ASSERT_TRUE(finding);
       EXPECT_EQ(finding->notes, "deep caries, near the pulp");
     }},
};

class WrapupSigningRetry : public WrapupSigningApp, public ::testing::WithParamInterface<ChangedSince> {};

TEST_P(WrapupSigningRetry, ARowChangedSinceAnEarlierSigningWroteItIsLeftAndNamed) {
  const ChangedSince& c = GetParam();
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  runTask(store.createDraftIfAbsent(Seed::draft()));
  SignRequest request = seededSigning(registry);
  request.ticked.append({.id = QStringLiteral("consent"),
                         .target = SyncTarget::consent,
                         .op = SyncOp::consent,
                         .text = QStringLiteral("Request a treatment consent: Crowns")});
  const auto item =
      std::find_if(request.ticked.begin(), request.ticked.end(), [&c](const SyncItem& i) { return i.op == c.op; });
  ASSERT_NE(item, request.ticked.end());

  // The first signing's lock does not hold: its writes stand, the record is a draft.
  LockFailsOnce losing(store, LockFailsOnce::First::isLost);
  VisitWrapupSigner first(wrapupSignerStores(registry, losing));
  EXPECT_TRUE(runTask(first.sign(request)).skipped.isEmpty());
  ASSERT_EQ(writtenFor(registry).recordStatus, "draft");
  c.change(registry);
  if (::testing::Test::HasFatalFailure()) return;
  const Written changed = writtenFor(registry);

  const SignOutcome outcome = runTask(registry.get<VisitWrapupSigner>().sign(request));
  c.stillChanged(registry);
  EXPECT_EQ(outcome.skipped, QList<QString>{item->text}) << outcome.skipped.join(u',').toStdString();
  Written after = writtenFor(registry);
  EXPECT_EQ(after.recordStatus, "signed");
  after.recordStatus = changed.recordStatus;
  EXPECT_EQ(after, changed) << "nothing else written twice";
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapupSigningRetry, ::testing::ValuesIn(kChangedSince),
                         [](const auto& info) { return std::string(info.param.name); });

// The queued changes of one table, by row id.
QSet<QString> queuedRows(ServiceRegistry& registry, const char* table) {
  return runTask(registry.get<AppDatabase>().run([table](Connection& c) {
    QSet<QString> ids;
    c.query(QStringLiteral("SELECT row_id FROM outbox_entries WHERE remote_table = ?"), {QString::fromLatin1(table)},
            [&ids](const ResultRow& r) { ids.insert(r.text(0)); });
    return ids;
  }));
}

bool syncedTwice(AppHarness& app) {
  SyncEngine& engine = app.registry().get<SyncEngine>();
  runTask(engine.syncNow());
  runTask(engine.syncNow());
  return waitForStoreWorkBack(app.registry().get<AppDatabase>());
}

// Two devices sign one visit while apart: each passes its own lock, and the
// server keeps the signature that reached it first. The other device's
// charge, plan completion, finding, drafts, lab case, follow-up and history
// never reach the server, and go from its store when its signature comes
// back refused; the server's signature is the one both keep.
TEST_F(WrapupSigningApp, ASigningThatAnotherDeviceWonTakesBackWhatItWroteIntoOtherFeatures) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  runTask(store.createDraftIfAbsent(Seed::draft()));
  const Written before = writtenFor(registry);
  const SignRequest request = seededSigning(registry);

  // This device is apart while it signs.
  app_.stopBackend();
  const SignOutcome outcome = runTask(registry.get<VisitWrapupSigner>().sign(request));
  EXPECT_TRUE(outcome.skipped.isEmpty()) << outcome.skipped.join(u',').toStdString();
  const Written signedHere = writtenFor(registry);
  ASSERT_EQ(signedHere.recordStatus, "signed");
  ASSERT_EQ(signedHere.charges, before.charges + 1);
  ASSERT_EQ(signedHere.fillingStatus, "Completed");
  const QString charge = ToothChartReconciler::chargeIdFor(Seed::fillingLine);
  ASSERT_TRUE(queuedRows(registry, "ledger_entries").contains(charge));

  // Meanwhile the other device's signature of the visit reached the server.
  const std::optional<Json> mine = runTask(registry.get<AppDatabase>().run([](Connection& c) {
    std::optional<Json> payload;
    c.query(QStringLiteral("SELECT payload FROM outbox_entries WHERE remote_table = 'visit_records' AND row_id = ? "
                           "ORDER BY id DESC LIMIT 1"),
            {Seed::draft().id}, [&payload](const ResultRow& r) { payload = tryParseJson(r.text(0)); });
    return payload;
  }));
  ASSERT_TRUE(mine && mine->value("status", std::string()) == "signed");
  Json theirs = *mine;
  const DateTime signedThere = SyncClock::now().truncatedToSeconds().add(std::chrono::minutes(-5));
  theirs["summary"] = "signed on the other device";
  theirs["signed_at"] = SyncDate::toIso(signedThere).toStdString();
  theirs["updated_at"] = SyncDate::toIso(SyncClock::now()).toStdString();
  app_.backend().putRow(QStringLiteral("visit_records"), theirs);

  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));

  const std::optional<VisitRecord> record = runTask(store.getRecord(Seed::draft().id));
  ASSERT_TRUE(record && record->isSigned());
  EXPECT_EQ(record->summary, "signed on the other device") << "one signature, the server's";
  Written after = writtenFor(registry);
  Written untouched = before;
  untouched.entries = after.entries;
  untouched.problemStatus = after.problemStatus;
  untouched.recordStatus = "signed";
  EXPECT_EQ(after, untouched) << "no charge, completion, finding, draft, lab case, follow-up or history of it stays";
  for (const char* table : {"ledger_entries", "treatment_plan_items", "clinical_records", "prescriptions", "lab_cases",
                            "follow_ups", "appointments", "patient_alerts", "intake_forms"})
    EXPECT_TRUE(queuedRows(registry, table).isEmpty()) << table << " still queued";
  EXPECT_FALSE(app_.backend().row(QStringLiteral("ledger_entries"), charge)) << "nothing was charged on the server";
  EXPECT_FALSE(app_.backend().row(QStringLiteral("prescriptions"), kRx));
  EXPECT_FALSE(app_.backend().row(QStringLiteral("lab_cases"), kLab));
  EXPECT_FALSE(app_.backend().row(QStringLiteral("clinical_records"), kFinding));
}

// A signature the server takes lets what signing wrote go after it, and
// the dentist's line of the visit, written before it while apart, lands
// first (the server takes no line of a signed record).
TEST_F(WrapupSigningApp, ASignatureTheServerTookSendsWhatSigningWroteAfterIt) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  app_.backend().putRow(QStringLiteral("patients"),
                        Json{{"id", Seed::patient.toStdString()}, {"clinic_id", app_.demoClinicId().toStdString()}});
  runTask(registry.get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  app_.stopBackend();
  const QString me = registry.get<ClinicSession>().userId.value_or(QString());
  VisitNote line;
  line.id = narrativeNoteId(Seed::draft().id, me);
  line.patientId = Seed::patient;
  line.recordId = Seed::draft().id;
  line.kind = VisitNoteKind::narrative;
  line.writtenAt = DateTime::now();
  line.body = QStringLiteral("Composite placed, bite checked.");
  runTask(registry.get<VisitNoteRepository>().saveNote(line));
  runTask(registry.get<VisitWrapupSigner>().sign(seededSigning(registry)));
  const QString charge = ToothChartReconciler::chargeIdFor(Seed::fillingLine);
  ASSERT_TRUE(queuedRows(registry, "ledger_entries").contains(charge));
  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));
  const auto record = app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value("status", std::string()), "signed");
  EXPECT_TRUE(app_.backend().row(QStringLiteral("ledger_entries"), charge)) << "the charge went after the signature";
  EXPECT_TRUE(app_.backend().row(QStringLiteral("prescriptions"), kRx));
  EXPECT_TRUE(queuedRows(registry, "ledger_entries").isEmpty());
  const std::optional<Json> landed = app_.backend().row(QStringLiteral("visit_notes"), line.id);
  ASSERT_TRUE(landed) << "the line written before the signature reached the server";
  EXPECT_EQ(landed->value("body", std::string()), "Composite placed, bite checked.");
  EXPECT_TRUE(queuedRows(registry, "visit_notes").isEmpty());
}

// The server's copy of a row of this store, as the rows seeded here would
// have reached it before the device went apart.
template <typename Table>
void putOnServer(AppHarness& app, const char* table, const QString& id) {
  const auto row = runTask(app.registry().get<AppDatabase>().run(
      [id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); }));
  ASSERT_TRUE(row) << table;
  app.backend().putRow(QString::fromLatin1(table), row->toWire());
}

// The outbox id of the record's queued signature.
std::optional<qint64> queuedSignature(ServiceRegistry& registry) {
  return runTask(registry.get<AppDatabase>().run([](Connection& c) {
    std::optional<qint64> id;
    c.query(QStringLiteral("SELECT id, payload FROM outbox_entries WHERE remote_table = 'visit_records' AND "
                           "row_id = ? ORDER BY id"),
            {Seed::draft().id}, [&id](const ResultRow& r) {
              const auto payload = tryParseJson(r.text(1));
              if (!id && payload && payload->value("status", std::string()) == "signed") id = r.integer(0);
            });
    return id;
  }));
}

// The payload of one queued change.
Json queuedPayload(ServiceRegistry& registry, qint64 id) {
  return runTask(registry.get<AppDatabase>().run([id](Connection& c) {
    return tryParseJson(c.scalar(QStringLiteral("SELECT payload FROM outbox_entries WHERE id = ?"), {id}).toText())
        .value_or(Json());
  }));
}

// The record signed on another device first, while this one was apart:
// `mine`, this device's signature, with another signing moment.
void theirSignatureOnServer(AppHarness& app, const Json& mine) {
  Json theirs = mine;
  theirs["summary"] = "signed on the other device";
  theirs["signed_at"] = SyncDate::toIso(SyncClock::now().truncatedToSeconds().add(std::chrono::minutes(-5)));
  theirs["updated_at"] = SyncDate::toIso(SyncClock::now());
  app.backend().putRow(QStringLiteral("visit_records"), theirs);
}

// The signing noted the crown line it moved; the desk declines that line
// once the signing is over, before the other device's signature comes back.
// Only the signing's own change of the line is taken back: the line stays
// declined here, and the decline reaches the server.
TEST_F(WrapupSigningApp, AnEditOfARowTheSigningWroteMadeAfterItSurvivesALostSignatureAndReachesTheServer) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  putOnServer<TreatmentPlansTable>(app_, "treatment_plans", Seed::plan);
  putOnServer<TreatmentPlanItemsTable>(app_, "treatment_plan_items", Seed::crownLine);
  runTask(store.createDraftIfAbsent(Seed::draft()));
  const Written before = writtenFor(registry);
  const SignRequest request = seededSigning(registry);

  app_.stopBackend();
  runTask(registry.get<VisitWrapupSigner>().sign(request));
  ASSERT_EQ(writtenFor(registry).crownStatus, "In-Progress");
  runTask(registry.get<TreatmentPlanRepository>().updateItemAcceptance(Seed::crownLine, PlanCodes::declined));

  const std::optional<qint64> signature = queuedSignature(registry);
  ASSERT_TRUE(signature);
  theirSignatureOnServer(app_, queuedPayload(registry, *signature));
  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));

  const auto line = runTask(registry.get<AppDatabase>().run([](Connection& c) {
    return c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {Seed::crownLine});
  }));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->acceptance, PlanCodes::declined) << "the desk's decline stays here";
  EXPECT_EQ(line->status, before.crownStatus) << "the signing's start of the line is taken back";
  const std::optional<Json> onServer = app_.backend().row(QStringLiteral("treatment_plan_items"), Seed::crownLine);
  ASSERT_TRUE(onServer);
  EXPECT_EQ(onServer->value("acceptance", std::string()), "Declined") << "the decline reached the server";
  EXPECT_EQ(onServer->value("status", std::string()), before.crownStatus.toStdString());
  EXPECT_TRUE(queuedRows(registry, "treatment_plan_items").isEmpty());
  EXPECT_FALSE(
      app_.backend().row(QStringLiteral("ledger_entries"), ToothChartReconciler::chargeIdFor(Seed::fillingLine)));
}

// What a signing writes into the record and the chart reads in the clinic's
// language, whatever the signer's screen, so every desk reads the record in
// one language and two desks word one fact alike; a clinic that names no
// language has it in the signer's.
TEST_F(WrapupSigningApp, TheSignedNoteAndSummaryAreInTheClinicsLanguageWhateverTheScreen) {
  struct Case {
    const char* clinicLocale;
    bool screenFa;
    bool writtenFa;
  };
  const Case cases[] = {{"fa-IR", false, true}, {"en", true, false}, {"", true, true}, {"", false, false}};
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  ClinicConfig& config = ClinicConfig::instance();
  const QString kept = config.defaultLocale;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clinicLocale) + (c.screenFa ? ", Persian screen" : ", English screen"));
    runTask(registry.get<AppDatabase>().run([](Connection& db) {
      db.execute(QStringLiteral("DELETE FROM visit_records WHERE id = ?"), {Seed::draft().id});
      db.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {soapNoteIdFor(Seed::draft().id)});
    }));
    runTask(store.createDraftIfAbsent(Seed::draft()));
    config.defaultLocale = QString::fromLatin1(c.clinicLocale);
    SignRequest request = seededSigning(registry);
    request.facts.noteIds.clear();
    request.fa = c.screenFa;
    runTask(registry.get<VisitWrapupSigner>().sign(request));
    const auto note = runTask(registry.get<AppDatabase>().run([](Connection& db) {
      return db.selectOne<ClinicalNotesTable>(QStringLiteral("WHERE id = ?"), {soapNoteIdFor(Seed::draft().id)});
    }));
    ASSERT_TRUE(note);
    const std::optional<VisitRecord> record = runTask(store.getRecord(Seed::draft().id));
    ASSERT_TRUE(record);
    const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    const QString headings = note->plan + note->assessment;
    EXPECT_EQ(headings.contains(persian), c.writtenFa) << headings.toStdString();
    EXPECT_EQ(record->summary.contains(persian), c.writtenFa) << record->summary.toStdString();
  }
  config.defaultLocale = kept;
}

// A signature that does not stand ends as a refused one does, however it
// ends: given up from the sync-problems sheet after the server refused it
// (the member's visit-sign right was withdrawn meanwhile), taken over by a
// later copy of the record on the server, or refused because another
// desk added a line under the record that its page never showed. What its
// signing wrote into other features, its visit note first, goes from this
// store and never reaches the server.
enum class SignatureEnd { givenUpAfterARefusal, takenOverByALaterCopy, linesChangedElsewhere, lostToAnotherSignature };

const char* signatureEndName(SignatureEnd end) {
  switch (end) {
    case SignatureEnd::givenUpAfterARefusal: return "GivenUpAfterARefusal";
    case SignatureEnd::takenOverByALaterCopy: return "TakenOverByALaterCopy";
    case SignatureEnd::linesChangedElsewhere: return "LinesChangedElsewhere";
    case SignatureEnd::lostToAnotherSignature: return "LostToAnotherSignature";
  }
  return "";
}

// The member's visit-sign right withdrawn on the server: the signature is refused.
void withdrawVisitSign(AppHarness& app) {
  const QString me = app.registry().get<ClinicSession>().userId.value_or(QString());
  bool withdrawn = false;
  for (Json member : app.backend().rows(QStringLiteral("clinic_members"))) {
    if (member.value("user_id", std::string()) != me.toStdString()) continue;
    member["capabilities"] = Json{{"visitSign", false}};
    app.backend().putRow(QStringLiteral("clinic_members"), member);
    withdrawn = true;
  }
  ASSERT_TRUE(withdrawn);
}

// A later copy of the record on the server, edited on another device.
void laterCopyOnServer(AppHarness& app) {
  Json later = *app.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  later["summary"] = "edited on the other device";
  later["updated_at"] = SyncDate::toIso(SyncClock::now().add(std::chrono::hours(1)));
  app.backend().putRow(QStringLiteral("visit_records"), later);
}

// Another desk's note under the record, written while this one was apart.
void noteAddedOnServer(AppHarness& app) {
  const Json record = *app.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  app.backend().putRow(QStringLiteral("visit_notes"), Json{{"id", "n-other-desk"},
                                                           {"patient_id", Seed::patient.toStdString()},
                                                           {"record_id", Seed::draft().id.toStdString()},
                                                           {"clinic_id", record.value("clinic_id", std::string())},
                                                           {"kind", "narrative"},
                                                           {"body", "Tooth 47 mobile, extraction advised."},
                                                           {"teeth_json", "[]"},
                                                           {"replaces_json", "[]"},
                                                           {"written_at", SyncDate::toIso(SyncClock::now())},
                                                           {"created_at", SyncDate::toIso(SyncClock::now())},
                                                           {"updated_at", SyncDate::toIso(SyncClock::now())},
                                                           {"deleted", false}});
}

class WrapupSignatureEnds : public WrapupSigningApp, public ::testing::WithParamInterface<SignatureEnd> {};

TEST_P(WrapupSignatureEnds, ASignatureThatDoesNotStandLeavesNoSideRowHereOrOnTheServer) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  app_.backend().putRow(QStringLiteral("patients"),
                        Json{{"id", Seed::patient.toStdString()}, {"clinic_id", app_.demoClinicId().toStdString()}});
  runTask(store.createDraftIfAbsent(Seed::draft()));
  putOnServer<VisitRecordsTable>(app_, "visit_records", Seed::draft().id);
  const Written before = writtenFor(registry);

  app_.stopBackend();
  // No note was written during the visit: the signing writes its own.
  SignRequest request = seededSigning(registry);
  request.facts.noteIds.clear();
  runTask(registry.get<VisitWrapupSigner>().sign(request));
  ASSERT_EQ(writtenFor(registry).recordStatus, "signed");
  ASSERT_EQ(writtenFor(registry).notes, before.notes + 1) << "the signing wrote its visit note";
  const QString charge = ToothChartReconciler::chargeIdFor(Seed::fillingLine);
  ASSERT_TRUE(queuedRows(registry, "ledger_entries").contains(charge));
  if (GetParam() == SignatureEnd::givenUpAfterARefusal) ASSERT_NO_FATAL_FAILURE(withdrawVisitSign(app_));
  else if (GetParam() == SignatureEnd::linesChangedElsewhere) noteAddedOnServer(app_);
  else laterCopyOnServer(app_);
  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));
  if (GetParam() == SignatureEnd::givenUpAfterARefusal) {
    const std::optional<qint64> signature = queuedSignature(registry);
    ASSERT_TRUE(signature) << "the refused signature waits on the sheet";
    ASSERT_EQ(runTask(registry.get<SyncEngine>().discardOutboxRow(*signature)), OutboxDiscard::discarded);
    ASSERT_TRUE(syncedTwice(app_));
  }

  Written after = writtenFor(registry);
  EXPECT_NE(after.recordStatus, "signed");
  Written untouched = before;
  untouched.entries = after.entries;
  untouched.problemStatus = after.problemStatus;
  untouched.recordStatus = after.recordStatus;
  EXPECT_EQ(after, untouched)
      << "no charge, completion, finding, draft, lab case, follow-up, note or history of it stays";
  for (const char* table : {"ledger_entries", "treatment_plan_items", "clinical_records", "prescriptions", "lab_cases",
                            "follow_ups", "patient_alerts", "intake_forms", "clinical_notes"})
    EXPECT_TRUE(queuedRows(registry, table).isEmpty()) << table << " still queued";
  EXPECT_FALSE(app_.backend().row(QStringLiteral("ledger_entries"), charge)) << "nothing was charged on the server";
  EXPECT_FALSE(app_.backend().row(QStringLiteral("prescriptions"), kRx));
  EXPECT_FALSE(app_.backend().row(QStringLiteral("lab_cases"), kLab));
  EXPECT_FALSE(app_.backend().row(QStringLiteral("clinical_records"), kFinding));
  EXPECT_FALSE(app_.backend().row(QStringLiteral("clinical_notes"), soapNoteIdFor(Seed::draft().id)))
      << "no note of a visit nobody signed reaches the clinic";
  const auto record = app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  ASSERT_TRUE(record);
  EXPECT_NE(record->value("status", std::string()), "signed");
}

INSTANTIATE_TEST_SUITE_P(Ends, WrapupSignatureEnds,
                         ::testing::Values(SignatureEnd::givenUpAfterARefusal, SignatureEnd::takenOverByALaterCopy,
                                           SignatureEnd::linesChangedElsewhere),
                         [](const auto& info) { return signatureEndName(info.param); });

// The lab marks the lab case a signing made "Received" while the signature
// waits: that change waits behind the signature too, since the case must
// not reach the server before the signature stands. However the signature
// ends without standing (lost to another device's, given up after a
// refusal, taken over by a later copy), the case is on neither the server
// nor this device.
// And where the case had left all the same (a note of an earlier build held
// less), the take-back queues its removal.
struct MadeRowEnd {
  SignatureEnd end;
  bool leftAlready = false;
};

std::ostream& operator<<(std::ostream& out, const MadeRowEnd& e) {
  return out << signatureEndName(e.end) << (e.leftAlready ? " after the case left" : "");
}

class WrapupMadeRowEnds : public WrapupSigningApp, public ::testing::WithParamInterface<MadeRowEnd> {};

// A row on the server that is not marked removed.
bool liveOnServer(AppHarness& app, const char* table, const QString& id) {
  const std::optional<Json> row = app.backend().row(QString::fromLatin1(table), id);
  return row && !row->value("deleted", false);
}

// The live rows of a table on the server that name the patient.
int liveOnServerFor(AppHarness& app, const char* table) {
  int n = 0;
  for (const Json& row : app.backend().rows(QString::fromLatin1(table)))
    if (row.value("patient_id", std::string()) == Seed::patient.toStdString() && !row.value("deleted", false)) ++n;
  return n;
}

// The dentist signs again once her refused signature was given up (her
// right back): the rows this signing writes into other features are written
// once, here and on the server every other device pulls from, under the ids
// the record gives them, and the charge is posted once.
TEST_F(WrapupSigningApp, SignedAgainAfterARefusedSignatureWasGivenUpFilesEachRowOnceHereAndOnTheServer) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  app_.backend().putRow(QStringLiteral("patients"),
                        Json{{"id", Seed::patient.toStdString()}, {"clinic_id", app_.demoClinicId().toStdString()}});
  runTask(store.createDraftIfAbsent(Seed::draft()));
  putOnServer<VisitRecordsTable>(app_, "visit_records", Seed::draft().id);
  const Written before = writtenFor(registry);
  const QList<Json> members = app_.backend().rows(QStringLiteral("clinic_members"));

  app_.stopBackend();
  runTask(registry.get<VisitWrapupSigner>().sign(seededSigning(registry)));
  const Written signedOnce = writtenFor(registry);
  ASSERT_NO_FATAL_FAILURE(withdrawVisitSign(app_));
  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));
  const std::optional<qint64> signature = queuedSignature(registry);
  ASSERT_TRUE(signature) << "the refused signature waits on the sheet";
  ASSERT_EQ(runTask(registry.get<SyncEngine>().discardOutboxRow(*signature)), OutboxDiscard::discarded);
  ASSERT_TRUE(syncedTwice(app_));
  ASSERT_NE(writtenFor(registry).recordStatus, "signed");

  for (const Json& member : members) app_.backend().putRow(QStringLiteral("clinic_members"), member);
  ASSERT_TRUE(syncedTwice(app_));
  const SignOutcome again = runTask(registry.get<VisitWrapupSigner>().sign(seededSigning(registry)));
  EXPECT_TRUE(again.skipped.isEmpty()) << again.skipped.join(u',').toStdString();
  ASSERT_TRUE(syncedTwice(app_));
  ASSERT_TRUE(syncedTwice(app_));

  Written after = writtenFor(registry);
  EXPECT_EQ(after.recordStatus, "signed");
  after.entries = signedOnce.entries;
  EXPECT_EQ(after, signedOnce) << "each row once, as the first signing wrote it";
  EXPECT_EQ(after.charges, before.charges + 1);
  for (const char* table : {"visit_records", "ledger_entries", "treatment_plan_items", "clinical_records",
                            "prescriptions", "lab_cases", "follow_ups", "patient_alerts", "intake_forms"})
    EXPECT_TRUE(queuedRows(registry, table).isEmpty()) << table << " still queued";
  EXPECT_EQ(registry.get<SyncEngine>().snapshot().held, 0);
  const auto record = app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value("status", std::string()), "signed");
  // What a second device pulls: the server's rows of the patient, each once.
  EXPECT_EQ(liveOnServerFor(app_, "ledger_entries"), 1) << "one charge";
  EXPECT_EQ(liveOnServerFor(app_, "prescriptions"), 1);
  EXPECT_EQ(liveOnServerFor(app_, "lab_cases"), 1);
  EXPECT_EQ(liveOnServerFor(app_, "clinical_records"), 2) << "caries on 36, and the filling done there";
  EXPECT_EQ(liveOnServerFor(app_, "follow_ups"), 1);
  EXPECT_TRUE(liveOnServer(app_, "prescriptions", kRx));
  EXPECT_TRUE(liveOnServer(app_, "lab_cases", kLab));
  EXPECT_TRUE(liveOnServer(app_, "clinical_records", kFinding));
}

TEST_P(WrapupMadeRowEnds, ALabCaseTheSigningMadeAndTheLabMovedNeverReachesTheServer) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  app_.backend().putRow(QStringLiteral("patients"),
                        Json{{"id", Seed::patient.toStdString()}, {"clinic_id", app_.demoClinicId().toStdString()}});
  runTask(store.createDraftIfAbsent(Seed::draft()));
  putOnServer<VisitRecordsTable>(app_, "visit_records", Seed::draft().id);
  const Written before = writtenFor(registry);

  app_.stopBackend();
  runTask(registry.get<VisitWrapupSigner>().sign(seededSigning(registry)));
  ASSERT_EQ(writtenFor(registry).labs, before.labs + 1);
  ASSERT_TRUE(runTask(registry.get<LabCaseRepository>().updateStatus(kLab, QStringLiteral("Received"))));
  if (GetParam().leftAlready) {
    putOnServer<LabCasesTable>(app_, "lab_cases", kLab);
    runTask(registry.get<AppDatabase>().run([](Connection& c) {
      c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = 'lab_cases' AND row_id = ?"), {kLab});
    }));
  }
  switch (GetParam().end) {
    case SignatureEnd::givenUpAfterARefusal: ASSERT_NO_FATAL_FAILURE(withdrawVisitSign(app_)); break;
    case SignatureEnd::takenOverByALaterCopy: laterCopyOnServer(app_); break;
    case SignatureEnd::linesChangedElsewhere: noteAddedOnServer(app_); break;
    case SignatureEnd::lostToAnotherSignature: {
      const std::optional<qint64> signature = queuedSignature(registry);
      ASSERT_TRUE(signature);
      theirSignatureOnServer(app_, queuedPayload(registry, *signature));
      break;
    }
  }
  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));
  if (GetParam().end == SignatureEnd::givenUpAfterARefusal) {
    const std::optional<qint64> signature = queuedSignature(registry);
    ASSERT_TRUE(signature) << "the refused signature waits on the sheet";
    if (!GetParam().leftAlready)
      EXPECT_FALSE(app_.backend().row(QStringLiteral("lab_cases"), kLab)) << "nothing of the case left meanwhile";
    ASSERT_EQ(runTask(registry.get<SyncEngine>().discardOutboxRow(*signature)), OutboxDiscard::discarded);
    // Sent now, not when the refusal's pause is over.
    runTask(registry.get<SyncEngine>().pushNow());
    ASSERT_TRUE(syncedTwice(app_));
  }

  EXPECT_FALSE(liveOnServer(app_, "lab_cases", kLab)) << "the case is not on the server";
  EXPECT_EQ(writtenFor(registry).labs, before.labs) << "nor on this device";
  EXPECT_TRUE(queuedRows(registry, "lab_cases").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, WrapupMadeRowEnds,
                         ::testing::Values(MadeRowEnd{SignatureEnd::lostToAnotherSignature},
                                           MadeRowEnd{SignatureEnd::givenUpAfterARefusal},
                                           MadeRowEnd{SignatureEnd::takenOverByALaterCopy},
                                           MadeRowEnd{SignatureEnd::lostToAnotherSignature, true},
                                           MadeRowEnd{SignatureEnd::givenUpAfterARefusal, true}),
                         [](const auto& info) {
                           return std::string(signatureEndName(info.param.end)) +
                                  (info.param.leftAlready ? "AfterTheCaseLeft" : "");
                         });

// The desk changes the crown line the signing moved, once the signing is
// over and before its signature reached the server. The change stands on
// the server and here, whether the signature lands after it (the signing's
// own change of the line, sent later, carries the desk's value of what the
// desk changed) or waits refused on the sync-problems sheet (the desk's
// change goes meanwhile; the signing's own waits).
struct LaterLineChange {
  const char* name;
  bool refused;  // the signature is refused and waits
  std::function<QCoro::Task<>(TreatmentPlanRepository&, const Written& before)> change;
  const char* column;
  std::function<std::string(const Written& before)> value;
};

std::ostream& operator<<(std::ostream& out, const LaterLineChange& c) { return out << c.name; }

const LaterLineChange kLaterLineChanges[] = {
    {"BackToPlannedAsTheSignatureLands", false,
     [](TreatmentPlanRepository& plans, const Written& before) {
       return plans.updateItemStatus(Seed::crownLine, before.crownStatus);
     },
     "status", [](const Written& before) { return before.crownStatus.toStdString(); }},
    {"DeclinedAsTheSignatureLands", false,
     [](TreatmentPlanRepository& plans, const Written&) {
       return plans.updateItemAcceptance(Seed::crownLine, PlanCodes::declined);
     },
     "acceptance", [](const Written&) { return std::string("Declined"); }},
    {"BackToPlannedWhileTheRefusedSignatureWaits", true,
     [](TreatmentPlanRepository& plans, const Written& before) {
       return plans.updateItemStatus(Seed::crownLine, before.crownStatus);
     },
     "status", [](const Written& before) { return before.crownStatus.toStdString(); }},
    {"DeclinedWhileTheRefusedSignatureWaits", true,
     [](TreatmentPlanRepository& plans, const Written&) {
       return plans.updateItemAcceptance(Seed::crownLine, PlanCodes::declined);
     },
     "acceptance", [](const Written&) { return std::string("Declined"); }},
};

class WrapupLaterLineChange : public WrapupSigningApp, public ::testing::WithParamInterface<LaterLineChange> {};

TEST_P(WrapupLaterLineChange, TheDesksLaterChangeOfALineTheSigningMovedStandsOnTheServerAndHere) {
  const LaterLineChange& later = GetParam();
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  putOnServer<TreatmentPlansTable>(app_, "treatment_plans", Seed::plan);
  putOnServer<TreatmentPlanItemsTable>(app_, "treatment_plan_items", Seed::crownLine);
  app_.backend().putRow(QStringLiteral("patients"),
                        Json{{"id", Seed::patient.toStdString()}, {"clinic_id", app_.demoClinicId().toStdString()}});
  runTask(store.createDraftIfAbsent(Seed::draft()));
  putOnServer<VisitRecordsTable>(app_, "visit_records", Seed::draft().id);
  const Written before = writtenFor(registry);
  ASSERT_NE(before.crownStatus, "In-Progress");

  app_.stopBackend();
  runTask(registry.get<VisitWrapupSigner>().sign(seededSigning(registry)));
  ASSERT_EQ(writtenFor(registry).crownStatus, "In-Progress");
  runTask(later.change(registry.get<TreatmentPlanRepository>(), before));
  if (later.refused) ASSERT_NO_FATAL_FAILURE(withdrawVisitSign(app_));
  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(syncedTwice(app_));
  ASSERT_TRUE(syncedTwice(app_));

  const std::optional<Json> onServer = app_.backend().row(QStringLiteral("treatment_plan_items"), Seed::crownLine);
  ASSERT_TRUE(onServer);
  EXPECT_EQ(onServer->value(later.column, std::string()), later.value(before)) << onServer->dump();
  const std::optional<Json> record = app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  ASSERT_TRUE(record);
  if (later.refused) {
    EXPECT_TRUE(queuedSignature(registry)) << "the refused signature waits on the sheet";
    EXPECT_NE(record->value("status", std::string()), "signed");
    EXPECT_EQ(onServer->value("status", std::string()), before.crownStatus.toStdString())
        << "the signing's own start of the line waits behind its signature";
  } else {
    EXPECT_EQ(record->value("status", std::string()), "signed");
    EXPECT_TRUE(queuedRows(registry, "treatment_plan_items").isEmpty());
  }
  const auto line = runTask(registry.get<AppDatabase>().run([](Connection& c) {
    return c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {Seed::crownLine});
  }));
  ASSERT_TRUE(line);
  EXPECT_EQ((QString::fromLatin1(later.column) == u"status" ? line->status : line->acceptance).toStdString(),
            later.value(before))
      << "and here";
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapupLaterLineChange, ::testing::ValuesIn(kLaterLineChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Ending the visit is a write like the others: one that fails is named.
TEST_F(WrapupSigningApp, AVisitThatCannotBeMarkedCompletedIsNamedAmongTheWritesNotMade) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  runTask(registry.get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  SignRequest request = seededSigning(registry);
  request.markVisitDone = true;
  ASSERT_TRUE(request.facts.visitBegunAt(SyncClock::now()));
  // The appointment went meanwhile, as another desk's removal would take it.
  runTask(registry.get<AppDatabase>().run([](Connection& c) {
    c.execute(QStringLiteral("UPDATE appointments SET deleted = 1 WHERE id = ?"), {Seed::appointment});
  }));
  const SignOutcome outcome = runTask(registry.get<VisitWrapupSigner>().sign(request));
  EXPECT_EQ(outcome.skipped, QList<QString>{QStringLiteral("Visit completed")});
  EXPECT_EQ(writtenFor(registry).recordStatus, "signed");
}

// Follow-ups from signing are the follow-up list's own manual ones: made in
// the member's name, due a week after the visit without a day of their own,
// and not made again when the desk already noted the same on that day.
TEST_F(WrapupSigningApp, AFollowUpTheDeskAlreadyNotedForThatDayIsNotMadeAgain) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  runTask(registry.get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  const SignRequest request = seededSigning(registry);
  OfflineFollowUpRepository& followUps = registry.get<OfflineFollowUpRepository>();
  const FollowUp desk = runTask(
      followUps.addManual(DateTime::local(2025, 3, 7), QStringLiteral(" call tomorrow "), Seed::patient, std::nullopt));
  runTask(registry.get<VisitWrapupSigner>().sign(request));
  QList<FollowUp> calls;
  for (const FollowUp& f : runTask(followUps.forPatient(Seed::patient)))
    if (f.note == u"call tomorrow") calls.append(f);
  ASSERT_EQ(calls.size(), 1) << "one call on the list";
  EXPECT_EQ(calls[0].id, desk.id);
}

// A follow-up row with a day of its own is due that many days after the
// visit; the desk's note of the same words on another day of that month is
// another follow-up, so signing still makes its own.
TEST_F(WrapupSigningApp, AFollowUpIsDueOnItsOwnDayAndTheDesksOnAnotherDayIsNotTakenForIt) {
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  runTask(registry.get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  SignRequest request = seededSigning(registry);
  ClinicalEntry own = signRow("s-bite", EntrySection::followUps, "call", "ask about the bite", "");
  own.inDays = 14;
  request.rows.append(own);
  OfflineFollowUpRepository& followUps = registry.get<OfflineFollowUpRepository>();
  const FollowUp desk = runTask(
      followUps.addManual(DateTime::local(2025, 3, 20), QStringLiteral("call tomorrow"), Seed::patient, std::nullopt));
  runTask(registry.get<VisitWrapupSigner>().sign(request));
  QHash<QString, QList<FollowUp>> byNote;
  for (const FollowUp& f : runTask(followUps.forPatient(Seed::patient))) byNote[f.note].append(f);
  ASSERT_EQ(byNote.value(QStringLiteral("ask about the bite")).size(), 1);
  EXPECT_EQ(byNote.value(QStringLiteral("ask about the bite")).first().anchorOn, DateTime::local(2025, 3, 14))
      << "two weeks after the visit, as the row says";
  const QList<FollowUp> calls = byNote.value(QStringLiteral("call tomorrow"));
  ASSERT_EQ(calls.size(), 2) << "the desk's of the 20th and the visit's own";
  QList<DateTime> days;
  for (const FollowUp& f : calls) days << f.anchorOn;
  std::sort(days.begin(), days.end());
  EXPECT_EQ(days, (QList<DateTime>{DateTime::local(2025, 3, 7), desk.anchorOn}));
}

// Signing marks the visit completed only when it has begun: a visit later
// today or one the patient missed stays as it is.
struct NotBegun {
  const char* name;
  const char* state;
  int startInHours;  // from now
};

std::ostream& operator<<(std::ostream& out, const NotBegun& c) { return out << c.name; }

class WrapupSigningNotBegun : public WrapupSigningApp, public ::testing::WithParamInterface<NotBegun> {};

TEST_P(WrapupSigningNotBegun, AVisitThatNeverBeganIsNotMarkedCompleted) {
  const NotBegun& c = GetParam();
  ASSERT_TRUE(startAs("dentist"));
  ServiceRegistry& registry = app_.registry();
  const DateTime start = SyncClock::now().truncatedToSeconds().add(std::chrono::hours(c.startInHours));
  const QString state = QString::fromLatin1(c.state);
  runTask(registry.get<AppDatabase>().run([&](Connection& conn) {
    conn.execute(QStringLiteral("UPDATE appointments SET visit_status = ? WHERE id = ?"), {state, Seed::appointment});
  }));
  runTask(registry.get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  SignRequest request = seededSigning(registry);
  request.markVisitDone = true;
  request.facts.startTime = start;
  request.facts.visitState = state;
  ASSERT_FALSE(request.facts.visitBegunAt(SyncClock::now()));
  const SignOutcome outcome = runTask(registry.get<VisitWrapupSigner>().sign(request));
  EXPECT_FALSE(outcome.skipped.contains(QStringLiteral("Visit completed")));
  const QString after = runTask(registry.get<AppDatabase>().run([](Connection& conn) {
    const auto a = conn.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {Seed::appointment});
    return a ? a->visitStatus : QString();
  }));
  EXPECT_EQ(after, state);
  EXPECT_EQ(writtenFor(registry).recordStatus, "signed");
}

const NotBegun kNotBegun[] = {
    {"LaterToday", "scheduled", 3},
    {"Missed", "no_show", -2},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrapupSigningNotBegun, ::testing::ValuesIn(kNotBegun),
                         [](const auto& info) { return std::string(info.param.name); });

// A consent the patient signed is kept as signed, whoever saves it again.
TEST_F(WrapupSigningApp, ASignedConsentIsNeverSavedBackToADraft) {
  ASSERT_TRUE(startAs("dentist"));
  ConsentRepository& consents = app_.registry().get<ConsentRepository>();
  Consent consent;
  consent.id = QStringLiteral("c-signed");
  consent.patientId = Seed::patient;
  consent.type = ConsentType::treatment;
  consent.title = QStringLiteral("Treatment consent");
  consent.body = QStringLiteral("I consent.");
  consent.status = QStringLiteral("draft");
  consent.createdAt = SyncClock::now().truncatedToSeconds();
  runTask(consents.saveConsent(consent, std::nullopt));
  Consent signedOne = consent;
  signedOne.status = QStringLiteral("signed");
  signedOne.signerName = QStringLiteral("Sara Karimi");
  signedOne.signedAt = SyncClock::now().truncatedToSeconds();
  runTask(consents.saveConsent(signedOne, std::nullopt));
  EXPECT_THROW(runTask(consents.saveConsent(consent, std::nullopt)), ConsentAlreadySigned) << "back to a draft";
  Consent reworded = signedOne;
  reworded.body = QStringLiteral("I consent to anything.");
  EXPECT_THROW(runTask(consents.saveConsent(reworded, std::nullopt)), ConsentAlreadySigned)
      << "another text under the signature";
  const auto stored = withId<Consent>(runTask(consents.getConsentsForPatient(Seed::patient)), consent.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "signed");
  EXPECT_EQ(stored->body, "I consent.");
  EXPECT_EQ(stored->signerName, "Sara Karimi");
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
