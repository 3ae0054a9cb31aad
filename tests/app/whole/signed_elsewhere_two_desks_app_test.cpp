// A record's editor is open on this desk while it is a draft; another desk of
// the clinic signs (completes) it, and this desk pulls that before its member
// signs, completes or saves from the editor still open. Through the app's own
// wiring (the composition root, the route table, the real store) and a second
// desk over the local backend on 127.0.0.1: the member is told it was signed on
// another device and is taken to the record as it now stands; nothing of the
// old draft is sent, and the other desk's signature is what both keep. Then
// from a desk apart that never pulled it: the list it returns to tells the
// member that her signature was not kept, and why.

#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/intake/intake_view_page.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_signing.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace qiv::test {
namespace {

// Drives an app and a rival change to the same record, then checks which copy survives and what
// the member reads. The steps of one record type are bundled in a SignRoad, so that the test
// bodies stay the same for prescriptions, intakes and forms. In the first suite a SigningDesk, a
// second device with an intake repository added, pulls the draft, signs it and pushes it while the
// editor is open here. In the second suite there is no other desk: the server's row is rewritten
// while the backend is stopped, and the conflict comes out when it starts again. In both, the
// draft must reach the server before the rival change, since that change is made to the server's
// copy.
class SigningDesk : public RxDevice {
 public:
  SigningDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : RxDevice(storePath, standIn, member, UserRole::dentist) {
    // Built on the store, engine, session and permissions of the base class, which exist once the
    // base constructor has run.
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
  }
  // The device is stopped first and the repository released next, while the base's store and
  // engine that it was built on still exist.
  ~SigningDesk() override {
    stop();
    intakes.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
};

// Encodes one ibuprofen line with the given dose. The checks build their expected text with this
// same function, so a stored "2 tablets" prescription can be compared as a whole string.
QString rxLine(const char* dose) {
  Medication m = DrugCatalog::builtIn().byId(QStringLiteral("ibuprofen"))->toMedication(false);
  m.dose = QString::fromLatin1(dose);
  return encodeMedications({m});
}

void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// One road to a signature. `draft` stores a draft here; `open` opens its
// editor on this desk; `signThere` is the other desk's change and signature;
// `signedHere` says this desk's store holds it signed; `act` is what the
// member does from the editor still open; `told` is what she must read (in
// either language); `shown` says the screen now shows the record as signed;
// `theirs` says a stored copy is the other desk's signed one.
struct SignRoad {
  // Also the name of the test case in the first suite, so it may hold only letters, digits and
  // underscores, and no two roads in one list may share it.
  const char* name;
  const char* table;
  std::function<QString(ServiceRegistry&, const QString& patientId)> draft;
  // Gives null when the list or the editor does not come; the tests assert on that before they
  // act.
  std::function<QWidget*(AppHarness&, const QString& patientId, const QString& id)> open;
  // Left empty by the form road. Calling an empty std::function throws, so a road without it can
  // serve only the suite that rewrites the server's row.
  std::function<void(SigningDesk&, const QString& id)> signThere;
  std::function<bool(ServiceRegistry&, const QString& id)> signedHere;
  std::function<void(AppHarness&, QWidget* editor)> act;
  // Whole texts, compared for equality with the notice on screen, so a change of wording in the
  // app has to be made here too.
  QStringList told;
  std::function<bool(AppHarness&, const QString& id)> shown;
  std::function<bool(const Json& row)> theirs;
};

// GoogleTest finds this by argument lookup and prints the road's name in its messages; without it,
// it would print the struct's raw bytes.
void PrintTo(const SignRoad& road, std::ostream* os) { *os << road.name; }

// The draft carries "1 tablet" and "Dr Demo", where the other desk writes "2 tablets" and "Dr
// Surgery", so any stored copy shows which side it came from. The fixed id finds the same record
// in the app, on the server and on the other desk.
Prescription rxDraft(const QString& patientId) {
  Prescription draft;
  draft.id = QStringLiteral("rx-signed-elsewhere");
  draft.patientId = patientId;
  draft.date = DateTime::now().truncatedToSeconds();
  draft.doctorName = QStringLiteral("Dr Demo");
  draft.status = QStringLiteral("draft");
  draft.medicationsJson = rxLine("1 tablet");
  return draft;
}

// `sign` decides only which button the member presses at the end. Both roads expect the same
// notice and the same surviving record, because saving an old draft over a signed prescription
// must be turned away just as signing it again is.
SignRoad prescriptionRoad(const char* name, bool sign) {
  SignRoad road;
  road.name = name;
  road.table = "prescriptions";
  road.draft = [](ServiceRegistry& registry, const QString& patientId) {
    const Prescription draft = rxDraft(patientId);
    runTask(registry.get<PrescriptionRepository>().savePrescription(draft));
    return draft.id;
  };
  road.open = [](AppHarness& app, const QString& patientId, const QString& id) -> QWidget* {
    if (!app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/prescriptions"))) return nullptr;
    PrescriptionPage* page = nullptr;
    // A non-empty edit rectangle means that the page has come, lists this prescription and still
    // offers it for editing.
    if (!AppHarness::waitUntil([&] {
          page = app.pageAs<PrescriptionPage>();
          return page && !page->actionRect(id, QStringLiteral("edit")).isEmpty();
        }))
      return nullptr;
    // The edit action is known by its rectangle and not as a widget, so the click goes to the
    // list's viewport at that rectangle's centre.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page->actionRect(id, QStringLiteral("edit")).center());
    PrescriptionEditorPage* editor = nullptr;
    // Waits for the safety data as well as for the page, so that the member does not act on an
    // editor still loading.
    AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); });
    return editor;
  };
  road.signThere = [](SigningDesk& desk, const QString& id) {
    const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(id));
    // A fatal assertion inside a lambda leaves the lambda only. The test would go on to its wait
    // for the signature, which then cannot be met.
    ASSERT_TRUE(there);
    Prescription signedThere = *there;
    signedThere.medicationsJson = rxLine("2 tablets");
    signedThere.doctorName = QStringLiteral("Dr Surgery");
    signedThere.status = QStringLiteral("signed");
    signedThere.signedAt = DateTime::now().truncatedToSeconds();
    // The edit is saved together with the copy it started from, so the desk must have pulled the
    // draft before this step.
    runTask(desk.prescriptions->savePrescriptionEdit(signedThere, *there));
  };
  road.signedHere = [](ServiceRegistry& registry, const QString& id) {
    const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(id));
    return here && here->status == u"signed";
  };
  // Captures `sign` by value, since the road outlives the call that builds it.
  road.act = [sign](AppHarness&, QWidget* editor) {
    auto* rx = static_cast<PrescriptionEditorPage*>(editor);
    // The note marks this desk's draft. `theirs` requires the server's notes to be null, so "After
    // meals" turning up there would show that the old draft was sent after all.
    rx->notesText()->setText(QStringLiteral("After meals"));
    press(sign ? rx->signButton() : rx->draftButton());
  };
  road.told = {rxWriteOutcomeText(RxWriteOutcome::alreadySigned, false),
               rxWriteOutcomeText(RxWriteOutcome::alreadySigned, true)};
  // Checks the dose as well as the status, and that no edit action is left: the tile must show the
  // other desk's prescription, not this desk's draft with a new status. A tile not there yet gives
  // false, and the caller polls again.
  road.shown = [](AppHarness& app, const QString& id) {
    PrescriptionPage* page = app.pageAs<PrescriptionPage>();
    if (!page) return false;
    const RxTile* tile = page->tileFor(id);
    return tile && tile->prescription.status == u"signed" &&
           tile->prescription.medicationsJson == rxLine("2 tablets") &&
           page->actionRect(id, QStringLiteral("edit")).isEmpty();
  };
  // A missing key reads as null, so a row without a status or a dose fails the comparison instead
  // of throwing. For the notes, missing and null both mean that nothing was written.
  road.theirs = [](const Json& row) {
    return row.value("status", Json()) == Json("signed") &&
           row.value("medications_json", Json()) == Json(rxLine("2 tablets").toStdString()) &&
           row.value("doctor_name", Json()) == Json("Dr Surgery") && row.value("notes", Json()).is_null();
  };
  return road;
}

