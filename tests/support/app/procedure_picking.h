#pragma once

// Picking from the procedure list as a user does in the whole app: the sheet
// shown, one procedure found by its code, given a tooth and a typed fee in
// its detail dialog, and added.

#include "presentation/features/treatment_plan/procedure_picker.h"
#include "support/app/app_harness.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTest>

namespace qiv::test {

inline ProcedurePickerSheet* shownProcedurePicker() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* sheet = w->findChild<ProcedurePickerSheet*>()) return sheet;
  return nullptr;
}

inline ProcedurePickerSheet* openedProcedurePicker() {
  AppHarness::waitUntil([] { return shownProcedurePicker() != nullptr; });
  return shownProcedurePicker();
}

// Picks one procedure in the picker with a tooth and a fee, then adds it.
inline void pickProcedureWith(ProcedurePickerSheet* sheet, const QString& code, int tooth, const QString& fee) {
  sheet->runDetail = [tooth, fee](ProcedureDetailDialog& d) -> std::optional<ProcedureDetailResult> {
    if (d.toothSwitch() && !d.toothSwitch()->isChecked()) d.toothSwitch()->setChecked(true);
    if (QAbstractButton* cell = d.toothCell(tooth)) QTest::mouseClick(cell, Qt::LeftButton);
    d.feeField()->setText(fee);
    d.submit();
    return d.result();
  };
  sheet->searchField()->setText(code);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sheet->shownRows().contains(code); }));
  QListWidget* list = sheet->list();
  const int row = int(sheet->shownRows().indexOf(code));
  list->scrollToItem(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(row)).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet->picks().empty(); }));
  QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
}

}  // namespace qiv::test
