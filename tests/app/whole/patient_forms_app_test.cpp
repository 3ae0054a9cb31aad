// A patient's forms through the app's own wiring, on two devices of the
// clinic: the registration suggested on the patient's Forms page starts
// with the patient's facts filled in and is saved as a draft; the second
// device pulls the draft and completes it first; this device's completion is
// then refused, the fill page closes and nothing is written over the signed
// form. The signed form opens read-only from the list and exports in Persian,
// the language it was signed in; a form completed here in English exports in
// English. Both PDFs are read back with pdftotext.

#include "core/di/service_registry.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/form_view_page.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/patient_forms_rows.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"
#include "uikit/signature/signature_pad.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

class FormsDevice : public SyncedDevice {
 public:
  FormsDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
  }
  ~FormsDevice() override {
    // The device is stopped before its repository goes. The repository was built on the base
    // class's database and engine, which the base destructor releases only after this body has
    // run, so it never outlives them.
    stop();
    forms.reset();
  }
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
};

// The "-" makes pdftotext write to standard output. NFKC then folds the shaped Arabic letter forms
// a PDF may yield into ordinary letters: U+FE91, an initial beh, becomes U+0628. Without it a
// search for a plainly typed Persian word could miss. If the tool does not start, the result is
// empty and the checks for expected words fail.
QString formsPdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  p.waitForFinished(safetyNetMs(30000));
  return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Lists Downloads before Documents, and within each folder the newest file first, because
// QDir::Time sorts by modification time in that order. With two exports in the same folder,
// `first()` is therefore the later one. A folder that does not exist adds nothing.
QStringList formPdfs(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("form*.pdf")}, QDir::Files, QDir::Time))
      out << dir.filePath(name);
  }
  return out;
}

// Whatever the user would answer to the required questions still open.
void answerTheRest(FormFillCubit& cubit) {
  // Only what the cubit reports as missing is answered, so facts already filled in from the
  // patient stay as they are. The JSON shape follows the field type: a boolean, an option's value,
  // an array, a date string or plain text.
  for (const FormFieldDef& f : cubit.state().missing()) {
    switch (f.type) {
      case FormFieldType::yesNo:
      case FormFieldType::acknowledge: cubit.setAnswer(f.key, Json(true)); break;
      case FormFieldType::choice: cubit.setAnswer(f.key, Json(f.options.first().value)); break;
      // A multiple choice holds an array even for a single pick. As with a single choice, the
      // field must have at least one option for `first()` to be valid.
      case FormFieldType::multiChoice: cubit.setAnswer(f.key, Json::array({f.options.first().value})); break;
      case FormFieldType::date: cubit.setAnswer(f.key, Json("1990-01-01")); break;
      default: cubit.setAnswer(f.key, Json("Answered"));
    }
  }
}

void drawOn(FormFillPage* page) {
  SignaturePad* pad = page->pad();
  // The pad may lie below the visible part of the form, so it is scrolled into view before the
  // stroke.
  page->scroller()->ensureWidgetVisible(pad);
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 60));
  // A drag has no button that changed but one that is held: NoButton first, LeftButton in the held
  // state. Without the held button the move would read as hovering. `sendEvent` delivers it at
  // once, so the stroke reaches (160, 100) before the release.
  QMouseEvent move(QEvent::MouseMove, QPointF(160, 100), pad->mapToGlobal(QPointF(160, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pad, &move);
  QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(160, 100));
}

