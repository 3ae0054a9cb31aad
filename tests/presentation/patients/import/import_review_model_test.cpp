/*
 * Checks the list model behind the import review: how it takes a plan, filters its rows and
 * answers the roles of a row. setPlan passes either a plan or nothing; with nothing the model is
 * busy and keeps its last rows, disabled. The filter is unset until the first plan brings a
 * default, and a filter set through chooseFilter then outlives later plans. The localizations are
 * set before the first plan.
 */
#include "presentation/features/patients/import/import_review_model.h"

#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv {
namespace {

PatientImportDraft reviewRow(int row, PatientImportOutcome outcome) {
  PatientImportDraft d;
  d.row = row;
  d.outcome = outcome;
  d.firstName = QStringLiteral("Ali");
  d.lastName = QStringLiteral("Rezaei");
  // A match by name alone can still be added anyway, which the AnywayOfferedRole check below
  // needs.
  if (outcome == PatientImportOutcome::duplicate) d.match = PatientImportMatch::nameOnly;
  return d;
}

// Row numbers run on without a gap, so in an unfiltered list index i holds row i + 2.
PatientImportPlan reviewPlan(int duplicates) {
  PatientImportPlan plan;
  plan.rows = {reviewRow(2, PatientImportOutcome::ready), reviewRow(3, PatientImportOutcome::ready)};
  for (int i = 0; i < duplicates; ++i) plan.rows.append(reviewRow(4 + i, PatientImportOutcome::duplicate));
  return plan;
}

TEST(ImportReviewModelTest, TheLastPlanStaysWhileANewOneIsComputed) {
  ImportReviewModel model;
  model.setLocalizations(&lookupAppLocalizations(QLocale(QLocale::English)));
  EXPECT_TRUE(model.busy());
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.filter(), std::nullopt);

  model.setPlan(reviewPlan(1), false, false, false);
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(model.filter(), ImportRowFilter::all);
  EXPECT_EQ(model.rowCount(), 3);
  // Index 2 holds row 4, and the key ends in 4: it is built from the row number, which doesn't
  // shift when a filter changes the index.
  const QModelIndex dup = model.index(2);
  EXPECT_EQ(dup.data(ImportReviewModel::AnywayKeyRole).toString(), QStringLiteral("import-anyway-4"));
  EXPECT_TRUE(dup.data(ImportReviewModel::AnywayOfferedRole).toBool());
  EXPECT_EQ(dup.data(ImportReviewModel::StatusTextRole).toString(), QStringLiteral("Won't be added: a duplicate"));
  EXPECT_EQ(dup.data(ImportReviewModel::LinesRole).toStringList(),
            (QStringList{QStringLiteral("Already in your patients")}));

  // A filter the user picked stays across re-plans; the rows of the last plan stay, inert, meanwhile.
  model.chooseFilter(ImportRowFilter::duplicates);
  EXPECT_EQ(model.rowCount(), 1);
  // Created after the first plan so that it counts just the switch to busy.
  QSignalSpy busy(&model, &ImportReviewModel::busyChanged);
  model.setPlan(std::nullopt, true, false, false);
  EXPECT_TRUE(model.busy());
  EXPECT_EQ(busy.count(), 1);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.flags(model.index(0)), Qt::NoItemFlags);
  model.setPlan(reviewPlan(3), false, false, false);
  EXPECT_EQ(model.filter(), ImportRowFilter::duplicates);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.flags(model.index(0)), Qt::ItemIsEnabled);
  // The filter hides the ready rows 2 and 3, so the first row shown is 4.
  EXPECT_EQ(model.index(0).data(ImportReviewModel::RowRole).toInt(), 4);

  // Back on every row: all of them, in the file's order.
  model.chooseFilter(ImportRowFilter::all);
  ASSERT_EQ(model.rowCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(model.index(i).data(ImportReviewModel::RowRole).toInt(), i + 2);
  EXPECT_EQ(model.index(4).data(ImportReviewModel::LineCountRole).toInt(), 1);
}

TEST(ImportReviewModelTest, AReopenedReviewStartsOnTheDuplicates) {
  ImportReviewModel model;
  model.setLocalizations(&lookupAppLocalizations(QLocale(QLocale::Persian)));
  model.setPlan(reviewPlan(2), false, true, true);
  // The plan has duplicates but no row needing attention, so the duplicates are what is left to
  // decide.
  EXPECT_EQ(model.filter(), ImportRowFilter::duplicates);
  EXPECT_EQ(model.rowCount(), 2);
  // The full-name column was matched: the split names lead the lines.
  EXPECT_TRUE(
      model.index(0).data(ImportReviewModel::LinesRole).toStringList().front().startsWith(QStringLiteral("نام: ")));
  // The same plan and filter again: nothing is filtered anew.
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // A model reset makes attached views drop their current item and selection, so an unchanged plan
  // must not cause one.
  model.setPlan(model.shownPlan(), false, true, true);
  EXPECT_EQ(reset.count(), 0);
}

}  // namespace
}  // namespace qiv
