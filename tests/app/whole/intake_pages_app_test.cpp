// A patient's intake through the app's own wiring: from the intake page the
// editor is pushed, refuses an unsigned completion, completes a signed one
// that a second device of the clinic receives; a submission the server holds
// shows in the banner and, attached on both devices before they sync, makes
// one form on the server. A signed intake whose conditions list cannot be
// read says so on its view and PDF, and "Update in a new form" keeps it
// unread, so the prescription safety picture stays not fully read.

#include "app/startup/region_seams.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/text_helpers.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/forms/offline_pending_intake_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/prescriptions/rx_patient_safety_reader.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/intake/intake_view_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/signature/signature_pad.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

class IntakePagesDevice : public SyncedDevice {
 public:
  IntakePagesDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    pending = std::make_unique<OfflinePendingIntakeRepository>(*db, *engine, permissions.get());
  }
  ~IntakePagesDevice() override {
    stop();
    intakes.reset();
    pending.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflinePendingIntakeRepository> pending;
};

// The intake's PDF as its view's export writes it to Downloads, read back
// (the file taken off again); empty when none came.
QByteArray exportedIntakePdf(AppHarness& app, IntakeViewPage* view) {
  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  const QStringList before = downloads.entryList({QStringLiteral("intake-form*.pdf")}, QDir::Files);
  app.click(view->exportButton());
  QStringList made;
  const bool came = AppHarness::waitUntil(
      [&] {
        made = downloads.entryList({QStringLiteral("intake-form*.pdf")}, QDir::Files);
        for (const QString& old : before) made.removeAll(old);
        return !made.isEmpty() && !view->exportButton()->busy();
      },
      60000);
  if (!came) return {};
  QFile file(downloads.filePath(made.first()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  file.close();
  QFile::remove(file.fileName());
  return bytes;
}

// The view of one of the patient's intake forms, opened from its row on the intake page.
IntakeViewPage* openIntakeView(AppHarness& app, const QString& patientId, const QString& formId) {
  if (!app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/intake"))) return nullptr;
  auto* page = app.pageAs<IntakeFormPage>();
  if (!page || !AppHarness::waitUntil([&] { return page->rowOf(formId) != nullptr; })) return nullptr;
  app.click(page->rowOf(formId));
  IntakeViewPage* view = nullptr;
  AppHarness::waitUntil([&] { return (view = app.pageAs<IntakeViewPage>()) != nullptr; });
  return view;
}

// A yes-or-no answer of a form, as its view shows it and its PDF prints it,
// in English and then Persian; `picture`, when named, is the view's picture
// in every look, with the answer's words.
struct EnFa {
  const char16_t* en;
  const char16_t* fa;
  QString in(bool fa) const { return QString::fromUtf16(fa ? this->fa : en); }
};
void expectYesNoReads(AppHarness& app, const QString& patientId, const QString& formId, const EnFa& label,
                      const EnFa& answer, const QString& picture) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    runTask(app.root()->locale().setLocale(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                              : QLocale(QLocale::English, QLocale::UnitedStates)));
    IntakeViewPage* view = openIntakeView(app, patientId, formId);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->lines().contains(label.in(fa) + QStringLiteral(": ") + answer.in(fa)))
        << view->lines().join(u'|').toStdString();
    if (!picture.isEmpty() && !fa) {
      shootAndCheckEveryLook(
          QStringLiteral("intake_pages_app"), picture, app.root()->window(),
          [&](bool screenFa, bool dark) {
            // The view writes its words once, in the language it opens in.
            app.setLook(screenFa, dark);
            openIntakeView(app, patientId, formId);
          },
          [&](bool screenFa) { return QStringList{answer.in(screenFa)}; });
      view = app.pageAs<IntakeViewPage>();
      ASSERT_NE(view, nullptr);
    }
    const QByteArray pdf = exportedIntakePdf(app, view);
    ASSERT_FALSE(pdf.isEmpty());
    // Read without spaces: the read-back places them around a slash by its own reading.
    const QString text = withoutBidiControls(PdfReadback(pdf).text()).remove(QRegularExpression("\\s"));
    EXPECT_TRUE(text.contains(QString(label.in(fa) + answer.in(fa)).remove(u' '))) << text.toStdString();
  }
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
}

