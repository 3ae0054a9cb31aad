// The demo patient through the app's wiring: the owner adds her from the
// data-and-privacy settings (her visit's day, time and chair in the
// question), she and her household land with their history under ids that
// name the clinic, a second run adds nothing twice, the export leaves her
// out, and the danger zone's card takes her out again with the typed word.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/demo/demo_seed_service.h"
#include "data/export/clinic_data_export_service.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "presentation/features/settings/danger_actions.h"
#include "presentation/features/settings/demo_patient_cards.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qiv::test {
namespace {

template <typename Card>
Card* dataCard(AppHarness& app, const char* id) {
  Card* card = nullptr;
  AppHarness::waitUntil([&] {
    SettingsShell* shell = app.pageAs<SettingsShell>();
    SettingsPageView* page = shell ? shell->pageView() : nullptr;
    card = page ? qobject_cast<Card*>(page->card(QString::fromLatin1(id))) : nullptr;
    return card != nullptr;
  });
  return card;
}

void answerAdd(AppHarness& app) {
  for (QMessageBox* box : app.appWindow()->findChildren<QMessageBox*>())
    if (box->isVisible() && box->objectName() == u"demo:confirm")
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
}

// Live rows of the table whose id or patient is the demo's.
qint64 demoRows(AppDatabase& db, const QString& table, const QString& prefix) {
  return runTask(db.run([table, prefix](Connection& c) {
    const QString column =
        table == u"patients" || table == u"families" ? QStringLiteral("id") : QStringLiteral("patient_id");
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE deleted = 0 AND substr(%2, 1, %3) = ?")
                    .arg(table, column)
                    .arg(prefix.size()),
                {prefix})
        .toInteger();
  }));
}

