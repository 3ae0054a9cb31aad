// Editors held open while another desk of the clinic changes the same record,
// through the app's own wiring (the composition root, the route table, the
// real store) and a second desk over the local backend on 127.0.0.1.

#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/digits.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_claim_submission_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "presentation/features/claim/claim_cubit.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/patients/patient_form_page.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_signing.h"
#include "presentation/features/reminders/reminders_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/shown_notice.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// A second desk that can work on coverages and claims: it adds three repositories to the patient
// device, built over that device's own store, engine, session and permissions.
class InsuranceDesk : public PatientDevice {
 public:
  InsuranceDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The base class is constructed before this body and before the initialisers of ledger and
    // claims below, so db, engine and permissions already exist when the three repositories are
    // built over them.
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
  }
  ~InsuranceDesk() override {
    // Stops the device first, then releases the repositories while the base class, and with it the
    // store and engine they were built over, is still there. Claims goes before ledger because it
    // was given a plain pointer to it.
    stop();
    claims.reset();
    ledger.reset();
    coverages.reset();
  }
  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  // Must stay declared above claims: members are initialised in the order of declaration, and the
  // initialiser of claims calls ledger.get().
  std::unique_ptr<OfflineLedgerRepository> ledger =
      std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
  std::unique_ptr<OfflineClaimRepository> claims =
      std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
};

// A second desk for the medical history and payer contract tests, with those two repositories
// added to the patient device. The role passed in decides whose desk it is: a dentist's in one
// test, an owner's in the other.
class ClinicDesk : public PatientDevice {
 public:
  ClinicDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    contracts = std::make_unique<OfflinePayerContractRepository>(*db, *engine, session, *permissions);
  }
  // Same order as in the other desks: stop the device, then drop the repositories before the base
  // class takes down what they were built over.
  ~ClinicDesk() override {
    stop();
    contracts.reset();
    intakes.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflinePayerContractRepository> contracts;
};

// A second desk for reminders. It builds on SyncedDevice directly, since its test needs no patient
// records on that side.
class ReminderDesk : public SyncedDevice {
 public:
  ReminderDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    reminders = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
  }
  ~ReminderDesk() override {
    // The device is stopped while the repository still exists, and the repository goes before the
    // base class does.
    stop();
    reminders.reset();
  }
  std::unique_ptr<OfflineReminderRepository> reminders;
};

// Edit Patient is open on this desk; the front desk changes the phone and
// saves; this desk pulls it, then adds an email and a national id and saves.
// The phone the form still shows is not sent back: both desks' changes stand.
TEST(WholeAppOpenEditors, EditPatientSavesOnlyWhatItsMemberChangedOverAnotherDesksPhone) {
  // The form's copy of the patient is made to lag behind the store on purpose: open the form,
  // change the phone on the other desk, pull it here, then save different fields. Changing that
  // order would take away the stale phone the test is about.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  PatientRepository& patients = registry.get<PatientRepository>();
  Patient patient;
  // Polls until the store lists an active patient. The isEmpty() check keeps the first match, so
  // later active patients in the list don't replace it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(patients.getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  // The patient has to be on the backend already, or the other desk's first sync would have no
  // such record to bring down.
  ASSERT_TRUE(app.backend().row(QStringLiteral("patients"), patient.id));

  // Declared before the desk so that it is destroyed after it: the desk's database file lies in
  // this directory and must outlive the device using it.
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  PatientDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                     UserRole::receptionist);
  // Brings the clinic's records into the desk's empty store, so that the patient can be read from
  // it below.
  desk.sync();

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/edit")));
  PatientFormPage* form = nullptr;
  // The page is looked up again on each poll, because the route's page may not be up yet, and its
  // save button is needed below.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    form = app.pageAs<PatientFormPage>();
    return form && form->saveButton() && form->saveButton()->isVisible();
  }));
  // Kept so that the test can show, after the pull, that the open form did not take over the new
  // phone.
  const QString shownPhone = form->field(PatientFormPage::phone)->lineEdit()->text();

  // The front desk's change, pulled here while the form stays open.
  const QString newPhone = QStringLiteral("09127654321");
  // Guards the test's premise: if the patient already had this number, the other desk's edit would
  // change nothing and the later checks would pass without proving anything.
  ASSERT_NE(patient.phoneNumber, std::optional(newPhone));
  {
    // The desk edits a copy of what its own store holds and hands over both, the edited record and
    // the one it started from. The two differ in the phone alone, so that is the desk's change.
    const std::optional<Patient> opened = runTask(desk.patients->getPatientById(patient.id));
    ASSERT_TRUE(opened);
    Patient edited = *opened;
    edited.phoneNumber = newPhone;
    runTask(desk.patients->savePatientEdit(edited, *opened));
  }
  desk.sync();
  // Syncing is repeated inside the wait, and the condition reads this desk's local store: the new
  // phone has to be here, not just on the backend, before the form is saved.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    const auto here = runTask(patients.getPatientById(patient.id));
    return here && here->phoneNumber == newPhone;
  }));
  // The form still shows the old phone although the store has the new one. This is the stale value
  // that the save must not send back.
  ASSERT_EQ(form->field(PatientFormPage::phone)->lineEdit()->text(), shownPhone);

  // The email and national id are typed with the details section open; the toggle is clicked just
  // when it is closed, since a click on an open one would shut it.
  if (!form->detailsOpen()) app.click(form->detailsToggle());
  for (const auto& [field, text] : {std::pair{PatientFormPage::email, QStringLiteral("sara@example.com")},
                                    std::pair{PatientFormPage::nationalId, QStringLiteral("0012345679")}}) {
    // Cleared first so that a value the patient already had isn't left in front of the typed text.
    form->field(field)->lineEdit()->clear();
    app.type(form->field(field)->lineEdit(), text);
  }
  // Set up before the click, because a spy counts just the signals sent after it was attached.
  QSignalSpy saved(form, &PatientFormPage::saved);
  app.click(form->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return saved.count() == 1; }));

  // The email marks the arrival of this desk's save on the backend. Once it is there, the phone in
  // the same row shows whether the save carried the stale number with it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    const auto server = app.backend().row(QStringLiteral("patients"), patient.id);
    return server && server->value("email", Json()) == Json("sara@example.com");
  }));
  const auto server = app.backend().row(QStringLiteral("patients"), patient.id);
  // Had the form written back what it showed, this would be the old phone instead of the front
  // desk's.
  EXPECT_EQ(server->value("phone_number", Json()), Json(newPhone.toStdString())) << server->dump();
  EXPECT_EQ(server->value("national_id", Json()), Json("0012345679")) << server->dump();
  const auto here = runTask(patients.getPatientById(patient.id));
  ASSERT_TRUE(here);
  EXPECT_EQ(here->phoneNumber, newPhone);
  EXPECT_EQ(here->email, QStringLiteral("sara@example.com"));
  // After one more sync the desk must hold its own phone change together with the email and
  // national id typed here, so the merge is checked on both sides.
  desk.sync();
  const auto there = runTask(desk.patients->getPatientById(patient.id));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->phoneNumber, newPhone);
  EXPECT_EQ(there->email, QStringLiteral("sara@example.com"));
  EXPECT_EQ(there->nationalId, QStringLiteral("0012345679"));
}