TEST(WholeAppIntakePages, AnIntakeCompletedHereReachesASecondDeviceAndASubmissionAttachedOnBothIsOneForm) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));
  IntakeFormRepository& intakes = registry.get<IntakeFormRepository>();
  const int formsBefore = int(runTask(intakes.getFormsForPatient(patient.id)).size());

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
  auto* page = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->loading(); }));
  if (page->showsEmpty()) Q_EMIT page->empty()->actionTriggered();
  else app.click(page->newButton());
  IntakeEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; }));
  app.click(editor->conditionChip(QStringLiteral("diabetes")));
  app.click(editor->conditionChip(QStringLiteral("anticoagulants")));
  editor->allergies()->setFocus();
  QTest::keyClicks(editor->allergies(), QStringLiteral("penicillin"));
  app.click(editor->completeButton());
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Please sign before saving.")));
  editor->signature()->startStroke({20, 20});
  editor->signature()->appendPoint({140, 60});
  app.click(editor->completeButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<IntakeFormPage>() == page; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return int(page->shownIds().size()) == formsBefore + 1; }));
  const std::optional<IntakeForm> mine = runTask(intakes.getLatestForPatient(patient.id));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->status, "completed");
  EXPECT_EQ(mine->conditions, QList<QString>({"diabetes", "anticoagulants"}));
  runTask(registry.get<SyncEngine>().syncNow());
  // The signature's upload notes its reference on the form: the signing stays one entry of the audit log.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    const auto now = runTask(intakes.getFormById(mine->id));
    return now && now->signatureUrl && !now->signatureUrl->isEmpty();
  }));
  const QString formId = mine->id;
  EXPECT_EQ(runTask(registry.get<AppDatabase>().run([formId](Connection& c) {
              return c
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity_table = 'intake_forms' AND "
                                         "row_id = ?"),
                          {formId})
                  .toInteger();
            })),
            1);

  // The second device receives it.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("intake-pages@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  IntakePagesDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member);
  second.sync();
  const auto there = runTask(second.intakes->getFormById(mine->id));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->allergies, "penicillin");

  // A patient's answers, stored by the backend's hook; attached on both devices before they sync.
  const std::optional<QString> sent = app.backend().submitIntake(
      app.demoClinicId(), patient.id,
      Json{{"chief_complaint", "Loose crown"}, {"conditions", Json::array({"asthma"})}, {"allergies", "Latex"}});
  ASSERT_TRUE(sent);
  second.sync();
  const QList<PendingIntake> waiting = runTask(second.pending->getPendingForPatient(patient.id));
  ASSERT_EQ(waiting.size(), 1);
  runTask(second.intakes->saveForm(intakeFormFromPending(waiting[0], IntakeForm::idForPending(waiting[0].id),
                                                         DateTime::now().truncatedToSeconds())));
  runTask(second.pending->markAttached(waiting[0].id));

  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->attachButtonOf(*sent) != nullptr; }));
  app.click(page->attachButtonOf(*sent));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->attachButtonOf(*sent); }));
  runTask(registry.get<SyncEngine>().syncNow());
  second.sync();
  int made = 0;
  for (const Json& row : app.backend().rows(QStringLiteral("intake_forms")))
    if (QString::fromStdString(row.value("id", std::string())) == IntakeForm::idForPending(*sent)) ++made;
  EXPECT_EQ(made, 1);
  const auto served = app.backend().row(QStringLiteral("pending_intakes"), *sent);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->value("attached", false), true);
  EXPECT_TRUE(runTask(second.pending->getPendingForPatient(patient.id)).isEmpty());
}

TEST(WholeAppIntakePages, TheIntakeLinkIsOfferedOnlyOnAnEmailChannelAndReachesTheBackendsRecord) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  Json row = backendPatientRow(QStringLiteral("intake-link-patient"), app.demoClinicId(), QStringLiteral("Nima"),
                               QStringLiteral("Rahimi"), std::nullopt, QDate(1991, 2, 3));
  row["email"] = "nima@example.com";
  app.backend().putRow(QStringLiteral("patients"), row);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return runTask(registry.get<PatientRepository>().getPatientById(QStringLiteral("intake-link-patient"))).has_value();
  }));
  const QString intake = QStringLiteral("/patients/intake-link-patient/intake");

  // This build's channel is SMS: the action is not offered.
  ASSERT_TRUE(app.go(intake));
  auto* page = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->sendButton()->isVisible());

  // A region whose patient channel is e-mail offers it, and the link goes to the patient's address.
  RegionConfig& region = registry.get<RegionConfig>();
  const QList<CommsChannel> channels = region.patientChannels;
  region.patientChannels = {CommsChannel::inAppOnly};
  ASSERT_TRUE(app.go(QStringLiteral("/patients/intake-link-patient")));
  ASSERT_TRUE(app.go(intake));
  page = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->sendButton()->isVisible());
  app.click(page->sendButton());
  EXPECT_TRUE(AppHarness::waitUntil(
      [&] { return AppHarness::sawNotice(app.appWindow(), QStringLiteral("Intake link emailed to the patient")); }));
  region.patientChannels = channels;
  int recorded = 0;
  for (const Json& m : app.backend().sentMessages())
    if (m.value("function", std::string()) == "send-intake-link" && m.value("to", std::string()) == "nima@example.com")
      ++recorded;
  EXPECT_EQ(recorded, 1);
}