// `complete` chooses between completing with a signature and saving as a draft; everything else is
// shared by the two roads.
SignRoad intakeRoad(const char* name, bool complete) {
  SignRoad road;
  road.name = name;
  road.table = "intake_forms";
  road.draft = [](ServiceRegistry& registry, const QString& patientId) {
    IntakeForm draft;
    draft.id = QStringLiteral("intake-signed-elsewhere");
    draft.patientId = patientId;
    draft.chiefComplaint = QStringLiteral("Loose filling");
    draft.allergies = QStringLiteral("Latex");
    draft.status = QStringLiteral("draft");
    draft.createdAt = DateTime::now().truncatedToSeconds();
    runTask(registry.get<IntakeFormRepository>().saveForm(draft));
    return draft.id;
  };
  road.open = [](AppHarness& app, const QString& patientId, const QString& id) -> QWidget* {
    if (!app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/intake"))) return nullptr;
    IntakeFormPage* list = app.pageAs<IntakeFormPage>();
    // The row can be looked up once the list has finished loading, so both conditions are polled
    // together.
    if (!list || !AppHarness::waitUntil([&] { return !list->loading() && list->rowOf(id); })) return nullptr;
    app.click(list->rowOf(id));
    IntakeEditorPage* editor = nullptr;
    AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; });
    return editor;
  };
  road.signThere = [](SigningDesk& desk, const QString& id) {
    const auto there = runTask(desk.intakes->getFormById(id));
    ASSERT_TRUE(there);
    IntakeForm done = *there;
    // Extends the draft's "Latex", so the allergies tell the other desk's copy from this one's
    // even where the status is the same.
    done.allergies = QStringLiteral("Latex, penicillin");
    done.status = QStringLiteral("completed");
    done.signerName = QStringLiteral("Sara Karimi");
    done.signedAt = DateTime::now().truncatedToSeconds();
    runTask(desk.intakes->saveIntakeEdit(done, *there));
  };
  road.signedHere = [](ServiceRegistry& registry, const QString& id) {
    const auto here = runTask(registry.get<IntakeFormRepository>().getFormById(id));
    return here && here->status == u"completed";
  };
  road.act = [complete](AppHarness& app, QWidget* editor) {
    auto* intake = static_cast<IntakeEditorPage*>(editor);
    // The chip is this desk's mark on the draft: `theirs` fails if "diabetes" is found in the
    // conditions on the server.
    app.click(intake->conditionChip(QStringLiteral("diabetes")));
    // Two points make a stroke on the pad. Saving a draft goes without a signature, so that road
    // leaves the pad empty.
    if (complete) {
      intake->signature()->startStroke({20, 20});
      intake->signature()->appendPoint({140, 60});
    }
    app.click(complete ? intake->completeButton() : intake->draftButton());
  };
  road.told = {
      QStringLiteral("This intake was completed and signed on another device, so your changes were not saved. To "
                     "update the answers, open it and start a new form from it."),
      QStringLiteral(
          u"این فرم پذیرش در دستگاه دیگری تکمیل و امضا شده است و تغییرهای شما ذخیره نشد. برای "
          u"به‌روزرسانی پاسخ‌ها، آن را باز کنید و از روی آن فرم تازه‌ای بسازید.")};
  // This check acts as well as looks: it clicks the row, so a true answer leaves the app on the
  // view page. Asked again from there it would say false, because the list is no longer the
  // current page; the caller stops at the first true.
  road.shown = [](AppHarness& app, const QString& id) {
    IntakeFormPage* list = app.pageAs<IntakeFormPage>();
    if (!list || !list->rowOf(id)) return false;
    // A completed intake opens read-only.
    app.click(list->rowOf(id));
    return AppHarness::waitUntil([&] { return app.pageAs<IntakeViewPage>() != nullptr; });
  };
  // Checks what the other desk wrote and also that nothing ticked in the open editor was added to
  // it.
  road.theirs = [](const Json& row) {
    return row.value("status", Json()) == Json("completed") &&
           row.value("allergies", Json()) == Json("Latex, penicillin") &&
           row.value("conditions_json", std::string()).find("diabetes") == std::string::npos;
  };
  return road;
}