// The reminders list is open with a tile's menu up; another desk deletes that
// reminder. Once the list redraws without the row, its menu closes: no choice
// is left offered for a reminder the list no longer shows.
TEST(WholeAppOpenEditors, AReminderMenuClosesWhenItsRowGoes) {
  // Two reminders are needed: one whose menu is opened and one that is deleted first, to tell a
  // redraw of the list from the loss of the menu's own row.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Reminder gloves;
  gloves.id = QStringLiteral("rem-gloves");
  gloves.title = QStringLiteral("Order gloves");
  gloves.dueDate = Clock::now().add(72h);
  // Copied from the first reminder, so the two share the due date, three days ahead, and differ in
  // id and title.
  Reminder lab = gloves;
  lab.id = QStringLiteral("rem-lab");
  lab.title = QStringLiteral("Call the lab");
  for (const Reminder& r : {gloves, lab}) runTask(registry.get<ReminderRepository>().saveReminder(r));
  // Both rows must have reached the backend before the other desk syncs, since that desk deletes
  // them by id from its own store.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("reminders"), gloves.id) &&
           app.backend().row(QStringLiteral("reminders"), lab.id);
  }));

  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  ReminderDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                    UserRole::receptionist);
  desk.sync();

  ASSERT_TRUE(app.go(QStringLiteral("/reminders")));
  RemindersPage* page = nullptr;
  // Both tiles must be on the page before the menu is opened, so that the later loss of one is a
  // change the page made while the menu was up.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<RemindersPage>();
    return page && page->tileOf(gloves.id) && page->tileOf(lab.id);
  }));
  // Clicks the middle of the tile's menu area and waits for the menu to show. The QPointer
  // matters: it turns null if the page deletes the menu, where a plain pointer would dangle in the
  // checks below.
  const auto openMenuOf = [&](const QString& id) -> QPointer<QMenu> {
    QTest::mouseClick(page->tileHost(id), Qt::LeftButton, Qt::NoModifier, page->menuRect(id).center());
    QPointer<QMenu> menu;
    AppHarness::waitUntil([&] {
      menu = page->findChild<QMenu*>(QStringLiteral("reminderMenu"));
      return menu && menu->isVisible();
    });
    return menu;
  };

  // Another row going leaves the menu up.
  QPointer<QMenu> menu = openMenuOf(gloves.id);
  ASSERT_TRUE(menu);
  // The control case: the other row is deleted while this menu is open. Without it, a page that
  // closed its menu on each redraw would pass the test too.
  runTask(desk.reminders->deleteReminder(lab.id));
  desk.sync();
  // Waits for the tile to leave the page, not just for the store to change, so the menu is checked
  // after the redraw.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return !page->tileOf(lab.id);
  }));
  EXPECT_TRUE(menu && menu->isVisible());

  // Its own row going closes it.
  runTask(desk.reminders->deleteReminder(gloves.id));
  desk.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return !page->tileOf(gloves.id);
  }));
  // A menu that was deleted and one that was merely hidden both count as closed. It is polled
  // because the closing may come a little after the row has gone.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !menu || !menu->isVisible(); }));
}

