// The demo patient through the app's wiring: the owner adds her from the
// data-and-privacy settings (her visit's day, time and chair in the
// question), she and her household land with their history under ids that
// name the clinic, a second run adds nothing twice, the export leaves her
// out, and the danger zone's card takes her out again with the typed word.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/money.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "data/demo/demo_seed_service.h"
#include "data/export/clinic_data_export_service.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/appointments/recurrence.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/appointment.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ledger/ledger_labels.h"
#include "presentation/features/settings/danger_actions.h"
#include "presentation/features/settings/demo_patient_cards.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace qiv::test {
namespace {

// Waits until the settings page is showing and holds a card of this id and type, asking for the
// shell and page again at each poll because neither may exist yet. qobject_cast gives null for a
// card of another class. When the wait runs out the result is null, so callers must check it
// before use.
template <typename Card>
Card* dataCard(AppHarness& app, const char* id) {
  Card* card = nullptr;
  AppHarness::waitUntil([&] {
    SettingsShell* shell = app.pageAs<SettingsShell>();
    SettingsPageView* page = shell ? shell->pageView() : nullptr;
    card = page ? qobject_cast<Card*>(page->card(QString::fromLatin1(id))) : nullptr;
    return card != nullptr;
  });
  return card;
}

// Presses the accepting button of the open question and does nothing when there is none, so it can
// be called at every poll. The visibility test passes over a box that has been answered but is
// still a child of the window.
void answerAdd(AppHarness& app) {
  for (QMessageBox* box : app.appWindow()->findChildren<QMessageBox*>())
    if (box->isVisible() && box->objectName() == u"demo:confirm")
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
}

// "Add Sara Karimi" on the data card, answered, until her notice: the notice
// of this add, not one an earlier add left on show.
void addFromTheCard(AppHarness& app) {
  // A failed ASSERT in here returns from this function but not from the test, which is why callers
  // wrap the call in ASSERT_NO_FATAL_FAILURE.
  auto* add = dataCard<DemoPatientCard>(app, "demoPatient");
  ASSERT_TRUE(add);
  if (NoticeCard* shown = AppHarness::currentNotice(app.appWindow())) shown->close(false);
  // A notice that is still on screen but already closing counts as gone.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    NoticeCard* shown = AppHarness::currentNotice(app.appWindow());
    return !shown || shown->closing();
  }));
  QTest::mouseClick(add->addButton(), Qt::LeftButton);
  // The question opens some time after the click, so each poll first answers it if it is there and
  // then looks for the notice.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    answerAdd(app);
    return AppHarness::sawNotice(app.appWindow(), QStringLiteral("Sara Karimi was added to your patients."));
  }));
  ASSERT_TRUE(app.waitIdle());
}

// Live rows of the table whose id or patient is the demo's.
qint64 demoRows(AppDatabase& db, const QString& table, const QString& prefix) {
  // The prefix covers more than one id: she, her child and her household all have ids that begin
  // with it. It is compared with substr, so characters that LIKE treats as wildcards have no
  // special meaning.
  return onStore(db, [table, prefix](Connection& c) {
    // Patients and families are found by their own id, the other tables by the patient they belong
    // to. A table without a patient_id column cannot be passed here and needs its own query.
    const QString column =
        table == u"patients" || table == u"families" ? QStringLiteral("id") : QStringLiteral("patient_id");
    // The first arg() call fills table and column together and the second fills the length; the
    // prefix itself is bound as a value.
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE deleted = 0 AND substr(%2, 1, %3) = ?")
                    .arg(table, column)
                    .arg(prefix.size()),
                {prefix})
        .toInteger();
  });
}