// The smallest form that still needs both an answer and a signature. The key "sensitive_teeth"
// comes back in the name of the control the member clicks and in the answers written to the
// server's row, so the three must change together.
FormTemplate whiteningConsent() {
  FormTemplate t;
  t.id = QStringLiteral("clinic-whitening");
  t.code = QStringLiteral("custom_whitening");
  t.titleEn = QStringLiteral("Whitening consent");
  t.titleFa = QStringLiteral(u"رضایت سفیدکردن");
  t.requiresSignature = true;
  FormFieldDef sensitive;
  sensitive.key = QStringLiteral("sensitive_teeth");
  sensitive.type = FormFieldType::yesNo;
  sensitive.labelEn = QStringLiteral("Are your teeth sensitive?");
  sensitive.required = true;
  t.fields = {sensitive};
  return t;
}

// This desk's copy of a filled form (an empty one when it holds none).
FormSubmission formHere(ServiceRegistry& registry, const QString& id) {
  // The repository lists forms by patient, so the id is first turned into its patient with a
  // direct query. The lambda takes the id by value because it is handed to the database to run.
  const QString patientId = runTask(registry.get<AppDatabase>().run([id](Connection& c) {
    return c.scalar(QStringLiteral("SELECT patient_id FROM form_submissions WHERE id = ?"), {id}).toText();
  }));
  for (const FormSubmission& s : runTask(registry.get<FormSubmissionRepository>().getSubmissionsForPatient(patientId)))
    if (s.id == id) return s;
  return {};
}