// A draft's editor is open on this desk; the surgery's desk corrects the
// draft's line. A note typed here and saved as a draft keeps the correction;
// then, from an editor opened before a second correction, signing is refused
// with the reason, and the corrected draft is still a draft on the server.
TEST(WholeAppOpenEditors, APrescriptionEditorKeepsAnotherDesksCorrectionAndSignsNothingUnseen) {
  // The same draft is corrected twice from the other desk. First the editor has a change to a
  // different part, which is merged; then it is asked to sign lines its member has not seen, which
  // is refused until the editor shows them.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  // Encodes a prescription of one line: the catalogue's entry for the drug with its dose replaced.
  // The ids used must exist in the built-in catalogue, as the lookup is dereferenced unchecked.
  // Two calls with one drug and different doses give lines that differ in the dose.
  const auto lineOf = [](const char* drug, const char* dose) {
    Medication m = DrugCatalog::builtIn().byId(QString::fromLatin1(drug))->toMedication(false);
    m.dose = QString::fromLatin1(dose);
    return encodeMedications({m});
  };
  Prescription draft;
  draft.id = QStringLiteral("rx-two-desks");
  draft.patientId = patient.id;
  draft.date = DateTime::now().truncatedToSeconds();
  draft.doctorName = QStringLiteral("Dr Demo");
  draft.status = QStringLiteral("draft");
  draft.medicationsJson = lineOf("ibuprofen", "1 tablet");
  runTask(registry.get<PrescriptionRepository>().savePrescription(draft));
  // The other desk can correct the draft only after it has come down from the backend, so the
  // draft must be there before that desk's first sync.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("prescriptions"), draft.id).has_value();
  }));

  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                              QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
  RxDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member, UserRole::dentist);
  desk.sync();
  // Makes one correction on the other desk and returns once it is in this desk's store. The desk
  // reads its copy afresh each time, so its edit is based on what was last synced there. An ASSERT
  // in here leaves just the lambda, which is why it returns nothing.
  const auto correct = [&](const QString& lines) {
    const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(draft.id));
    ASSERT_TRUE(there);
    Prescription corrected = *there;
    corrected.medicationsJson = lines;
    runTask(desk.prescriptions->savePrescriptionEdit(corrected, *there));
    desk.sync();
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(draft.id));
      // The stored text is compared as it stands, so the lines must come through the sync with
      // their encoding unchanged.
      return here && here->medicationsJson == lines;
    }));
  };

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
  PrescriptionPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<PrescriptionPage>();
    return page && !page->actionRect(draft.id, QStringLiteral("edit")).isEmpty();
  }));
  // Opens the draft through its row's edit action. Waiting for safetyLoaded() as well as for the
  // page keeps the test from pressing a button on an editor that is still loading.
  const auto openEditor = [&]() -> PrescriptionEditorPage* {
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page->actionRect(draft.id, QStringLiteral("edit")).center());
    PrescriptionEditorPage* editor = nullptr;
    AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); });
    return editor;
  };
  const auto press = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); };

  // The note typed here and the line corrected there both stand.
  PrescriptionEditorPage* editor = openEditor();
  ASSERT_TRUE(editor);
  const QString twoTablets = lineOf("ibuprofen", "2 tablets");
  // Runs after the editor was opened: its member still has "1 tablet" before her while the store
  // now says "2 tablets".
  correct(twoTablets);
  editor->notesText()->setText(QStringLiteral("After meals"));
  press(editor->draftButton());
  // Coming back to the same list page shows that the draft was accepted and the editor closed,
  // unlike a refusal, which leaves the editor in place.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PrescriptionPage>() == page; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("prescriptions"), draft.id);
    return server && server->value("notes", Json()) == Json("After meals");
  }));
  auto server = app.backend().row(QStringLiteral("prescriptions"), draft.id);
  // The editor was opened on "1 tablet" and its member didn't touch the line, so the saved draft
  // must carry the other desk's "2 tablets" beside the note typed here.
  EXPECT_EQ(server->value("medications_json", Json()), Json(twoTablets.toStdString())) << server->dump();

  // Signed from an editor opened before the next correction: refused, said why.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->actionRect(draft.id, QStringLiteral("edit")).isEmpty(); }));
  // A new editor, opened on the merged draft. The next correction then replaces the drug itself,
  // so a signature now would cover ibuprofen on screen and naproxen in the store.
  editor = openEditor();
  ASSERT_TRUE(editor);
  const QString naproxen = lineOf("naproxen", "1 tablet");
  correct(naproxen);
  // Notices left from earlier are removed, so the text awaited below can only come from this
  // signature.
  clearNotices(editor);
  press(editor->signButton());
  // In the app's language, whichever it is.
  const QStringList refusal{rxWriteOutcomeText(RxWriteOutcome::draftChanged, false),
                            rxWriteOutcomeText(RxWriteOutcome::draftChanged, true)};
  // The notice text may be in either language, so both wordings of the same outcome are accepted;
  // the failure message prints what was shown instead.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return refusal.contains(noticeText(editor)); }))
      << noticeText(editor).toStdString();
  EXPECT_EQ(app.pageAs<PrescriptionEditorPage>(), editor);
  // Gives a signature wrongly written here the chance to reach the backend before the row is read;
  // without the sync the server could look untouched merely because nothing had been sent.
  runTask(sync.syncNow());
  server = app.backend().row(QStringLiteral("prescriptions"), draft.id);
  EXPECT_EQ(server->value("status", Json()), Json("draft")) << server->dump();
  EXPECT_EQ(server->value("medications_json", Json()), Json(naproxen.toStdString())) << server->dump();
  const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(draft.id));
  ASSERT_TRUE(here);
  EXPECT_EQ(here->status, QStringLiteral("draft"));
  EXPECT_EQ(here->medicationsJson, naproxen);

  // The editor now shows the draft as the other desk left it, and a signature
  // made there is over what it shows.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The same editor must now hold exactly one row that encodes to the naproxen line. Waiting for
    // this before the next press is what makes the second signature one over seen content.
    return app.pageAs<PrescriptionEditorPage>() == editor && editor->rowLines().size() == 1 &&
           encodeMedications(editor->rowLines()) == naproxen;
  })) << encodeMedications(editor->rowLines()).toStdString();
  // The same button that was refused above now goes through, because what the editor shows and
  // what the store holds agree.
  press(editor->signButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto signedThere = app.backend().row(QStringLiteral("prescriptions"), draft.id);
    return signedThere && signedThere->value("status", Json()) == Json("signed");
  }));
  const auto signedHere = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(draft.id));
  ASSERT_TRUE(signedHere);
  // The drug's name is compared here, not the whole text, so the check doesn't depend on the
  // signed lines being encoded byte for byte like the draft's.
  ASSERT_EQ(rxMedicationsOf(signedHere->medicationsJson).size(), 1);
  EXPECT_EQ(rxMedicationsOf(signedHere->medicationsJson).first().name, rxMedicationsOf(naproxen).first().name);
}