TEST(WholeAppDemoPatient, TheOwnerAddsTheDemoPatientRefreshesHerAndTakesHerOutAgain) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  // The app takes its language from the clinic, whose default is Persian, while the button texts
  // and notices checked below are English.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/data")));
  DemoSeedService& demo = app.registry().get<DemoSeedService>();
  ASSERT_TRUE(demo.patientId().startsWith(u"demo-"));
  EXPECT_NE(demo.patientId(), QStringLiteral("demo-sara-karimi")) << "the id names the clinic";

  auto* remove = dataCard<RemoveDemoPatientCard>(app, "removeDemoPatient");
  ASSERT_TRUE(remove);
  // checked() turns true once the card has looked for the demo patient. Before that, a hidden row
  // would not show that she is absent.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return remove->checked(); }));
  EXPECT_FALSE(remove->row()->isVisible()) << "no demo patient, nothing to remove";
  auto* add = dataCard<DemoPatientCard>(app, "demoPatient");
  ASSERT_TRUE(add);
  EXPECT_EQ(add->addButton()->text(), "Add Sara Karimi");
  EXPECT_TRUE(add->question().contains(QStringLiteral(" at 10:00 in "))) << add->question().toStdString();
  app.shootEveryLook(QStringLiteral("demo_patient_app"), QStringLiteral("data_privacy"), 1280, 1500);
  // The card is fetched again after the looks were shot, and the new pointer replaces the one
  // taken before.
  add = dataCard<DemoPatientCard>(app, "demoPatient");
  ASSERT_TRUE(add);

  AppDatabase& db = app.registry().get<AppDatabase>();
  // Cuts the id after "-sara": for an id shaped like demo-x-sara-karimi the dash is at 6, 6 + 5 is
  // 11, and the prefix is demo-x-sara.
  const QString prefix = demo.patientId().left(demo.patientId().indexOf(QStringLiteral("-sara")) + 5);
  // Counted before she is added, so that after both runs the total can be compared with exactly
  // two patients more.
  const qint64 exportedBefore = onStore(db, [](Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE deleted = 0")).toInteger();
  });
  // Both runs must give the same counts: a second run that created rows under new ids would double
  // them.
  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(addFromTheCard(app));
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    // Sara and her child, whose id and rows share the prefix.
    EXPECT_EQ(demoRows(db, QStringLiteral("patients"), prefix), 2);
    EXPECT_EQ(demoRows(db, QStringLiteral("families"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("appointments"), prefix), 2);
    EXPECT_EQ(demoRows(db, QStringLiteral("ledger_entries"), prefix), 6) << "four charges and two payments";
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_coverages"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("reminders"), prefix), 3);
    EXPECT_EQ(demoRows(db, QStringLiteral("consents"), prefix), 3);
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_documents"), prefix), 4);
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_tags"), prefix), 3);
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_alerts"), prefix), 4);
    EXPECT_EQ(demoRows(db, QStringLiteral("clinical_records"), prefix), 4);
    EXPECT_EQ(demoRows(db, QStringLiteral("intake_forms"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("treatment_plans"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("clinical_notes"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("prescriptions"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("perio_exams"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("insurance_claims"), prefix), 2);
    EXPECT_EQ(demoRows(db, QStringLiteral("radiographs"), prefix), 1);
    // Measurements are counted through their exam's id, which begins with the prefix as well.
    EXPECT_EQ(onStore(db,
                      [prefix](Connection& c) {
                        return c
                            .scalar(QStringLiteral("SELECT COUNT(*) FROM perio_measurements WHERE deleted = 0 AND "
                                                   "substr(exam_id, 1, ?) = ?"),
                                    {int(prefix.size()), prefix})
                            .toInteger();
                      }),
              31);
    // Plan lines are likewise found through the id of their plan.
    EXPECT_EQ(onStore(db,
                      [prefix](Connection& c) {
                        return c
                            .scalar(QStringLiteral("SELECT COUNT(*) FROM treatment_plan_items WHERE deleted = 0 AND "
                                                   "substr(plan_id, 1, ?) = ?"),
                                    {int(prefix.size()), prefix})
                            .toInteger();
                      }),
              3);
  }
  // The demo clinic counts in toman: her prices are a toman clinic's, ten
  // thousand times the sample's own (a filling of 180 costs 1,800,000).
  ASSERT_EQ(ClinicConfig::instance().currencySymbol, QStringLiteral("تومان"));
  constexpr double kToman = 10000;
  EXPECT_EQ(onStore(db,
                    [prefix](Connection& c) {
                      return c
                          .scalar(QStringLiteral("SELECT fee FROM treatment_plan_items WHERE deleted = 0 AND "
                                                 "substr(plan_id, 1, ?) = ? AND procedure_code = 'D2392'"),
                                  {int(prefix.size()), prefix})
                          .toReal();
                    }),
            180 * kToman);
  // The owner may write the clinic's contracts, so the sample insurer pays
  // 80%: 164 of the paid claim, she paid her 41 but 11.
  const auto money = [&db, prefix](const QString& sql) {
    // Binds the prefix length and then the prefix, so a query passed here needs exactly two
    // placeholders in that order. It also serves for counts, which then come back as a real
    // number.
    return onStore(db, [sql, prefix](Connection& c) { return c.scalar(sql, {int(prefix.size()), prefix}).toReal(); });
  };
  // Her own payment is found by its id, which has the demo prefix: 41 less the 11 she still owes
  // is 30.
  EXPECT_EQ(money(QStringLiteral("SELECT amount FROM ledger_entries WHERE deleted = 0 AND type = 'Payment' AND "
                                 "substr(id, 1, ?) = ?")),
            30.0 * kToman);
  // The insurer's payment has an id that starts with claim-, so it is matched by patient instead.
  // With the insurer at 80%, 164 is the share of a claim of 205, which leaves her the 41.
  EXPECT_EQ(money(QStringLiteral("SELECT amount FROM ledger_entries WHERE deleted = 0 AND type = 'Payment' AND "
                                 "substr(id, 1, 6) = 'claim-' AND substr(patient_id, 1, ?) = ?")),
            164.0 * kToman);
  // The sum covers both claims: 164 is 80% of 205 and 680 is 80% of 850, and 205 + 850 makes the
  // 1055 charged.
  EXPECT_EQ(money(QStringLiteral("SELECT SUM(insurer_share) FROM insurance_claims WHERE deleted = 0 AND "
                                 "substr(patient_id, 1, ?) = ?")),
            (164.0 + 680.0) * kToman);
  EXPECT_EQ(money(QStringLiteral("SELECT COUNT(*) FROM payer_contracts WHERE deleted = 0 AND "
                                 "substr(id, 1, ?) = ?")),
            1.0);
  {
    // The start of the file name is left open and the ending is matched. Exactly one file after
    // two runs means the second run did not leave another photo behind.
    const QStringList photos = QDir(QDir(AppSupportDir::get()).filePath(QStringLiteral("demo_images")))
                                   .entryList({QStringLiteral("*_lesion_intraoral.jpg")}, QDir::Files);
    // The count is asserted because first() below needs a list that is not empty.
    ASSERT_EQ(photos.size(), 1);
    EXPECT_FALSE(
        QImage(QDir(QDir(AppSupportDir::get()).filePath(QStringLiteral("demo_images"))).filePath(photos.first()))
            .isNull());
  }
  // 1055 charged, 194 paid by her and her insurer: 861 open.
  EXPECT_EQ(onStore(db,
                    [prefix](Connection& c) {
                      return c
                          .scalar(
                              QStringLiteral("SELECT SUM(CASE type WHEN 'Charge' THEN amount ELSE -amount END) FROM "
                                             "ledger_entries WHERE deleted = 0 AND substr(patient_id, 1, ?) = ?"),
                              {int(prefix.size()), prefix})
                          .toReal();
                    }),
            861.0 * kToman);
  // Her charges are the catalog's procedures: each carries its code, and the
  // ledger names it in the reader's language, the tooth as charged.
  {
    // Charges are keyed by procedure code, with the description standing in when there is none, so
    // a charge that lost its code would show up under its description and fail the comparison.
    // QMap sorts its keys, so the expected codes are written in ascending order.
    QMap<QString, LedgerEntry> charged;
    for (const LedgerEntry& e : runTask(app.registry().get<LedgerRepository>().getLedgerForPatient(demo.patientId())))
      if (e.type == u"Charge") charged.insert(e.procedureCode.value_or(e.description), e);
    EXPECT_EQ(charged.keys(), QStringList({"D0150", "D0220", "D1110", "D3330"}));
    // Checked first because indexing a QMap that is not const inserts an empty entry for a missing
    // key, and the texts below would then be made from that.
    ASSERT_TRUE(charged.contains(QStringLiteral("D3330")));
    const LedgerEntry& rootCanal = charged[QStringLiteral("D3330")];
    // The same entry gives both languages: the name follows the reader, and tooth 46 is written in
    // Persian digits on the Persian line.
    EXPECT_EQ(ledgerLineText(rootCanal, false), QStringLiteral("Root canal — molar · #46"));
    EXPECT_TRUE(ledgerLineText(rootCanal, true).contains(QStringLiteral("عصب‌کشی دندان مولر")))
        << ledgerLineText(rootCanal, true).toStdString();
    EXPECT_TRUE(ledgerLineText(rootCanal, true).contains(QStringLiteral("۴۶")))
        << ledgerLineText(rootCanal, true).toStdString();
    EXPECT_EQ(ledgerLineText(charged[QStringLiteral("D1110")], true),
              QStringLiteral("جرم‌گیری و بروساژ"));
  }
  // The export leaves her out.
  ExportBundleFacts facts;
  // The bundle is built straight from the database with the facts given here, without going
  // through the export's page.
  facts.clinicId = app.demoClinicId();
  facts.mayReadWholeAudit = true;
  const Json bundle = runTask(ClinicDataExportService::buildBundle(db, facts));
  // The first five characters are enough to tell demo patients apart, since their ids start with
  // demo-. The bundle's count must equal the live patients that remain without them.
  EXPECT_EQ(
      bundle["counts"]["patients"].get<qint64>(), onStore(db, [](Connection& c) {
        return c
            .scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE deleted = 0 AND substr(id, 1, 5) <> 'demo-'"))
            .toInteger();
      }));
  // She and her child are in the table although the export left them out, and two runs have added
  // two patients, not four.
  EXPECT_EQ(exportedBefore + 2, onStore(db, [](Connection& c) {
              return c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE deleted = 0")).toInteger();
            }));

  remove = dataCard<RemoveDemoPatientCard>(app, "removeDemoPatient");
  ASSERT_TRUE(remove);
  // The row must be visible as well as the patient present, because the button is clicked with the
  // mouse.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return remove->present() && remove->row()->isVisible(); }));
  QTest::mouseClick(remove->row()->button(), Qt::LeftButton);
  TypedConfirmDialog* dialog = app.shownDialog<TypedConfirmDialog>();
  ASSERT_TRUE(dialog);
  dialog->field()->setFocus();
  QTest::keyClicks(dialog->field(), QStringLiteral("DELETE"));
  // The confirm button has to be enabled by the typed word; a click on a disabled button would do
  // nothing, so this is asserted before it.
  ASSERT_TRUE(dialog->confirmButton()->isEnabled());
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Demo patient removed.")));
  // checked() alone would also be true from the earlier look, so the wait needs present() to have
  // turned false as well.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return remove->checked() && !remove->present(); }));
  EXPECT_FALSE(remove->row()->isVisible());
  // These are the tables counted after adding, now expected at zero. demoRows() counts rows with
  // deleted = 0, so a row that is kept but marked deleted counts as gone.
  for (const char* table :
       {"patients", "families", "appointments", "ledger_entries", "reminders", "consents", "patient_documents",
        "patient_tags", "patient_alerts", "clinical_records", "intake_forms", "treatment_plans", "clinical_notes",
        "prescriptions", "perio_exams", "insurance_claims", "radiographs", "patient_coverages"})
    EXPECT_EQ(demoRows(db, QString::fromLatin1(table), prefix), 0) << table;
  // The insurer's contract has no patient to be found by, so it is checked by its own id.
  EXPECT_EQ(money(QStringLiteral("SELECT COUNT(*) FROM payer_contracts WHERE deleted = 0 AND substr(id, 1, ?) = ?")),
            0.0);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// What staff added to the demo while trying the app goes with her: the
// removal reads her rows by patient across every store the clinic has, a
// series of two visits goes once, and a household a real patient joined stays.
TEST(WholeAppDemoPatient, WhatStaffAddedToTheDemoGoesWithHerAndAHouseholdARealPatientJoinedStays) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitIdle());
  ServiceRegistry& r = app.registry();
  DemoSeedService& demo = r.get<DemoSeedService>();
  // She is seeded through the service directly, since this test is about the removal and not about
  // the settings page. The call gives back her id, to which the rows below are attached.
  const QString sara = runTask(demo.seedDemoPatient());
  const DateTime now = DateTime::now();

  // The ids given to the rows below do not carry the demo prefix, so the removal can reach them
  // through patient_id but not by their own id.
  LabCase labCase;
  labCase.id = QStringLiteral("lab-staff-1");
  labCase.patientId = sara;
  labCase.labName = QStringLiteral("Crown lab");
  labCase.sentDate = now;
  labCase.expectedReturnDate = now.add(std::chrono::hours(24 * 7));
  labCase.createdAt = now;
  runTask(r.get<LabCaseRepository>().saveLabCase(labCase));
  RadiographMount mount;
  mount.id = QStringLiteral("mount-staff-1");
  mount.patientId = sara;
  mount.templateId = QStringLiteral("fmx18");
  mount.createdAt = mount.updatedAt = now;
  runTask(r.get<RadiographMountRepository>().saveMount(mount));
  FormSubmission form;
  form.id = QStringLiteral("form-staff-1");
  form.patientId = sara;
  form.status = QStringLiteral("completed");
  form.createdAt = now;
  runTask(r.get<FormSubmissionRepository>().saveSubmission(form, std::nullopt));
  PaymentRequest payment;
  payment.id = QStringLiteral("pay-staff-1");
  payment.patientId = sara;
  payment.amount = Money::fromReal(11);
  payment.createdAt = now;
  runTask(r.get<PaymentRequestRepository>().save(payment));
  AppointmentRequest request;
  request.id = QStringLiteral("req-staff-1");
  request.patientId = sara;
  request.reason = QStringLiteral("Crown fitting");
  request.createdAt = now;
  ASSERT_TRUE(runTask(r.get<AppointmentRequestRepository>().saveRequest(request)));
  // The series starts one week after her planned visit and holds two visits, in the same chair. It
  // makes one series row and two appointment rows.
  AppointmentSeries series;
  series.id = QStringLiteral("series-staff-1");
  series.patientId = sara;
  series.operatoryId = demo.plannedVisit().chair;
  series.occurrenceCount = 2;
  series.startDate = demo.plannedVisit().start.add(std::chrono::hours(24 * 7));
  series.createdAt = now;
  runTask(r.get<OfflineAppointmentSeriesRepository>().createSeries(series));
  for (int week = 1; week <= 2; ++week) {
    Appointment visit;
    visit.id = QStringLiteral("series-visit-%1").arg(week);
    visit.patientId = sara;
    visit.seriesId = series.id;
    visit.operatoryId = series.operatoryId;
    // Week 1 falls 7 days after the planned visit, which is the series' start date, and week 2
    // falls 14 days after it.
    visit.startTime = demo.plannedVisit().start.add(std::chrono::hours(24 * 7 * week));
    visit.endTime = visit.startTime.add(std::chrono::hours(1));
    visit.createdAt = now;
    runTask(r.get<AppointmentRepository>().saveAppointment(visit));
  }
  // A real patient moves into her household.
  QList<Patient> everyone = runTask(r.get<PatientRepository>().getAllPatients());
  // The first patient without a demo id stands for the real one. The iterator points into
  // everyone, so it is checked against the end and then copied from.
  const auto real = std::find_if(everyone.begin(), everyone.end(), [](const Patient& p) { return !isDemoId(p.id); });
  ASSERT_NE(real, everyone.end());
  Patient joined = *real;
  joined.familyId = demo.familyId();
  // Saving the copy moves an existing patient into the demo household; no new patient is created.
  runTask(r.get<PatientRepository>().savePatient(joined, true));
  ASSERT_TRUE(app.waitIdle());

  AppDatabase& db = r.get<AppDatabase>();
  // Table and column names are put into the SQL text and the value is bound, so the names should
  // be literals as they are below.
  const auto live = [&db](const char* table, const QString& where, const QString& value) {
    return onStore(db, [sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE deleted = 0 AND %2 = ?")
                                  .arg(QString::fromLatin1(table), where),
                        value](Connection& c) { return c.scalar(sql, {value}).toInteger(); });
  };
  // The rows must exist before the removal, or the zeros checked afterwards would mean nothing.
  for (const char* table : {"lab_cases", "radiograph_mounts", "form_submissions", "payment_requests",
                            "appointment_requests", "appointment_series"})
    ASSERT_EQ(live(table, QStringLiteral("patient_id"), sara), 1) << table;

  // Every live row of the two patients, the measurements and plan lines that
  // go with their exam and plan, the contract and the two patients.
  const QString child = demo.childId();
  // Counted before the removal, because afterwards these rows are no longer live. The two visits
  // of the series count as two appointments, and the series itself as one row.
  const qint64 expected = onStore(db, [sara, child](Connection& c) {
    qint64 n = 0;
    for (const char* table : {"reminders",         "appointments",     "appointment_series", "appointment_requests",
                              "ledger_entries",    "payment_requests", "insurance_claims",   "patient_coverages",
                              "consents",          "intake_forms",     "form_submissions",   "patient_documents",
                              "patient_tags",      "patient_alerts",   "lab_cases",          "prescriptions",
                              "radiograph_mounts", "radiographs",      "clinical_notes",     "clinical_records",
                              "perio_exams",       "treatment_plans"})
      n += c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE deleted = 0 AND patient_id IN (?, ?)")
                        .arg(QString::fromLatin1(table)),
                    {sara, child})
               .toInteger();
    // Measurements are reached through the exam that holds the patient, and the plan lines below
    // through their plan.
    n += c.scalar(QStringLiteral("SELECT COUNT(*) FROM perio_measurements m JOIN perio_exams e ON e.id = m.exam_id "
                                 "WHERE m.deleted = 0 AND e.patient_id IN (?, ?)"),
                  {sara, child})
             .toInteger();
    n += c.scalar(QStringLiteral("SELECT COUNT(*) FROM treatment_plan_items i JOIN treatment_plans p ON p.id = "
                                 "i.plan_id WHERE i.deleted = 0 AND p.patient_id IN (?, ?)"),
                  {sara, child})
             .toInteger();
    // One contract and the two patients are added by hand, since the queries above go by
    // patient_id. The household is left out because it stays.
    return n + 1 + 2;
  });
  // The result is the number of rows removed, compared below with the count taken before: a row
  // missed or counted twice would make the two differ.
  const int removed = runTask(demo.removeDemoPatient());
  ASSERT_TRUE(app.waitIdle());
  for (const char* table : {"lab_cases", "radiograph_mounts", "form_submissions", "payment_requests",
                            "appointment_requests", "appointment_series", "appointments", "patient_coverages"})
    EXPECT_EQ(live(table, QStringLiteral("patient_id"), sara), 0) << table;
  EXPECT_EQ(live("patients", QStringLiteral("id"), sara), 0);
  EXPECT_EQ(live("patients", QStringLiteral("id"), demo.childId()), 0);
  // The household stays live because the real patient now points to it; in the first test, where
  // nobody else had joined, it went with her.
  EXPECT_EQ(live("families", QStringLiteral("id"), demo.familyId()), 1) << "a real patient lives in it";
  EXPECT_EQ(live("patients", QStringLiteral("id"), joined.id), 1);
  EXPECT_EQ(live("payer_contracts", QStringLiteral("id"), demo.contractId()), 0);
  // Each row counted once: the series once however many of her visits it holds.
  EXPECT_EQ(removed, expected);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// What the books hold stays as it was posted: a charge, payment or filed claim
// of the demo is never posted again with other values (the server keeps
// them), so adding her again on a later day, or after she was taken out,
// leaves nothing refused on the sync sheet and her account as it stood.
struct AddedAgain {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // When true, she is removed and the removal is synced between the two adds; otherwise the second
  // add meets her rows still live.
  bool takenOutFirst;
};

// Lets GoogleTest print the case by its name in messages, where it would otherwise show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const AddedAgain& c) { return out << c.name; }

const AddedAgain kAddedAgain[] = {
    {"ADayLater", false},
    {"ADayLaterAfterSheWasTakenOut", true},
};

// Holds no state of its own; it ties the test to its parameter, and the app is started inside the
// test.
class WholeAppDemoAddedAgain : public ::testing::TestWithParam<AddedAgain> {};

// The demo's rows of a table on the server, by id.
QMap<QString, Json> serverRows(AppHarness& app, const char* table, const QString& prefix) {
  // Rows are chosen by patient, so one whose own id lacks the prefix, such as an insurer's
  // payment, is included. Rows marked deleted are included too, and the flag is compared later.
  // The map is sorted by id, so the key lists of two calls can be compared directly.
  QMap<QString, Json> out;
  for (const Json& row : app.backend().rows(QString::fromLatin1(table))) {
    const QString id = QString::fromStdString(row.value("id", std::string()));
    const QString patient = QString::fromStdString(row.value("patient_id", std::string()));
    if (patient.startsWith(prefix)) out.insert(id, row);
  }
  return out;
}

TEST_P(WholeAppDemoAddedAgain, NothingOfHerBooksIsPostedTwiceOrRefused) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitIdle());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/data")));
  DemoSeedService& demo = app.registry().get<DemoSeedService>();
  AppDatabase& db = app.registry().get<AppDatabase>();
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const QString prefix = demo.patientId().left(demo.patientId().indexOf(QStringLiteral("-sara")) + 5);
  // Adds her through the card and then runs the sync by hand, so that her rows are on the server
  // before the test reads them there. It is used for both adds.
  const auto addAndSync = [&] {
    ASSERT_NO_FATAL_FAILURE(addFromTheCard(app));
    runTask(sync.syncNow());
    runTask(sync.syncNow());
    ASSERT_TRUE(app.waitIdle());
  };
  ASSERT_NO_FATAL_FAILURE(addAndSync());

  // She was added yesterday: her books and what she signed, here and on the
  // server, are dated a day earlier.
  const auto yesterday = [](const DateTime& d) { return d.subtract(std::chrono::hours(24)); };
  // The whole typed rows are read, because they are written back complete with just their dates
  // changed.
  const auto ledger = onStore(db, [prefix](Connection& c) {
    return c.selectRows<LedgerEntriesTable>(QStringLiteral("WHERE substr(patient_id, 1, ?) = ?"),
                                            {int(prefix.size()), prefix});
  });
  ASSERT_EQ(ledger.size(), 6u);
  const auto claims = onStore(db, [prefix](Connection& c) {
    return c.selectRows<InsuranceClaimsTable>(QStringLiteral("WHERE substr(patient_id, 1, ?) = ?"),
                                              {int(prefix.size()), prefix});
  });
  ASSERT_EQ(claims.size(), 2u);
  // Each row is a copy that is changed and then stored in the same wire form in the local table
  // and on the server. Both sides must get the same date, or they would already disagree before
  // she is added again.
  for (auto row : ledger) {
    row.date = yesterday(row.date);
    onStore(db, [row](Connection& c) { c.insertOrUpdate(LedgerEntriesCompanion::fromWire(row.toWire())); });
    app.backend().putRow(QStringLiteral("ledger_entries"), row.toWire());
  }
  for (auto row : claims) {
    row.claimDate = yesterday(row.claimDate);
    // The date of service is optional; a claim without one stays without one. The signing dates
    // below are treated alike.
    if (row.dateOfService) row.dateOfService = yesterday(*row.dateOfService);
    onStore(db, [row](Connection& c) { c.insertOrUpdate(InsuranceClaimsCompanion::fromWire(row.toWire())); });
    app.backend().putRow(QStringLiteral("insurance_claims"), row.toWire());
  }
  // A signed consent is dated like the books: adding her on the later day must not give it a new
  // signing time.
  for (auto row : onStore(db, [prefix](Connection& c) {
         return c.selectRows<ConsentsTable>(QStringLiteral("WHERE substr(patient_id, 1, ?) = ?"),
                                            {int(prefix.size()), prefix});
       })) {
    if (row.signedAt) row.signedAt = yesterday(*row.signedAt);
    onStore(db, [row](Connection& c) { c.insertOrUpdate(ConsentsCompanion::fromWire(row.toWire())); });
    app.backend().putRow(QStringLiteral("consents"), row.toWire());
  }
  for (auto row : onStore(db, [prefix](Connection& c) {
         return c.selectRows<IntakeFormsTable>(QStringLiteral("WHERE substr(patient_id, 1, ?) = ?"),
                                               {int(prefix.size()), prefix});
       })) {
    if (row.signedAt) row.signedAt = yesterday(*row.signedAt);
    onStore(db, [row](Connection& c) { c.insertOrUpdate(IntakeFormsCompanion::fromWire(row.toWire())); });
    app.backend().putRow(QStringLiteral("intake_forms"), row.toWire());
  }
  // Taken after the dates were moved and before she is removed or added again, these four maps are
  // what the server must still hold at the end.
  const QMap<QString, Json> postedLedger = serverRows(app, "ledger_entries", prefix);
  const QMap<QString, Json> filedClaims = serverRows(app, "insurance_claims", prefix);
  const QMap<QString, Json> signedConsents = serverRows(app, "consents", prefix);
  const QMap<QString, Json> filedIntake = serverRows(app, "intake_forms", prefix);
  // The sizes are asserted because the comparison below walks these maps, and an empty one would
  // pass without comparing anything.
  ASSERT_EQ(postedLedger.size(), 6);
  ASSERT_EQ(signedConsents.size(), 3);
  ASSERT_EQ(filedIntake.size(), 1);
  ASSERT_EQ(filedClaims.size(), 2);

  // In this case the server learns of the removal first, so the second add has to bring the same
  // rows back. Their deleted flag is among the columns compared with the state from before the
  // removal.
  if (GetParam().takenOutFirst) {
    runTask(demo.removeDemoPatient());
    runTask(sync.syncNow());
    ASSERT_TRUE(app.waitIdle());
    ASSERT_EQ(demoRows(db, QStringLiteral("ledger_entries"), prefix), 0);
    // Nothing may be held after the removal, so that a held row found at the end comes from the
    // second add.
    ASSERT_EQ(sync.snapshot().held, 0);
  }
  ASSERT_NO_FATAL_FAILURE(addAndSync());

  EXPECT_EQ(sync.snapshot().held, 0) << "nothing refused waits on the sync sheet";
  EXPECT_EQ(sync.snapshot().parked, 0);
  // The books must not be waiting in the queue either, as a row still to be sent could be refused
  // later without showing in the two counts above.
  EXPECT_TRUE(runTask(sync.queuedRowIds(QStringLiteral("ledger_entries"))).isEmpty());
  EXPECT_TRUE(runTask(sync.queuedRowIds(QStringLiteral("insurance_claims"))).isEmpty());
  // Reduces a row to the columns that must not change, so that one the server may touch, such as
  // the time of the last update, does not matter. One list serves all four tables because columns
  // a row does not have are skipped.
  const auto posted = [](const Json& row) {
    Json kept;
    for (const char* column : {"id", "patient_id", "type", "amount", "date", "description", "procedure_code",
                               "claim_date", "date_of_service", "status", "total_amount", "insurer_share",
                               "patient_share", "signed_at", "body", "deleted"})
      if (row.contains(column)) kept[column] = row[column];
    return kept;
  };
  for (const auto& [table, before] : {std::pair{"ledger_entries", &postedLedger},
                                      {"insurance_claims", &filedClaims},
                                      {"consents", &signedConsents},
                                      {"intake_forms", &filedIntake}}) {
    // Equal keys mean that no row was lost and none was posted under a new id; the loop then
    // compares the contents row by row. Comparing the dumped text makes a failure show both
    // versions in full.
    const QMap<QString, Json> after = serverRows(app, table, prefix);
    EXPECT_EQ(after.keys(), before->keys()) << table;
    for (auto it = before->begin(); it != before->end(); ++it)
      if (after.contains(it.key()))
        EXPECT_EQ(posted(after[it.key()]).dump(), posted(it.value()).dump()) << table << " " << it.key().toStdString();
  }
  // Two ways of counting agree here: the live rows on this device are as many as after the first
  // add, and the server's rows were compared above.
  EXPECT_EQ(demoRows(db, QStringLiteral("ledger_entries"), prefix), 6) << "four charges and two payments, once";
  EXPECT_EQ(demoRows(db, QStringLiteral("insurance_claims"), prefix), 2);
  // 1055 charged less 194 paid is 861, and times 10,000 that is 8,610,000 toman. A charge or
  // payment posted twice would move this balance.
  EXPECT_EQ(runTask(app.registry().get<LedgerRepository>().getPatientBalance(demo.patientId())),
            Money::fromReal(861.0 * 10000));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// The generator uses the case's name in place of its index, so the tests end in /ADayLater and
// /ADayLaterAfterSheWasTakenOut.
INSTANTIATE_TEST_SUITE_P(Cases, WholeAppDemoAddedAgain, ::testing::ValuesIn(kAddedAgain),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeAppDemoPatient, AMemberWhoIsNotAnAdminMayNotTakeTheDemoOut) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitIdle());
  // runTask passes on the exception thrown in the task. This test adds no demo patient first, so
  // the refusal does not depend on her being there.
  EXPECT_THROW(runTask(app.registry().get<DemoSeedService>().removeDemoPatient()), DemoRemovalNeedsAdmin);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
