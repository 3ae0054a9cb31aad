// The sheets and dialogs that run taller than a laptop's window: opened in
// an app window of 1280x800, in English and Persian, light and dark, each
// shows its primary action (or its way out) inside the window, and a sheet
// narrower than the window stands in its middle.

#include "presentation/features/ledger/ledger_bloc.h"
#include "presentation/features/ledger/ledger_entry_dialog.h"
#include "presentation/features/ledger/ledger_entry_sheet.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/patients/patient_list_state.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/treatment_plan/procedure_picker.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "support/app/app_harness.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

namespace qiv::test {
namespace {

// Walks one signed-in app through four looks and, in each, opens the drug picker, the procedure
// picker, the new ledger entry and an entry's details. The helpers compare boxes in screen
// coordinates, because a sheet may be a window of its own, and save pictures of three of these
// surfaces. Each surface is closed and seen gone before the next one opens, since the search takes
// the first visible match and would otherwise find a leftover. The app's data carries over from
// look to look: a payment saved in an empty ledger is there for the looks that follow.
constexpr QSize kLaptop(1280, 800);

// Finds the first visible W, either a top-level window itself or a widget inside one, and gives
// null when none is visible. The waits below use that null as the sign that a sheet has closed, so
// a hidden leftover must not count as a match.
template <typename W>
W* fitShown() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* w = qobject_cast<W*>(top)) return w;
    for (W* w : top->findChildren<W*>())
      if (w->isVisible()) return w;
  }
  return nullptr;
}

// The widget's box on the screen.
QRect fitBox(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// Whether a member sees the whole control inside the app's window.
bool fitInside(QWidget* window, QWidget* control) {
  // A null or hidden control counts as outside, so a failed lookup fails the expectation instead
  // of crashing. A box that touches the window's edge still counts as inside: in a window 800
  // high, a button 40 high at y 760 covers rows 760 to 799 and passes, while one of 41 fails.
  return control && control->isVisible() && fitBox(window).contains(fitBox(control));
}

// The app's window with the sheet or dialog drawn where it stands over it.
void fitShoot(QWidget* window, QWidget* over, const QString& name, bool fa, bool dark) {
  const QString dir = testBuildDir() + QStringLiteral("/shots/sheet_fit");
  QDir().mkpath(dir);
  // Grabbing the window renders it and its children, not another top-level window standing over
  // it, so the sheet is grabbed apart and painted in at its offset from the window's corner.
  QImage picture = window->grab().toImage();
  {
    // The block ends the painter before the picture is saved.
    QPainter p(&picture);
    p.drawPixmap(over->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), over->grab());
  }
  // The name carries the look: "add_medication" in Persian and dark gives
  // add_medication_fa_dark.png, in English and light add_medication_en.png.
  picture.save(dir + QStringLiteral("/%1_%2%3.png").arg(name, fa ? u"fa" : u"en", dark ? u"_dark" : u""));
}

// Gives the id of the first patient listed, or an empty string when the route, the page or the
// patients do not come. The caller asserts on the empty string.
QString fitFirstPatient(AppHarness& app) {
  if (!app.go(QStringLiteral("/patients"))) return {};
  auto* list = app.pageAs<PatientListPage>();
  if (!list) return {};
  // The result of the wait is not needed: if it runs out, the list read below is still empty and
  // so is the id.
  AppHarness::waitUntil([&] {
    return list->bloc()->state().kind == PatientListState::Kind::loaded && !list->bloc()->state().patients.isEmpty();
  });
  const auto& patients = list->bloc()->state().patients;
  return patients.isEmpty() ? QString() : patients.first().id;
}