// The patient's forms list, the draft resumed from it, answered, named,
// signed on the pad and completed (a road of the desk apart only: the fill
// page already leaves, told, a form this desk holds signed).
SignRoad formRoad(const char* name) {
  // Leaves signThere, told, shown and theirs unset. The suite that uses this road calls draft,
  // open, act and signedHere, and brings its own texts and its own check of the stored copy.
  SignRoad road;
  road.name = name;
  road.table = FormSubmissionRepository::kRemoteTable;
  road.draft = [](ServiceRegistry& registry, const QString& patientId) {
    const FormSubmission draft =
        FormSubmission::fromTemplate(whiteningConsent(), QStringLiteral("form-signed-elsewhere"), patientId,
                                     Json::object(), DateTime::now().truncatedToSeconds());
    runTask(registry.get<FormSubmissionRepository>().saveSubmission(draft, std::nullopt));
    return draft.id;
  };
  road.open = [](AppHarness& app, const QString& patientId, const QString& id) -> QWidget* {
    if (!app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/forms"))) return nullptr;
    PatientFormsPage* list = nullptr;
    // The list's rows are known by keys such as "draft:form-signed-elsewhere", so finding this key
    // also shows that the form is still listed as a draft.
    const QString key = QStringLiteral("draft:") + id;
    if (!AppHarness::waitUntil([&] {
          list = app.pageAs<PatientFormsPage>();
          return list && !list->loading() && list->shownRows().contains(key);
        }))
      return nullptr;
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect(key).center());
    FormFillPage* page = nullptr;
    AppHarness::waitUntil([&] { return (page = app.pageAs<FormFillPage>()) != nullptr; });
    return page;
  };
  road.signedHere = [](ServiceRegistry& registry, const QString& id) {
    return formHere(registry, id).status == u"completed";
  };
  road.act = [](AppHarness& app, QWidget* editor) {
    auto* page = static_cast<FormFillPage*>(editor);
    app.settled();
    // The member clicks the "no" control, while both form changes on the server write true for
    // this question, so the stored answer tells the two copies apart.
    app.click(page->findChild<QWidget*>(QStringLiteral("no_sensitive_teeth")));
    // The form scrolls, and clicks and typing need their target in view, so the field is brought
    // in first, and the pad further down.
    page->scroller()->ensureWidgetVisible(page->signerField());
    app.type(page->signerField()->lineEdit(), QStringLiteral("Reza Ahmadi"));
    app.click(page->relationChip(FormSignerRelation::self));
    SignaturePad* pad = page->pad();
    page->scroller()->ensureWidgetVisible(pad);
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 60));
    // A drag needs a move with the button held. In this event no button changes state (NoButton)
    // while the left one is down (LeftButton), which joins the press at 30,60 to the release at
    // 160,100 in one stroke.
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 100), pad->mapToGlobal(QPointF(160, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pad, &move);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(160, 100));
    app.click(page->completeButton());
  };
  return road;
}