// A draft's editor is open on this desk and its member types a change; the
// surgery's desk corrects the draft meanwhile, and her signature is refused.
// Her change stays on screen and the other desk's is shown beside it, each
// where the other left the part alone; where both changed one part she is
// asked. Signed again, what stands is what the editor then showed.
TEST(WholeAppOpenEditors, AMembersTypedChangeOutlivesHerRefusedSignature) {
  // One case of the refused signature. A null typedNotes or typedDose leaves that field alone, and
  // a null answer means no question is expected. The three signed values are checked twice: in the
  // editor after the refusal and in the store after the second signature.
  struct Road {
    const char* what;
    const char* typedNotes;  // her note, or none
    const char* typedDose;   // her dose of the line, or none
    const char* answer;      // her answer, where she is asked
    const char* signedDrug;  // what the signed script then holds
    const char* signedDose;
    const char* signedNotes;
  };
  // In the first case the desks changed different parts, the note and the line, so both stand
  // without a question. In the other two both changed the one line. The answer decides the line as
  // a whole: keeping hers gives ibuprofen with "2 tablets", taking theirs gives naproxen with "1
  // tablet", never a mix such as naproxen with "2 tablets".
  const Road roads[] = {
      {"her note beside the other desk's line", "After meals", nullptr, nullptr, "naproxen", "1 tablet", "After meals"},
      {"her dose over the other desk's line, kept", nullptr, "2 tablets", "rxFresh:keepMine", "ibuprofen", "2 tablets",
       ""},
      {"her dose over the other desk's line, theirs taken", nullptr, "2 tablets", "rxFresh:takeTheirs", "naproxen",
       "1 tablet", ""},
  };
  for (const Road& road : roads) {
    // Names the case in the failure messages, as the checks below are the same lines for each of
    // them.
    SCOPED_TRACE(road.what);
    // Each case starts an app, a backend member and a desk of its own, so the draft signed in one
    // can't be met by the next, though they use the same id.
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
    ASSERT_TRUE(app.waitForSplashDone());
    ServiceRegistry& registry = app.registry();
    SyncEngine& sync = registry.get<SyncEngine>();
    Patient patient;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
        if (p.status == u"active" && patient.id.isEmpty()) patient = p;
      return !patient.id.isEmpty();
    }));
    // One encoded line from the catalogue with the given dose. It also serves below to find a
    // drug's display name from its catalogue id.
    const auto lineOf = [](const char* drug, const char* dose) {
      Medication m = DrugCatalog::builtIn().byId(QString::fromLatin1(drug))->toMedication(false);
      m.dose = QString::fromLatin1(dose);
      return encodeMedications({m});
    };
    Prescription draft;
    draft.id = QStringLiteral("rx-typed");
    draft.patientId = patient.id;
    draft.date = DateTime::now().truncatedToSeconds();
    draft.doctorName = QStringLiteral("Dr Demo");
    draft.status = QStringLiteral("draft");
    // The starting point for both sides: ibuprofen, "1 tablet", no notes.
    draft.medicationsJson = lineOf("ibuprofen", "1 tablet");
    runTask(registry.get<PrescriptionRepository>().savePrescription(draft));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return app.backend().row(QStringLiteral("prescriptions"), draft.id).has_value();
    }));
    QTemporaryDir deskHome;
    const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                                QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
    RxDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member, UserRole::dentist);
    desk.sync();

    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
    PrescriptionPage* page = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      page = app.pageAs<PrescriptionPage>();
      return page && !page->actionRect(draft.id, QStringLiteral("edit")).isEmpty();
    }));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page->actionRect(draft.id, QStringLiteral("edit")).center());
    PrescriptionEditorPage* editor = nullptr;
    // The editor has to be open on the ibuprofen draft before the correction is made, or there
    // would be no older copy for the signature to be refused over.
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); }));
    // The other desk's correction, pulled here while the editor stands open.
    const QString naproxen = lineOf("naproxen", "1 tablet");
    {
      // The other desk replaces the drug, not just the dose. Waiting until this desk's store holds
      // it makes the signature below meet the change locally.
      const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(draft.id));
      ASSERT_TRUE(there);
      Prescription corrected = *there;
      corrected.medicationsJson = naproxen;
      runTask(desk.prescriptions->savePrescriptionEdit(corrected, *there));
      desk.sync();
      ASSERT_TRUE(AppHarness::waitUntil([&] {
        runTask(sync.syncNow());
        const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(draft.id));
        return here && here->medicationsJson == naproxen;
      }));
    }
    // Typed after the pull. If opening the correction had already altered the editor's row, the
    // dose would be typed into the wrong drug and the "kept" case would end with naproxen.
    if (road.typedNotes) editor->notesText()->setText(QString::fromLatin1(road.typedNotes));
    if (road.typedDose) editor->rowField(0, RxField::dose)->setText(QString::fromLatin1(road.typedDose));
    // Cleared so that the refusal awaited below belongs to the press that follows.
    clearNotices(editor);
    QTest::mouseClick(editor->signButton(), Qt::LeftButton, Qt::NoModifier, editor->signButton()->rect().center());
    const QStringList refusal{rxWriteOutcomeText(RxWriteOutcome::draftChanged, false),
                              rxWriteOutcomeText(RxWriteOutcome::draftChanged, true)};
    ASSERT_TRUE(AppHarness::waitUntil([&] { return refusal.contains(noticeText(editor)); }))
        << noticeText(editor).toStdString();
    // Cases with an answer wait for the question and press the button with that object name. The
    // first case has none; the wait further down then demands that no question is open.
    if (road.answer) {
      ASSERT_TRUE(AppHarness::waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }))
          << "both desks changed the line: she is asked";
      auto* answer = openRxQuestion()->findChild<OrvaneButton*>(QString::fromLatin1(road.answer));
      ASSERT_TRUE(answer);
      QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
    }
    // What the editor shows now: her change where she made one, the other desk's elsewhere.
    const QString drug = rxMedicationsOf(lineOf(road.signedDrug, "x")).first().name;
    // The rows are compared by the drug's display name, looked up from the catalogue id, and by
    // dose. The question must be gone too, because the sign button is to be pressed next and the
    // editor must have settled on the chosen line by then.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return !openRxQuestion() && editor->rowLines().size() == 1 && editor->rowLines().first().name == drug &&
             editor->rowLines().first().dose == QString::fromLatin1(road.signedDose) &&
             editor->notesText()->text() == QString::fromLatin1(road.signedNotes);
    })) << encodeMedications(editor->rowLines()).toStdString()
        << " " << editor->notesText()->text().toStdString();

    // Second press, now over what the editor shows after the merge or the answer; this one has to
    // reach the backend as signed.
    QTest::mouseClick(editor->signButton(), Qt::LeftButton, Qt::NoModifier, editor->signButton()->rect().center());
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      const auto signedThere = app.backend().row(QStringLiteral("prescriptions"), draft.id);
      return signedThere && signedThere->value("status", Json()) == Json("signed");
    })) << noticeText(editor).toStdString();
    const auto signedHere = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(draft.id));
    ASSERT_TRUE(signedHere);
    const QList<Medication> lines = rxMedicationsOf(signedHere->medicationsJson);
    ASSERT_EQ(lines.size(), 1);
    // The signed script must equal what the editor was seen to show before the press, so nothing
    // may have changed between the screen and the signature.
    EXPECT_EQ(lines.first().name, drug);
    EXPECT_EQ(lines.first().dose, QString::fromLatin1(road.signedDose));
    // A script without notes and one with empty notes are taken as the same, which lets the cases
    // without a typed note expect an empty text.
    EXPECT_EQ(signedHere->notes.value_or(QString()), QString::fromLatin1(road.signedNotes));
  }
}