TEST(SheetFitAppTest, SheetsKeepTheirActionsInsideALaptopWindow) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  const QString patient = fitFirstPatient(app);
  ASSERT_FALSE(patient.isEmpty());
  const QString profile = QStringLiteral("/patients/") + patient;
  QWidget* window = app.appWindow();

  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      app.setLook(fa, dark);
      window->resize(kLaptop);
      ASSERT_TRUE(app.waitIdle());
      // Names the look in failure messages, as in "fa dark", since all four run within one test.
      const std::string look = std::string(fa ? "fa" : "en") + (dark ? " dark" : "");

      // "Add medication": with a pick, the bar that adds it is in the window.
      ASSERT_TRUE(app.go(profile + QStringLiteral("/prescriptions")));
      auto* rx = app.pageAs<PrescriptionPage>();
      ASSERT_TRUE(rx);
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !rx->showsProgress(); }));
      // A patient with no prescriptions may be offered the start button by the empty state instead
      // of the page, so whichever applies is pressed. The cast gives both branches one pointer
      // type.
      QWidget* start = rx->newButton() && rx->newButton()->isVisible() ? static_cast<QWidget*>(rx->newButton())
                                                                       : rx->emptyState()->primaryButton();
      ASSERT_TRUE(start) << look;
      ASSERT_TRUE(app.click(start));
      PrescriptionEditorPage* editor = nullptr;
      // The page is asked for again at every poll, because the click changes the route and the
      // editor comes some time later.
      ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) != nullptr; }));
      ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->safetyLoaded(); }));
      QTest::mouseClick(editor->addMedicationButton(), Qt::LeftButton);
      DrugPickerSheet* drugs = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] { return (drugs = openDrugPicker()) && drugs->isVisible(); }));
      drugs->quickAdd(QStringLiteral("ibuprofen"));
      ASSERT_TRUE(app.waitIdle());
      auto* add = drugs->findChild<QWidget*>(QStringLiteral("drug-picker-done"));
      EXPECT_TRUE(fitInside(window, add)) << look << ": the picker's add button is outside the window";
      fitShoot(window, drugs, QStringLiteral("add_medication"), fa, dark);
      // Rejecting the picker leaves it without confirming the pick; the wait after it keeps it
      // from standing over the next page.
      drugs->reject();
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !openDrugPicker(); }));

      // "Add treatment": the picker stands in the middle of the window.
      ASSERT_TRUE(app.go(profile + QStringLiteral("/treatment-plans")));
      auto* plans = app.pageAs<TreatmentPlanPage>();
      ASSERT_TRUE(plans);
      ASSERT_TRUE(
          AppHarness::waitUntil([&] { return plans->newPlanControl() && plans->newPlanControl()->isVisible(); }));
      QTest::mouseClick(plans->newPlanControl(), Qt::LeftButton);
      ProcedurePickerSheet* picker = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = fitShown<ProcedurePickerSheet>()) != nullptr; }));
      ASSERT_TRUE(app.waitIdle());
      const QRect box = fitBox(picker);
      const QRect room = fitBox(window);
      // Compares the gap on the left with the gap on the right. A picker 720 wide in a window of
      // 1280 has 280 on both sides; one pixel off gives 281 and 279, a difference of 2, which
      // passes, and two pixels off gives 4, which fails.
      EXPECT_LE(std::abs((box.left() - room.left()) - (room.right() - box.right())), 2)
          << look << ": the picker stands at " << box.left() - room.left() << " of " << room.width();
      // The close button is looked up from the picker's window, because it may belong to the sheet
      // around the picker and not to the picker itself.
      EXPECT_TRUE(fitInside(window, picker->window()->findChild<QWidget*>(QStringLiteral("procedurePicker:close"))))
          << look;
      fitShoot(window, picker->window(), QStringLiteral("add_treatment"), fa, dark);
      // Answers the discard question with yes in advance, so that the close request cannot stop at
      // a prompt nobody answers.
      picker->confirmDiscard = [](int) { return true; };
      picker->requestClose();
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !fitShown<ProcedurePickerSheet>(); }));

      // The ledger: a new entry's save, and an entry's details with a close.
      ASSERT_TRUE(app.go(profile + QStringLiteral("/ledger")));
      auto* ledger = app.pageAs<LedgerPage>();
      ASSERT_TRUE(ledger);
      ASSERT_TRUE(AppHarness::waitUntil([&] { return ledger->bloc().state().phase == LedgerState::Phase::loaded; }));
      app.click(ledger->addButton());
      LedgerEntryDialog* entry = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] { return (entry = fitShown<LedgerEntryDialog>()) != nullptr; }));
      EXPECT_TRUE(fitInside(window, entry->saveButton())) << look << ": the entry's save is outside the window";
      // An empty ledger gets its payment in the first look; later looks find that row and only
      // dismiss the dialog.
      if (ledger->model()->rowCount() == 0) {
        // A payment, so that the ledger has an entry whose details open.
        const int before = ledger->model()->rowCount();
        QTest::mouseClick(entry->chip(LedgerEntryChoice::payment), Qt::LeftButton);
        app.type(entry->amountField(), QStringLiteral("25"));
        QTest::mouseClick(entry->saveButton(), Qt::LeftButton);
        // The new row is what shows that the payment was saved, and the details below need a row 0
        // to open.
        ASSERT_TRUE(AppHarness::waitUntil([&] { return ledger->model()->rowCount() > before; })) << look;
      } else {
        entry->reject();
      }
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !fitShown<LedgerEntryDialog>(); }));
      ASSERT_TRUE(app.waitIdle());
      {
        const QModelIndex first = ledger->model()->index(0, 0);
        const QRect row = ledger->list()->visualRect(first);
        // An item view takes its mouse events on the viewport, and visualRect gives the row's box
        // in the viewport's coordinates.
        QTest::mouseClick(ledger->list()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        LedgerEntrySheet* details = nullptr;
        ASSERT_TRUE(AppHarness::waitUntil([&] { return (details = fitShown<LedgerEntrySheet>()) != nullptr; }));
        // The close button belongs to the glass sheet that hosts the details, so the test goes
        // from the content to its window.
        auto* sheet = qobject_cast<GlassSheet*>(details->window());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(app.waitIdle());
        EXPECT_TRUE(fitInside(window, sheet->closeButton())) << look << ": the details have no close in view";
        fitShoot(window, sheet, QStringLiteral("ledger_entry"), fa, dark);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        EXPECT_TRUE(AppHarness::waitUntil([&] { return !fitShown<LedgerEntrySheet>(); })) << look;
      }
      ASSERT_TRUE(app.go(profile));
    }
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
