// The prescription screens through the app's own wiring: the composition
// root, the route table and the shell, the real encrypted store and the
// local backend. A dentist writes a draft from a template, adds amoxicillin
// for a patient allergic to penicillin, signs despite the warning with a
// reason and prints the script; a receptionist, who has no chart read
// right, is kept out; an assistant outside the patient's dentists reads the
// page only; a draft left by staff whose access ended is found and deleted
// from its own page; an allergy recorded on a colleague's device reaches the
// open profile's safety strip with the next pull.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/json.h"
#include "core/utils/text_helpers.h"
#include "data/alerts/alert_fact_seams.h"
#include "data/patients/offline_patient_repository.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_engine.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patients/summary_pdf.h"
#include "presentation/features/prescription/orphaned_rx_drafts_page.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/saved_files.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/router/router.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QAbstractAnimation>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

namespace qiv::test {
namespace {

// Whether the window's snack bar shows this text now; the notices queued
// ahead of it are closed, so it does not wait out their seconds on the clock.
bool rxNoticeShown(QWidget* w, const QString& text) {
  SnackBarHost* host = SnackBarHost::of(w->window());
  if (!host || !host->current()) return false;
  if (host->current()->request().message == text) return true;
  if (host->queued() > 0) host->current()->close(false);
  return false;
}

template <typename D>
D* rxOpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (D* d : w->findChildren<D*>())
      if (d->isVisible()) return d;
  return nullptr;
}

QString rxPdfFileText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  p.waitForFinished(safetyNetMs(30000));
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QStringList savedScripts(const QString& home) { return savedFiles(home, QStringLiteral("prescription-*.pdf")); }

void rxSignOut(AppHarness& app) {
  runTask(app.registry().get<BackendClient>().auth().signOut(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QString at = app.location();
    return app.settled() && (at.startsWith(QStringLiteral("/welcome")) || at.startsWith(QStringLiteral("/login")));
  })) << app.location().toStdString();
}

void rxClick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// A painted button of a prescription's card.
void rxTapAction(PrescriptionPage* page, const QString& id, const char* action) {
  const QRect button = page->actionRect(id, QString::fromLatin1(action));
  ASSERT_FALSE(button.isEmpty()) << action;
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
}

// How many times the widget is painted while what is queued runs out.
int rxPaintsWhileSettling(QWidget* widget) {
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  widget->installEventFilter(&count);
  settleEvents();
  widget->removeEventFilter(&count);
  return count.paints;
}

void shootRx(AppHarness& app, const QString& name) {
  app.shootEveryLook(QStringLiteral("prescription_app"), name, 1280);
  app.setLook(false, false);
}

Patient firstActivePatient(ServiceRegistry& registry) {
  Patient patient;
  AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  });
  return patient;
}

