// A patient's medical alert, removed from the profile through the app's own
// wiring over the real store and the local backend: the removal asks first,
// whatever the alert's severity, and its notice brings the alert back as it
// was, here and on the server.

#include "core/di/service_registry.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/start_in_english.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The question open over the editor, answered with the button of `label`.
bool answerAlertQuestion(const QString& label, QString* asked = nullptr) {
  QMessageBox* box = nullptr;
  // The box may open some time after the click that asks for it. While another kind of widget, or
  // none, is the active modal one, the cast gives null and the wait goes on.
  if (!AppHarness::waitUntil([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible();
      }))
    return false;
  // The text is copied before the click, because the box may be gone once it is answered.
  if (asked) *asked = box->text();
  for (QAbstractButton* b : box->buttons())
    if (b->text() == label) {
      QTest::mouseClick(b, Qt::LeftButton);
      // Waits for the box to go, so that a following call cannot take this one for its own
      // question. With no button of that label the function returns false and leaves the box open.
      return AppHarness::waitUntil([] { return !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
    }
  return false;
}

TEST(WholeAppPatientAlerts, RemovingAnAlertAsksFirstAndItsUndoBringsItBackOnTheServer) {
  AppHarness app;
  // The button labels and messages below are compared as English text, so the app has to run in
  // English.
  ASSERT_TRUE(startInEnglishAs(app, QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The empty-id check keeps the first active patient found; later ones do not replace it.
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The page is fetched anew on each try, and the strip is used only once it has loaded.
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->safetyStrip() && profile->safetyStrip()->loaded();
  })) << app.location().toStdString();
  PatientSafetyStrip* strip = profile->safetyStrip();
  PatientAlertEditor* editor = nullptr;
  // Connected before manage(), since this signal is how the test gets hold of the editor.
  QObject::connect(strip, &PatientSafetyStrip::editorOpened, [&](PatientAlertEditor* e) { editor = e; });
  strip->manage();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor != nullptr; }));
  // Later counts are relative to this one, so alerts the patient already has do not matter.
  const qsizetype before = editor->alerts().size();
  editor->labelField()->setText(QStringLiteral("Takes warfarin"));
  editor->severityBox()->setCurrentIndex(1);  // a warning, not critical
  editor->add();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->alerts().size() == before + 1; }));
  QString id;
  // The id is found by the label just typed. It then names both the row's delete button and the
  // row on the server.
  for (const PatientAlert& a : editor->alerts())
    if (a.label == u"Takes warfarin") id = a.id;
  ASSERT_FALSE(id.isEmpty());
  // Each call syncs first and then reads the backend's row, so a wait on it keeps pushing local
  // changes until they show. The result is empty while the server has no such row.
  const auto onServer = [&] {
    runTask(registry.get<SyncEngine>().syncNow(), 30s);
    return app.backend().row(QStringLiteral("patient_alerts"), id);
  };
  // The alert must be on the server before it is removed, so that the deletion seen later is a
  // change to an existing row.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return onServer().has_value(); }, 30000));

  // Kept by "Cancel"; removed by "Delete".
  auto* remove = editor->findChild<IconButton*>(QStringLiteral("delete-") + id);
  ASSERT_TRUE(remove);
  QTest::mouseClick(remove, Qt::LeftButton);
  QString asked;
  ASSERT_TRUE(answerAlertQuestion(QStringLiteral("Cancel"), &asked));
  EXPECT_EQ(asked, u"Remove the alert “Takes warfarin”?");
  EXPECT_EQ(editor->alerts().size(), before + 1);
  // The button is looked up again instead of reusing `remove`, which may no longer exist if the
  // editor has rebuilt its rows.
  QTest::mouseClick(editor->findChild<IconButton*>(QStringLiteral("delete-") + id), Qt::LeftButton);
  ASSERT_TRUE(answerAlertQuestion(QStringLiteral("Delete")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->alerts().size() == before; }));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        const auto row = onServer();
        // Removal is a soft delete: the row stays and its flag turns true. A row without the flag
        // counts as not deleted, so the wait cannot pass by default.
        return row && row->value("deleted", false);
      },
      30000));

  // The notice's undo: the alert stands again, as it was, on the server too.
  NoticeCard* notice = OverlayNotice::current();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->request().message, u"Alert “Takes warfarin” removed");
  ASSERT_TRUE(notice->request().action);
  EXPECT_EQ(notice->request().action->label, u"Undo");
  // Runs the notice's action directly, without a click on the card.
  notice->request().action->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->alerts().size() == before + 1; }));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        const auto row = onServer();
        // The defaults are chosen to fail: a missing flag reads as deleted and a missing severity
        // as empty. The row is read by the same id, so the undo must revive the old alert with its
        // severity; a new alert with the same label would not pass.
        return row && !row->value("deleted", true) && row->value("severity", std::string()) == "warning";
      },
      30000));
  editor->close();
}

}  // namespace
}  // namespace qiv::test
