// A refusal never throws away what the member or the patient typed, through
// the app's own wiring (the composition root, the route table, the real
// store) beside another desk of the clinic over the local backend on
// 127.0.0.1: an intake completed on the tablet over an answer the front desk
// corrected since its editor showed it is refused there and shows the answer
// first; a clinic form completed with the patient on a desk apart, while the
// front desk corrected one answer, stands as a draft holding every answer
// typed, told as not signed; a dentist's note under a visit another desk
// signed first keeps its words, told and listed to be filed as an addendum.

#include "core/di/service_registry.h"
#include "core/utils/sync_date.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_review_page.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/sync/virtual_timers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// A second desk of the clinic, with its own store and a dentist's session, that reaches the same
// backend as the app under test. It adds an intake repository to the device it derives from, so a
// test can correct an intake here and push it with the inherited sync.
class KeptIntakeDesk : public PatientDevice {
 public:
  KeptIntakeDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : PatientDevice(storePath, standIn, member, UserRole::dentist) {
    // Built in the body because it needs the store, engine, session and permissions of the base,
    // which exist once the base constructor has run.
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
  }
  // The device is stopped first and the repository released next. The store and engine it was
  // built over belong to the base and go last, after this body ends.
  ~KeptIntakeDesk() override {
    stop();
    intakes.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
};

// Polls the local store until an active patient is there, since the rows may still be arriving
// after sign-in. The empty-id check keeps the first match of the list and passes over later ones.
// If the wait runs out, the result is a default patient with an empty id, so callers assert on the
// id before using it.
Patient keptActivePatient(ServiceRegistry& registry) {
  Patient patient;
  AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  });
  return patient;
}

// A stamp of the server's a moment from now: later than any it gave a row
// this desk pulled or sent, whatever part of its second that fell in.
std::string keptServerNow(std::chrono::seconds later = 1s) {
  return SyncDate::toIso(SyncClock::now().add(later)).toStdString();
}

// Counts the outbox rows still waiting for one remote table; 0 means this desk has nothing left to
// send for it. The name is the server's, such as "intake_forms". The pointer is captured as it is,
// so the text must live until the task has run, as the literals passed here do.
qint64 keptQueued(ServiceRegistry& registry, const char* table) {
  return runTask(registry.get<AppDatabase>().run([table](Connection& c) {
    return c
        .scalar(QStringLiteral("SELECT count(*) FROM outbox_entries WHERE remote_table = ?"),
                {QString::fromLatin1(table)})
        .toInteger();
  }));
}

// The sync sheet opened from the window's banner of changes not kept.
SyncStatusSheet* openKeptSheet(AppHarness& app) {
  // Without the overlay, or if no banner of the takenBack kind shows in time, the result is null
  // and the caller's assertion reports it. The kind is checked as well as the visibility, because
  // a banner of another kind would not lead to the changes not kept.
  auto* overlay = app.appWindow()->findChild<SyncProgressOverlay*>();
  if (!overlay || !AppHarness::waitUntil([&] {
        return overlay->banner()->isVisible() && overlay->banner()->kind() == SyncBannerKind::takenBack;
      }))
    return nullptr;
  app.click(overlay->banner());
  SyncStatusSheet* sheet = nullptr;
  // The sheet sits inside a glass sheet that is a top-level window, so the windows are scanned on
  // each poll. The inner condition assigns on purpose: a sheet found before its rows are filled is
  // kept, but the wait goes on. If the rows never come, that sheet is still returned, and the
  // caller's check of the row count fails.
  AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* glass = qobject_cast<GlassSheet*>(w); glass && glass->isVisible())
        if ((sheet = glass->findChild<SyncStatusSheet*>())) return !sheet->takenBackRows().isEmpty();
    return false;
  });
  return sheet;
}