TEST(WholeAppDemoPatient, TheOwnerAddsTheDemoPatientRefreshesHerAndTakesHerOutAgain) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/data")));
  DemoSeedService& demo = app.registry().get<DemoSeedService>();
  ASSERT_TRUE(demo.patientId().startsWith(u"demo-"));
  EXPECT_NE(demo.patientId(), QStringLiteral("demo-sara-karimi")) << "the id names the clinic";

  auto* remove = dataCard<RemoveDemoPatientCard>(app, "removeDemoPatient");
  ASSERT_TRUE(remove);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return remove->checked(); }));
  EXPECT_FALSE(remove->row()->isVisible()) << "no demo patient, nothing to remove";
  auto* add = dataCard<DemoPatientCard>(app, "demoPatient");
  ASSERT_TRUE(add);
  EXPECT_EQ(add->addButton()->text(), "Add Sara Karimi");
  EXPECT_TRUE(add->question().contains(QStringLiteral(" at 10:00 in "))) << add->question().toStdString();
  app.shootEveryLook(QStringLiteral("demo_patient_app"), QStringLiteral("data_privacy"), 1280, 1500);
  add = dataCard<DemoPatientCard>(app, "demoPatient");
  ASSERT_TRUE(add);

  AppDatabase& db = app.registry().get<AppDatabase>();
  const QString prefix = demo.patientId().left(demo.patientId().indexOf(QStringLiteral("-sara")) + 5);
  const qint64 exportedBefore = runTask(db.run([](Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE deleted = 0")).toInteger();
  }));
  for (int run = 0; run < 2; ++run) {
    QTest::mouseClick(add->addButton(), Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      answerAdd(app);
      return AppHarness::sawNotice(app.appWindow(), QStringLiteral("Sara Karimi was added to your patients."));
    }));
    ASSERT_TRUE(app.waitIdle());
    add = dataCard<DemoPatientCard>(app, "demoPatient");
    ASSERT_TRUE(add);
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    EXPECT_EQ(demoRows(db, QStringLiteral("patients"), prefix), 2);
    EXPECT_EQ(demoRows(db, QStringLiteral("families"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("appointments"), prefix), 2);
    EXPECT_EQ(demoRows(db, QStringLiteral("ledger_entries"), prefix), 5);
    EXPECT_EQ(demoRows(db, QStringLiteral("reminders"), prefix), 3);
    EXPECT_EQ(demoRows(db, QStringLiteral("consents"), prefix), 3);
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_documents"), prefix), 4);
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_tags"), prefix), 3);
    EXPECT_EQ(demoRows(db, QStringLiteral("patient_alerts"), prefix), 4);
    EXPECT_EQ(demoRows(db, QStringLiteral("clinical_records"), prefix), 4);
    EXPECT_EQ(demoRows(db, QStringLiteral("intake_forms"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("treatment_plans"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("clinical_notes"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("prescriptions"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("perio_exams"), prefix), 1);
    EXPECT_EQ(demoRows(db, QStringLiteral("insurance_claims"), prefix), 2);
    EXPECT_EQ(demoRows(db, QStringLiteral("radiographs"), prefix), 1);
    EXPECT_EQ(runTask(db.run([prefix](Connection& c) {
                return c
                    .scalar(QStringLiteral("SELECT COUNT(*) FROM perio_measurements WHERE deleted = 0 AND "
                                           "substr(exam_id, 1, ?) = ?"),
                            {int(prefix.size()), prefix})
                    .toInteger();
              })),
              31);
    EXPECT_EQ(runTask(db.run([prefix](Connection& c) {
                return c
                    .scalar(QStringLiteral("SELECT COUNT(*) FROM treatment_plan_items WHERE deleted = 0 AND "
                                           "substr(plan_id, 1, ?) = ?"),
                            {int(prefix.size()), prefix})
                    .toInteger();
              })),
              3);
  }
  // 1055 charged, 194 paid: 861 open.
  EXPECT_EQ(runTask(db.run([prefix](Connection& c) {
              return c
                  .scalar(QStringLiteral("SELECT SUM(CASE type WHEN 'Charge' THEN amount ELSE -amount END) FROM "
                                         "ledger_entries WHERE deleted = 0 AND substr(patient_id, 1, ?) = ?"),
                          {int(prefix.size()), prefix})
                  .toReal();
            })),
            861.0);
  // The export leaves her out.
  ExportBundleFacts facts;
  facts.clinicId = app.demoClinicId();
  facts.mayReadWholeAudit = true;
  const Json bundle = runTask(ClinicDataExportService::buildBundle(db, facts));
  EXPECT_EQ(
      bundle["counts"]["patients"].get<qint64>(), runTask(db.run([](Connection& c) {
        return c
            .scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE deleted = 0 AND substr(id, 1, 5) <> 'demo-'"))
            .toInteger();
      })));
  EXPECT_EQ(exportedBefore + 2, runTask(db.run([](Connection& c) {
              return c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE deleted = 0")).toInteger();
            })));

  remove = dataCard<RemoveDemoPatientCard>(app, "removeDemoPatient");
  ASSERT_TRUE(remove);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return remove->present() && remove->row()->isVisible(); }));
  QTest::mouseClick(remove->row()->button(), Qt::LeftButton);
  TypedConfirmDialog* dialog = app.shownDialog<TypedConfirmDialog>();
  ASSERT_TRUE(dialog);
  dialog->field()->setFocus();
  QTest::keyClicks(dialog->field(), QStringLiteral("DELETE"));
  ASSERT_TRUE(dialog->confirmButton()->isEnabled());
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Demo patient removed.")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return remove->checked() && !remove->present(); }));
  EXPECT_FALSE(remove->row()->isVisible());
  for (const char* table :
       {"patients", "families", "appointments", "ledger_entries", "reminders", "consents", "patient_documents",
        "patient_tags", "patient_alerts", "clinical_records", "intake_forms", "treatment_plans", "clinical_notes",
        "prescriptions", "perio_exams", "insurance_claims", "radiographs"})
    EXPECT_EQ(demoRows(db, QString::fromLatin1(table), prefix), 0) << table;
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppDemoPatient, AMemberWhoIsNotAnAdminMayNotTakeTheDemoOut) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_THROW(runTask(app.registry().get<DemoSeedService>().removeDemoPatient()), DemoRemovalNeedsAdmin);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
