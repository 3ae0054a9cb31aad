// A clinic signed up through the app's own "Create account", with no seeded
// rights: a founder who answers that she treats patients charts a finding,
// plans and completes it, prescribes, signs a visit's wrap-up and takes a
// payment, and every charge and the payment name her provider, as My
// production counts them; the receipt is in toman, the clinic's currency. A founder who answers that she does not is
// told on the chart where she gives herself the rights, does so from Team, and charts.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/status_codes.h"
#include "domain/ledger/payment_request_rules.h"
#include "domain/plans/picked_procedure.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "presentation/features/ledger/statement_pdf.h"
#include "presentation/features/navigation/patient_quick_actions.h"
#include "presentation/features/onboarding/clinic_details_fields.h"
#include "presentation/features/onboarding/setup_wizard_page.h"
#include "presentation/features/onboarding/setup_wizard_parts.h"
#include "presentation/features/reports/my_production_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "support/app/app_harness.h"
#include "support/app/sign_up_code.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

// Finds the first visible Sheet among the descendants of the top-level windows. findChildren looks
// below a window and not at the window itself, so a sheet with no parent at all would be missed.
// Hidden sheets are passed over, and the result is null while none is up, which is why callers
// poll this inside waitUntil.
template <typename Sheet>
Sheet* founderShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (Sheet* sheet : w->findChildren<Sheet*>())
      if (sheet->isVisible()) return sheet;
  return nullptr;
}

// The path alone, without query or fragment, so a comparison with "/home" still holds when the
// location carries parameters.
QString founderPath(AppHarness& app) { return QUrl(app.location()).path(); }

// A new clinic signed up through the app and its wizard answered; the
// founder's answer whether she treats patients is `treats`.
void founderSignsUp(AppHarness& app, bool treats) {
  // A failed ASSERT leaves just this helper, not the test that called it. Each caller therefore
  // checks HasFatalFailure right after the call, and would otherwise go on with a half-made
  // clinic.
  ASSERT_TRUE(app.start());
  // The language is fixed before the first page is used, because later checks read English words,
  // such as the notice on the chart and the "Schedule: " tag in Team.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  auto* signUp = app.page()->findChild<QAbstractButton*>(QStringLiteral("welcome:signUp"));
  ASSERT_TRUE(signUp);
  app.click(signUp);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  // The founder's name given here comes back later as the name of her provider row, so the two
  // texts have to stay equal.
  signUpOnLoginPage(app, QStringLiteral("Nika Dental"), QStringLiteral("Nika Rad"), QStringLiteral("09120005555"),
                    QStringLiteral("nika.rad"), QStringLiteral("founder-pass-1"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  // Reaching the route is not enough: the wizard is looked up only after the clinic's settings
  // have loaded and the app has settled.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::instance().settings.has_value() && app.settled(); }));
  // A QPointer turns null if the page is destroyed, so the ASSERT_TRUE checks on it mean a live
  // page and not merely a pointer that was once set.
  QPointer<SetupWizardPage> wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  ClinicDetailsFields* fields = wizard->fields();
  // Keys of the wizard's first step with what is typed into them. The numbers are typed with
  // spaces, and the Next button must still become enabled.
  const std::pair<const char*, const char*> details[] = {{"clinicPhone", "021 4400 1200"},
                                                         {"clinicMobile", "0912 000 5555"},
                                                         {"clinicCity", "Shiraz"},
                                                         {"clinicAddress", "12 Zand Street"}};
  for (const auto& [key, text] : details) {
    AppTextField* field = fields->field(QString::fromLatin1(key));
    ASSERT_TRUE(field) << key;
    // A field is either a multi-line box or a single line, and a null textEdit() means the latter.
    // Text in the box is typed without clearing it first, so this branch counts on the box being
    // empty.
    if (QPlainTextEdit* lines = field->textEdit()) {
      lines->setFocus();
      QTest::keyClicks(lines, QString::fromLatin1(text));
    } else {
      // Over what the wizard filled in (the mobile the sign-up proved).
      field->lineEdit()->selectAll();
      // On an empty field this key does nothing, so the same steps serve fields with and without a
      // value already in them.
      QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
      app.type(field->lineEdit(), QString::fromLatin1(text));
    }
  }
  // Next is enabled once the required details are in. On failure the wizard's own list of what is
  // missing is printed, which points at the key in the table above that no longer fits.
  ASSERT_TRUE(wizard->nextButton()->isEnabled()) << wizard->stillMissingText().toStdString();
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  // Steps count from 0, so 1 is the second step. The wait also covers the save of the first step's
  // details, so the question is answered with no save in progress.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard->step() == 1 && !wizard->saving(); }));
  // The second step asks; most founders treat, so yes stands first.
  SegmentedChoice* choice = wizard->treatsChoice();
  ASSERT_TRUE(choice);
  ASSERT_TRUE(choice->isVisibleTo(wizard));
  // Checked in both runs and before any click, so a changed default shows up here and not as a
  // puzzling lack of rights later.
  EXPECT_TRUE(wizard->ownerTreats());
  if (!treats) {
    // segmentOf takes the answer the segment stands for, so false is the "no" segment.
    app.click(choice->segmentOf(false));
    EXPECT_FALSE(wizard->ownerTreats());
  }
  ASSERT_TRUE(app.waitForSplashDone());
  // The first pull's card has gone once the clinic's tables are here.
  ASSERT_TRUE(app.waitIdle());
  app.shootEveryLook(QStringLiteral("founder"),
                     treats ? QStringLiteral("wizard_treats") : QStringLiteral("wizard_runs"));
  // Looked up again after the pictures, because the earlier pointer would be null if the page had
  // been rebuilt in between.
  wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  // Choosing a first move ends the wizard. The app has to settle on the home page; otherwise the
  // location and the wizard's error text are printed.
  wizard->tile(SetupWizardPage::FirstMove::app)->tap();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && founderPath(app) == u"/home"; }))
      << app.location().toStdString() << " " << wizard->errorText().value_or(QString()).toStdString();
}

