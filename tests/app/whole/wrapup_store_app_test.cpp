// The wrap-up through the app's own wiring: the composition root's store on
// the real encrypted store, and a second device of the clinic over the same
// local backend opening the same visit; the catalog loader reading the
// catalog the app ships, a visit the server booked opened on a draft of its
// profile, a quick outcome's rows kept and making the visit's digest, and a
// visit whose appointment is gone that cannot be opened.

#include "core/di/service_registry.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "domain/appointments/appointment_types.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_record_draft.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Checks the wrap-up store end to end in two tests, each running its own AppHarness. In the first,
// the app and a WrapupChairDevice write to separate local stores, and rows pass between them only
// by syncing with app.backend(), so the order of writes and syncs is the substance of the test.
// The second plants its appointment on the backend before the app starts, then carries it through
// sync, catalog, profile, draft record, facts and quick outcome rows to the digest, each step
// taking the result of the one before.
class WrapupChairDevice : public SyncedDevice {
 public:
  WrapupChairDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    // The session is marked as a provider's and its revision bumped before the repository is built
    // on it, so the repository never sees the session in its earlier state.
    session.isProvider = true;
    session.bumpRevision();
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
  }
  ~WrapupChairDevice() override {
    // Stop comes first, while the repository still exists. Left to the base destructor it would
    // come too late, because members of a derived class are destroyed before the base destructor
    // runs.
    stop();
    wrapups.reset();
  }
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
};

TEST(WrapupStoreApp, TheAppAndAnotherChairOpenTheSameVisitAndKeepOneRecord) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  QString patientId;
  // The list is polled because patients may not be in the local store right after sign-in. The
  // isEmpty() test keeps the first active patient found, not the last.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  VisitRecord visit;
  // The record id is computed from the appointment id alone, so devices opening the same
  // appointment arrive at the same record without having to agree on it first.
  visit.id = visitRecordIdFor(QStringLiteral("appt-wrapup-1"));
  visit.patientId = patientId;
  visit.appointmentId = QStringLiteral("appt-wrapup-1");
  visit.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
  // Each row's id doubles as its text. The two devices use different ids under one record id, so
  // their rows must add up to two and not replace one another.
  const auto rowOf = [&](const QString& id) {
    ClinicalEntry e;
    e.id = id;
    e.patientId = patientId;
    e.recordId = visit.id;
    e.kind = QStringLiteral("finding");
    e.text = id;
    return e;
  };

  QTemporaryDir dir;
  // The second member joins the clinic the app itself signs in to, which is what lets both devices
  // share the visit.
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("wrapup@clinic.test"),
                                              QStringLiteral("wrapup-pass-1"), QStringLiteral("dentist"));
  WrapupChairDevice chair(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  runTask(chair.wrapups->createDraftIfAbsent(visit));
  runTask(chair.wrapups->saveEntries({rowOf(QStringLiteral("from-chair"))}));
  chair.sync();

  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  // The same draft is offered again from the app, whether or not the chair's copy has arrived by
  // now; either way one record must remain.
  runTask(store.createDraftIfAbsent(visit));
  runTask(store.saveEntries({rowOf(QStringLiteral("from-app"))}));
  runTask(registry.get<SyncEngine>().syncNow());
  // The chair's first sync ran before "from-app" was written, so it needs this second one, after
  // the app's own, to receive that row.
  chair.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(store.entriesFor(visit.id)).size() == 2; }));
  EXPECT_EQ(runTask(chair.wrapups->entriesFor(visit.id)).size(), 2);
  ASSERT_TRUE(app.backend().row(QStringLiteral("visit_records"), visit.id));
  int onServer = 0;
  // The backend may hold entries of other visits, so only rows with this record id are counted:
  // each match adds 1, and a row without the key adds 0.
  for (const Json& row : app.backend().rows(QStringLiteral("clinical_entries")))
    onServer += row.value("record_id", std::string()) == visit.id.toStdString();
  EXPECT_EQ(onServer, 2) << "both devices' rows under the one record";
}

using namespace std::chrono_literals;