// The sheet's one change not kept reads `en`, then, the app in Persian, `fa`.
void expectKeptRowReads(AppHarness& app, SyncStatusSheet* sheet, const QString& en, const QString& fa) {
  // An ASSERT leaves only this helper, not the test that called it, so a null sheet is marked as a
  // failure here and the caller runs on.
  ASSERT_TRUE(sheet);
  const auto reads = [&] {
    // Anything but exactly one row reads as an empty text, which contains neither sentence, so a
    // second change not kept fails the check just as a missing one does. The row is looked up anew
    // at each call, because its text has to change with the language.
    return sheet->takenBackRows().size() == 1 ? sheet->takenBackRows().front()->value() : QString();
  };
  // The sheet stays open across the switch, so this also checks that a row already shown is put
  // into Persian, not only one opened in that language.
  for (const bool persian : {false, true}) {
    app.setLook(persian, false);
    EXPECT_TRUE(AppHarness::waitUntil([&] { return reads().contains(persian ? fa : en); })) << reads().toStdString();
  }
  app.setLook(false, false);
}

// Draws one stroke with real mouse events, from (30, 60) to (160, 100). The move is built by hand:
// its own button is NoButton, as for every move in Qt, while the left button is given as held,
// which makes it a drag and not a hover.
void signOnPad(SignaturePad* pad) {
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 60));
  QMouseEvent move(QEvent::MouseMove, QPointF(160, 100), pad->mapToGlobal(QPointF(160, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pad, &move);
  QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(160, 100));
}

// The tablet's intake editor shows allergies "Latex"; the front desk corrects
// them and the tablet pulls that while the editor stands open; the patient
// answers her medications and signs. Nothing is signed over allergies she was
// never shown: the editor shows them first, keeps her answer, and the
// signature made again over what it shows stands.
class WholeAppKeptIntake : public ::testing::TestWithParam<bool> {};

