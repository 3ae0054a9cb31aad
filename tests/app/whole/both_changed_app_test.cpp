// Two front desks over one backend, both cut off from it: each changes Sara's
// e-mail. The desk that reaches the server second is refused over the first
// desk's value; it takes the server's row and keeps its member's value beside
// it, told on the sync button and listed on the sync sheet with both values
// until the member keeps one, across a restart.

#include "core/di/service_registry.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patients/patient_form_page.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// The sync sheet opened from the window's sync button.
SyncStatusSheet* openSyncSheet(AppHarness& app) {
  auto* button = app.appWindow()->findChild<SyncStatusButton*>();
  if (!button) return nullptr;
  app.click(button);
  SyncStatusSheet* sheet = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* glass = qobject_cast<GlassSheet*>(w); glass && glass->isVisible())
        if ((sheet = glass->findChild<SyncStatusSheet*>())) return true;
    return false;
  });
  return sheet;
}

TEST(WholeAppBothChanged, AnEmailBothDesksChangedOfflineWaitsOnTheSyncSheetUntilTheMemberKeepsOne) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("front-desk@clinic.test"),
                                              QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  PatientDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                     UserRole::receptionist);
  desk.sync();
  ASSERT_TRUE(runTask(desk.patients->getPatientById(patient.id)));

  // The backend goes down for both desks; each saves its own e-mail.
  app.stopBackend();
  SyncEngine* sync = &app.registry().get<SyncEngine>();
  runTask(sync->syncNow(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync->snapshot().keepsChangesHere(); }));
  const QString theirs = QStringLiteral("sara.front@example.com");
  const QString mine = QStringLiteral("sara.zand@example.com");
  {
    const std::optional<Patient> opened = runTask(desk.patients->getPatientById(patient.id));
    Patient edited = *opened;
    edited.email = theirs;
    runTask(desk.patients->savePatientEdit(edited, *opened));
  }
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/edit")));
  PatientFormPage* form = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    form = app.pageAs<PatientFormPage>();
    return form && form->saveButton() && form->saveButton()->isVisible();
  }));
  if (!form->detailsOpen()) app.click(form->detailsToggle());
  form->field(PatientFormPage::email)->lineEdit()->clear();
  app.type(form->field(PatientFormPage::email)->lineEdit(), mine);
  QSignalSpy saved(form, &PatientFormPage::saved);
  app.click(form->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return saved.count() == 1; }));

  // The backend is back: the front desk reaches it first.
  ASSERT_TRUE(app.startBackend());
  desk.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync->syncNow());
    return sync->snapshot().bothChanged == 1;
  }));
  const auto server = [&] { return app.backend().row(QStringLiteral("patients"), patient.id); };
  EXPECT_EQ(server()->value("email", Json()), Json(theirs.toStdString())) << "nothing written over unseen";
  EXPECT_EQ(runTask(app.registry().get<PatientRepository>().getPatientById(patient.id))->email, theirs);

  // A restart keeps it told.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  sync = &app.registry().get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync->snapshot().bothChanged == 1; }));
  app.setLook(false, false);
  auto* button = app.appWindow()->findChild<SyncStatusButton*>();
  ASSERT_TRUE(button);
  EXPECT_TRUE(AppHarness::waitUntil([&] { return button->text() == u"1 value changed on two devices"; }))
      << button->text().toStdString();

  SyncStatusSheet* sheet = openSyncSheet(app);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sheet->bothChangedRows().size() == 1; }));

  // Cut off again while the value waits: the button and the sheet say the
  // desk is offline beside the value, in either language.
  app.stopBackend();
  runTask(sync->syncNow(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync->snapshot().keepsChangesHere(); }));
  struct Told {
    bool fa;
    const char16_t* offline;
    const char16_t* waiting;
  };
  for (const Told& told : {Told{false, u"Offline", u"1 value changed on two devices"},
                           Told{true, u"آفلاین", u"مقدار در دو دستگاه تغییر کرد"}}) {
    SCOPED_TRACE(told.fa ? "Persian" : "English");
    app.setLook(told.fa, false);
    EXPECT_TRUE(AppHarness::waitUntil([&] {
      return button->text().contains(QStringView(told.offline)) &&
             sheet->headlineText().contains(QStringView(told.offline));
    })) << button->text().toStdString()
        << " / " << sheet->headlineText().toStdString();
    EXPECT_EQ(sheet->bothChangedRows().size(), 1);
    EXPECT_TRUE(button->text().contains(QStringView(told.waiting))) << button->text().toStdString();
  }
  app.setLook(false, false);
  ASSERT_TRUE(app.startBackend());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync->syncNow());
    return !sync->snapshot().keepsChangesHere();
  }));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return button->text() == u"1 value changed on two devices"; }))
      << button->text().toStdString();
  SyncBothChangedRow* row = sheet->bothChangedRows().front();
  EXPECT_TRUE(row->title().contains(u"Email")) << row->title().toStdString();
  EXPECT_TRUE(row->theirs().contains(theirs)) << row->theirs().toStdString();
  EXPECT_TRUE(row->mine().contains(mine)) << row->mine().toStdString();
  shootAndCheckEveryLook(
      QStringLiteral("both_changed"), QStringLiteral("sync_sheet"), sheet->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [&](bool fa) {
        return QStringList{fa ? QStringLiteral("نوشتهٔ من بماند") : QStringLiteral("Keep mine"),
                           fa ? QStringLiteral("تغییر در این دستگاه و دستگاهی دیگر")
                              : QStringLiteral("Changed here and on another device")};
      });

  // "Keep mine": the member's value lands over the front desk's, on the
  // server and, after its sync, on the front desk.
  row = sheet->bothChangedRows().front();
  QTest::mouseClick(row->keepMine(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync->snapshot().bothChanged == 0; }));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return sheet->bothChangedRows().isEmpty(); }));
  EXPECT_EQ(runTask(app.registry().get<PatientRepository>().getPatientById(patient.id))->email, mine);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync->syncNow());
    return server()->value("email", Json()) == Json(mine.toStdString());
  }));
  desk.sync();
  EXPECT_EQ(runTask(desk.patients->getPatientById(patient.id))->email, mine);
  qobject_cast<GlassSheet*>(sheet->window())->pop();
}

}  // namespace
}  // namespace qiv::test