// Two record types by two buttons, which makes four cases.
std::vector<SignRoad> signRoads() {
  return {prescriptionRoad("PrescriptionSigned", true), prescriptionRoad("PrescriptionDraftSaved", false),
          intakeRoad("IntakeCompleted", true), intakeRoad("IntakeDraftSaved", false)};
}

// The fixture holds nothing: all that differs between the cases comes in through the parameter.
class WholeAppSignedElsewhere : public ::testing::TestWithParam<SignRoad> {};

TEST_P(WholeAppSignedElsewhere, TheMemberIsToldAndShownTheSignedRecordAndNothingIsSentOverIt) {
  const SignRoad& road = GetParam();
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Keeps the first active patient, as the id is empty only until one is taken. The whole search
    // is polled because the patients may not be in the store yet right after sign-in.
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  const QString table = QString::fromLatin1(road.table);
  const QString id = road.draft(registry, patient.id);
  // Syncs at every poll until the server holds the draft. The other desk gets it from there and
  // has nothing to sign before that.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(table, id).has_value();
  }));
  // Declared before the desk, so that it is destroyed after it: the folder must outlast the
  // database file open inside it.
  QTemporaryDir deskHome;
  // Another account of the same clinic, because the other desk must be able to see the draft and
  // sign it under its own member.
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                              QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
  SigningDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member);
  // Pulls the draft into the other desk's store, where signThere looks it up.
  desk.sync();

  QWidget* editor = road.open(app, patient.id, id);
  ASSERT_TRUE(editor);
  // Signed on the other desk, and pulled here while the editor stays open.
  road.signThere(desk, id);
  // Sends the signature to the server; the wait after it pulls until this desk's own store holds
  // it.
  desk.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return road.signedHere(registry, id);
  }));
  // The pull must not have replaced the page. The road's act casts this widget to its editor type
  // without a check, and the case is about an editor that is still open.
  ASSERT_EQ(app.page(), editor);

  // Clears what was shown earlier, so that the notice read next can only come from the member's
  // own press.
  clearNotices(editor);
  road.act(app, editor);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return road.told.contains(noticeText(app.appWindow())); }))
      << noticeText(app.appWindow()).toStdString();
  // Compares the pointers without looking into the editor, which may already have been destroyed
  // when the page changed.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app.page() != editor; })) << "the editor stayed on the draft";
  EXPECT_TRUE(AppHarness::waitUntil([&] { return road.shown(app, id); })) << "the signed record is not shown";

  // Gives anything the press may have queued its chance to go out, so that a row still the other
  // desk's afterwards means that nothing was sent over it.
  runTask(sync.syncNow());
  const auto server = app.backend().row(table, id);
  ASSERT_TRUE(server);
  EXPECT_TRUE(road.theirs(*server)) << server->dump();
  desk.sync();
  EXPECT_TRUE(road.signedHere(registry, id));
}

// The name function puts the road into the test's name, which then ends in "/PrescriptionSigned"
// and not in a bare index.
INSTANTIATE_TEST_SUITE_P(Roads, WholeAppSignedElsewhere, ::testing::ValuesIn(signRoads()),
                         [](const ::testing::TestParamInfo<SignRoad>& info) { return std::string(info.param.name); });

// The same roads from a desk that had not pulled yet, apart while its member
// signs: the other desk's change (and signature) reached the server first,
// which refuses this desk's signature; the desk takes the server's copy, and
// the list it shows tells the member that her signature was not kept and
// why. `changeThere` is the other desk's change as the server keeps it;
// `standsHere` says this desk's store holds the server's copy again.
struct StaleRoad {
  const char* name;
  // Supplies the steps on this desk. Its own name, such as "Prescription", is not the case's name,
  // which is why two cases can both use "Form".
  SignRoad road;
  std::function<void(Json& row)> changeThere;
  // Has to test something that only the server's copy has. This desk's store already says signed
  // or completed before the sync, so in the cases signed there first the status alone would be
  // true too early.
  std::function<bool(ServiceRegistry&, const QString& id)> standsHere;
  // The English text must come first: the sync sheet's test takes the front one to work out what
  // the sheet should say.
  QStringList told;
};

// Prints the case's own name, not that of the road inside it.
void PrintTo(const StaleRoad& road, std::ostream* os) { *os << road.name; }