TEST(RxScreensApp, ADentistWritesFromATemplateSignsDespiteTheWarningAndPrints) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  PatientAlert allergy;
  allergy.id = QStringLiteral("rx-app-allergy");
  allergy.patientId = patient.id;
  allergy.label = QStringLiteral("Penicillin allergy");
  allergy.severity = QStringLiteral("critical");
  allergy.createdAt = DateTime::now();
  runTask(registry.get<PatientAlertRepository>().saveAlert(allergy));
  RxTemplate pain;
  pain.id = QStringLiteral("rx-app-template");
  pain.name = QStringLiteral("After extraction");
  pain.medicationsJson =
      QStringLiteral(R"([{"name":"Ibuprofen","dosage":"400 mg","frequency":"Three times daily",)"
                     R"("duration":"3 days","dose":"1 tablet","form":"tablet","code":"ibuprofen"}])");
  pain.notes = QStringLiteral("Cold compress for the first day");
  pain.createdAt = DateTime::now();
  runTask(registry.get<RxTemplateRepository>().saveTemplate(pain));

  // The profile's tile opens the patient's prescriptions.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.prescriptions") tile = w;
  ASSERT_TRUE(tile);
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")))
      << app.location().toStdString();
  auto* page = app.pageAs<PrescriptionPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->showsProgress(); }));
  ASSERT_TRUE(page->bloc()->state().prescriptions.isEmpty());
  ASSERT_TRUE(page->emptyState()->primaryButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->titleLine().isEmpty(); }));
  shootRx(app, QStringLiteral("empty"));

  // A new prescription from the template's quick-start chip, saved as a draft.
  // The editor has no route of its own: this page pushes it (and the orphaned
  // drafts page does too, for a draft it opens).
  rxClick(page->emptyState()->primaryButton());
  PrescriptionEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->quickStartLoaded() && editor->safetyLoaded(); }));
  ASSERT_TRUE(editor->quickStartChips().contains(pain.id));
  auto* chip = editor->findChild<OrvaneButton*>(QStringLiteral("rx-quick:") + pain.id);
  ASSERT_TRUE(chip);
  rxClick(chip);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->rowCount() == 1; }));
  EXPECT_EQ(editor->notesText()->text(), pain.notes);
  EXPECT_TRUE(editor->dirty());
  // Back with unsaved work asks first; "Keep editing" stays on the editor.
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }));
  // The question names whose prescription would be lost, as the page does.
  EXPECT_EQ(openRxQuestion()->windowTitle(), titleNaming(u"Discard this prescription?", patient.fullName()));
  rxClick(openRxQuestion()->findChild<OrvaneButton*>(QStringLiteral("keepEditing")));
  ASSERT_TRUE(AppHarness::waitUntil([] { return !openRxQuestion(); }));
  EXPECT_EQ(app.pageAs<PrescriptionEditorPage>(), editor);
  rxClick(editor->draftButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PrescriptionPage>() == page; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc()->state().prescriptions.size() == 1; }));
  const Prescription draft = page->bloc()->state().prescriptions.first();
  EXPECT_EQ(draft.status, QStringLiteral("draft"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->actionRect(draft.id, QStringLiteral("sign")).isEmpty(); }));

  // Editing the draft: amoxicillin from the picker is marked with the allergy,
  // and the live report warns of it.
  rxTapAction(page, draft.id, "edit");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->safetyLoaded(); }));
  EXPECT_TRUE(editor->safety().allergies.join(u' ').contains(QStringLiteral("Penicillin")));
  rxClick(editor->addMedicationButton());
  DrugPickerSheet* picker = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = openDrugPicker()) && picker->isVisible(); }));
  EXPECT_FALSE(picker->marksOf(QStringLiteral("amoxicillin")).isEmpty());
  EXPECT_TRUE(picker->marksOf(QStringLiteral("ibuprofen")).isEmpty());
  QWidget* amoxicillin = picker->tileOf(QStringLiteral("amoxicillin"));
  ASSERT_TRUE(amoxicillin);
  saveScreenshot(picker, QStringLiteral("prescription_app_picker"));
  rxClick(amoxicillin);
  ASSERT_EQ(picker->picks().size(), 1);
  rxClick(picker->doneButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->rowCount() == 2; }));
  ASSERT_FALSE(editor->reportCards()->cards().isEmpty());
  EXPECT_TRUE(editor->reportCards()->isVisibleTo(editor));
  // A photo of the paper script while the storage is full stays on this device.
  QImage paper(2400, 1800, QImage::Format_RGB32);
  paper.fill(Qt::white);
  const QString picked = QDir(app.home()).filePath(QStringLiteral("paper-script.JPG"));
  ASSERT_TRUE(paper.save(picked, "JPEG"));
  app.backend().setStorageQuota(qint64(1));
  runTask(editor->attachFiles({picked}));
  ASSERT_EQ(editor->images().size(), 1);
  EXPECT_FALSE(editor->images().first().hasUrl());
  app.backend().setStorageQuota(std::nullopt);
  shootRx(app, QStringLiteral("editor"));
  rxClick(editor->draftButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PrescriptionPage>() == page; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto& list = page->bloc()->state().prescriptions;
    return list.size() == 1 && list.first().medicationsJson.contains(QStringLiteral("amoxicillin"));
  }));
  const Prescription edited = page->bloc()->state().prescriptions.first();
  EXPECT_EQ(edited.id, draft.id);
  EXPECT_EQ(edited.patientId, patient.id);

  // Signing from the card asks for the acknowledgement first.
  QTest::qWait(0);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->actionRect(edited.id, QStringLiteral("sign")).isEmpty(); }));
  rxTapAction(page, edited.id, "sign");
  RxSignDialog* sign = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sign = rxOpenDialog<RxSignDialog>()) != nullptr; }));
  EXPECT_TRUE(sign->needsAcknowledgement());
  EXPECT_EQ(sign->titleText(), titleNaming(u"Sign despite a warning?", patient.fullName()));
  EXPECT_FALSE(sign->confirmButton()->isEnabled());
  saveScreenshot(sign, QStringLiteral("prescription_app_sign_dialog"));
  sign->acknowledgeBox()->setChecked(true);
  sign->reasonText()->setText(QStringLiteral("  Tolerated it last spring  "));
  ASSERT_TRUE(sign->confirmButton()->isEnabled());
  rxClick(sign->confirmButton());
  // The notice follows the write, before or after the list shows the signed
  // script; it is watched for all along, as it stays only a few seconds.
  bool signedNotice = false;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    signedNotice = signedNotice || rxNoticeShown(page, QStringLiteral("Prescription signed."));
    const auto& list = page->bloc()->state().prescriptions;
    return signedNotice && list.size() == 1 && list.first().status == u"signed";
  })) << "notice shown: "
      << signedNotice;
  const Prescription signedRx = page->bloc()->state().prescriptions.first();
  const QList<RxAcknowledgement> acks = readRxAcknowledgements(signedRx.medicationsJson);
  ASSERT_FALSE(acks.isEmpty());
  EXPECT_EQ(acks.first().reason, QStringLiteral("Tolerated it last spring"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cardRect(signedRx.id).isEmpty(); }));
  EXPECT_TRUE(page->actionRect(signedRx.id, QStringLiteral("sign")).isEmpty());
  EXPECT_TRUE(page->actionRect(signedRx.id, QStringLiteral("edit")).isEmpty());
  ASSERT_TRUE(page->extrasOf(signedRx.id));
  EXPECT_TRUE(page->extrasOf(signedRx.id)->findChild<QWidget*>(QStringLiteral("rx-ack-note")));
  // A card with a widget of its own (the rich-text note) measured on each
  // paint repainted the list under it without end.
  settleEvents();
  EXPECT_LE(rxPaintsWhileSettling(page->list()->viewport()), 2) << "the list repaints itself with nothing changed";
  shootRx(app, QStringLiteral("signed"));

  // Printing reads the acknowledgement back from the PDF.
  rxTapAction(page, signedRx.id, "print");
  QStringList saved;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !(saved = savedScripts(app.home())).isEmpty(); }, 30000));
  const QString text = rxPdfFileText(saved.first());
  EXPECT_TRUE(text.contains(QStringLiteral("Amoxicillin"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Reason: Tolerated it last spring"))) << text.toStdString();
  // The photo, read from this device, is printed on its own page.
  EXPECT_TRUE(text.contains(QStringLiteral("Attachments — not a prescription"))) << text.toStdString();

  // The pending-upload retrier sends the photo and links it, signed as the script is.
  // A pass asked while the app's own runs (or that the print's write made
  // stale) does nothing: each look asks for one more. What the print set off
  // ends first. The link is taken even when the script's photo list changes
  // between its read and its write (seen right after the print on loaded
  // cores): a file whose link was not taken would wait out its first retry
  // delay of 30 s, past this wait.
  ASSERT_TRUE(app.waitIdle());
  PendingUploadPass lastPass;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    lastPass = runTask(registry.get<PendingUploadRetrier>().runOnce());
    const auto now = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(signedRx.id));
    return now && !now->images().isEmpty() && now->images().first().hasUrl();
  })) << "last pass: "
      << lastPass.toString().toStdString() << "\n"
      << AppLogger::recentLines().filter(QStringLiteral("pload")).join(u'\n').toStdString();

  // The signed script reached the server.
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app.backend().row(QStringLiteral("prescriptions"), signedRx.id);
    return row && row->value("status", std::string()) == std::string("signed");
  }));

  // The timeline's entry leads back to the page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline);
  QString key;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const TimelineListItem& item : timeline->items())
      if (item.key.contains(signedRx.id)) key = item.key;
    return !key.isEmpty();
  }));
  timeline->activate(key);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
  EXPECT_TRUE(app.pageAs<PrescriptionPage>());
}