TEST(WrapupRulesApp, AVisitOpensOnTheShippedCatalogAndItsQuickOutcomeMakesTheDigest) {
  AppHarness app;
  QString patientId;
  // The app has not started yet, so the patient is read straight from the backend. A row without a
  // status counts as active.
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (patientId.isEmpty() && jsonString(row, "status", QStringLiteral("active")) == u"active")
      patientId = jsonString(row, "id");
  ASSERT_FALSE(patientId.isEmpty());
  QString examCode;
  for (const AppointmentType& t : AppointmentTypeLibrary::entries())
    if (examCode.isEmpty() && t.kind == AppointmentKind::exam) examCode = t.code;
  // Whole seconds let the exact microsecond comparison below hold after the time has travelled as
  // ISO text. At 10:20:30.456 the visit starts at 09:20:30 and ends at 09:50:30.
  const DateTime start = DateTime::now().subtract(1h).truncatedToSeconds();
  const QString stamp = SyncDate::toIso(DateTime::now());
  app.backend().putRow(QStringLiteral("appointments"), Json{{"id", "wrapup-rules-visit"},
                                                            {"clinic_id", app.demoClinicId()},
                                                            {"patient_id", patientId},
                                                            {"operatory_id", "Op 1"},
                                                            {"start_time", SyncDate::toIso(start)},
                                                            {"end_time", SyncDate::toIso(start.add(30min))},
                                                            {"status", "Scheduled"},
                                                            {"visit_status", "in_chair"},
                                                            {"confirmation_status", "confirmed"},
                                                            {"type_code", examCode},
                                                            {"created_at", stamp},
                                                            {"updated_at", stamp},
                                                            {"deleted", false}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  runTask(registry.get<SyncEngine>().syncNow(), 30s);

  const WrapupCatalog catalog = runTask(registry.get<WrapupCatalogLoader>().load());
  EXPECT_FALSE(catalog.allSigned) << "the shipped files are drafts";
  EXPECT_TRUE(catalog.careUsableInRelease()) << "the tests take the unreviewed rulebook as the demo does";

  AppointmentRepository& visits = registry.get<AppointmentRepository>();
  // An id not among this patient's appointments gives nullopt. The wait below polls on that, and
  // the last check passes it on as the missing appointment.
  const auto appointmentOf = [&](const QString& id) -> std::optional<Appointment> {
    for (const Appointment& a : runTask(visits.getAppointmentsForPatient(patientId)))
      if (a.id == id) return a;
    return std::nullopt;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return appointmentOf(QStringLiteral("wrapup-rules-visit")).has_value(); }));
  const Appointment appointment = *appointmentOf(QStringLiteral("wrapup-rules-visit"));
  const auto type = appointmentTypeFor(appointment.typeCode, AppointmentTypeLibrary::entries());
  // An unknown type code would fall back to "other"; the seeded exam code must lead to the "exam"
  // profile.
  const QString profile = defaultProfile(catalog, type ? code(type->kind) : QStringLiteral("other"), false);
  EXPECT_EQ(profile, "exam");

  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  const QString recordId = visitRecordIdFor(appointment.id);
  // The stored record is looked up while the arguments are built, before any draft is written. The
  // checks that follow read the record back, so they test what was stored and not what was passed
  // in.
  runTask(store.createDraftIfAbsent(
      visitRecordToOpen(appointment.id, runTask(store.getRecord(recordId)), appointment, profile, catalog.version)));
  const auto record = runTask(store.getRecord(recordId));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->visitKind, "exam");
  EXPECT_EQ(record->catalogVersion, catalog.version);
  EXPECT_EQ(record->occurredAt.microsecondsSinceEpoch(), start.microsecondsSinceEpoch());

  WrapupFacts facts;
  facts.patientId = patientId;
  facts.appointmentId = appointment.id;
  facts.startTime = appointment.startTime;
  // The seeded "in_chair" state reaches the facts here, and markDoneByDefault is later asked about
  // it.
  facts.visitState = appointment.visitStatus;
  const QList<QString> offered = offeredQuickOutcomes(catalog, record->visitKind, facts);
  EXPECT_TRUE(offered.contains(QStringLiteral("no_new_findings")));
  EXPECT_EQ(offered.last(), "no_clinical_work");
  runTask(store.saveEntries(quickOutcomeRows({}, false, facts, QuickOutcome::noNewFindings, *record)));
  // The saved rows are read back before filtering. The single row kept must be enough for the done
  // outcome and for the whole digest text.
  const QList<ClinicalEntry> kept = keptRows(runTask(store.entriesFor(recordId)));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(defaultOutcome(kept, QStringLiteral("no_new_findings"), &facts, record->visitKind), VisitOutcome::done);
  EXPECT_TRUE(markDoneByDefault(facts, kept)) << "the patient is in the chair";
  EXPECT_EQ(visitDigest(false, {}, *record, kept, {}).text, "Found: No new findings");

  // A visit deleted before its wrap-up was opened has nothing to open.
  const QString gone = QStringLiteral("wrapup-rules-gone");
  // Neither a record nor an appointment exists for this id, while the profile and catalog version
  // are the ones that worked above, so the missing visit alone accounts for the exception.
  EXPECT_THROW(visitRecordToOpen(gone, runTask(store.getRecord(visitRecordIdFor(gone))), appointmentOf(gone), profile,
                                 catalog.version),
               VisitAppointmentGone);
}

}  // namespace
}  // namespace qiv::test
