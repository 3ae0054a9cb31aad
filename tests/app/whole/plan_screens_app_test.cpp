// The plan screens through the app's own wiring: a dentist opens a patient's
// plans from the profile, starts a plan from the procedure picker and sees
// its body; with a second plan the page lists both under the case's value,
// a card opens the plan's own page and coming back shows what changed there;
// a dentist whose chart write right was taken away sees every plan and no
// control that writes.

#include <QCheckBox>
#include "core/di/service_registry.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/ledger_entry.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/procedure_picker.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "support/app/app_harness.h"
#include "support/app/plan_rows.h"
#include "support/app/procedure_picking.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

namespace qiv::test {
namespace {

// Runs the pdftotext command with "-" so the text comes back on standard output. simplified()
// turns every run of whitespace, line breaks included, into one space, so a phrase that wraps in
// the PDF can still be matched whole. If the tool cannot start or prints nothing, the result is an
// empty string and the caller's text checks fail.
QString planScreensPdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  p.waitForFinished(safetyNetMs(30000));
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Searches both folders a plan PDF may be saved to under the given home and returns full paths,
// sorted by name within each folder. The caller expects exactly one entry in total, so a copy in
// each folder would count as two. A folder that does not exist adds nothing.
QStringList planScreensSavedPdfs(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("treatment-plan-*.pdf")}, QDir::Files, QDir::Name))
      out << dir.filePath(name);
  }
  return out;
}

// Finds the first visible sheet of the given type below any top-level window. Hidden sheets are
// skipped because a closed one may still exist as a child for a while. Null means none is showing,
// so callers poll it both to wait for a sheet to open and to wait for it to go.
template <typename Sheet>
Sheet* planScreensShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (Sheet* sheet : w->findChildren<Sheet*>())
      if (sheet->isVisible()) return sheet;
  return nullptr;
}

// Matches an entry by its value alone and ignores whether it is enabled: an entry that is greyed
// out still counts as offered. Where enabled matters, as for "pdf" during an export, the test
// reads the entries itself.
bool menuOffers(PlanDetailBody* body, const QString& value) {
  for (const auto& e : body->menuEntries())
    if (e.value == value) return true;
  return false;
}