TEST(WholeAppIntakePages, AnUnreadableConditionsListStaysUnreadOnTheViewThePdfAndTheUpdatedForm) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));

  // A signed intake from another device whose conditions text is no list.
  IntakeForm sent;
  sent.id = QStringLiteral("intake-unread-1");
  sent.patientId = patient.id;
  sent.chiefComplaint = QStringLiteral("Check-up");
  sent.status = QStringLiteral("completed");
  sent.signedAt = DateTime::now().truncatedToSeconds();
  sent.createdAt = DateTime::now().truncatedToSeconds();
  Json row = sent.toJson();
  row["conditions_json"] = "[\"diabetes\", \"asth";
  row["clinic_id"] = app.demoClinicId();
  row["updated_at"] = backendInstant(DateTime::now());
  row["deleted"] = false;
  app.backend().putRow(QStringLiteral("intake_forms"), row);
  IntakeFormRepository& intakes = registry.get<IntakeFormRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return runTask(intakes.getFormById(sent.id)).has_value();
  }));
  RxPatientSafetyReader& safety = registry.get<RxPatientSafetyReader>();
  EXPECT_FALSE(runTask(safety.load(patient.id, false)).recordsRead);

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
  auto* page = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->rowOf(sent.id) != nullptr; }));
  app.click(page->rowOf(sent.id));
  IntakeViewPage* view = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (view = app.pageAs<IntakeViewPage>()) != nullptr; }));
  EXPECT_TRUE(view->lines().contains(QStringLiteral(u"Medical conditions: Couldn't be read — ask again")))
      << view->lines().join(u'|').toStdString();
  EXPECT_FALSE(view->lines().contains(QStringLiteral("Medical conditions: None reported")));

  // Its PDF, as the export writes it to Downloads, read back.
  const QByteArray pdf = exportedIntakePdf(app, view);
  ASSERT_FALSE(pdf.isEmpty());
  const QString text = PdfReadback(pdf).text().simplified();
  EXPECT_TRUE(text.contains(QStringLiteral("Medical conditions Couldn't be read")) ||
              text.contains(QStringLiteral(u"Medical conditions Couldn’t be read")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("ask again"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Medical conditions None reported"))) << text.toStdString();

  // "Update in a new form", signed again without asking: the new form is unread too.
  ASSERT_TRUE(view->updateButton()->isVisible());
  app.click(view->updateButton());
  IntakeEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; }));
  EXPECT_TRUE(editor->conditionsUnreadable());
  EXPECT_TRUE(editor->unreadableNotice()->isVisible());
  editor->signature()->startStroke({20, 20});
  editor->signature()->appendPoint({140, 60});
  app.click(editor->completeButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<IntakeFormPage>() != nullptr; }));
  std::optional<IntakeForm> updated;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const IntakeForm& f : runTask(intakes.getFormsForPatient(patient.id)))
      if (f.id != sent.id && f.status == u"completed") updated = f;
    return updated.has_value();
  }));
  EXPECT_TRUE(updated->conditionsUnreadable);
  EXPECT_TRUE(updated->conditions.isEmpty());
  EXPECT_FALSE(runTask(safety.load(patient.id, false)).recordsRead);
  // The server, and so every other device, keeps it unread as well.
  runTask(registry.get<SyncEngine>().syncNow());
  const std::optional<Json> served = app.backend().row(QStringLiteral("intake_forms"), updated->id);
  ASSERT_TRUE(served);
  EXPECT_TRUE(IntakeForm::fromJson(*served).conditionsUnreadable) << served->dump();
}