// One submission id ties the steps together: the draft saved here, the copy pulled by the second
// device, the backend's row and the list's "draft:" and "signed:" rows. The fill page here stays
// open, answered and drawn on, while the other completion arrives, so both devices work from the
// same draft.
TEST(WholeAppPatientForms, ACompletionFromAnotherDeviceWinsAndTheSignedFormExportsInItsLanguage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  Patient patient;
  // Patients arrive by sync, so the roster is read again until one fits. Both names must be
  // present because the filled-in full name is compared below. The loop does not stop at a match,
  // so the last fitting patient is used.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && !p.firstName.isEmpty() && !p.lastName.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  const QString fullName = (patient.firstName.trimmed() + u' ' + patient.lastName.trimmed()).trimmed();

  // The patient's Forms page from the route table suggests the registration.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/forms")));
  auto* forms = app.pageAs<PatientFormsPage>();
  ASSERT_TRUE(forms);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return forms->shownRows().contains("suggested:patient_registration"); }));
  ASSERT_TRUE(tapFormsRow(forms, "suggested:patient_registration"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormFillPage>() != nullptr; }));
  auto* fill = app.pageAs<FormFillPage>();
  // Taken by value, since the page and its state change later while this id is needed to the end
  // of the test.
  const FormSubmission started = fill->cubit().state().submission;
  EXPECT_EQ(started.answers.value("full_name", std::string()), fullName.toStdString()) << "filled from the patient";
  ASSERT_TRUE(started.signerRelation.has_value()) << "a default signer";
  // The signer's name is compared only when the default signer is the patient; for another
  // relation it need not be the patient's name.
  if (*started.signerRelation == FormSignerRelation::self) EXPECT_EQ(started.signerName, fullName);
  ASSERT_TRUE(app.click(fill->saveDraftButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientFormsPage>() != nullptr; }));
  // The page is looked up again after each navigation, because the earlier pointer may belong to a
  // page that is gone.
  forms = app.pageAs<PatientFormsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return forms->shownRows().contains("draft:" + started.id); }));

  // The draft is reopened here; meanwhile the second device pulls it and completes it first, in Persian.
  ASSERT_TRUE(tapFormsRow(forms, "draft:" + started.id));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormFillPage>() != nullptr; }));
  fill = app.pageAs<FormFillPage>();
  // Sends the saved draft to the backend; the second device can only pull what has arrived there.
  runTask(registry.get<SyncEngine>().syncNow());
  // Declared before the device, so it is destroyed after it: the directory holding the database is
  // removed only once the device has shut down.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("forms-tablet@clinic.test"),
                                              QStringLiteral("tablet-pass-1"), QStringLiteral("dentist"));
  FormsDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member);
  std::optional<FormSubmission> there;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    second.sync();
    for (const FormSubmission& s : runTask(second.forms->getSubmissionsForPatient(patient.id)))
      if (s.id == started.id) there = s;
    return there.has_value();
  }));
  // The edits go into a copy. `*there` keeps the draft as it was pulled and is handed to
  // `saveSubmission` beside the completed version.
  FormSubmission signedThere = *there;
  signedThere.status = QStringLiteral("completed");
  signedThere.signedAt = DateTime::now().truncatedToSeconds();
  // The view page is later expected to take the PDF's language from the signing, and this form is
  // the Persian case.
  signedThere.signedLocale = QStringLiteral("fa");
  signedThere.signerName = QStringLiteral("Signed on the tablet");
  signedThere.signerRelation = FormSignerRelation::self;
  signedThere.notes = QStringLiteral("completed at the front desk tablet");
  // Here the member fills it in meanwhile.
  answerTheRest(fill->cubit());
  drawOn(fill);
  fill->cubit().setSignerName(QStringLiteral("Typed here"));
  fill->cubit().setSignerRelation(FormSignerRelation::self);
  // Saved only after the form here has been answered and drawn on, so the completion meets unsaved
  // work. The sync that follows carries it to the backend.
  runTask(second.forms->saveSubmission(signedThere, *there));
  second.sync();

  FormSubmissionRepository& submissions = registry.get<FormSubmissionRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    for (const FormSubmission& s : runTask(submissions.getSubmissionsForPatient(patient.id)))
      if (s.id == started.id && s.status == u"completed") return true;
    return false;
  }));
  // Pulled while the form is filled, the completion there closes the page
  // here before anything is signed, and the member is told.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientFormsPage>() != nullptr; }))
      << "the fill page closes";
  EXPECT_TRUE(
      AppHarness::sawNotice(app.appWindow(), QStringLiteral("This form was already signed on another device, so your "
                                                            "changes were not saved.")));
  for (const FormSubmission& s : runTask(submissions.getSubmissionsForPatient(patient.id)))
    if (s.id == started.id) {
      EXPECT_EQ(s.signerName, "Signed on the tablet") << "nothing written over the signed form";
      EXPECT_EQ(s.notes, "completed at the front desk tablet");
    }
  // A further sync would send any change still waiting here, so the backend check after it also
  // covers a late overwrite by this device.
  runTask(registry.get<SyncEngine>().syncNow());
  EXPECT_EQ(app.backend().row(QStringLiteral("form_submissions"), started.id)->value("signer_name", std::string()),
            "Signed on the tablet");

  // The signed form opens read-only from the list and exports in Persian.
  forms = app.pageAs<PatientFormsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return forms->shownRows().contains("signed:" + started.id); }));
  ASSERT_TRUE(tapFormsRow(forms, "signed:" + started.id));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormViewPage>() != nullptr; }));
  auto* view = app.pageAs<FormViewPage>();
  EXPECT_TRUE(view->pdfInPersian());
  runTask(view->exportPdf());
  QStringList pdfs = formPdfs(app.home());
  ASSERT_EQ(pdfs.size(), 1);
  const QString persian = formsPdfText(pdfs.first());
  EXPECT_TRUE(persian.contains(QStringLiteral("Signed on the tablet"))) << persian.left(400).toStdString();
  // The signer's name is in Latin letters and would appear in either language; this Persian word
  // for "patient" is what shows the language of the copy.
  EXPECT_TRUE(persian.contains(QStringLiteral(u"بیمار"))) << persian.left(400).toStdString();
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientFormsPage>() != nullptr; }));

  // A form completed here, in English, exports in English.
  forms = app.pageAs<PatientFormsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return forms->shownRows().contains("suggested:financial_agreement"); }));
  ASSERT_TRUE(tapFormsRow(forms, "suggested:financial_agreement"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormFillPage>() != nullptr; }));
  fill = app.pageAs<FormFillPage>();
  answerTheRest(fill->cubit());
  drawOn(fill);
  fill->cubit().setSignerName(fullName);
  fill->cubit().setSignerRelation(FormSignerRelation::self);
  ASSERT_TRUE(app.click(fill->completeButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientFormsPage>() != nullptr; }));
  forms = app.pageAs<PatientFormsPage>();
  QString signedHere;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The new form's id was not kept, so its row is found by exclusion: a signed row other than
    // the first form's. This relies on the patient having no further signed forms.
    for (const QString& row : forms->shownRows())
      if (row.startsWith("signed:") && row != "signed:" + started.id) signedHere = row;
    return !signedHere.isEmpty();
  }));
  ASSERT_TRUE(tapFormsRow(forms, signedHere));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormViewPage>() != nullptr; }));
  view = app.pageAs<FormViewPage>();
  EXPECT_FALSE(view->pdfInPersian());
  runTask(view->exportPdf());
  pdfs = formPdfs(app.home());
  // Two files mean the second export did not replace the first. The newest is listed first, so
  // `first()` is now the English one.
  ASSERT_EQ(pdfs.size(), 2);
  const QString english = formsPdfText(pdfs.first());
  EXPECT_TRUE(english.contains(QStringLiteral("Financial Agreement"))) << english.left(400).toStdString();
  EXPECT_TRUE(english.contains(QStringLiteral("Patient:"))) << english.left(400).toStdString();
  // The word is Persian for "signature". An empty text would pass this check alone, but the two
  // expectations before it rule that out.
  EXPECT_FALSE(english.contains(QStringLiteral(u"امضا"))) << "nothing of the Persian copy";
}

}  // namespace
}  // namespace qiv::test