// One long sequence in which each step starts from the state the previous one left. Two plans run
// through it: made[0], created here through the picker, and ps-plan2, put on the backend later.
// Moving or dropping a step changes the plan counts, layouts and visit numbers that later steps
// expect.
TEST(WholeAppPlanScreens, ADentistStartsAPlanFromThePickerAndFollowsItToItsOwnPage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  // The arguments are Persian and dark, so this is the light English look. The texts compared
  // below are English.
  app.setLook(false, false);
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const QString patient = QStringLiteral("ps-p1");
  putPlanPatient(app, patient, "Sara", "Karimi");
  // The clinic's contract with an insurer that pays 70 %, and the patient's coverage under it.
  PayerContract contract{.id = QStringLiteral("ps-k1"),
                         .payerId = QStringLiteral("dana"),
                         .payerNameEn = QStringLiteral("Dana Insurance"),
                         .kind = QStringLiteral("supplementary"),
                         .patientSharePercent = 30};
  // toJson() gives the contract's own fields; the clinic, the change time and the deleted mark are
  // added by hand to complete the backend row. The coverage row below is built the same way, and
  // the shared payerId "dana" ties the two together.
  Json contractRow = contract.toJson();
  contractRow["clinic_id"] = app.demoClinicId();
  contractRow["updated_at"] = planRowTime(DateTime::now());
  contractRow["deleted"] = false;
  app.backend().putRow(QStringLiteral("payer_contracts"), contractRow);
  PatientCoverage coverage{.id = QStringLiteral("ps-c1"),
                           .patientId = patient,
                           .payerId = QStringLiteral("dana"),
                           .payerNameEn = QStringLiteral("Dana Insurance"),
                           .kind = QStringLiteral("supplementary")};
  Json coverageRow = coverage.toJson();
  coverageRow["clinic_id"] = app.demoClinicId();
  coverageRow["updated_at"] = planRowTime(DateTime::now());
  coverageRow["deleted"] = false;
  app.backend().putRow(QStringLiteral("patient_coverages"), coverageRow);
  // The rows so far exist only on the backend. This sync brings them into the app's own store, so
  // it has to come before the patient's page is opened.
  runTask(sync.syncNow());

  // From the profile's tile the patient's plans open, empty: how it works and the example.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  // The tile is picked by its property and not by its caption, so the search does not depend on
  // the language shown. If several matched, the last would win; if none does, the pointer stays
  // null and the assertion stops the test.
  QWidget* plansTile = nullptr;
  for (QWidget* tile : profile->actionTiles())
    if (tile->property("profileTile").toString() == QStringLiteral("patients.treatmentPlans")) plansTile = tile;
  ASSERT_TRUE(plansTile);
  QTest::mouseClick(plansTile, Qt::LeftButton, {}, plansTile->rect().center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<TreatmentPlanPage>() != nullptr; }));
  // A QPointer turns null if the page is destroyed. The test holds on to this page across several
  // navigations and later compares it with the page on show, to prove that coming back lands on
  // the same object.
  QPointer<TreatmentPlanPage> page = app.pageAs<TreatmentPlanPage>();
  EXPECT_EQ(app.location(), QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->layoutShown() == TreatmentPlanPage::Layout::empty; }));
  EXPECT_EQ(page->emptyState()->title(), u"Plan the treatment");
  ASSERT_EQ(page->howItWorksTexts().size(), 4);
  EXPECT_EQ(page->howItWorksTexts()[1], u"1 Pick procedures and teeth — fees fill in from your price list");
  ASSERT_TRUE(page->newPlanControl());
  // The control for a new plan changes with the layout: the empty state's main button here, an
  // icon button with one plan, and the widget named plans:newFab with a list. That is why it is
  // asked for again at each stage and not kept.
  EXPECT_EQ(page->newPlanControl(), page->emptyState()->primaryButton());
  app.shootEveryLook(QStringLiteral("plan_screens"), QStringLiteral("plans_empty"), 1100, 860);
  // Every wrapped line of the empty page stands whole, in either language.
  for (const bool fa : {false, true}) {
    app.setLook(fa, false);
    // Lets the language change reach the layout before heights are measured; otherwise the labels
    // could still have the geometry of the previous text.
    QCoreApplication::processEvents();
    for (const QLabel* label : page->emptyState()->findChildren<QLabel*>())
      if (label->isVisible() && label->wordWrap())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
  }
  app.setLook(false, false);

  // Closing the picker makes no plan.
  ASSERT_TRUE(app.click(page->newPlanControl()));
  ProcedurePickerSheet* sheet = openedProcedurePicker();
  ASSERT_TRUE(sheet);
  // Replaces the picker's discard question with an immediate yes, whatever number it is passed, so
  // requestClose() does not stop to wait for an answer.
  sheet->confirmDiscard = [](int) { return true; };
  sheet->requestClose();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownProcedurePicker() == nullptr; }));
  auto& plans = app.registry().get<TreatmentPlanRepository>();
  // Reads the repository and not the page, so a plan that was stored but not yet drawn would also
  // be caught.
  EXPECT_TRUE(runTask(plans.getPlansForPatient(patient)).empty());

  // A filling on 36 at 1,500 starts the plan; the page shows its body at once.
  ASSERT_TRUE(app.click(page->newPlanControl()));
  sheet = openedProcedurePicker();
  ASSERT_TRUE(sheet);
  pickProcedureWith(sheet, QStringLiteral("D2391"), 36, QStringLiteral("1500"));
  // The page moves from empty to single by itself once the plan is stored; nothing here navigates
  // or syncs. The pointer is checked first because the predicate runs repeatedly while the page is
  // changing.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page && page->layoutShown() == TreatmentPlanPage::Layout::single; }));
  PlanDetailBody* body = page->body();
  ASSERT_TRUE(body);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return body->shownLineIds().size() == 1; }));
  // A snapshot taken before acceptance: made[0].status stays proposed whatever happens later. Only
  // made[0].id is used further down; current statuses are read from the repository again.
  const auto made = runTask(plans.getPlansForPatient(patient));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].status, PlanCodes::proposed);
  const auto lines = runTask(plans.getItemsForPlan(made[0].id));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].toothNumber, 36);
  EXPECT_EQ(lines[0].fee, Money::fromReal(1500));
  const QStringList tile = body->tileTexts(lines[0].id);
  ASSERT_FALSE(tile.isEmpty());
  EXPECT_TRUE(tile.contains(QStringLiteral("Tooth 36"))) << tile.join(u'|').toStdString();
  // The only line is planned and not completed, so the count is 0 done out of 1. headerTexts() is
  // a list of strings and contains() compares whole entries, so the wording must match exactly.
  EXPECT_TRUE(body->headerTexts().contains(QStringLiteral("0 of 1 done")))
      << body->headerTexts().join(u'|').toStdString();
  EXPECT_TRUE(body->acceptButton()->isVisible());
  EXPECT_TRUE(body->addButton()->isVisible());
  // One plan: "New plan" is the top bar's icon.
  ASSERT_TRUE(page->newPlanControl());
  EXPECT_TRUE(qobject_cast<IconButton*>(page->newPlanControl()));
  // The case summary appears only when there are several plans to add up; with the second plan
  // below it has three texts.
  EXPECT_TRUE(page->caseSummaryTexts().isEmpty());
  app.shootEveryLook(QStringLiteral("plan_screens"), QStringLiteral("plans_single"), 1100, 860);

  // Accepting asks with the undecided sum, then marks line and plan accepted.
  ASSERT_TRUE(app.click(body->acceptButton()));
  // This pointer is reused for each question in this test. The dialogs share the object name
  // planQuestion, so each wait looks the dialog up again and also demands that it is visible.
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return (question = app.root()->window()->findChild<QDialog*>(QStringLiteral("planQuestion"))) &&
           question->isVisible();
  }));
  auto* message = question->findChild<QLabel*>(QStringLiteral("planQuestion:message"));
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->text().startsWith(u"The procedures still undecided (")) << message->text().toStdString();
  ASSERT_TRUE(app.click(question->findChild<QWidget*>(QStringLiteral("planQuestion:yes"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The answer is stored asynchronously, so the stored plan is polled. The line's acceptance is
    // then read without a wait of its own, which means it must be written no later than the plan's
    // status.
    const auto now = runTask(plans.getPlansForPatient(patient));
    return now.size() == 1 && now[0].status == PlanCodes::accepted;
  }));
  EXPECT_EQ(runTask(plans.getItemsForPlan(made[0].id))[0].acceptance, PlanCodes::accepted);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !body->acceptButton()->isVisible(); }));
  EXPECT_TRUE(menuOffers(body, QStringLiteral("proposed")));

  // The insurer's estimate of the work still to do, under its caption.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return body->estimate()->loaded() && !body->estimate()->shown().isEmpty(); }));
  ASSERT_EQ(body->estimate()->shown().size(), 1);
  // The contract leaves the patient 30 %. The accepted filling costs 1,500 and is still to do, so
  // the patient's total is 1,500 × 30 / 100 = 450.
  EXPECT_EQ(body->estimate()->shown()[0].estimate.patientTotal, Money::fromReal(450));
  EXPECT_EQ(body->estimate()->shownTexts().value(0), u"For the treatment still to do");

  // The plan PDF, read back: the plan, its line and the insurer's estimate.
  body->chooseMenu(QStringLiteral("pdf"));
  // Checked without a wait: choosing the entry must set the exporting state at once, which is also
  // what disables a second export in the menu read just below.
  EXPECT_TRUE(body->exporting());
  for (const auto& e : body->menuEntries())
    if (e.value == u"pdf") EXPECT_FALSE(e.enabled) << "one export at a time";
  EXPECT_TRUE(menuOffers(body, QStringLiteral("present"))) << "the plan can be presented to the patient";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !body->exporting(); }, 40000));
  const QStringList saved = planScreensSavedPdfs(app.home());
  ASSERT_EQ(saved.size(), 1) << saved.join(u'|').toStdString();
  // Only checked after exporting() has turned false, so the file is complete when it is read. The
  // PDF's text is compared in English, the look the app is in when the export starts.
  const QString text = planScreensPdfText(saved[0]);
  for (const char* expected :
       {"Treatment Plan", "Sara Karimi", "one surface", "Insurance estimate — Dana Insurance", "Patient share"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();

  // A second plan from another device: the page lists both under the case's value.
  putPlanRows(app, patient, QStringLiteral("ps-plan2"), PlanCodes::proposed,
              {{QStringLiteral("ps-l1"), QStringLiteral("D1110"), 800, PlanCodes::completed, PlanCodes::accepted, 1},
               {QStringLiteral("ps-l2"), QStringLiteral("D2740"), 4000, PlanCodes::planned, PlanCodes::undecided, 2}});
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page && page->layoutShown() == TreatmentPlanPage::Layout::list; }));
  // A second wait, because the list layout can appear before the new card has its line counts.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->planCardTexts(QStringLiteral("ps-plan2")).contains(QStringLiteral("1 of 2 done"));
  })) << page->planCardTexts(QStringLiteral("ps-plan2")).join(u'|').toStdString();
  EXPECT_TRUE(page->planCardTexts(QStringLiteral("ps-plan2")).contains(QStringLiteral("2 procedures")));
  // contains() on a string list matches whole entries, so this also checks the singular: "1
  // procedures" would not pass.
  EXPECT_TRUE(page->planCardTexts(made[0].id).contains(QStringLiteral("1 procedure")));
  ASSERT_EQ(page->caseSummaryTexts().size(), 3) << page->caseSummaryTexts().join(u'|').toStdString();
  EXPECT_TRUE(page->caseSummaryTexts()[0].startsWith(u"Proposed"));
  EXPECT_TRUE(page->caseSummaryTexts()[2].startsWith(u"Case acceptance"));
  ASSERT_TRUE(page->newPlanControl());
  EXPECT_EQ(page->newPlanControl()->objectName(), u"plans:newFab");
  app.shootEveryLook(QStringLiteral("plan_screens"), QStringLiteral("plans_list"), 1100, 860);

  // A card opens the plan's own page; visits are headed and numbered.
  ASSERT_TRUE(app.click(page->planCard(QStringLiteral("ps-plan2"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() != nullptr; }));
  QPointer<PlanDetailPage> detail = app.pageAs<PlanDetailPage>();
  EXPECT_EQ(app.location(), QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans/ps-plan2"));
  // The page can be on show before its body exists, and the body before its lines are read, so the
  // wait covers both in that order.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return detail->body() && detail->body()->shownLineIds().size() == 2; }));
  EXPECT_EQ(detail->body()->visitHeaderTexts(), (QStringList{QStringLiteral("Visit 1"), QStringLiteral("Visit 2")}));
  app.shootEveryLook(QStringLiteral("plan_screens"), QStringLiteral("plan_detail"), 1100, 860);

  // Visit 2's own scheduling opens the booking form with the plan visit filled in.
  QWidget* schedule = detail->body()->scheduleControl(2);
  ASSERT_TRUE(schedule);
  EXPECT_FALSE(detail->body()->scheduleControl(1)) << "visit 1's only open line is done";
  ASSERT_TRUE(app.click(schedule));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  // The patient field is read only after the form's patients have loaded, so that the check does
  // not see a field that is still unfilled.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
  EXPECT_EQ(form->patientField()->value(), patient);
  EXPECT_EQ(form->notesField()->toPlainText(), u"Visit 2 · Line ps-l2 #36");
  const DateTime today = form->snapshot().date;
  // Starts from the form's own date at local midnight and adds 24 × 7 = 168 hours, which puts the
  // booking a week ahead and out of the past.
  form->setDate(DateTime::local(today.year(), today.month(), today.day()).add(std::chrono::hours(24 * 7)));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The predicate also acts: on each poll it confirms whichever of these three dialogs is
    // showing, since the save may raise none, one or several in turn. It ends when the form is
    // destroyed or hidden, hence the null check before isVisible().
    for (const char* name : {"booking-past", "booking-issues", "booking-double"})
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = w->findChild<QDialog*>(QString::fromLatin1(name)); d && d->isVisible())
          QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    return !form || !form->isVisible();
  }));
  // Compares with the pointer kept earlier: the same detail page must have stayed underneath the
  // form, and must update itself to show the booking.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() == detail.data(); }));
  // The booked visit shows as scheduled and is no longer offered.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return detail->body()->scheduledChip(2) != nullptr; }));
  EXPECT_FALSE(detail->body()->scheduleControl(2));
  const auto booked = runTask(app.registry().get<AppointmentRepository>().getAppointmentsForPatient(patient));
  ASSERT_EQ(booked.size(), 1);
  // The link between booking and plan is kept on the appointment, as the plan's id plus the visit
  // number. These are the two values that tie it to visit 2.
  EXPECT_EQ(booked[0].planId, QStringLiteral("ps-plan2"));
  EXPECT_EQ(booked[0].visitNumber, 2);

  // A line's sheet moves it to a new visit, which the body heads in its place.
  ASSERT_TRUE(app.click(detail->body()->tileFor(QStringLiteral("ps-l2"))));
  PlanItemSheet* lineSheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (lineSheet = planScreensShown<PlanItemSheet>()) != nullptr; }));
  ASSERT_TRUE(lineSheet->newVisitChip());
  ASSERT_TRUE(app.click(lineSheet->newVisitChip()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Visits 1 and 2 exist, so the new one is 3. ps-l2 was the only line in visit 2, so that
    // heading disappears, and the remaining visits keep their numbers: the result is 1 and 3, not
    // 1 and 2.
    return detail->body()->visitHeaderTexts() == QStringList{QStringLiteral("Visit 1"), QStringLiteral("Visit 3")};
  })) << detail->body()->visitHeaderTexts().join(u'|').toStdString();
  // Index 1 is ps-l2: the repository is expected to return ps-l1 first and to keep that order
  // after the move. The completion check below relies on the same index.
  EXPECT_EQ(runTask(plans.getItemsForPlan(QStringLiteral("ps-plan2")))[1].visitNumber, 3);

  // Completing it through its sheet: done, then undone from the completion notice.
  ASSERT_TRUE(app.click(detail->body()->tileFor(QStringLiteral("ps-l2"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (lineSheet = planScreensShown<PlanItemSheet>()) != nullptr; }));
  ASSERT_TRUE(app.click(lineSheet->completeButton()));
  CompleteItemSheet* completeSheet = nullptr;
  // The sheet becomes visible before it has finished loading, so the confirm button is clicked
  // only once loading() is false.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (completeSheet = planScreensShown<CompleteItemSheet>()) != nullptr && !completeSheet->loading(); }));
  ASSERT_TRUE(app.click(completeSheet->confirmButton()));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return runTask(plans.getItemsForPlan(QStringLiteral("ps-plan2")))[1].status == PlanCodes::completed; }));
  NoticeCard* notice = nullptr;
  // The host may be missing or still showing another notice, so the wait ends only when the
  // current one begins with the completion text. The notice is then read straight away, while it
  // is up.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(app.root()->window());
    notice = host ? host->current() : nullptr;
    return notice && notice->request().message.startsWith(u"Procedure completed");
  }));
  // A charged line's undo is the owner's or a manager's: the dentist is not offered it.
  EXPECT_FALSE(notice->request().action.has_value());

  detail->body()->chooseMenu(QStringLiteral("delete"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return (question = app.root()->window()->findChild<QDialog*>(QStringLiteral("planQuestion"))) &&
           question->isVisible();
  }));
  // ps-plan2 contains completed work, so choosing delete brings a message with nothing to decide:
  // there is no "no" button, and "yes" merely closes it. The repository still has both plans
  // afterwards.
  EXPECT_FALSE(question->findChild<QWidget*>(QStringLiteral("planQuestion:no")));
  ASSERT_TRUE(app.click(question->findChild<QWidget*>(QStringLiteral("planQuestion:yes"))));
  EXPECT_EQ(runTask(plans.getPlansForPatient(patient)).size(), 2u);

  // Back on the overview, which read again.
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<TreatmentPlanPage>() == page.data(); }));
  EXPECT_EQ(page->layoutShown(), TreatmentPlanPage::Layout::list);

  // The first plan has no completed work: deleting it asks, and the list turns into the other plan's body.
  ASSERT_TRUE(app.click(page->planCard(made[0].id)));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() && app.pageAs<PlanDetailPage>()->body(); }));
  detail = app.pageAs<PlanDetailPage>();
  // Nothing in this plan was completed, only accepted, so here the same menu entry leads to a real
  // deletion.
  detail->body()->chooseMenu(QStringLiteral("delete"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return (question = app.root()->window()->findChild<QDialog*>(QStringLiteral("planQuestion"))) &&
           question->isVisible();
  }));
  ASSERT_TRUE(app.click(question->findChild<QWidget*>(QStringLiteral("planQuestion:yes"))));
  // The test does not pop the router: after the deletion the app leaves the plan's page by itself
  // and returns to the same overview object.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<TreatmentPlanPage>() == page.data(); }));
  // With two plans less one, the overview drops from list to single and shows the body of ps-plan2
  // directly.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->layoutShown() == TreatmentPlanPage::Layout::single; }));
  EXPECT_EQ(page->body()->plan().id, QStringLiteral("ps-plan2"));
  EXPECT_EQ(runTask(plans.getPlansForPatient(patient)).size(), 1u);

  // A plan page whose plan is not the patient's says so and offers nothing.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans/no-such-plan")));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return app.pageAs<PlanDetailPage>() && app.pageAs<PlanDetailPage>()->showsMissing(); }));
  EXPECT_EQ(app.pageAs<PlanDetailPage>()->missingState()->title(), u"No treatment plans yet.");
  EXPECT_FALSE(app.pageAs<PlanDetailPage>()->missingState()->primaryButton());
}