// The patient's insurance page lists a coverage; the front desk records its
// member id; this desk, from the card it still shows, ends the coverage. The
// end and the member id both stand on the server and on both desks.
TEST(WholeAppOpenEditors, EndingACoverageFromItsCardKeepsAnotherDesksMemberId) {
  // The card's copy of the coverage is kept from before the member id was recorded and then used
  // to end the coverage, so a write of the whole old record would wipe the member id.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  // No member id is given, so the one found later can only have come from the other desk.
  const PatientCoverage coverage{.id = QStringLiteral("cov-two-desks"),
                                 .patientId = patient.id,
                                 .payerId = QStringLiteral("tamin"),
                                 .payerNameEn = QStringLiteral("Social Security"),
                                 .payerNameFa = QStringLiteral("تأمین اجتماعی")};
  runTask(registry.get<PatientCoverageRepository>().upsert(coverage));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("patient_coverages"), coverage.id).has_value();
  }));

  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  InsuranceDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                     UserRole::receptionist);
  desk.sync();

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/insurance")));
  PatientInsurancePage* page = nullptr;
  // The insurance page may be the routed page itself or a child of it, so both are tried. It must
  // have finished loading and list the one coverage made above.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.page() ? app.page()->findChild<PatientInsurancePage*>() : nullptr;
    if (!page) page = qobject_cast<PatientInsurancePage*>(app.page());
    return page && !page->loading() && page->coverages().size() == 1;
  }));
  // A copy, not a reference: it has to stay as the card first showed it while the store moves on.
  const PatientCoverage shown = page->coverages().first();

  PatientCoverage recorded = shown;
  recorded.memberId = QStringLiteral("12-345");
  // The other desk's edit takes the copy shown here as its starting record; the two differ in the
  // member id alone.
  runTask(desk.coverages->upsertEdit(recorded, shown));
  desk.sync();
  // Waits until this desk's store has the member id, so the ending below is written over a newer
  // record than the card's.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    for (const PatientCoverage& c : runTask(registry.get<PatientCoverageRepository>().getForPatient(patient.id)))
      if (c.memberId == QStringLiteral("12-345")) return true;
    return false;
  }));

  // Goes through the page's own action with the old copy, in which the member id is still unset.
  // What it changes is the active flag, and that is what may be written.
  runTask(page->setActive(shown, false));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("patient_coverages"), coverage.id);
    return server && server->value("active", Json()) == Json(false);
  }));
  const auto server = app.backend().row(QStringLiteral("patient_coverages"), coverage.id);
  // The row already shows the coverage ended, so a lost member id would be visible here.
  EXPECT_EQ(server->value("member_id", Json()), Json("12-345")) << server->dump();
  desk.sync();
  // Both desks' stores are read through the shared interface. The cast gives the two pointers one
  // type, which the braced list needs in order to be looped over.
  for (PatientCoverageRepository* store :
       {&registry.get<PatientCoverageRepository>(), static_cast<PatientCoverageRepository*>(desk.coverages.get())}) {
    const QList<PatientCoverage> held = runTask(store->getForPatient(patient.id));
    ASSERT_EQ(held.size(), 1);
    EXPECT_FALSE(held.first().active);
    EXPECT_EQ(held.first().memberId, QStringLiteral("12-345"));
  }
}

// A claim's draft is open in this desk's builder; the front desk records the
// referral number, and this desk's list of claims shows it once pulled. What
// this desk's builder changed (the member id) is saved
// by the claims' state holder over it: both stand on the server and on both
// desks.
TEST(WholeAppOpenEditors, AClaimEditKeepsAnotherDesksReferralNumber) {
  // The claims' state holder is driven directly, without opening the builder's page: it saves a
  // claim, another desk edits it, and then it saves a change made from the older copy.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  // Built by hand from the app's registered repositories, so its reads and writes go to the same
  // store that the sync engine fills.
  ClaimCubit cubit(registry.get<LedgerRepository>(), patient.id, registry.get<ClaimRepository>(),
                   registry.get<ClaimSubmissionRepository>(), registry.get<TaminClaimService>(),
                   ClinicSession::instance());
  InsuranceClaim draft{.id = QStringLiteral("claim-two-desks"),
                       .patientId = patient.id,
                       .claimDate = DateTime::now().truncatedToSeconds(),
                       .totalAmount = 1200,
                       .payerName = QStringLiteral("Social Security")};
  // Saved without a starting record, as this claim is new. The edit further down passes one, which
  // is how a change is told from a value merely carried along.
  runTask(cubit.save(draft));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("insurance_claims"), draft.id).has_value();
  }));
  ASSERT_EQ(cubit.state().claims.size(), 1);
  // The builder's copy, taken before the referral number exists. It serves later both as the base
  // of the edit and as the record the edit is compared with.
  const InsuranceClaim opened = cubit.state().claims.first();

  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  InsuranceDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                     UserRole::receptionist);
  desk.sync();
  // The desk reads the claim from its own store and saves against that reading, so the referral
  // number is its one change.
  const auto there = runTask(desk.claims->getClaimsForPatient(patient.id));
  ASSERT_EQ(there.size(), 1);
  InsuranceClaim referred = there.first();
  referred.referralNumber = QStringLiteral("R-77");
  runTask(desk.claims->saveClaimEdit(referred, there.first()));
  desk.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto here = runTask(registry.get<ClaimRepository>().getClaimsForPatient(patient.id));
    return here.size() == 1 && here.first().referralNumber == QStringLiteral("R-77");
  }));
  // The claims list open here shows what was pulled, not the claim as it first read it.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    // Nothing in the test asks the state holder to reload; its list has to follow the store when
    // the sync brings the change in.
    return cubit.state().claims.size() == 1 && cubit.state().claims.first().referralNumber == QStringLiteral("R-77");
  }));

  // Starts from the old copy, so it has no referral number either. Since that is equally unset in
  // both records passed to save(), it isn't a change of this desk's and must not overwrite "R-77".
  InsuranceClaim built = opened;
  built.memberId = QStringLiteral("M-1234");
  runTask(cubit.save(built, opened));
  // The member id arriving on the backend marks this desk's save as sent, after which the referral
  // number in that row can be judged.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("insurance_claims"), draft.id);
    return server && server->value("member_id", Json()) == Json("M-1234");
  }));
  const auto server = app.backend().row(QStringLiteral("insurance_claims"), draft.id);
  EXPECT_EQ(server->value("referral_number", Json()), Json("R-77")) << server->dump();
  desk.sync();
  // Each store must hold one claim carrying both values; a second one would mean that the edit had
  // made a new claim instead of changing this one.
  for (ClaimRepository* store : {&registry.get<ClaimRepository>(), static_cast<ClaimRepository*>(desk.claims.get())}) {
    const QList<InsuranceClaim> held = runTask(store->getClaimsForPatient(patient.id));
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().referralNumber, QStringLiteral("R-77"));
    EXPECT_EQ(held.first().memberId, QStringLiteral("M-1234"));
  }
}