TEST(RxScreensApp, AReceptionistIsKeptOutAndAnAssistantOutsideTheScopeReadsOnly) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  Prescription rx;
  rx.id = QStringLiteral("rx-roles-draft");
  rx.patientId = patient.id;
  rx.date = DateTime::now().truncatedToSeconds();
  rx.status = QStringLiteral("draft");
  rx.medicationsJson = QStringLiteral(R"([{"name":"Paracetamol","dosage":"500 mg"}])");
  runTask(registry.get<PrescriptionRepository>().savePrescription(rx));
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("prescriptions"), rx.id).has_value(); }));
  rxSignOut(app);

  // The receptionist.
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  // Without the chart read right of her role the page is not hers to open:
  // the guard keeps her out (a clinic that grants it shows her only Print,
  // as the page's own tests show for a member without the writing rights).
  app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions"));
  ASSERT_TRUE(app.waitSettled());
  EXPECT_FALSE(app.pageAs<PrescriptionPage>()) << app.location().toStdString();
  rxSignOut(app);

  // An assistant who works for one dentist, on a patient of none of them.
  ASSERT_TRUE(app.signIn(QStringLiteral("assistant")));
  Patient outside;
  outside.id = QStringLiteral("rx-outside-patient");
  outside.firstName = QStringLiteral("Nima");
  outside.lastName = QStringLiteral("Outside");
  outside.status = QStringLiteral("active");
  outside.createdAt = DateTime::now();
  runTask(app.registry().get<PatientRepository>().savePatient(outside, false));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + outside.id + QStringLiteral("/prescriptions")));
  auto* page = app.pageAs<PrescriptionPage>();
  ASSERT_TRUE(page) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->viewOnly(); }));
  EXPECT_TRUE(page->readOnlyNotice()->isVisibleTo(page));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->showsProgress(); }));
  EXPECT_FALSE(page->emptyState()->primaryButton());
  EXPECT_FALSE(page->newButton()->isVisible());
  // The store refuses the write as well.
  Prescription attempt;
  attempt.id = QStringLiteral("rx-outside");
  attempt.patientId = outside.id;
  attempt.date = DateTime::now();
  attempt.status = QStringLiteral("draft");
  const RxWriteResult refused = runTask(page->bloc()->create(attempt, false));
  ASSERT_TRUE(refused.refused);
  EXPECT_EQ(*refused.refused, RxWriteOutcome::scopeRefused);
  shootRx(app, QStringLiteral("view_only"));
}