TEST_P(WholeAppKeptIntake, ACompletionOverAnAnswerChangedSinceItsEditorShowedItShowsItFirst) {
  // The parameter picks the language in which the editor is used and the notice is expected; the
  // steps and the stored answers are the same in both runs.
  const bool fa = GetParam();
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  const Patient patient = keptActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  IntakeFormRepository& intakes = registry.get<IntakeFormRepository>();
  IntakeForm draft;
  draft.id = QStringLiteral("intake-kept");
  draft.patientId = patient.id;
  draft.chiefComplaint = QStringLiteral("Loose filling");
  draft.allergies = QStringLiteral("Latex");
  draft.status = QStringLiteral("draft");
  draft.createdAt = DateTime::now().truncatedToSeconds();
  runTask(intakes.saveForm(draft));
  // The draft has to be on the server before the second desk syncs, or that desk would pull
  // nothing and have no form to correct.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("intake_forms"), draft.id).has_value();
  }));
  QTemporaryDir deskHome;
  // The account belongs to the same clinic as the signed-in owner, so that both desks work on the
  // same intake.
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("dentist"));
  // Declared after the app and the temporary folder, so it is destroyed before them, while the
  // backend and the folder holding its store still exist.
  KeptIntakeDesk front(QDir(deskHome.path()).filePath(QStringLiteral("front.db")), app.backend(), member);
  front.sync();

  app.setLook(fa, false);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
  auto* list = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(list);
  // The list loads on its own time, and a click needs the row's widget, so both the end of loading
  // and the row itself are awaited.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !list->loading() && list->rowOf(draft.id); }));
  app.click(list->rowOf(draft.id));
  IntakeEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; }));

  const QString allergies = QStringLiteral("Latex, penicillin");
  {
    // The edit starts from the front desk's own pulled copy and is saved together with that copy.
    // The two differ in the allergies alone, so this is the one answer the tablet's editor may
    // later name as changed.
    const auto there = runTask(front.intakes->getFormById(draft.id));
    ASSERT_TRUE(there);
    IntakeForm corrected = *there;
    corrected.allergies = allergies;
    runTask(front.intakes->saveIntakeEdit(corrected, *there));
  }
  front.sync();
  // The correction must reach this desk's own store before the signing. Otherwise the stored
  // answer would still be "Latex", equal to what the editor shows, and the completion would find
  // nothing changed.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto here = runTask(intakes.getFormById(draft.id));
    return here && here->allergies == allergies;
  }));
  // The premise of the case: the store now says "Latex, penicillin" while the open editor still
  // says "Latex". Had the pull refreshed the field, the refusal below could not be provoked.
  ASSERT_EQ(editor->allergies()->toPlainText(), QStringLiteral("Latex")) << "the editor still shows its copy";

  // The patient answers and signs.
  const QString medications = QStringLiteral("Metformin 500 mg");
  // Medications are changed only here and allergies only there, so the two edits do not overlap
  // and both can survive.
  editor->medications()->setPlainText(medications);
  editor->signature()->startStroke({20, 20});
  editor->signature()->appendPoint({140, 60});
  // Earlier notices are cleared so that the text read after the click can only come from this
  // completion.
  clearNotices(editor);
  app.click(editor->completeButton());
  // The whole text is compared, down to its last line. It names the allergies and not the
  // medications, which also differ from the stored form but were changed on this desk.
  const QString told =
      fa ? QStringLiteral(
               u"این فرم پذیرش هنگامی که باز بود در دستگاه دیگری تغییر کرد و پاسخ‌هایش همان‌گونه که "
               u"اکنون هست نمایش داده می‌شود. چیزی امضا نشد: آن‌ها را همراه بیمار بررسی کنید و دوباره "
               u"امضا کنید.\nتغییر در آن دستگاه: حساسیت‌ها.")
         : QStringLiteral(
               "This intake changed on another device while it was open: its answers are shown as they "
               "stand now. Nothing was signed: check them with the patient and sign again.\nChanged there: "
               "Allergies.");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeText(app.appWindow()) == told; }))
      << noticeText(app.appWindow()).toStdString();
  EXPECT_EQ(app.page(), editor) << "the editor stays open on the answers as they stand";
  EXPECT_EQ(editor->allergies()->toPlainText(), allergies) << "the stored answer is shown first";
  EXPECT_EQ(editor->medications()->toPlainText(), medications) << "her answer stays hers";
  EXPECT_TRUE(editor->signature()->isEmpty()) << "she signs again over what it shows";
  // One more sync gives anything the refused signing might have queued its chance to go out, so
  // the empty outbox and the unchanged server row below mean that nothing was written, not that it
  // was still waiting.
  runTask(sync.syncNow());
  EXPECT_EQ(keptQueued(registry, "intake_forms"), 0);
  const auto unsignedThere = app.backend().row(QStringLiteral("intake_forms"), draft.id);
  ASSERT_TRUE(unsignedThere);
  // A missing column reads as a null Json and so fails the comparison instead of passing
  // unnoticed. The medications are expected as an empty text because the draft was saved without
  // them.
  EXPECT_EQ(unsignedThere->value("status", Json()), Json("draft")) << unsignedThere->dump();
  EXPECT_EQ(unsignedThere->value("medications", Json()), Json("")) << "nothing of the refused signing went";

  // Signed again over what it shows now, it stands, with both answers.
  editor->signature()->startStroke({20, 20});
  editor->signature()->appendPoint({140, 60});
  app.click(editor->completeButton());
  // Leaving the editor for the list is the sign that the completion was accepted; after the
  // refusal the editor stayed open.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<IntakeFormPage>() != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto server = app.backend().row(QStringLiteral("intake_forms"), draft.id);
    return server && server->value("status", Json()) == Json("completed");
  }));
  // The row is read again because the poll's copy ended with its lambda. It can be used without a
  // check, as the assertion above has just seen it.
  const auto server = app.backend().row(QStringLiteral("intake_forms"), draft.id);
  EXPECT_EQ(server->value("allergies", Json()), Json(allergies.toStdString())) << server->dump();
  EXPECT_EQ(server->value("medications", Json()), Json(medications.toStdString())) << server->dump();
  app.setLook(false, false);
}