// The current sync time in ISO form, moved back by `ago`. At 10:05:00 a call with five minutes
// gives 10:00:00, so a signature dated this way comes before the row's updated_at, which is taken
// with no offset.
std::string serverNow(std::chrono::minutes ago = std::chrono::minutes(0)) {
  return SyncDate::toIso(SyncClock::now().truncatedToSeconds().add(-ago)).toStdString();
}

std::vector<StaleRoad> staleRoads() {
  // Makes a check for one status, used for both intake cases. The allergies are what make it wait:
  // after the member signs, her own copy is already "completed" but still says "Latex", and it
  // turns true once the server's "Latex, penicillin" has come.
  const auto intakeIs = [](const char* status) {
    return [status](ServiceRegistry& registry, const QString& id) {
      const auto here = runTask(registry.get<IntakeFormRepository>().getFormById(id));
      return here && here->status == QString::fromLatin1(status) && here->allergies == u"Latex, penicillin";
    };
  };
  return {
      {"PrescriptionSignedThereFirst",
       prescriptionRoad("Prescription", true),
       [](Json& row) {
         row["medications_json"] = rxLine("2 tablets").toStdString();
         row["doctor_name"] = "Dr Surgery";
         row["status"] = "signed";
         // The time is worked out when the change is applied, not when the list of cases is built,
         // so it stays close to the test's own clock.
         row["signed_at"] = serverNow(std::chrono::minutes(5));
       },
       [](ServiceRegistry& registry, const QString& id) {
         const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(id));
         // The member's own copy is signed too, by "Dr Demo"; the other name shows that it has
         // been replaced.
         return here && here->status == u"signed" && here->doctorName == u"Dr Surgery";
       },
       {QStringLiteral("A signature was not kept: the prescription had been signed on another device first. It is "
                       "shown as it was signed there."),
        QStringLiteral(
            u"امضا نگه داشته نشد: نسخه پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که آنجا امضا "
            u"شد نمایش داده می‌شود.")}},
      {"FormSignedThereFirst",
       formRoad("Form"),
       [](Json& row) {
         // The column holds the answers as JSON text, so a string is written here and not a nested
         // object.
         row["answers_json"] = R"({"sensitive_teeth":true})";
         row["status"] = "completed";
         row["signer_name"] = "Sara Karimi";
         row["signer_relation"] = "self";
         row["signed_at"] = serverNow(std::chrono::minutes(5));
       },
       [](ServiceRegistry& registry, const QString& id) {
         const FormSubmission here = formHere(registry, id);
         // The member signs as "Reza Ahmadi", so this name can only have come from the server's
         // row.
         return here.status == u"completed" && here.signerName == u"Sara Karimi";
       },
       {QStringLiteral("A signature was not kept: the form had been signed on another device first. It is shown as "
                       "it was signed there."),
        QStringLiteral(
            u"امضا نگه داشته نشد: فرم پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که آنجا امضا شد "
            u"نمایش داده می‌شود.")}},
      {"FormChangedThere",
       formRoad("Form"),
       [](Json& row) { row["answers_json"] = R"({"sensitive_teeth":true})"; },
       [](ServiceRegistry& registry, const QString& id) {
         const FormSubmission here = formHere(registry, id);
         // The store said completed after the member signed. Being a draft again, with the answer
         // written on the server, shows that the signature was taken back and the server's change
         // taken in.
         return here.status == u"draft" && here.answers.value("sensitive_teeth", false);
       },
       {QStringLiteral("A signature was not kept: the form changed on another device before it reached the clinic. "
                       "It is not signed: it is a draft again, with what you typed kept over that change. Check it "
                       "with the patient and sign again."),
        QStringLiteral(
            u"امضا نگه داشته نشد: فرم پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده بود. امضا نشده "
            u"است و دوباره پیش‌نویس است، با آنچه وارد کردید روی همان تغییر؛ آن را همراه بیمار بررسی کنید و "
            u"دوباره امضا کنید.")}},
      {"IntakeCompletedThereFirst",
       intakeRoad("Intake", true),
       [](Json& row) {
         // Changes the allergies along with the status, since the check looks at both.
         row["allergies"] = "Latex, penicillin";
         row["status"] = "completed";
         row["signer_name"] = "Sara Karimi";
         row["signed_at"] = serverNow(std::chrono::minutes(5));
       },
       intakeIs("completed"),
       {QStringLiteral("A signature was not kept: the intake had been completed on another device first. It is "
                       "shown as it was completed there."),
        QStringLiteral(
            u"امضا نگه داشته نشد: فرم پذیرش پیش‌تر در دستگاهی دیگر تکمیل شده بود. همان‌گونه که "
            u"آنجا تکمیل شد نمایش داده می‌شود.")}},
      {"IntakeChangedThere",
       intakeRoad("Intake", true),
       [](Json& row) { row["allergies"] = "Latex, penicillin"; },
       intakeIs("draft"),
       {QStringLiteral("A signature was not kept: the intake changed on another device before it reached the "
                       "clinic. It is not signed: it is a draft again, with the answers given kept over that change. "
                       "Check it with the patient and complete and sign it again."),
        QStringLiteral(
            u"امضا نگه داشته نشد: فرم پذیرش پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده "
            u"بود. امضا نشده است و دوباره پیش‌نویس است، با پاسخ‌های داده‌شده روی همان تغییر؛ آن را همراه "
            u"بیمار بررسی کنید و دوباره تکمیل و امضا کنید.")}},
  };
}