TEST(RxScreensApp, ADraftOfStaffWhoseAccessEndedIsFoundAndDeletedFromItsPage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  // A draft whose author has no membership in the clinic reaches this device
  // with a pull, as one written on another device before its author left.
  Prescription left;
  left.id = QStringLiteral("rx-orphan-1");
  const QString stamp = DateTime::now().toUtc().truncatedToSeconds().toIso8601String();
  app.backend().putRow(QStringLiteral("prescriptions"),
                       Json{{"id", left.id},
                            {"clinic_id", app.demoClinicId()},
                            {"patient_id", patient.id},
                            {"date", stamp},
                            {"medications_json", R"([{"name":"Chlorhexidine 0.12%"}])"},
                            {"doctor_name", ""},
                            {"created_by", "user-who-left"},
                            {"images_json", "[]"},
                            {"status", "draft"},
                            {"updated_at", stamp},
                            {"deleted", false}});
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return runTask(registry.get<PrescriptionRepository>().getPrescriptionById(left.id)).has_value();
  }));

  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  // The alert engine reads the same drafts through its seam, with the patient's providers.
  AlertFactSeams& seams = registry.get<AlertFactSeams>();
  ASSERT_TRUE(seams.orphanedRx.available());
  EXPECT_TRUE(seams.liveTables().contains(QStringLiteral("clinic_members")));
  // Once the clinic's members have reached this device (before, no draft counts).
  EXPECT_TRUE(AppHarness::waitUntil([&] { return runTask(seams.orphanedRx.read(DateTime::now())).size() == 1u; }));

  ASSERT_TRUE(app.go(QStringLiteral("/prescriptions/orphaned")));
  auto* page = app.pageAs<OrphanedRxDraftsPage>();
  ASSERT_TRUE(page) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shownIds().contains(left.id); }, 30000));
  EXPECT_TRUE(page->actionsOffered());
  const QStringList texts = page->shownTexts(left.id);
  EXPECT_EQ(texts.value(0), (patient.firstName + u' ' + patient.lastName).trimmed());
  EXPECT_TRUE(texts.value(1).contains(QStringLiteral("a former team member"))) << texts.value(1).toStdString();
  shootRx(app, QStringLiteral("orphaned"));
  ASSERT_FALSE(page->deleteRect(left.id).isEmpty());
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->deleteRect(left.id).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return openRxQuestion() != nullptr; }));
  auto* confirm = openRxQuestion()->findChild<OrvaneButton*>(QStringLiteral("delete"));
  ASSERT_TRUE(confirm);
  rxClick(confirm);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shown() && page->shown()->isEmpty(); }));
  EXPECT_EQ(runTask(registry.get<PrescriptionRepository>().getPrescriptionById(left.id)), std::nullopt);
}

