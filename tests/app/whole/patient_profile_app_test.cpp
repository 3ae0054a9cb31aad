// The patient's profile in the app's shell: its side pane of figures and
// cards comes to rest whatever the shell does around it.

#include "core/di/service_registry.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patients/patient_form_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace qiv::test {
namespace {

// At each of these window heights a page over the profile while the app's
// header is away, then the profile back with its header in one turn: at some
// heights the pane's content flipped between the widths with and without its
// scroll bar inside its own resize until the stack ran out.
TEST(WholeAppPatientProfile, TheSidePaneComesToRestWhenTheHeaderReturnsOverAnyHeight) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->contextPane() && profile->sideBySide();
  }));
  // In the app's own faces: with them the pane's content stands on that edge.
  app.setLook(false, false);
  app.waitIdle();
  QWidget* header = app.frame()->header();
  ASSERT_TRUE(header->isVisible());
  QWidget* window = app.appWindow();
  for (int height = 700; height <= 800; height += 3) {
    SCOPED_TRACE(height);
    window->resize(1280, height);
    QApplication::processEvents();
    auto over = app.router().pushPage([] { return new QWidget; });
    header->hide();
    QApplication::processEvents();
    QApplication::processEvents();
    app.router().pop();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientProfilePage>() == profile; }));
    ASSERT_TRUE(header->isVisible());
    // At rest: the content as wide as the room the pane leaves it, the bar
    // shown exactly when the content is taller than the pane.
    QWidget* content = profile->contextPane();
    auto* pane = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(content->width(), pane->viewport()->width());
    EXPECT_EQ(pane->verticalScrollBar()->isVisible(), content->height() > pane->viewport()->height());
  }
}

// A walk-in is registered with their own name and phone only: no contact is
// named, so none is asked for, and the patient reaches the store and the server.
TEST(WholeAppPatients, AWalkInWithoutAnEmergencyContactIsSaved) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/new")));
  auto* form = app.pageAs<PatientFormPage>();
  ASSERT_TRUE(form);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return form->saveButton() && form->saveButton()->isVisible(); }));
  app.type(form->field(PatientFormPage::firstName)->lineEdit(), QStringLiteral("Walk"));
  app.type(form->field(PatientFormPage::lastName)->lineEdit(), QStringLiteral("Inwithoutcontact"));
  app.type(form->field(PatientFormPage::phone)->lineEdit(), QStringLiteral("09127770011"));
  QSignalSpy saved(form, &PatientFormPage::saved);
  app.click(form->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return saved.count() == 1; }))
      << form->field(PatientFormPage::kinPhone)->shownError().toStdString();
  const QString id = saved.first().first().value<Patient>().id;
  const auto stored = runTask(app.registry().get<PatientRepository>().getPatientById(id));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->emergencyContactPhone && !stored->emergencyContactPhone->isEmpty());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("patients"), id).has_value(); }));
}

}  // namespace
}  // namespace qiv::test