// Names the two runs by language, so a failure reads ".../Persian" or ".../English" in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Languages, WholeAppKeptIntake, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Persian" : "English"; });

// A clinic form with four free-text questions and one acknowledgement, the only field marked
// required here, plus a signature. The keys matter beyond storage: the fill page's widgets are
// found by them, "text_email" for the email and "ack_attestation" for the acknowledgement.
FormTemplate keptRegistration() {
  FormTemplate t;
  t.id = QStringLiteral("clinic-registration");
  t.code = QStringLiteral("custom_registration");
  t.titleEn = QStringLiteral("Registration");
  t.titleFa = QStringLiteral(u"پذیرش");
  t.requiresSignature = true;
  const auto field = [](const char* key, FormFieldType type, const char* label) {
    FormFieldDef f;
    f.key = QString::fromLatin1(key);
    f.type = type;
    f.labelEn = QString::fromLatin1(label);
    return f;
  };
  FormFieldDef attestation = field("attestation", FormFieldType::acknowledge, "What I gave is true.");
  attestation.required = true;
  t.fields = {field("phone", FormFieldType::shortText, "Phone"), field("email", FormFieldType::shortText, "Email"),
              field("emergency_contact", FormFieldType::shortText, "Emergency contact"),
              field("payer", FormFieldType::shortText, "Insurer"), attestation};
  return t;
}

// Reads the submission afresh from this desk's store at each call. An unknown id gives a default
// submission, whose status matches neither "draft" nor "completed", so a poll on it simply goes
// on.
FormSubmission keptFormHere(ServiceRegistry& registry, const QString& patientId, const QString& id) {
  for (const FormSubmission& s : runTask(registry.get<FormSubmissionRepository>().getSubmissionsForPatient(patientId)))
    if (s.id == id) return s;
  return {};
}

// Answers by question, in whatever order they were stored.
bool keptAnswersAre(const Json& answers, const Json& expected) {
  // The sizes are compared first because the loop walks only the expected keys: a stored {"phone",
  // "email"} against an expected {"phone"} would otherwise pass with one answer too many.
  if (!answers.is_object() || answers.size() != expected.size()) return false;
  for (auto it = expected.begin(); it != expected.end(); ++it)
    if (!answers.contains(it.key()) || answers.at(it.key()) != it.value()) return false;
  return true;
}

