// Mounts through the app's own wiring (the composition root, the route
// table, the real store, the local backend): a dentist opens a patient's
// mounts in Persian, makes a full-mouth series from the layout sheet, places a film
// from a slot's picker, lets auto-fill place another, prints the sheet, and
// the mount reaches the backend and the clinic's other device.

#include "core/di/service_registry.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/mounts/mount_board.h"
#include "presentation/features/radiology/mounts/mount_editor_page.h"
#include "presentation/features/radiology/mounts/mount_place_sheet.h"
#include "presentation/features/radiology/mounts/mount_template_sheet.h"
#include "presentation/features/radiology/mounts/radiograph_mounts_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/empty/empty_state.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// The other chair of the clinic, with a store of its own.
class MountChairDevice : public SyncedDevice {
 public:
  MountChairDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    session.bumpRevision();
    mounts = std::make_unique<OfflineRadiographMountRepository>(*db, *engine, session, *permissions);
  }
  ~MountChairDevice() override {
    stop();
    mounts.reset();
  }
  std::unique_ptr<OfflineRadiographMountRepository> mounts;
};

template <typename T>
T* mountsAppSheet() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = w->findChild<T*>(); s && w->isVisible()) return s;
  return nullptr;
}

QByteArray mountsAppPng() {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

TEST(MountsApp, ADentistMakesAFullMouthSeriesPlacesFilmsAndItReachesTheOtherChair) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  RadiographRepository& films = registry.get<RadiographRepository>();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  // Two films of the patient: an untagged one, and a bitewing of the right molars.
  const auto putFilm = [&](const QString& id, RadiographType type, std::optional<QString> teeth) {
    Radiograph f;
    f.id = id;
    f.patientId = patientId;
    f.type = type;
    f.toothNumbers = std::move(teeth);
    f.captureDate = SyncClock::now().truncatedToSeconds();
    f.localPath = RadiographStorage().saveBytes(mountsAppPng(), QStringLiteral("png"));
    runTask(films.saveRadiograph(f));
  };
  putFilm(QStringLiteral("mount-film-loose"), RadiographType::other, std::nullopt);
  putFilm(QStringLiteral("mount-film-bw"), RadiographType::bitewing, QStringLiteral("18,17,16,48,47,46"));

  // The patient's mounts: none yet, and "New mount".
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/radiology/mounts")));
  auto* list = app.pageAs<RadiographMountsPage>();
  ASSERT_TRUE(list);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return list->showsEmpty() && list->emptyState()->primaryButton(); }));
  ASSERT_TRUE(app.click(list->emptyState()->primaryButton()));
  MountTemplateSheet* layouts = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (layouts = mountsAppSheet<MountTemplateSheet>()) != nullptr; }));
  ASSERT_TRUE(app.click(layouts->row(QStringLiteral("fmx18"))));
  ASSERT_TRUE(app.click(layouts->createButton()));

  // Its editor opens over the list.
  MountEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<MountEditorPage>()) != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->cubit().state().mount && editor->board()->isVisible(); }));
  const QString mountId = editor->cubit().state().mount->id;
  // The demo dentist works in Persian.
  // Named for its layout and whose mount it is.
  const std::optional<Patient> owner = runTask(registry.get<PatientRepository>().getPatientById(patientId));
  ASSERT_TRUE(owner);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->titleText().contains(owner->fullName().trimmed()); }))
      << editor->titleText().toStdString();
  EXPECT_TRUE(editor->titleText().startsWith(QStringLiteral("سری کامل دهان (۱۸ فیلم) — ")))
      << editor->titleText().toStdString();
  EXPECT_TRUE(app.location().endsWith(QStringLiteral("/radiology/mounts/") + mountId)) << app.location().toStdString();

  // The untagged film into the upper right molars' slot: asked, it learns the slot's type and teeth.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->cubit().state().filmsLoaded; }));
  ASSERT_TRUE(app.click(editor->board()->slotView(0)));
  MountPlaceSheet* picker = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = mountsAppSheet<MountPlaceSheet>()) != nullptr; }));
  ASSERT_TRUE(app.click(picker->tileOf(QStringLiteral("mount-film-loose"))));
  ASSERT_TRUE(AppHarness::waitUntil([] { return openQuestion() != nullptr; }));
  ASSERT_TRUE(app.click(openQuestion()->findChild<QAbstractButton*>(QStringLiteral("tag"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto film = runTask(films.getRadiograph(QStringLiteral("mount-film-loose")));
    return film && film->toothNumbers == QStringLiteral("18,17,16") && film->type == RadiographType::periapical;
  }));
  // Auto-fill puts the bitewing where its teeth are.
  ASSERT_TRUE(app.click(editor->autoFillButton()));
  RadiographMountRepository& mounts = registry.get<RadiographMountRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(mounts.getMount(mountId))->slotMap.size() == 2; }));
  const QMap<int, QString> placed = runTask(mounts.getMount(mountId))->slotMap;
  EXPECT_EQ(placed.value(0), QStringLiteral("mount-film-loose"));
  EXPECT_EQ(placed.value(7), QStringLiteral("mount-film-bw"));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return editor->board()->headerText().startsWith(QStringLiteral("۲ از ۱۸ جایگذاری شده")); }));

  // The print action is there, through the viewer's baker.
  ASSERT_TRUE(editor->printButton());
  app.shootEveryLook(QStringLiteral("mounts"), QStringLiteral("editor_app"), 1280, 800);
  // The app's header above the black board is black too, not a light strip.
  {
    QWidget* header = app.root()->window()->findChild<QWidget*>(QStringLiteral("shellHeader"));
    ASSERT_TRUE(header && header->isVisible());
    EXPECT_EQ(header->grab().toImage().pixelColor(header->width() / 2, 3), QColor(Qt::black));
  }

  // The mount reaches the backend with its slots, and the other chair.
  SyncEngine& sync = registry.get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto row = app.backend().row(QStringLiteral("radiograph_mounts"), mountId);
    return row && QString::fromStdString(row->value("slots", std::string())).contains(u"mount-film-bw");
  }));
  QTemporaryDir dir;
  const auto member =
      app.backend().addMember(app.demoClinicId(), QStringLiteral("mounts@clinic.test"), QStringLiteral("mounts-pass-1"),
                              QStringLiteral("dentist"), QStringLiteral("Dr Moradi"));
  auto chair = std::make_unique<MountChairDevice>(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  chair->sync();
  const std::optional<RadiographMount> there = runTask(chair->mounts->getMount(mountId));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->templateId, QStringLiteral("fmx18"));
  EXPECT_EQ(there->slotMap, placed);

  // The list under the editor has the new mount's row.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return list->shownMounts() == QStringList{mountId}; }));

  // Deleted at the other chair: the open editor leaves for the list by itself.
  runTask(chair->mounts->deleteMount(mountId));
  chair->sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.pageAs<RadiographMountsPage>() == list;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return list->showsEmpty(); }));
  chair.reset();
}

}  // namespace
}  // namespace qiv::test