// Permissions is fetched from the registry and asked anew on each call, so this can be polled
// while the rights are still arriving.
bool mayChart(AppHarness& app) {
  return app.registry().get<Permissions>().can(Capability::clinicalChartWrite, {.ignoreScope = true});
}

// Puts the patient straight into the backend and pulls her down, so no patient form is involved.
// The row takes its clinic from the current session, so the founder must be signed in already. The
// id is fixed, which gives one such patient per app.
QString founderPatient(AppHarness& app) {
  const QString id = QStringLiteral("founder-p1");
  app.backend().putRow(QStringLiteral("patients"),
                       Json{{"id", id},
                            {"clinic_id", ClinicSession::instance().clinicId},
                            {"first_name", "Sara"},
                            {"last_name", "Karimi"},
                            {"status", "active"},
                            {"created_at", DateTime::utc(2024, 1, 1).toIso8601String()},
                            {"updated_at", DateTime::now().toUtc().truncatedToSeconds().toIso8601String()},
                            {"deleted", false}});
  // Until this pull the patient exists on the server alone, and the chart opened next reads this
  // device's store.
  runTask(app.registry().get<SyncEngine>().syncNow());
  return id;
}

// The stages build on each other: the plan's charge is needed to tell the visit's charge apart,
// and both, with the payment, are looked up on the server at the end. The fees are chosen to add
// up on the production page: 2,500,000 for the plan's line and 400,000 for the exam make
// 2,900,000.
TEST(WholeAppFounder, AFounderWhoTreatsPatientsDoesAVisitsWorkAndEveryChargeAndPaymentNamesHer) {
  auto timers = std::make_shared<VirtualTimers>(DateTime::now());
  AppHarness app(false);
  // Set before founderSignsUp, which starts the app. The lambdas hold the timers by shared
  // pointer, so they live as long as the registry may ask for them.
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<VisitWrapupTimers>(
        [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
  };
  founderSignsUp(app, true);
  if (HasFatalFailure()) return;
  ServiceRegistry& r = app.registry();
  ClinicSession& session = r.get<ClinicSession>();

  // Her answer made her a provider on the schedule with a dentist's rights,
  // from her own membership row as the server wrote it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return session.providerId.has_value() && mayChart(app); }))
      << "provider " << session.providerId.value_or(QString()).toStdString();
  // Copied once, after the wait has shown it is set. The charges, the payment and the server's
  // rows are compared with this one value.
  const QString provider = *session.providerId;
  EXPECT_TRUE(session.isOwner);
  EXPECT_TRUE(session.isProvider);
  // rxSign and visitSign stand behind the prescription and the wrap-up further down, so a missing
  // right is named here first. imagingWrite is checked here and not used again.
  for (Capability right : {Capability::rxSign, Capability::visitSign, Capability::imagingWrite})
    EXPECT_TRUE(r.get<Permissions>().can(right, {.ignoreScope = true})) << capabilityName(right).toStdString();
  const auto providerRow = app.backend().row(QStringLiteral("providers"), provider);
  ASSERT_TRUE(providerRow);
  EXPECT_EQ(providerRow->value("name", std::string()), "Nika Rad");

  // A finding charted on her patient, with no notice that the chart is read-only.
  const QString patient = founderPatient(app);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1/chart").arg(patient)));
  auto* chart = app.pageAs<OdontogramPage>();
  ASSERT_TRUE(chart);
  // Charted as PLANNED on tooth 36, because the plan made below comes from this finding. The other
  // test makes no plan and charts an EXISTING one.
  const ChartWriteOutcome charted = runTask(
      chart->cubit().addCondition(QStringLiteral("CARIES"), QStringLiteral("PLANNED"), QStringLiteral("O"), 36));
  // Fatal, since the plan, its charge and the final sum all hang on this record.
  ASSERT_EQ(charted.kind, ChartWriteKind::saved) << (charted.error ? errorLogText(charted.error).toStdString() : "");
  EXPECT_EQ(chart->findChild<ReadOnlyNotice*>(QStringLiteral("chartReadOnly")), nullptr);

  // Planned from the chart's button, priced, and completed from the plan's own page.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !chart->cubit().state().records.empty(); }));
  // Pressed only after the wait has seen a record in the cubit's state, because the plan is made
  // from what is charted.
  auto* planButton = chart->findChild<QWidget*>(QStringLiteral("chartPlan"));
  ASSERT_TRUE(planButton);
  app.click(planButton);
  auto& plans = r.get<TreatmentPlanRepository>();
  std::vector<TreatmentPlan> made;
  // The press returns before the plan is stored, so the repository is polled and the list read
  // anew each round. After the wait it holds at least one plan, which makes made[0] valid.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    made = runTask(plans.getPlansForPatient(patient));
    return !made.empty();
  }));
  const QString planId = made[0].id;
  const auto lines = runTask(plans.getItemsForPlan(planId));
  // One finding gives one line. Its id is kept because the charge's id is built from it.
  ASSERT_EQ(lines.size(), 1u);
  const QString lineId = lines[0].id;
  // The fee is set through the repository before the plan's page opens. It is one of the two
  // amounts in the production total at the end.
  runTask(plans.updateItemFee(lineId, Money::fromReal(2500000)));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans/") + planId));
  QPointer<PlanDetailPage> detail;
  // Page, body and tile can each still be missing while the plan loads, so all three are looked up
  // again every round and tested before use.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    detail = app.pageAs<PlanDetailPage>();
    QWidget* tile = detail && detail->body() ? detail->body()->tileFor(lineId) : nullptr;
    return tile && tile->isVisible();
  }));
  // The click waits until the app's background work is done and the page is still. The tile is
  // then fetched afresh, so a list rebuilt meanwhile leaves no stale pointer.
  ASSERT_TRUE(waitForAppWorkBack(r) && app.waitSettled());
  app.click(detail->body()->tileFor(lineId));
  PlanItemSheet* lineSheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (lineSheet = founderShown<PlanItemSheet>()) != nullptr; }));
  ASSERT_TRUE(app.click(lineSheet->completeButton()));
  CompleteItemSheet* completeSheet = nullptr;
  // The sheet can be on screen while it still loads, so confirming waits for both.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (completeSheet = founderShown<CompleteItemSheet>()) != nullptr && !completeSheet->loading(); }));
  ASSERT_TRUE(app.click(completeSheet->confirmButton()));
  auto& ledger = r.get<LedgerRepository>();
  // Reads the patient's ledger anew on each call and hands back a copy, or nothing when no entry
  // has the id, so it can be polled.
  const auto entryOf = [&](const QString& id) -> std::optional<LedgerEntry> {
    for (const LedgerEntry& e : runTask(ledger.getLedgerForPatient(patient)))
      if (e.id == id) return e;
    return std::nullopt;
  };
  // The charge of a completed plan line has the id "tp-" followed by the line's id. Looking for
  // exactly that id ties the charge to this line and not to some other entry of the patient.
  std::optional<LedgerEntry> planCharge;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (planCharge = entryOf(QStringLiteral("tp-") + lineId)).has_value(); }));
  EXPECT_EQ(planCharge->providerId, provider) << "the completed work is hers";

  // A prescription she signs: the server takes a signature only from a signer.
  Prescription rx;
  rx.id = QStringLiteral("founder-rx-1");
  rx.patientId = patient;
  rx.date = DateTime::now().truncatedToSeconds();
  rx.doctorName = QStringLiteral("Nika Rad");
  rx.status = QStringLiteral("draft");
  rx.medicationsJson = QStringLiteral("[]");
  auto& prescriptions = r.get<PrescriptionRepository>();
  // Saved first as a draft and then again, under the same id, as the copy carrying the signer's
  // name and the time of signing. The server's row must therefore end as "signed" and not stay
  // "draft".
  runTask(prescriptions.savePrescription(rx));
  runTask(prescriptions.savePrescription(
      rx.copyWith(QStringLiteral("Nika Rad"), rx.medicationsJson, DateTime::now().truncatedToSeconds())));
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app.backend().row(QStringLiteral("prescriptions"), rx.id);
    return row && row->value("status", std::string()) == "signed";
  })) << "the signed prescription reaches the server";

  // A visit booked without a provider, signed by her: its work is hers.
  Appointment visit;
  visit.id = QStringLiteral("founder-visit-1");
  visit.patientId = patient;
  visit.startTime = DateTime::now().toLocal().truncatedToSeconds();
  visit.endTime = visit.startTime.add(std::chrono::minutes(30));
  // value() falls back to "Chair 1" when the clinic has no operatories, where indexing an empty
  // list would be invalid.
  visit.operatoryId = ClinicConfig::instance().operatories.value(0, QStringLiteral("Chair 1"));
  visit.visitStatus = QStringLiteral("in_chair");
  visit.arrivedAt = visit.startTime;
  visit.createdAt = visit.startTime;
  runTask(r.get<AppointmentRepository>().saveAppointment(visit));
  const QString recordId = runTask(r.get<WrapupLauncher>().ensureVisitRecord(visit));
  // Built directly on the app's own dependencies, with no page around it. The test owns it, so it
  // has to close it itself once the charge has been checked.
  VisitWrapupCubit wrapup(r.get<VisitWrapupCubits>().deps());
  runTask(wrapup.load(recordId, false));
  runTask(wrapup.checkWrite());
  // The exam is added only when the cubit reports no running work after the load and the write
  // check.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !wrapup.state().running; }));
  PickedProcedure exam;
  exam.code = QStringLiteral("D0140");
  exam.name = QStringLiteral("Emergency / limited exam");
  // A fee different from the plan's 2,500,000, so the amount alone shows which work a charge
  // belongs to.
  exam.fee = Money::fromReal(400000);
  runTask(wrapup.addWork({exam}, std::nullopt));
  // Red warnings still open are answered before signing, whatever their number; with none the loop
  // does nothing. The result of sign() is asserted, so a refusal stops the test here.
  for (const WrapupWarning& w : wrapup.state().openRed()) runTask(wrapup.chooseOnWarning(w, QStringLiteral("seen")));
  ASSERT_TRUE(runTask(wrapup.sign(QStringLiteral("Nika Rad"))));
  std::optional<LedgerEntry> visitCharge;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // This charge's id is not known beforehand, so it is found by exclusion: a Charge that is not
    // the plan's. A second unexpected charge would also match, and the amount check below would
    // then help to show it.
    for (const LedgerEntry& e : runTask(ledger.getLedgerForPatient(patient)))
      if (e.type == u"Charge" && e.id != planCharge->id) visitCharge = e;
    return visitCharge.has_value();
  }));
  EXPECT_EQ(visitCharge->amount, Money::fromReal(400000));
  EXPECT_EQ(visitCharge->providerId, provider) << "a visit booked with no provider: the signer's work";
  // Signed on an English screen, the line reads in the language of the paper that prints it.
  EXPECT_EQ(visitCharge->procedureCode, u"D0140");
  EXPECT_EQ(StatementPdf::rowDescription(*visitCharge, true, false), u"معاینه اورژانس");
  EXPECT_EQ(StatementPdf::rowDescription(*visitCharge, false, false), u"Emergency / limited exam");
  wrapup.close();

  // The payment of the patient's first charge goes with it.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  QWidget* profile = app.page();
  // The task is kept and not run to its end here, because it finishes only after the dialog it
  // opens has been answered. runTask collects its result further down.
  auto taking = r.get<PatientQuickActions>().takePayment(profile, patient);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (dialog = profile->window()->findChild<QDialog*>(QStringLiteral("paymentDialog"))) != nullptr; }));
  auto* amount = dialog->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
  ASSERT_TRUE(amount);
  // Whatever the dialog offers is removed first. The 1,000,000 typed then pays part of the
  // 2,900,000 owed, and Return submits it.
  amount->clear();
  app.type(amount, QStringLiteral("1000000"));
  QTest::keyClick(amount, Qt::Key_Return);
  ASSERT_TRUE(runTask(std::move(taking)));
  std::optional<LedgerEntry> payment;
  // Read after the task has finished. One payment was taken, so the match is that payment.
  for (const LedgerEntry& e : runTask(ledger.getLedgerForPatient(patient)))
    if (e.type == u"Payment") payment = e;
  ASSERT_TRUE(payment);
  EXPECT_EQ(payment->providerId, provider);
  // Its receipt, read back, is in toman: the clinic is in Iran.
  {
    // The ledger is read again so that the receipt is built from entries that include the payment
    // just taken.
    const auto entries = runTask(ledger.getLedgerForPatient(patient));
    const PaymentReceipt receipt = buildLedgerPaymentReceipt(*payment, QStringLiteral("Nika Dental"),
                                                             QList<LedgerEntry>(entries.begin(), entries.end()),
                                                             QStringLiteral("Sara Karimi"), std::nullopt);
    for (const bool fa : {true, false}) {
      // A directory of its own for each language, removed with its file at the end of the round.
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // The file must be closed before it is read back, or bytes still in the buffer could be
      // missing from the text.
      file.write(PaymentReceiptPdf::buildDocument(fa, receipt)->toBytes());
      file.close();
      const QString text = pdfTextOfFile(path);
      EXPECT_TRUE(text.contains(fa ? QStringLiteral("تومان") : QStringLiteral("Toman"))) << text.toStdString();
      EXPECT_FALSE(text.contains(u'$')) << text.toStdString();
    }
  }

  // On the server too, and her own production counts both charges.
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // One missing row or one with another provider makes the whole check false, and the wait tries
    // again. A row without provider_id yields a null Json, which never equals the provider's
    // string.
    for (const QString& id : {planCharge->id, visitCharge->id, payment->id}) {
      const auto row = app.backend().row(QStringLiteral("ledger_entries"), id);
      if (!row || row->value("provider_id", Json()) != Json(provider.toStdString())) return false;
    }
    return true;
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/reports/mine")));
  auto* mine = dynamic_cast<MyProductionPage*>(app.page());
  ASSERT_TRUE(mine);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->showsBody(); }));
  // 2,500,000 + 400,000 = 2,900,000. The payment of 1,000,000 is neither added nor taken off, so a
  // headline that mixed money received into production would fail here.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->headline().contains(QStringLiteral("2,900,000")); }))
      << mine->headline().toStdString();
}