// A registration form, its phone given as a draft, is completed with the
// patient on a desk apart (email, emergency contact, insurer, attestation,
// signature) while the front desk corrects the phone. The server refuses the
// signature; the desk keeps every answer typed as a draft over the corrected
// phone, sends it, and tells her it is not signed and is signed again with
// the patient, in both languages.
TEST(WholeAppKeptForm, ACompletionTheServerRefusedKeepsEveryTypedAnswerAsADraft) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  const Patient patient = keptActivePatient(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  const QString id = QStringLiteral("form-kept");
  runTask(registry.get<FormSubmissionRepository>().saveSubmission(
      FormSubmission::fromTemplate(keptRegistration(), id, patient.id, Json{{"phone", "0912 000 0001"}},
                                   DateTime::now().truncatedToSeconds()),
      std::nullopt));
  const QString table = QString::fromLatin1(FormSubmissionRepository::kRemoteTable);
  // The draft must be on the server before the desk is cut off. Only then is there a row for the
  // front desk to correct, and the later completion is a change to a known form and not a new one.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(table, id).has_value();
  }));

  // The desk is apart; the front desk's correction of the phone reaches the server meanwhile.
  app.stopBackend();
  std::optional<Json> theirs = app.backend().row(table, id);
  ASSERT_TRUE(theirs);
  (*theirs)["answers_json"] = R"({"phone":"0912 000 0002"})";
  (*theirs)["updated_at"] = keptServerNow();
  // The row is written directly into the backend's tables, which works while it is stopped. The
  // desk cannot learn of the new phone until the backend starts again, so it signs over "0912 000
  // 0001".
  app.backend().putRow(table, *theirs);

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/forms")));
  PatientFormsPage* forms = nullptr;
  // The key carries the state as well as the id, here "draft:form-kept", so finding it also shows
  // that the form is still listed as a draft.
  const QString key = QStringLiteral("draft:") + id;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    forms = app.pageAs<PatientFormsPage>();
    return forms && !forms->loading() && forms->shownRows().contains(key);
  }));
  // The list's rows are reached by their rectangle in the viewport, not as widgets, so the click
  // goes to the viewport at the centre of that rectangle.
  QTest::mouseClick(forms->list()->viewport(), Qt::LeftButton, Qt::NoModifier, forms->rowRect(key).center());
  FormFillPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (page = app.pageAs<FormFillPage>()) != nullptr; }));
  app.settled();
  // One object serves twice: its texts are typed into the fields, and it is later the base of the
  // answers expected back. The phone is left out because it is the one answer the other desk
  // changed.
  const Json typed = Json{{"email", "sara@example.test"},
                          {"emergency_contact", "Ali Zand, 0912 000 0009"},
                          {"payer", "Tamin"},
                          {"attestation", true}};
  // Only the text answers go through this loop; the attestation is a boolean, which
  // get<std::string>() would refuse with an exception, and it is ticked separately below.
  for (const char* text : {"email", "emergency_contact", "payer"}) {
    auto* field = page->findChild<AppTextField*>(QStringLiteral("text_") + QString::fromLatin1(text));
    ASSERT_TRUE(field) << text;
    page->scroller()->ensureWidgetVisible(field);
    app.type(field->lineEdit(), QString::fromStdString(typed.at(text).get<std::string>()));
  }
  auto* attest = page->findChild<QCheckBox*>(QStringLiteral("ack_attestation"));
  ASSERT_TRUE(attest);
  page->scroller()->ensureWidgetVisible(attest);
  attest->setChecked(true);
  page->scroller()->ensureWidgetVisible(page->signerField());
  app.type(page->signerField()->lineEdit(), QStringLiteral("Sara Zand"));
  app.click(page->relationChip(FormSignerRelation::self));
  page->scroller()->ensureWidgetVisible(page->pad());
  signOnPad(page->pad());
  app.click(page->completeButton());
  // Apart from the server, the desk accepts the completion and stores it as completed. This state
  // must be reached before the backend returns, or there would be no signature for the server to
  // refuse.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return app.page() != page && keptFormHere(registry, patient.id, id).status == u"completed"; }));

  ASSERT_TRUE(app.startBackend());
  // The four answers given at the desk plus the phone as corrected elsewhere, "0912 000 0002":
  // five in all, with nothing left of the phone the form was signed over.
  Json expected = typed;
  expected["phone"] = "0912 000 0002";
  // Status and phone are awaited together, since the form is settled only when the signature has
  // been taken back and the other desk's correction lies beneath the typed answers.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const FormSubmission here = keptFormHere(registry, patient.id, id);
    return here.status == u"draft" && here.answers.value("phone", Json()) == Json("0912 000 0002");
  }));
  const FormSubmission here = keptFormHere(registry, patient.id, id);
  EXPECT_TRUE(keptAnswersAre(here.answers, expected)) << here.answers.dump();
  EXPECT_EQ(here.signerName.value_or(QString()), QStringLiteral("Sara Zand"));
  // The draft put together here is itself a change to send. The empty outbox shows that it went
  // out, so the server's row can be compared with the same answers.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return keptQueued(registry, "form_submissions") == 0;
  }));
  const std::optional<Json> server = app.backend().row(table, id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("status", Json()), Json("draft")) << server->dump();
  // The server keeps the answers as a text column, so they are parsed first. A missing or empty
  // column gives an empty object, which fails on its size.
  EXPECT_TRUE(
      keptAnswersAre(jsonObjectOrEmpty(QString::fromStdString(server->value("answers_json", std::string()))), expected))
      << server->dump();

  expectKeptRowReads(
      app, openKeptSheet(app),
      QStringLiteral("It is not signed: what you typed is kept as a draft over the other device's change. Check it "
                     "with the patient and sign it again."),
      QStringLiteral(
          u"امضا نشده است: آنچه وارد کردید به‌صورت پیش‌نویس روی تغییر دستگاه دیگر نگه داشته شد. آن "
          u"را همراه بیمار بررسی کنید و دوباره امضا کنید."));
}

