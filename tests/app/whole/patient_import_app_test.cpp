// The patient import through the app's own wiring: the patient list's import
// button opens the page from the route table, the committed workbook is
// picked (the dialog gives its path), reviewed and imported into the real
// store; the page may be left once the summary shows, and a second device of
// the clinic pulls the imported patients through the local backend.

#include "core/di/service_registry.h"
#include "data/patients/offline_patient_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/import/patient_import_plan.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patients/import/import_columns_section.h"
#include "presentation/features/patients/import/patient_import_page.h"
#include "presentation/features/patients/patient_list_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/test_paths.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Another device of the clinic with its own patient store.
class ImportPeerDevice : public SyncedDevice {
 public:
  ImportPeerDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::receptionist) {
    patients = std::make_unique<OfflinePatientRepository>(*db, *engine, session, *permissions);
  }
  ~ImportPeerDevice() override {
    stop();
    patients.reset();
  }
  std::unique_ptr<OfflinePatientRepository> patients;
};

TEST(WholeAppPatientImport, TheWorkbookIsImportedFromThePatientListAndASecondDevicePullsThePatients) {
  // The open-file dialog gives a copy of the committed workbook, as a user's own file.
  QTemporaryDir files;
  const QString workbook = QDir(files.path()).filePath(QStringLiteral("patients.xlsx"));
  ASSERT_TRUE(QFile::copy(testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/patients.xlsx"), workbook));
  AppHarness app;
  int dialogs = 0;
  app.overrides = [&](ServiceRegistry& registry) {
    registry.registerLazySingleton<ImportFilePicker>([&] {
      auto picker = std::make_unique<ImportFilePicker>();
      picker->pick = [&](QWidget*) -> std::optional<QString> {
        ++dialogs;
        return workbook;
      };
      return picker;
    });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  PatientRepository& patients = registry.get<PatientRepository>();
  // The demo clinic's patients come with the first full sync, which may still
  // be under way: counted before it ends, they would be counted as imported.
  // A cycle that failed (a request that timed out on a loaded machine) ends
  // without them, and the next one brings them: the count waits for the
  // first that completed.
  runTask(registry.get<SyncEngine>().firstCycle(), 60s);
  const qsizetype before = runTask(patients.getAllPatients()).size();
  ASSERT_GT(before, 0) << "the first pull brought the demo clinic's patients";

  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  auto* list = app.pageAs<PatientListPage>();
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->importButton()->isVisible()) << "the owner may import";
  list->importButton()->click();
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/import")));
  auto* page = app.pageAs<PatientImportPage>();
  ASSERT_TRUE(page) << "the route table builds the import page";

  page->chooser()->primaryButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        return page->state().stage == PatientImportStage::review && page->state().plan && !page->state().planning;
      },
      60000));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(page->state().fileName, QStringLiteral("patients.xlsx"));
  EXPECT_TRUE(QFile::exists(workbook)) << "the user's own file stays";
  const QList<PatientImportDraft> ready = page->state().plan->ready();
  ASSERT_FALSE(ready.isEmpty());
  ASSERT_TRUE(page->importButton()->isEnabled());
  page->importButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().stage == PatientImportStage::done; }, 60000));
  EXPECT_EQ(page->state().created, ready.size());
  EXPECT_EQ(page->state().failed, 0);
  EXPECT_EQ(runTask(patients.getAllPatients()).size(), before + ready.size());

  // The summary may be left: "View patients" replaces the page by the list.
  OrvaneButton* viewPatients = page->findChild<OrvaneButton*>(QStringLiteral("import-view-patients"));
  ASSERT_TRUE(viewPatients);
  ASSERT_TRUE(app.click(viewPatients));
  EXPECT_EQ(app.location(), QStringLiteral("/patients"));

  // The clinic's other device pulls what this one sent.
  runTask(registry.get<SyncEngine>().syncNow());
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("import-second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("receptionist"));
  ImportPeerDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member);
  int found = 0;
  for (int i = 0; i < 3 && found < ready.size(); ++i) {
    second.sync();
    found = 0;
    for (const PatientImportDraft& row : ready) {
      const std::optional<Patient> pulled = runTask(second.patients->getPatientById(*row.id));
      if (!pulled) continue;
      ++found;
      EXPECT_EQ(pulled->firstName, row.firstName) << row.row;
      EXPECT_EQ(pulled->lastName, row.lastName) << row.row;
    }
    if (found < ready.size()) runTask(registry.get<SyncEngine>().syncNow());
  }
  EXPECT_EQ(found, ready.size());
}