// Whether the patient is pregnant reads as the form holds it: "Yes", "No",
// or "Not asked" for a form that never asked (a filing of an interview that
// did not, a questionnaire sent without it), on the view and its PDF in
// both languages; a form updated without the member answering it stays not
// asked, here and on the server.
TEST(WholeAppIntakePages, APregnancyNeverAskedReadsNotAskedOnTheViewThePdfAndTheUpdatedForm) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));
  IntakeFormRepository& intakes = registry.get<IntakeFormRepository>();
  struct Case {
    const char* id;
    Json stored;  // the server's is_pregnant; absent when null is not sent at all
    const char16_t* en;
    const char16_t* fa;
  };
  const Case cases[] = {
      {"intake-preg-unasked", Json(), u"Not asked", u"پرسیده نشده"},
      {"intake-preg-no", Json(false), u"No", u"خیر"},
      {"intake-preg-yes", Json(true), u"Yes", u"بله"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    IntakeForm sent;
    sent.id = QString::fromLatin1(c.id);
    sent.patientId = patient.id;
    sent.chiefComplaint = QStringLiteral("Check-up");
    sent.status = QStringLiteral("completed");
    sent.signedAt = DateTime::now().truncatedToSeconds();
    sent.createdAt = DateTime::now().truncatedToSeconds();
    Json row = sent.toJson();
    if (c.stored.is_null()) row.erase("is_pregnant");
    else row["is_pregnant"] = c.stored;
    row["clinic_id"] = app.demoClinicId();
    row["updated_at"] = backendInstant(DateTime::now());
    row["deleted"] = false;
    app.backend().putRow(QStringLiteral("intake_forms"), row);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(registry.get<SyncEngine>().syncNow());
      return runTask(intakes.getFormById(sent.id)).has_value();
    }));
    expectYesNoReads(app, patient.id, sent.id, {u"Pregnant / nursing", u"بارداری / شیردهی"}, {c.en, c.fa},
                     c.stored.is_null() ? QStringLiteral("pregnancy_not_asked") : QString());
  }
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));

  // "Update in a new form" of the one that never asked, signed with the box left as it was.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
  auto* page = app.pageAs<IntakeFormPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->rowOf(QStringLiteral("intake-preg-unasked")) != nullptr; }));
  app.click(page->rowOf(QStringLiteral("intake-preg-unasked")));
  IntakeViewPage* view = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (view = app.pageAs<IntakeViewPage>()) != nullptr; }));
  ASSERT_TRUE(view->updateButton()->isVisible());
  app.click(view->updateButton());
  IntakeEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; }));
  EXPECT_FALSE(editor->pregnant()->isChecked());
  editor->signature()->startStroke({20, 20});
  editor->signature()->appendPoint({140, 60});
  app.click(editor->completeButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<IntakeFormPage>() != nullptr; }));
  std::optional<IntakeForm> updated;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const IntakeForm& f : runTask(intakes.getFormsForPatient(patient.id)))
      if (!f.id.startsWith(u"intake-preg-") && f.status == u"completed") updated = f;
    return updated.has_value();
  }));
  EXPECT_EQ(updated->isPregnant, std::nullopt) << "an answer nobody gave is not a no";
  EXPECT_EQ(updated->isSmoker, std::nullopt) << "an answer nobody gave is not a no";
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return app.backend().row(QStringLiteral("intake_forms"), updated->id).has_value();
  }));
  EXPECT_TRUE(
      app.backend().row(QStringLiteral("intake_forms"), updated->id)->value("is_pregnant", Json(false)).is_null());
  EXPECT_TRUE(
      app.backend().row(QStringLiteral("intake_forms"), updated->id)->value("is_smoker", Json(false)).is_null());
}

// The patient's questionnaire link never asks whether she smokes: her form,
// attached at the desk, reads "Not asked" for it (and for a pregnancy she was
// not asked about) on the view and its PDF in both languages, never "No";
// answers she gave read as given.
TEST(WholeAppIntakePages, AQuestionnaireThatNeverAskedReadsNotAskedOnTheViewAndThePdf) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));
  const EnFa notAsked{u"Not asked", u"پرسیده نشده"}, no{u"No", u"خیر"}, yes{u"Yes", u"بله"};
  struct Case {
    const char* name;
    Json answers;  // as the questionnaire posts them
    EnFa smoker;
    EnFa pregnant;
    const char* picture;
  };
  const Case cases[] = {
      {"neither asked", Json{{"chief_complaint", "Loose crown"}}, notAsked, notAsked, "questionnaire_not_asked"},
      {"told no", Json{{"chief_complaint", "Loose crown"}, {"is_smoker", false}, {"is_pregnant", false}}, no, no, ""},
      {"told yes", Json{{"chief_complaint", "Loose crown"}, {"is_smoker", true}}, yes, notAsked, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> sent = app.backend().submitIntake(app.demoClinicId(), patient.id, c.answers);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/intake")));
    auto* page = app.pageAs<IntakeFormPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(registry.get<SyncEngine>().syncNow());
      return page->attachButtonOf(*sent) != nullptr;
    }));
    app.click(page->attachButtonOf(*sent));
    const QString formId = IntakeForm::idForPending(*sent);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->rowOf(formId) != nullptr; }));
    expectYesNoReads(app, patient.id, formId, {u"Smoker / tobacco use", u"مصرف دخانیات"}, c.smoker,
                     QString::fromLatin1(c.picture));
    expectYesNoReads(app, patient.id, formId, {u"Pregnant / nursing", u"بارداری / شیردهی"}, c.pregnant, QString());
  }
}

}  // namespace
}  // namespace qiv::test
