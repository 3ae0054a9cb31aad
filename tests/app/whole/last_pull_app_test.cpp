// A live desk pulls whole only every few minutes; between those pulls the
// live channel brings what other desks change. Nine minutes after its last
// whole pull, the front desk changes a patient's e-mail and the live channel
// brings it here: the sync sheet's "Up to date" says it synced just now, the
// moment of that last pull, never "9 minutes ago".

#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

struct LastPull {
  bool fa;
  const char16_t* upToDate;
  const char16_t* justNow;
};

const LastPull kLastPulls[] = {
    {false, u"Up to date", u"Synced just now"},
    {true, u"به‌روز است", u"هم‌اکنون همگام شد"},
};

TEST(WholeAppLastPull, TheLastSyncToldIsTheLastPullTheLiveChannelBrought) {
  for (const LastPull& road : kLastPulls) {
    SCOPED_TRACE(road.fa ? "fa" : "en");
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForSession());
    SyncEngine& sync = app.registry().get<SyncEngine>();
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

    // The app's clock stands at its last whole pull, then moves on nine
    // minutes, the server's with it: short of the next whole pull.
    ClockOverride clock(DateTime::now());
    app.backend().setClockOffsetSeconds(0);
    runTask(sync.syncNow());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return sync.snapshot().live && sync.snapshot().lastSyncedAt; }));
    const DateTime pulledWhole = *sync.snapshot().lastSyncedAt;
    clock.set(pulledWhole.add(std::chrono::minutes(9)));
    app.backend().setClockOffsetSeconds(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().difference(DateTime::now())).count());

    const QString email = QStringLiteral("sara.front@example.com");
    const std::optional<Patient> opened = runTask(desk.patients->getPatientById(patient.id));
    ASSERT_TRUE(opened);
    Patient edited = *opened;
    edited.email = email;
    runTask(desk.patients->savePatientEdit(edited, *opened));
    desk.sync();
    PatientRepository& patients = app.registry().get<PatientRepository>();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(patients.getPatientById(patient.id))->email == email; }))
        << "the live channel brings it";
    EXPECT_EQ(sync.snapshot().lastSyncedAt, pulledWhole) << "no whole pull since";

    app.setLook(road.fa, false);
    auto* button = app.appWindow()->findChild<SyncStatusButton*>();
    ASSERT_TRUE(button);
    app.click(button);
    SyncStatusSheet* sheet = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* glass = qobject_cast<GlassSheet*>(w); glass && glass->isVisible())
          if ((sheet = glass->findChild<SyncStatusSheet*>())) return true;
      return false;
    }));
    EXPECT_EQ(sheet->headlineText(), QString::fromUtf16(road.upToDate));
    ASSERT_TRUE(sheet->row(QStringLiteral("lastSynced")));
    EXPECT_EQ(sheet->row(QStringLiteral("lastSynced"))->value(), QString::fromUtf16(road.justNow));
    qobject_cast<GlassSheet*>(sheet->window())->pop();
    app.backend().setClockOffsetSeconds(0);
  }
}

}  // namespace
}  // namespace qiv::test