// The allergy line a safety strip shows; empty for none.
QString rxStripAllergy(const PatientSafetyStrip* strip) {
  if (!strip) return QString();
  for (const SafetyStripLine& line : strip->shownLines())
    if (line.kind == SafetyLineKind::allergy) return line.text;
  return QString();
}

// An allergy a colleague records in the patient's history on her own device
// reaches the profile open here with the next pull, and the prescriptions
// page's strip shows it too.
TEST(RxScreensApp, AnAllergyRecordedOnAnotherDeviceReachesTheOpenProfile) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return profile->safetyStrip() && profile->safetyStrip()->loaded(); }));
  ASSERT_FALSE(rxStripAllergy(profile->safetyStrip()).contains(QStringLiteral("sulfa"), Qt::CaseInsensitive));

  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("colleague@clinic.test"),
                                              QStringLiteral("colleague-pass-1"), QStringLiteral("dentist"));
  SyncedDevice second(QDir(secondHome.path()).filePath(QStringLiteral("colleague.db")), app.backend(), member,
                      UserRole::dentist);
  OfflinePatientRepository secondPatients(*second.db, *second.engine, second.session, *second.permissions,
                                          PatientSeatSync::of(*second.engine));
  second.sync();
  std::optional<Patient> there = runTask(secondPatients.getPatientById(patient.id));
  ASSERT_TRUE(there);
  there->medicalHistoryNotes = QStringLiteral("Allergies: sulfa drugs");
  runTask(secondPatients.savePatient(*there, true));
  second.sync();
  ASSERT_TRUE(second.queued(QStringLiteral("patients")).empty());

  // The pull rewrites the patient's row; the strip follows it without reopening.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return rxStripAllergy(profile->safetyStrip()).contains(QStringLiteral("sulfa"));
  })) << rxStripAllergy(profile->safetyStrip()).toStdString();
  EXPECT_EQ(app.pageAs<PatientProfilePage>(), profile);
  shootRx(app, QStringLiteral("profile_live_allergy"));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
  auto* page = app.pageAs<PrescriptionPage>();
  ASSERT_TRUE(page);
  PatientSafetyStrip* strip = page->findChild<PatientSafetyStrip*>();
  ASSERT_TRUE(strip);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rxStripAllergy(strip).contains(QStringLiteral("sulfa")); }));
  second.stop();
}