// One notch of the wheel over the widget, as a mouse turns it.
void turnWheelOver(QWidget* widget, int notches) {
  const QPointF at = QRectF(widget->rect()).center();
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &wheel);
}

// A wheel turned to scroll "Match your columns" passes over its drop-downs:
// no match changes under the pointer. A drop-down given the focus changes
// with the wheel, and the change is undone with the section's undo.
TEST(WholeAppPatientImport, AWheelOverTheColumnMatchingChangesNothingAndAChangeIsUndone) {
  QTemporaryDir files;
  const QString workbook = QDir(files.path()).filePath(QStringLiteral("patients.xlsx"));
  ASSERT_TRUE(QFile::copy(testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/patients.xlsx"), workbook));
  AppHarness app;
  app.overrides = [&](ServiceRegistry& registry) {
    registry.registerLazySingleton<ImportFilePicker>([&] {
      auto picker = std::make_unique<ImportFilePicker>();
      picker->pick = [&](QWidget*) -> std::optional<QString> { return workbook; };
      return picker;
    });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/import")));
  auto* page = app.pageAs<PatientImportPage>();
  ASSERT_TRUE(page);
  page->chooser()->primaryButton()->click();
  const auto planned = [&] {
    return page->state().stage == PatientImportStage::review && page->state().plan && !page->state().planning;
  };
  ASSERT_TRUE(AppHarness::waitUntil(planned, 60000));
  auto* section = page->findChild<ImportColumnsSection*>();
  ASSERT_TRUE(section);
  if (!section->isOpen()) section->toggle()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    QComboBox* box = section->picker(PatientImportField::lastName);
    return box && box->isVisible();
  }));
  const PatientImportMapping guessed = page->state().mapping;
  const int readyBefore = page->state().plan->readyCount();
  ASSERT_GT(readyBefore, 0);
  EXPECT_FALSE(section->undo()->isVisible()) << "nothing to undo yet";

  for (const PatientImportField field : {PatientImportField::lastName, PatientImportField::firstName}) {
    QPointer<QComboBox> box = section->picker(field);
    ASSERT_TRUE(box);
    const int index = box->currentIndex();
    turnWheelOver(box, 1);
    if (box) turnWheelOver(box, -1);
    if (box) turnWheelOver(box, 2);
    ASSERT_TRUE(app.waitIdle());
    ASSERT_TRUE(box) << "a match changed: the drop-downs were made anew";
    EXPECT_EQ(box->currentIndex(), index);
    EXPECT_FALSE(box->hasFocus()) << "the wheel gives no focus";
  }
  EXPECT_EQ(page->state().mapping, guessed);
  EXPECT_EQ(page->state().plan->readyCount(), readyBefore);

  // Focused, the drop-down takes the wheel; the change is undone.
  QComboBox* lastName = section->picker(PatientImportField::lastName);
  lastName->setFocus(Qt::TabFocusReason);
  turnWheelOver(lastName, 1);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().mapping != guessed && planned(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return section->undo()->isVisible(); }));
  section->undo()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().mapping == guessed && planned(); }));
  EXPECT_EQ(page->state().plan->readyCount(), readyBefore);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !section->undo()->isVisible(); }));
  EXPECT_EQ(section->picker(PatientImportField::lastName)->currentData().toInt(),
            guessed.value(PatientImportField::lastName));
}

}  // namespace
}  // namespace qiv::test