// Edit Patient is open on this desk while the front desk changes the phone:
// the phone typed here too is refused, the form stays open and shows the
// front desk's phone beside this desk's, and nothing is written over it.
// Saved again once seen, this desk's phone stands.
TEST(WholeAppOpenEditors, EditPatientRefusesAPhoneAnotherDeskChangedAndShowsItsValue) {
  // Here both desks change the same field, unlike the first test of this form, so there is nothing
  // to merge: the first save must be refused and the second, made with the other value in view,
  // accepted.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  PatientRepository& patients = registry.get<PatientRepository>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(patients.getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  // Outlives the desk declared after it, whose database file is kept in here.
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  PatientDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                     UserRole::receptionist);
  desk.sync();

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/edit")));
  PatientFormPage* form = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    form = app.pageAs<PatientFormPage>();
    return form && form->saveButton() && form->saveButton()->isVisible();
  }));
  // Two different numbers, so each later check can tell whose phone it is looking at.
  const QString theirs = QStringLiteral("09127654321"), mine = QStringLiteral("09351112233");
  {
    // The desk's edit is made against its own stored copy and touches the phone alone.
    const std::optional<Patient> opened = runTask(desk.patients->getPatientById(patient.id));
    ASSERT_TRUE(opened);
    Patient edited = *opened;
    edited.phoneNumber = theirs;
    runTask(desk.patients->savePatientEdit(edited, *opened));
  }
  desk.sync();
  // The other phone must be in this desk's store before anything is typed, so that the save finds
  // a value its form never showed.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto here = runTask(patients.getPatientById(patient.id));
    return here && here->phoneNumber == theirs;
  }));

  QLineEdit* phone = form->field(PatientFormPage::phone)->lineEdit();
  // Emptied by keystrokes, as a member would do it, so the form sees an edit by hand before the
  // new number is typed.
  phone->selectAll();
  QTest::keyClick(phone, Qt::Key_Delete);
  app.type(phone, mine);
  app.click(form->saveButton());
  ChangedElsewhereNote* note = form->changedElsewhere();
  // The wait for the note stands for the refusal: had the save gone through, the form would have
  // had no other value to report.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return note->isVisible(); }));
  EXPECT_EQ(app.pageAs<PatientFormPage>(), form);
  // The phone is shown under its field, which keeps the member's own.
  EXPECT_TRUE(note->lines().isEmpty()) << note->lines().join(u'\n').toStdString();
  // The marks are looked up by the record's column name, "phone_number", not by the form's own
  // field constant.
  FreshValueMark* mark = form->freshValues()->markOf(QStringLiteral("phone_number"));
  ASSERT_TRUE(mark);
  // Digits may be shown in Persian, depending on the app's language, so both the mark and the
  // field are turned into Latin digits before they are compared.
  EXPECT_TRUE(latinDigits(mark->text()).contains(theirs)) << mark->text().toStdString();
  EXPECT_EQ(latinDigits(phone->text()), mine);
  app.shootEveryLook(QStringLiteral("open_editors"), QStringLiteral("patient_refused_phone_app"));
  // A sync after the refusal, so that a phone written locally in spite of it would show on the
  // backend in the next check.
  runTask(sync.syncNow());
  EXPECT_EQ(app.backend().row(QStringLiteral("patients"), patient.id)->value("phone_number", Json()),
            Json(theirs.toStdString()));

  // Seen: saved again, this desk's phone is the member's choice.
  QSignalSpy saved(form, &PatientFormPage::saved);
  // The same number is saved again without retyping. It passes now because the form has shown the
  // other desk's phone, so the member is overwriting a value she has seen.
  app.click(form->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return saved.count() == 1; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("patients"), patient.id);
    return server && server->value("phone_number", Json()) == Json(mine.toStdString());
  }));
}