// The owner's "Undo completion" of a charged line takes its charge off the
// bill: it asks first, naming the charge; "Cancel" leaves the line done and
// its charge standing, the yes takes both back.
TEST(WholeAppPlanScreens, AnOwnersUndoOfAChargedCompletionAsksFirst) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const QString patient = QStringLiteral("ps-u1");
  putPlanPatient(app, patient, "Sara", "Karimi");
  // Plan and line are already accepted and the fee is 4,000, so completing the line is the only
  // step left before there is a charge to undo.
  putPlanRows(app, patient, QStringLiteral("ps-uplan"), PlanCodes::accepted,
              {{QStringLiteral("ps-ul1"), QStringLiteral("D2740"), 4000, PlanCodes::planned, PlanCodes::accepted, 1}});
  runTask(sync.syncNow());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans/ps-uplan")));
  QPointer<PlanDetailPage> detail;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The pointer is set inside the poll, so the wait also covers the time until the page itself
    // is there.
    detail = app.pageAs<PlanDetailPage>();
    return detail && detail->body() && detail->body()->shownLineIds().size() == 1;
  }));
  auto& plans = app.registry().get<TreatmentPlanRepository>();
  auto& ledger = app.registry().get<LedgerRepository>();
  // Reads the stored line each time it is called, so it can be polled; index 0 is the plan's
  // single line.
  const auto lineStatus = [&] { return runTask(plans.getItemsForPlan(QStringLiteral("ps-uplan")))[0].status; };
  // True while the patient's ledger has a charge of exactly 4,000, the line's fee. The patient is
  // new in this test, so such an entry can only come from completing this line.
  const auto chargeStands = [&] {
    for (const LedgerEntry& e : runTask(ledger.getLedgerForPatient(patient)))
      if (e.type == u"Charge" && e.amount == Money::fromReal(4000)) return true;
    return false;
  };
  // A click on the line's tile once the page stands still: its sheet.
  PlanItemSheet* lineSheet = nullptr;
  // Opens the line's sheet and stores it in lineSheet. The order matters: a previous sheet must be
  // gone first, or the last wait could return that one; then the tile must be visible, background
  // work finished and the window settled, so the click meets a tile that is not moving. It returns
  // a bool because gtest's ASSERT macros cannot be used in a function that returns a value.
  const auto openLineSheet = [&] {
    if (!AppHarness::waitUntil([&] { return planScreensShown<PlanItemSheet>() == nullptr; })) return false;
    if (!AppHarness::waitUntil([&] {
          QWidget* tile = detail && detail->body() ? detail->body()->tileFor(QStringLiteral("ps-ul1")) : nullptr;
          return tile && tile->isVisible();
        }) ||
        !waitForAppWorkBack(app.registry()) || !app.waitSettled())
      return false;
    // The tile is looked up again and not kept from the wait above, since the body may have
    // rebuilt its tiles while the app settled.
    app.click(detail->body()->tileFor(QStringLiteral("ps-ul1")));
    return AppHarness::waitUntil([&] { return (lineSheet = planScreensShown<PlanItemSheet>()) != nullptr; });
  };
  ASSERT_TRUE(openLineSheet());
  ASSERT_TRUE(app.click(lineSheet->completeButton()));
  CompleteItemSheet* completeSheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (completeSheet = planScreensShown<CompleteItemSheet>()) != nullptr && !completeSheet->loading(); }));
  ASSERT_TRUE(app.click(completeSheet->confirmButton()));
  // Both effects are awaited together: the line's status and its charge. The undo question is only
  // worth testing once the charge stands.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return lineStatus() == PlanCodes::completed && chargeStands(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return detail->body()->headerTexts().contains(QStringLiteral("1 of 1 done"));
  })) << detail->body()->headerTexts().join(u'|').toStdString();

  // The question in each look, answered Cancel.
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
      app.setLook(fa, dark);
      ASSERT_TRUE(openLineSheet());
      ASSERT_TRUE(lineSheet->undoButton());
      ASSERT_TRUE(app.click(lineSheet->undoButton()));
      QDialog* question = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] {
        return (question = app.root()->window()->findChild<QDialog*>(QStringLiteral("planQuestion"))) &&
               question->isVisible();
      }));
      saveScreenshot(question, QStringLiteral("undo_completion_question_%1%2")
                                   .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                        dark ? QStringLiteral("_dark") : QString()));
      ASSERT_TRUE(app.click(question->findChild<QWidget*>(QStringLiteral("planQuestion:no"))));
      // The next round opens the sheet and looks for a dialog with the same name, so this one has
      // to be hidden first.
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !question->isVisible(); }));
    }
  app.setLook(false, false);

  // Cancel has to come before yes: it leaves the line completed and the undo on offer, whereas
  // after yes there would be nothing left to undo.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "cancel");
    ASSERT_TRUE(openLineSheet());
    ASSERT_TRUE(lineSheet->undoButton());
    ASSERT_TRUE(app.click(lineSheet->undoButton()));
    QDialog* question = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return (question = app.root()->window()->findChild<QDialog*>(QStringLiteral("planQuestion"))) &&
             question->isVisible();
    }));
    auto* message = question->findChild<QLabel*>(QStringLiteral("planQuestion:message"));
    ASSERT_TRUE(message);
    // The expected amount is built by the clinic's own formatter, so the check follows the
    // clinic's money format and does not spell it out.
    EXPECT_TRUE(message->text().contains(ClinicConfig::instance().isolatedMoney(false, 4000)))
        << message->text().toStdString();
    EXPECT_TRUE(message->text().contains(u"off the patient's bill")) << message->text().toStdString();
    ASSERT_TRUE(app.click(
        question->findChild<QWidget*>(yes ? QStringLiteral("planQuestion:yes") : QStringLiteral("planQuestion:no"))));
    if (yes) {
      ASSERT_TRUE(AppHarness::waitUntil([&] { return lineStatus() != PlanCodes::completed && !chargeStands(); }));
    } else {
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !question->isVisible(); }));
      // Cancel changes nothing that could be polled. Waiting until the app's background work is
      // back gives an unwanted write the time to land before the two checks below.
      ASSERT_TRUE(waitForAppWorkBack(app.registry()));
      EXPECT_EQ(lineStatus(), PlanCodes::completed);
      EXPECT_TRUE(chargeStands()) << "nothing was taken off";
    }
  }
}