// Both tests of this suite run for every case of staleRoads, five cases each.
class WholeAppSignedElsewhereApart : public ::testing::TestWithParam<StaleRoad> {};

TEST_P(WholeAppSignedElsewhereApart, TheListTellsTheMemberHerSignatureWasNotKept) {
  const StaleRoad& stale = GetParam();
  const SignRoad& road = stale.road;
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
  const QString table = QString::fromLatin1(road.table);
  const QString id = road.draft(registry, patient.id);
  // The draft must be on the server before the backend stops, as the rival change is made to that
  // row.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(table, id).has_value();
  }));

  // This desk is apart; the other desk's change reaches the server meanwhile.
  app.stopBackend();
  // The harness can still read and write the rows while the backend is stopped, so the change goes
  // in without passing through any desk.
  std::optional<Json> theirs = app.backend().row(table, id);
  ASSERT_TRUE(theirs);
  stale.changeThere(*theirs);
  (*theirs)["updated_at"] = serverNow();
  // Stored with a fresh updated_at, so that the row shows as changed since this desk last saw it.
  app.backend().putRow(table, *theirs);

  // Opens from this desk's own store, which knows nothing of the change and still offers the
  // draft.
  QWidget* editor = road.open(app, patient.id, id);
  ASSERT_TRUE(editor);
  road.act(app, editor);
  // With no server to ask, the signature is accepted here: the editor is left and the store holds
  // the record as signed. Both must be true before the backend returns, or there would be no
  // signature for it to refuse.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.page() != editor && road.signedHere(registry, id); }));
  // Kept so that the test can check later that the member is still on this same page when the
  // notice comes.
  QWidget* list = app.page();
  ASSERT_TRUE(list);
  app.waitSettled();
  // Removes any notice from her own signing, so that the one awaited below belongs to the sync.
  clearNotices(list);

  ASSERT_TRUE(app.startBackend());
  // Repeats the sync until the server's copy has replaced the signed one in this desk's store.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return stale.standsHere(registry, id);
  }));
  // The notice has to reach her where she already is, without her reopening the list.
  ASSERT_EQ(app.page(), list);
  EXPECT_TRUE(AppHarness::waitUntil([&] { return stale.told.contains(noticeText(app.appWindow())); }))
      << noticeText(app.appWindow()).toStdString();
}