// The dentist corrects a draft's Amoxicillin dose on one desk; the
// assistant's editor here, opened before, adds Ibuprofen and saves the draft:
// the correction and the added line both stand. Then both desks correct the
// same line: this desk's save is refused and the editor shows the other dose.
TEST(WholeAppOpenEditors, APrescriptionEditorKeepsAnotherDesksDoseCorrectionBesideItsOwnNewLine) {
  // Merging is tested line by line here: first a correction of one line meets an added line, then
  // both desks correct the same line. The steps share one draft, so the second part starts from
  // the merged two lines.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  // Gives a single medication, not encoded text, because this test builds and compares lists of
  // lines. Called with an empty dose it is used just for the drug's name.
  const auto medication = [](const char* drug, const char* dose) {
    Medication m = DrugCatalog::builtIn().byId(QString::fromLatin1(drug))->toMedication(false);
    m.dose = QString::fromLatin1(dose);
    return m;
  };
  Prescription draft;
  draft.id = QStringLiteral("rx-dose-correction");
  draft.patientId = patient.id;
  draft.date = DateTime::now().truncatedToSeconds();
  draft.doctorName = QStringLiteral("Dr Demo");
  draft.status = QStringLiteral("draft");
  draft.medicationsJson = encodeMedications({medication("amoxicillin", "1 capsule")});
  runTask(registry.get<PrescriptionRepository>().savePrescription(draft));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("prescriptions"), draft.id).has_value();
  }));
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                              QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
  RxDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member, UserRole::dentist);
  desk.sync();
  // Corrects the amoxicillin line and leaves the others as they are. That matters at the second
  // call, when the draft also has the ibuprofen line: the desk must not seem to have changed it.
  const auto correct = [&](const char* dose) {
    const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(draft.id));
    ASSERT_TRUE(there);
    Prescription corrected = *there;
    QList<Medication> lines = decodeMedications(there->medicationsJson);
    for (Medication& m : lines)
      if (m.name == medication("amoxicillin", "").name) m.dose = QString::fromLatin1(dose);
    corrected.medicationsJson = encodeMedications(lines);
    runTask(desk.prescriptions->savePrescriptionEdit(corrected, *there));
    desk.sync();
    // Done once this desk's store holds the same encoded lines, so whatever follows runs against
    // the corrected draft.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(draft.id));
      return here && here->medicationsJson == corrected.medicationsJson;
    }));
  };

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
  PrescriptionPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<PrescriptionPage>();
    return page && !page->actionRect(draft.id, QStringLiteral("edit")).isEmpty();
  }));
  // Clicks the edit action in the draft's row and waits until the editor has loaded its safety
  // data; the callers check the pointer it returns.
  const auto openEditor = [&]() -> PrescriptionEditorPage* {
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page->actionRect(draft.id, QStringLiteral("edit")).center());
    PrescriptionEditorPage* editor = nullptr;
    AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); });
    return editor;
  };
  const auto press = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); };

  PrescriptionEditorPage* editor = openEditor();
  ASSERT_TRUE(editor);
  // The open editor still has amoxicillin at "1 capsule". Its member adds a line and doesn't touch
  // that one, so her save must not bring the old dose back.
  correct("half a capsule");
  editor->addMedications({medication("ibuprofen", "1 tablet")});
  press(editor->draftButton());
  // The list showing again means the draft was saved; the refused save further down stays in the
  // editor instead.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PrescriptionPage>() == page; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("prescriptions"), draft.id);
    // Two lines on the backend mark the merged draft's arrival; before this save the draft had
    // one.
    return server &&
           decodeMedications(QString::fromStdString(server->value("medications_json", std::string()))).size() == 2;
  }));
  const auto server = app.backend().row(QStringLiteral("prescriptions"), draft.id);
  const QList<Medication> lines =
      decodeMedications(QString::fromStdString(server->value("medications_json", std::string())));
  ASSERT_EQ(lines.size(), 2) << server->dump();
  // The order is part of the check: the line that was there stays first and the added one follows.
  // The second half relies on it when it edits row 0.
  EXPECT_EQ(lines[0].name, medication("amoxicillin", "").name);
  EXPECT_EQ(lines[0].dose, QStringLiteral("half a capsule"));
  EXPECT_EQ(lines[1].name, medication("ibuprofen", "").name);
  desk.sync();
  const auto there = runTask(desk.prescriptions->getPrescriptionById(draft.id));
  ASSERT_TRUE(there);
  EXPECT_EQ(decodeMedications(there->medicationsJson), lines);

  // The same line corrected on both desks: refused here, the other dose shown.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->actionRect(draft.id, QStringLiteral("edit")).isEmpty(); }));
  // Opened anew on the merged draft, so its row 0 starts at "half a capsule". Both desks now move
  // away from that dose, one to "2 capsules" and the other to "3 capsules".
  editor = openEditor();
  ASSERT_TRUE(editor);
  // Must come between opening the editor and typing: earlier, the editor would open on the new
  // dose and there would be no clash.
  correct("2 capsules");
  editor->rowField(0, RxField::dose)->setText(QStringLiteral("3 capsules"));
  press(editor->draftButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->changedElsewhere()->isVisible(); }));
  EXPECT_EQ(app.pageAs<PrescriptionEditorPage>(), editor);
  // One line in the note, for the one medication both desks changed. The ibuprofen line is the
  // same on both sides and mustn't be reported.
  ASSERT_EQ(editor->changedElsewhere()->lines().size(), 1);
  EXPECT_TRUE(latinDigits(editor->changedElsewhere()->lines()[0]).contains(QStringLiteral("2 capsules")))
      << editor->changedElsewhere()->lines()[0].toStdString();
  app.shootEveryLook(QStringLiteral("open_editors"), QStringLiteral("prescription_refused_dose_app"));
  // Lets a dose wrongly saved here travel to the backend before the row is read, so that finding
  // "2 capsules" there proves the refusal.
  runTask(sync.syncNow());
  const auto kept = app.backend().row(QStringLiteral("prescriptions"), draft.id);
  EXPECT_EQ(decodeMedications(QString::fromStdString(kept->value("medications_json", std::string())))[0].dose,
            QStringLiteral("2 capsules"));
}