// A penicillin allergy the patient told in an interview, not filed into the
// record yet: every paper that states allergies names it where it states
// them, never "Not recorded" over it (the script printed from its card, and
// the patient summary).
TEST(RxScreensApp, AnAllergyToldButNotFiledIsStatedOnThePapersThatStateAllergies) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  InterviewRepository& interviews = registry.get<InterviewRepository>();
  Interview interview;
  interview.id = QStringLiteral("rx-told-interview");
  interview.patientId = patient.id;
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::now();
  runTask(interviews.saveInterview(interview));
  InterviewItem told;
  told.id = QStringLiteral("rx-told-allergy");
  told.interviewId = interview.id;
  told.patientId = patient.id;
  told.attr = QStringLiteral("allergy.current");
  told.text = QStringLiteral("penicillin");
  told.recordedAt = told.createdAt = told.updatedAt = DateTime::now();
  runTask(interviews.saveItems({told}));

  Prescription rx;
  rx.id = QStringLiteral("rx-told-script");
  rx.patientId = patient.id;
  rx.date = DateTime::now().truncatedToSeconds();
  rx.doctorName = QStringLiteral("Dr Told");
  rx.status = QStringLiteral("draft");
  rx.medicationsJson =
      encodeMedications({DrugCatalog::builtIn().byId(QStringLiteral("amoxicillin"))->toMedication(false)});
  runTask(registry.get<PrescriptionRepository>().savePrescription(rx));
  runTask(registry.get<PrescriptionRepository>().savePrescription(
      rx.copyWith(QStringLiteral("Dr Told"), rx.medicationsJson, DateTime::now().truncatedToSeconds())));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
  auto* page = app.pageAs<PrescriptionPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->actionRect(rx.id, QStringLiteral("print")).isEmpty(); }));
  rxTapAction(page, rx.id, "print");
  QStringList saved;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !(saved = savedScripts(app.home())).isEmpty(); }, 30000));
  const QString script = rxPdfFileText(saved.first());
  // The header's alert block stands before the prescriber's line.
  const QString header = script.left(script.indexOf(QStringLiteral("Doctor:")));
  EXPECT_TRUE(header.contains(QStringLiteral("Allergies told in an interview, not filed yet: penicillin")))
      << script.toStdString();
  EXPECT_FALSE(script.contains(QStringLiteral("Not recorded"))) << script.toStdString();

  const PatientSummaryData summary = runTask(registry.get<PatientSummaryPdf>().gather(patient, false));
  const QString paper = PdfReadback(PatientSummaryPdf::layout(summary)->toBytes()).text().simplified();
  const qsizetype alerts = paper.indexOf(QStringLiteral("Allergies and medical alerts"));
  ASSERT_GE(alerts, 0) << paper.toStdString();
  EXPECT_TRUE(paper.mid(alerts).contains(QStringLiteral("Allergies told in an interview, not filed yet: penicillin")))
      << paper.toStdString();
  EXPECT_FALSE(paper.contains(QStringLiteral("Not recorded"))) << paper.toStdString();
}

}  // namespace
}  // namespace qiv::test