// Follows the right from refused to granted: the chart's notice names Team, the Team action is run
// on the founder's own row, and the same chart then takes a finding. The order matters, since the
// notice must be seen before the right is taken.
TEST(WholeAppFounder, AFounderWhoSaidNoIsToldWhereOnTheChartAndTakesTheRightsFromTeam) {
  AppHarness app(false);
  founderSignsUp(app, false);
  if (HasFatalFailure()) return;
  ServiceRegistry& r = app.registry();
  ClinicSession& session = r.get<ClinicSession>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !session.isProvider; })) << "her answer reached her own row";
  // Owning the clinic does not by itself give the right to write in a chart.
  EXPECT_FALSE(mayChart(app));

  // The chart she cannot change says where she takes the right.
  const QString patient = founderPatient(app);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1/chart").arg(patient)));
  ReadOnlyNotice* notice = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The page is asked again each round, because the notice may be added after the route has
    // changed.
    notice = app.page()->findChild<ReadOnlyNotice*>(QStringLiteral("chartReadOnly"));
    return notice != nullptr;
  }));
  auto* words = notice->findChild<QLabel*>();
  ASSERT_TRUE(words);
  // Part of the sentence is enough, but with its curly quotes: the name in them must match what
  // Team calls the step.
  EXPECT_TRUE(words->text().contains(QStringLiteral("open Team and choose \u201CI treat patients\u201D")))
      << words->text().toStdString();
  app.shootEveryLook(QStringLiteral("founder"), QStringLiteral("chart_read_only"));

  // Team offers her own row the step; taken, the chart is hers to change.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/team")));
  auto* shell = app.pageAs<AdminShellPage>();
  ASSERT_TRUE(shell);
  AdminTeamView* view = shell->view();
  QString own;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The id stays empty until the member list has loaded, and no tile is asked for until then.
    // The founder is the one member marked as owner in this new clinic.
    for (const ClinicMember& m : view->cubit()->state().members)
      if (m.isOwner) own = m.id;
    const TeamMemberTile* tile = own.isEmpty() ? nullptr : view->memberTile(own);
    return tile && tile->actions.contains(TeamAction::treatPatients);
  }));
  app.shootEveryLook(QStringLiteral("founder"), QStringLiteral("team_owner_runs"));
  runTask(view->runAction(own, TeamAction::treatPatients));
  // The right and the provider id are waited for together, since having one does not show that the
  // other has arrived.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mayChart(app) && session.providerId.has_value(); }));
  // Her row names her provider on the schedule once its row reached this device.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Two signs that Team has caught up: the step is no longer offered, and the tag names her on
    // the schedule. The tile is looked up again each round, as the list may have been rebuilt.
    const TeamMemberTile* tile = view->memberTile(own);
    return tile && !tile->actions.contains(TeamAction::treatPatients) &&
           tile->tagTexts().contains(QStringLiteral("Schedule: ") + isolatedText(u"Nika Rad"));
  })) << (view->memberTile(own) ? view->memberTile(own)->tagTexts().join(u'|').toStdString() : std::string());
  // Clears notices left by the action, so they do not cover the pictures taken next.
  clearNotices(view);
  app.shootEveryLook(QStringLiteral("founder"), QStringLiteral("team_owner_treats"));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1/chart").arg(patient)));
  auto* chart = app.pageAs<OdontogramPage>();
  ASSERT_TRUE(chart);
  // The page may open with the notice still on it, so its absence is waited for and not checked
  // once.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return chart->findChild<ReadOnlyNotice*>(QStringLiteral("chartReadOnly")) == nullptr; }));
  const ChartWriteOutcome charted = runTask(
      chart->cubit().addCondition(QStringLiteral("CARIES"), QStringLiteral("EXISTING"), QStringLiteral("O"), 46));
  EXPECT_EQ(charted.kind, ChartWriteKind::saved) << (charted.error ? errorLogText(charted.error).toStdString() : "");
  app.shootEveryLook(QStringLiteral("founder"), QStringLiteral("chart_hers"));
}

}  // namespace
}  // namespace qiv::test