// One desk adds an allergy to the patient's medical history draft while this
// desk's intake editor, opened before, changes another answer and saves: the
// allergy stands on the server and on both desks.
TEST(WholeAppOpenEditors, AMedicalHistoryEditorKeepsAnAllergyAnotherDeskAdded) {
  // The two desks change different answers of one form. The editor keeps showing the older
  // allergies while it saves, so the test fails if the form is written back whole.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  IntakeFormRepository& intakes = registry.get<IntakeFormRepository>();
  IntakeForm draft;
  draft.id = QStringLiteral("intake-two-desks");
  draft.patientId = patient.id;
  draft.chiefComplaint = QStringLiteral("Loose filling");
  // Both sides start from this one allergy, and no conditions are set, so the later values can be
  // traced to the desk that entered them.
  draft.allergies = QStringLiteral("Latex");
  draft.status = QStringLiteral("draft");
  draft.createdAt = DateTime::now().truncatedToSeconds();
  runTask(intakes.saveForm(draft));
  // The draft has to be on the backend before the other desk syncs, as that desk looks it up by
  // id.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("intake_forms"), draft.id).has_value();
  }));
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                              QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
  ClinicDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member, UserRole::dentist);
  desk.sync();

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
  auto* list = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(list);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !list->loading() && list->rowOf(draft.id); }));
  // The editor is opened from the row, before the other desk's change, so it holds the draft with
  // "Latex" alone.
  app.click(list->rowOf(draft.id));
  IntakeEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; }));

  const QString allergies = QStringLiteral("Latex, penicillin");
  {
    // The other desk reads the form from its own store and saves against that reading; the
    // allergies are its one change.
    const auto there = runTask(desk.intakes->getFormById(draft.id));
    ASSERT_TRUE(there);
    IntakeForm added = *there;
    added.allergies = allergies;
    runTask(desk.intakes->saveIntakeEdit(added, *there));
  }
  desk.sync();
  // The longer allergy text must be in this desk's store before the editor saves, or there would
  // be nothing newer for it to overwrite.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto here = runTask(intakes.getFormById(draft.id));
    return here && here->allergies == allergies;
  }));
  ASSERT_EQ(editor->allergies()->toPlainText(), QStringLiteral("Latex"));  // the editor still shows its copy
  // This desk's one change is a condition, which is stored apart from the allergies.
  app.click(editor->conditionChip(QStringLiteral("diabetes")));
  app.click(editor->draftButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<IntakeFormPage>() != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The conditions are stored as JSON text, so finding "diabetes" in it is enough to know that
    // this save has reached the backend.
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("intake_forms"), draft.id);
    return server && server->value("conditions_json", std::string()).find("diabetes") != std::string::npos;
  }));
  const auto server = app.backend().row(QStringLiteral("intake_forms"), draft.id);
  EXPECT_EQ(server->value("allergies", Json()), Json(allergies.toStdString())) << server->dump();
  desk.sync();
  // Checks the two stores with the same loop; the cast brings the desk's pointer to the interface
  // type of the first one.
  for (IntakeFormRepository* store : {&intakes, static_cast<IntakeFormRepository*>(desk.intakes.get())}) {
    const auto held = runTask(store->getFormById(draft.id));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->allergies, allergies);
    // Exactly the one condition chosen here, since the draft was created without any.
    EXPECT_EQ(held->conditions, QList<QString>{QStringLiteral("diabetes")});
  }
}

// The contracts page lists Tamin with a patient share of 30 %; another desk
// changes it to 50 %. This desk, from the card it still shows, turns the
// contract off: 50 % stands. Changing the share from that old copy is refused.
TEST(WholeAppOpenEditors, AContractTurnedOffFromAnOlderCardKeepsAnotherDesksPatientShare) {
  // One old copy of the contract is used twice: to change a field the other desk left alone, which
  // is accepted, and to change the field it did alter, which is refused.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  PayerContract tamin{.id = QStringLiteral("contract-two-desks"),
                      .payerId = QStringLiteral("tamin"),
                      .payerNameEn = QStringLiteral("Social Security"),
                      .payerNameFa = QStringLiteral("تأمین اجتماعی"),
                      .kind = QStringLiteral("basic"),
                      .patientSharePercent = 30};
  runTask(registry.get<PayerContractRepository>().upsert(tamin));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("payer_contracts"), tamin.id).has_value();
  }));
  QTemporaryDir deskHome;
  // An owner, like the member on this desk, because this second desk edits the contract itself.
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("second-owner@clinic.test"),
                                              QStringLiteral("owner-pass-2"), QStringLiteral("owner"));
  ClinicDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member, UserRole::owner);
  desk.sync();

  ASSERT_TRUE(app.go(QStringLiteral("/admin/insurance")));
  InsuranceContractsPage* page = nullptr;
  // The page is looked for among the routed page's children and then as the page itself, and is
  // ready once it lists the one contract.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.page() ? app.page()->findChild<InsuranceContractsPage*>() : nullptr;
    if (!page) page = app.pageAs<InsuranceContractsPage>();
    return page && !page->loading() && page->contracts().size() == 1;
  }));
  // Copied before the other desk's edit, so it keeps 30 % for both attempts below; the next check
  // makes sure of that starting value.
  const PayerContract shown = page->contracts().first();
  ASSERT_EQ(shown.patientSharePercent, 30);
  {
    // The desk raises the share from the 30 % it has synced to 50 %, saving against the record it
    // read.
    const QList<PayerContract> there = runTask(desk.contracts->getAll());
    ASSERT_EQ(there.size(), 1);
    PayerContract raised = there.first();
    raised.patientSharePercent = 50;
    runTask(desk.contracts->upsertEdit(raised, there.first()));
  }
  desk.sync();
  runTask(sync.syncNow());

  // The copy passed in still says 30 %. Turning the contract off changes the active flag alone, so
  // that figure must not be written back.
  runTask(page->setActive(shown, false));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("payer_contracts"), tamin.id);
    return server && server->value("active", Json()) == Json(false);
  }));
  // Read after the backend shows the contract inactive, so this desk's write is already in the row
  // whose share is checked.
  auto server = app.backend().row(QStringLiteral("payer_contracts"), tamin.id);
  EXPECT_EQ(server->value("patient_share_percent", Json()), Json(50.0)) << server->dump();
  desk.sync();
  EXPECT_EQ(runTask(desk.contracts->getAll()).first().patientSharePercent, 50);

  // The share changed from the same old copy: refused, the 50 % kept.
  PayerContract lowered = shown;
  // Three values meet here: the copy says 30, the store 50 and the edit 40. As the share was
  // changed on both sides since the copy was taken, the edit can't be merged, and the repository
  // reports it by throwing.
  lowered.patientSharePercent = 40;
  EXPECT_THROW(runTask(registry.get<PayerContractRepository>().upsertEdit(lowered, shown)), ChangedElsewhereRefused);
  // Would carry up a 40 % that had been stored in spite of the exception, so the last check covers
  // the local write as well as the thrown error.
  runTask(sync.syncNow());
  server = app.backend().row(QStringLiteral("payer_contracts"), tamin.id);
  EXPECT_EQ(server->value("patient_share_percent", Json()), Json(50.0)) << server->dump();
}

}  // namespace
}  // namespace qiv::test
