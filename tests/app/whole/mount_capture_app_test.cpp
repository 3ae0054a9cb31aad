// Capture into a mount as the app wires it: the scanner worker is the fake
// program named by QIV_TWAIN_WORKER, the store is the real one. From a
// patient's radiology page to Mounts and a mount's editor, whose capture
// action opens a second radiology page on the mount's sequence: the sensor's
// film lands in the first empty slot; that page's "Capture into mount" picks
// the mount again and the next film takes the next slot; back in the editor
// the board shows both, and the first radiology page lists them.

#include "core/di/service_registry.h"
#include "domain/imaging/mount_templates.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/mounts/mount_board.h"
#include "presentation/features/radiology/mounts/mount_common.h"
#include "presentation/features/radiology/mounts/mount_editor_page.h"
#include "presentation/features/radiology/mounts/mount_picker_sheet.h"
#include "presentation/features/radiology/mounts/radiograph_mounts_page.h"
#include "presentation/features/radiology/page/film_gallery.h"
#include "presentation/features/radiology/page/radiology_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/twain_fake_worker.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QApplication>

namespace qiv::test {
namespace {

MountPickerSheet* shownMountPicker() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = w->findChild<MountPickerSheet*>(); s && w->isVisible()) return s;
  return nullptr;
}

// The film the page's holder took in last from the sensor, once stored.
QString capturedFilm(RadiographRepository& films, const QString& patientId, const QStringList& known) {
  for (const Radiograph& f : runTask(films.getRadiographsForPatient(patientId)))
    if (!known.contains(f.id)) return f.id;
  return QString();
}

TEST(MountCaptureApp, EachSensorFilmFillsTheNextEmptySlotOfTheMountItWasCapturedInto) {
  if (twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the fake worker was not built";
  FakeWorkerScenario worker(QStringLiteral(
      R"({"sources":[{"name":"Sensor A","window":false,"image":{"width":64,"height":48,"bitsPerPixel":16}}]})"));
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  RadiographRepository& films = registry.get<RadiographRepository>();
  RadiographMountRepository& mounts = registry.get<RadiographMountRepository>();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  QStringList known;
  for (const Radiograph& f : runTask(films.getRadiographsForPatient(patientId))) known << f.id;
  const RadiographMount made = runTask(createMount(mounts, patientId, *mountTemplateById(QStringLiteral("bw4"))));
  const MountTemplate& layout = *mountTemplateById(QStringLiteral("bw4"));

  // The patient's radiology page, its Mounts, the mount's row: the editor.
  const QString radiology = QStringLiteral("/patients/") + patientId + QStringLiteral("/radiology");
  ASSERT_TRUE(app.go(radiology));
  auto* first = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(first);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !first->cubit().state().loading; }));
  OrvaneButton* mountsButton = nullptr;
  for (auto* b : first->findChildren<OrvaneButton*>())
    if (b->accessibleName() == u"Mounts" && b->isVisible()) mountsButton = b;
  ASSERT_TRUE(mountsButton);
  ASSERT_TRUE(app.click(mountsButton));
  RadiographMountsPage* list = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (list = app.pageAs<RadiographMountsPage>()) && list->rowOf(made.id); }));
  ASSERT_TRUE(app.click(list->rowOf(made.id)));
  MountEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return (editor = app.pageAs<MountEditorPage>()) && editor->cubit().state().mount &&
           editor->captureButton()->isEnabled();
  }));

  // Its capture action opens a second radiology page on the mount's sequence.
  ASSERT_TRUE(app.click(editor->captureButton()));
  RadiologyPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (page = app.pageAs<RadiologyPage>()) && page != first; }));
  EXPECT_EQ(app.location(), radiology + QStringLiteral("?mount=") + made.id);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().sequence && !page->cubit().intakeSuspended() &&
           page->cubit().state().activeTwainSource == QStringLiteral("Sensor A");
  }));
  EXPECT_TRUE(page->bannerButton(QStringLiteral("Skip slot")));

  // The sensor's film goes into slot 1 and learns the slot's type and teeth; the banner counts it.
  ASSERT_TRUE(app.click(page->captureButton(RadiographAction::deviceCapture)));
  QString firstId;
  const MountSlot& slot1 = *layout.slotAt(0);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    firstId = capturedFilm(films, patientId, known);
    if (firstId.isEmpty() || runTask(mounts.getMount(made.id))->slotMap.value(0) != firstId) return false;
    const std::optional<Radiograph> film = runTask(films.getRadiograph(firstId));
    return film && film->type == slot1.type && film->toothNumbers == slot1.teethText();
  }));
  known << firstId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->bannerTexts().join(u'\n').contains(QStringLiteral("(1/4)")) && !page->cubit().state().busy;
  })) << page->bannerTexts().join(u'\n').toStdString();

  // Done ends the sequence; "Capture into mount" picks the mount again and the next film takes slot 2.
  ASSERT_TRUE(app.click(page->bannerButton(QStringLiteral("Done"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().sequence; }));
  ASSERT_TRUE(app.click(page->captureButton(RadiographAction::captureIntoMount)));
  MountPickerSheet* picker = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (picker = shownMountPicker()) && picker->rowOf(made.id) && picker->rowOf(made.id)->isEnabled(); }));
  ASSERT_TRUE(app.click(picker->rowOf(made.id)));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().sequence.has_value(); }));
  ASSERT_TRUE(app.click(page->captureButton(RadiographAction::deviceCapture)));
  QString second;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    second = capturedFilm(films, patientId, known);
    return !second.isEmpty() && runTask(mounts.getMount(made.id))->slotMap.value(1) == second;
  }));
  EXPECT_EQ(runTask(mounts.getMount(made.id))->slotMap.size(), 2);

  // Back in the editor, the board shows both films in their slots.
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<MountEditorPage>() == editor; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto& one = editor->board()->slotView(0)->film();
    const auto& two = editor->board()->slotView(1)->film();
    return one && one->id == firstId && two && two->id == second && !editor->board()->slotView(2)->film();
  }));
  EXPECT_TRUE(editor->board()->headerText().startsWith(QStringLiteral("2 of 4")))
      << editor->board()->headerText().toStdString();

  // And the patient's first radiology page lists both films.
  app.router().pop();
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiologyPage>() == first; }));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return !first->gallery()->cellOf(firstId).isEmpty() && !first->gallery()->cellOf(second).isEmpty(); }));
}

}  // namespace
}  // namespace qiv::test