TEST(WholeAppPlanScreens, ADentistWithoutTheChartWriteRightReadsEveryPlanWithoutAControlThatWrites) {
  AppHarness app;
  // A dentist whose own exception takes the chart write right away.
  const BackendStandIn::Account reader =
      app.backend().addMember(app.demoClinicId(), QStringLiteral("reader@clinic.test"), QStringLiteral("reader-pass-1"),
                              QStringLiteral("dentist"), QStringLiteral("Parisa Navabi"));
  // Works on a copy of the stored member row and puts it back, so the other fields stay as
  // addMember made them. The role remains dentist; only the capability entry withholds the right.
  // This is done before the app starts, so the sign-in already meets the changed row.
  Json member = *app.backend().row(QStringLiteral("clinic_members"), reader.memberId);
  member["capabilities"] = Json{{"clinicalChartWrite", false}};
  app.backend().putRow(QStringLiteral("clinic_members"), member);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInWith(QStringLiteral("reader@clinic.test"), QStringLiteral("reader-pass-1")))
      << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  app.setLook(false, false);
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const QString patient = QStringLiteral("ps-p2");
  putPlanPatient(app, patient, "Reza", "Amini");
  putPlanRows(app, patient, QStringLiteral("ps-o1"), PlanCodes::accepted,
              {{QStringLiteral("ps-o1a"), QStringLiteral("D2391"), 1500, PlanCodes::planned, PlanCodes::accepted, 1}});
  // The second plan gives the page its list layout, so plan cards can be checked. Its only line
  // has a fee of 0, which the app treats as no fee set.
  putPlanRows(app, patient, QStringLiteral("ps-o2"), PlanCodes::proposed,
              {{QStringLiteral("ps-o2a"), QStringLiteral("D1110"), 0, PlanCodes::planned, PlanCodes::undecided, 1}});
  runTask(sync.syncNow());

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans")));
  QPointer<TreatmentPlanPage> page = app.pageAs<TreatmentPlanPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->layoutShown() == TreatmentPlanPage::Layout::list; }));
  // Null and not merely hidden: without the right the page has no control for a new plan, while
  // both cards are still there to open.
  EXPECT_FALSE(page->newPlanControl());
  EXPECT_TRUE(page->planCard(QStringLiteral("ps-o1")));
  EXPECT_TRUE(page->planCard(QStringLiteral("ps-o2")));

  // Opens the proposed plan with its undecided line. In the first test a proposed plan showed the
  // accept button, so its absence here comes from the missing right and not from the plan being
  // accepted already.
  ASSERT_TRUE(app.click(page->planCard(QStringLiteral("ps-o2"))));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() && app.pageAs<PlanDetailPage>()->body(); }));
  PlanDetailBody* body = app.pageAs<PlanDetailPage>()->body();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return body->shownLineIds().size() == 1; }));
  EXPECT_FALSE(body->canEdit());
  EXPECT_FALSE(body->addButton()->isVisible());
  EXPECT_FALSE(body->acceptButton()->isVisible());
  // Exporting only reads the plan, so it stays in the menu, while deleting changes it and is left
  // out altogether.
  EXPECT_TRUE(menuOffers(body, QStringLiteral("pdf")));
  EXPECT_FALSE(menuOffers(body, QStringLiteral("delete")));
  EXPECT_FALSE(menuOffers(body, QStringLiteral("proposed")));
  // An unpriced line says so in the header and on its tile.
  EXPECT_TRUE(body->headerTexts().contains(QStringLiteral("1 procedure has no fee")));
  EXPECT_TRUE(body->tileTexts(QStringLiteral("ps-o2a")).contains(QStringLiteral("No fee set")));
}

}  // namespace
}  // namespace qiv::test