// The member signs while her desk is apart and goes Home; the desk comes
// back and the server does not keep her signature. Home tells her, in the
// window's banner and on the sync button, until she opens it: the sync sheet
// then names the record, its patient, what she did and what stands now, and
// the banner and the count stop. Never "Up to date" while it is unseen.
TEST_P(WholeAppSignedElsewhereApart, OnAnyPageTheMemberIsToldUntilSheOpensIt) {
  const StaleRoad& stale = GetParam();
  const SignRoad& road = stale.road;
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
  const QString table = QString::fromLatin1(road.table);
  const QString id = road.draft(registry, patient.id);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(table, id).has_value();
  }));
  app.stopBackend();
  std::optional<Json> theirs = app.backend().row(table, id);
  ASSERT_TRUE(theirs);
  stale.changeThere(*theirs);
  (*theirs)["updated_at"] = serverNow();
  app.backend().putRow(table, *theirs);
  QWidget* editor = road.open(app, patient.id, id);
  ASSERT_TRUE(editor);
  road.act(app, editor);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.page() != editor && road.signedHere(registry, id); }));
  // Leaves the record's list, so that what tells her here is the window's own banner and button.
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  // English and light, because the banner and the button are compared with English texts below.
  app.setLook(false, false);
  app.waitSettled();

  ASSERT_TRUE(app.startBackend());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return stale.standsHere(registry, id);
  }));
  // One signature was refused, so the count is one, whichever copy took its place.
  EXPECT_EQ(sync.snapshot().takenBack, 1);
  auto* overlay = app.appWindow()->findChild<SyncProgressOverlay*>();
  ASSERT_TRUE(overlay);
  // The kind is checked as well as the visibility, since a visible banner could be there for some
  // other sync state.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return overlay->banner()->isVisible() && overlay->banner()->kind() == SyncBannerKind::takenBack; }));
  EXPECT_EQ(overlay->banner()->text(),
            QStringLiteral("1 change of yours was not kept by the clinic's record — click for details"));
  auto* button = app.appWindow()->findChild<SyncStatusButton*>();
  ASSERT_TRUE(button);
  // Polled, because the button's text may follow the engine's count a moment later.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return button->text() == u"1 change was not kept"; }))
      << button->text().toStdString();
  // Another sync changes nothing of it: it is told until seen.
  runTask(sync.syncNow());
  EXPECT_EQ(sync.snapshot().takenBack, 1);
  EXPECT_NE(button->text(), u"Up to date");

  // Opening the sheet from the banner is what counts as seeing it; the count must still be one up
  // to this click.
  app.click(overlay->banner());
  SyncStatusSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The sheet's content stands inside a glass sheet that is a window of its own, so the search
    // goes through the visible top-level windows and not through the app's window.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* glass = qobject_cast<GlassSheet*>(w); glass && glass->isVisible())
        if ((sheet = glass->findChild<SyncStatusSheet*>())) return true;
    return false;
  }));
  // Waits for the row, because the sheet may be on screen before its list is filled.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sheet->takenBackRows().size() == 1; }));
  SyncSheetRow* row = sheet->takenBackRows().front();
  EXPECT_TRUE(row->title().contains(patient.firstName)) << row->title().toStdString();
  // The sheet says what the other desk did, as the page's notice does.
  const QString& notice = stale.told.front();
  // Picks the expected words from the notice. Both "changed" notices lack the word "first" and
  // give "changed on another device"; of the others, the intake's contains "completed on another
  // device", while the prescription's and the form's fall through to "signed on another device
  // first".
  const char16_t* says = !notice.contains(u"first")                        ? u"changed on another device"
                         : notice.contains(u"completed on another device") ? u"completed on another device first"
                                                                           : u"signed on another device first";
  EXPECT_TRUE(row->value().contains(QStringView(says))) << row->value().toStdString();
  // One case is enough for the pictures. The string_view makes this compare the letters; two char
  // pointers would compare addresses.
  if (stale.name == std::string_view("PrescriptionSignedThereFirst"))
    shootAndCheckEveryLook(
        QStringLiteral("taken_back"), QStringLiteral("sync_sheet"), sheet->window(),
        [&](bool fa, bool dark) { app.setLook(fa, dark); },
        [&](bool fa) {
          return QStringList{fa ? QStringLiteral("در سابقهٔ مطب نگه داشته نشد")
                                : QStringLiteral("Not kept by the clinic's record")};
        });
  // The count falls once the sheet has listed the change, without a further click, and the banner
  // goes with it.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return sync.snapshot().takenBack == 0; })) << "read once the sheet lists it";
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !overlay->banner()->isVisible(); }));
}

// Uses the StaleRoad's name, as the roads inside repeat theirs and GoogleTest refuses two cases of
// one name.
INSTANTIATE_TEST_SUITE_P(Roads, WholeAppSignedElsewhereApart, ::testing::ValuesIn(staleRoads()),
                         [](const ::testing::TestParamInfo<StaleRoad>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
