// Filling a form through the app's own wiring: a draft started on a second
// device of the clinic reaches this one through the local backend; the fill
// page the composition root hands out is pushed over it, the draft is
// answered, named, signed with a drawn signature and completed; the
// signature picture goes up to the local backend's storage and the second
// device pulls the completed form with its signer and the picture's link.

#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/forms/form_fill_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"
#include "uikit/signature/signature_pad.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

class FormDevice : public SyncedDevice {
 public:
  FormDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
  }
  ~FormDevice() override {
    stop();
    forms.reset();
  }
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
};

FormTemplate consentTemplate() {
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

TEST(WholeAppFormFill, ADraftFromAnotherDeviceIsCompletedHereAndSeenSignedThere) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ServiceRegistry& registry = app.registry();
  ASSERT_TRUE(registry.isRegistered<FormFillPages>());
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));

  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("forms-second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  FormDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member);
  const FormSubmission draft = FormSubmission::fromTemplate(consentTemplate(), QStringLiteral("form-app-1"), patient.id,
                                                            Json::object(), DateTime::now().truncatedToSeconds());
  runTask(second.forms->saveSubmission(draft, std::nullopt));
  second.sync();

  FormSubmissionRepository& forms = registry.get<FormSubmissionRepository>();
  std::optional<FormSubmission> pulled;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    for (const FormSubmission& s : runTask(forms.getSubmissionsForPatient(patient.id)))
      if (s.id == draft.id) pulled = s;
    return pulled.has_value();
  }));

  // The fill page as the composition root builds it, pushed and awaited.
  std::optional<QVariant> result;
  auto push = [&]() -> QCoro::Task<> {
    FormFillRequest request;
    request.submission = *pulled;
    request.currentTemplate = [] { return std::optional<FormTemplate>(consentTemplate()); };
    result =
        co_await app.router().pushPage([&registry, request] { return registry.get<FormFillPages>().build(request); });
  };
  startDetached(push(), QStringLiteral("test"), QStringLiteral("fill"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormFillPage>() != nullptr; }));
  auto* page = app.pageAs<FormFillPage>();
  app.settled();

  ASSERT_TRUE(app.click(page->findChild<QWidget*>(QStringLiteral("no_sensitive_teeth"))));
  auto* signer = page->signerField();
  page->scroller()->ensureWidgetVisible(signer);
  app.type(signer->lineEdit(), QStringLiteral("Sara Karimi"));
  ASSERT_TRUE(app.click(page->relationChip(FormSignerRelation::self)));
  SignaturePad* pad = page->pad();
  page->scroller()->ensureWidgetVisible(pad);
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 60));
  QMouseEvent move(QEvent::MouseMove, QPointF(160, 100), pad->mapToGlobal(QPointF(160, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pad, &move);
  QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(160, 100));
  ASSERT_FALSE(page->signature()->isEmpty());
  ASSERT_TRUE(app.click(page->completeButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->toBool(), true);

  // The picture went up to the local backend's storage and its link is kept.
  std::optional<FormSubmission> signedHere;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const FormSubmission& s : runTask(forms.getSubmissionsForPatient(patient.id)))
      if (s.id == draft.id && s.signatureUrl && !s.signatureUrl->isEmpty()) signedHere = s;
    return signedHere.has_value();
  }));
  EXPECT_EQ(signedHere->status, "completed");
  const QByteArray picture = app.backend().storedObject(*signedHere->signatureUrl);
  EXPECT_FALSE(picture.isEmpty());
  // It went up once: the page's own upload and the pending-upload retrier
  // did not both send it, leaving an object nothing points at.
  EXPECT_EQ(app.backend().storedObjectsHolding(picture), 1);

  // The second device sees it signed, by whom, with the picture's link.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    second.sync();
    for (const FormSubmission& s : runTask(second.forms->getSubmissionsForPatient(patient.id)))
      if (s.id == draft.id && s.status == u"completed" && s.signatureUrl) pulled = s;
    return pulled->status == u"completed" && pulled->signatureUrl.has_value();
  }));
  EXPECT_EQ(pulled->signerName, "Sara Karimi");
  EXPECT_EQ(pulled->signerRelation, FormSignerRelation::self);
  EXPECT_EQ(pulled->answers["sensitive_teeth"], false);
  EXPECT_EQ(*pulled->signatureUrl, *signedHere->signatureUrl);
}

}  // namespace
}  // namespace qiv::test