using KeptSeed = WrapupVisitSeed;

// The dentist writes her note in the visit's narrative on a desk apart, while
// another desk (its clock minutes ahead) signs the visit first. The server
// takes no line under a signature that never covered it: her note leaves the
// record, and its words stay: told in the sync sheet, and listed on the
// signed visit's review to be added as an addendum, which then stands.
TEST(WholeAppKeptNote, ANoteUnderAVisitSignedElsewhereFirstKeepsItsWords) {
  // The test and the app share these timers, so the test moves the visit page's time forward
  // itself. Everything else, the sync included, runs on real time.
  auto timers = std::make_shared<VirtualTimers>(DateTime::now());
  AppHarness app;
  // Set before start(), so that the app gets these timers when it first asks the registry for
  // them. The lambda holds its own shared pointer, which keeps them alive as long as the
  // registration.
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<VisitWrapupTimers>(
        [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  const QString clinic = app.demoClinicId();
  runTask(registry.get<AppDatabase>().run([clinic](Connection& c) { KeptSeed::write(c, clinic); }));
  // The seed above writes into this desk's store. The patient is put on the backend too, under the
  // same id, so that the visit sent later refers to a patient known there.
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", KeptSeed::patient.toStdString()},
                                                        {"clinic_id", clinic.toStdString()},
                                                        {"first_name", "Sara"},
                                                        {"last_name", "Amini"},
                                                        {"deleted", false}});
  VisitWrapupRepository& records = registry.get<VisitWrapupRepository>();
  VisitRecord draft = KeptSeed::draft();
  runTask(records.createDraftIfAbsent(draft));
  draft.summary = QStringLiteral("Caries on 36.");
  runTask(records.saveRecord(draft));
  const QString recordsTable = QString::fromLatin1(VisitWrapupRepository::kRecordsTable);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(recordsTable, draft.id).has_value();
  }));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + KeptSeed::patient + QStringLiteral("/wrapup/") + draft.id));
  VisitWrapupPage* page = nullptr;
  // Nothing is typed until the record is loaded, writing is allowed and no command is running;
  // keys sent earlier could meet a page that does not take them yet.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().mayWrite && !page->cubit()->state().running;
  }));

  // Apart now; the other desk's signature reaches the server meanwhile, stamped by its clock minutes ahead.
  app.stopBackend();
  // Two different stamps are set. At 10:40:00 here, signed_at becomes 10:42:00, the other desk's
  // clock running ahead, while updated_at becomes 10:40:01, the server's own time, later than this
  // desk's last send so that the row counts as new.
  std::optional<Json> signedThere = app.backend().row(recordsTable, draft.id);
  ASSERT_TRUE(signedThere);
  (*signedThere)["status"] = "signed";
  (*signedThere)["signed_at"] = SyncDate::toIso(SyncClock::now().truncatedToSeconds().add(2min)).toStdString();
  (*signedThere)["outcome"] = "done";
  (*signedThere)["updated_at"] = keptServerNow();
  app.backend().putRow(recordsTable, *signedThere);

  const QString words = QStringLiteral("Tramadol 50 mg given for pain at 10:40.");
  QWidget* box = page->visitPage()->narrativeBox()->field()->editor();
  box->setFocus();
  QTest::keyClicks(box, words);
  // Moves the visit page's virtual time on by 700 ms, so the typed words are stored without a real
  // pause; the wait below then looks for them in the store.
  timers->advance(700ms);
  // The id is derived from the visit and the signed-in member, so the test can work out which note
  // the page will write and look it up both here and on the server.
  const QString noteId = narrativeNoteId(draft.id, *registry.get<ClinicSession>().userId);
  const auto noteHere = [&]() -> std::optional<VisitNote> {
    for (const VisitNote& note : runTask(registry.get<VisitNoteRepository>().notesFor(draft.id)))
      if (note.id == noteId) return note;
    return std::nullopt;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noteHere() && noteHere()->body == words; }));

  ASSERT_TRUE(app.startBackend());
  // Both halves are needed: the pulled signature makes the visit signed here, and the note is
  // marked as set aside instead of being removed, so it is still found by its id.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const std::optional<VisitRecord> record = runTask(records.getRecord(draft.id));
    return record && record->isSigned() && noteHere() && noteHere()->setAside;
  }));
  EXPECT_FALSE(app.backend().row(QStringLiteral("visit_notes"), noteId)) << "no line under a signature unseen";
  EXPECT_EQ(noteHere()->body, words) << "her words stay on her desk";

  // The signed visit's review lists her note, to be added as an addendum.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().record->isSigned();
  }));
  runTask(page->cubit()->goToPage(1));
  OrvaneButton* addAsAddendum = nullptr;
  // Page, review, content and the section of late notes may each not be built yet, so a missing
  // one means another round and not a failure. The button is found by its English text, which
  // depends on the English look set at the start of the test.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<VisitWrapupPage>();
    WrapupReviewPage* review = page ? page->reviewPage() : nullptr;
    QWidget* late = review && review->content()
                        ? review->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:late"))
                        : nullptr;
    if (!late) return false;
    for (OrvaneButton* b : late->findChildren<OrvaneButton*>())
      if (b->text() == u"Add as an addendum") addAsAddendum = b;
    return addAsAddendum && addAsAddendum->isVisible();
  }));
  app.click(addAsAddendum);
  WrapupRowDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    dialog = app.appWindow()->findChild<WrapupRowDialog*>(QStringLiteral("wrapupLateAddition"));
    return dialog && dialog->isVisible();
  }));
  EXPECT_EQ(dialog->text(), words) << "the addendum starts from her words";
  app.click(dialog->saveButton());
  // Gives the id of the entry that holds her exact words as a late addendum, or an empty text when
  // there is none. The id is new, unlike the note's, so the words and the kind are what identify
  // it.
  const auto filedAgain = [&] {
    for (const ClinicalEntry& row : runTask(records.entriesFor(draft.id)))
      if (row.text == words && row.addendumKind == AddendumKind::late && !row.deleted) return row.id;
    return QString();
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !filedAgain().isEmpty(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QString::fromLatin1(VisitWrapupRepository::kEntriesTable), filedAgain()).has_value();
  })) << "filed again, it stands under the signed visit";

  expectKeptRowReads(
      app, openKeptSheet(app),
      QStringLiteral(u"Your note is kept on this device: “\u2068Tramadol 50 mg given for pain at 10:40.\u2069”. Add "
                     u"it to the signed visit as an addendum from the visit's review."),
      QStringLiteral(
          u"یادداشت شما در این دستگاه نگه داشته شد: «\u2068Tramadol 50 mg given for pain at "
          u"10:40.\u2069». آن را از بازبینی ویزیت به‌صورت افزوده به ویزیت امضاشده اضافه کنید."));
}

}  // namespace
}  // namespace qiv::test
