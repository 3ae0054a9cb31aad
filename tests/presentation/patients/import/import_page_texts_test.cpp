/*
 * Checks the sentences on the import page: the button and the reason it is blocked, the progress,
 * the summary after a run and the notices. The text functions read a PatientImportState; reviewOf
 * builds one in the review stage, and the tests change copies of it to reach the other cases. No
 * import runs here: created, processed and failed are set by hand and have to fit the rows of the
 * plan.
 */
#include "presentation/features/patients/import/import_page_texts.h"

#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& pageEn() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& pageFa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }
QString ps(const char16_t* text) { return QString::fromUtf16(text); }

PatientImportDraft pageRow(int row, PatientImportOutcome outcome) {
  PatientImportDraft d;
  d.row = row;
  d.outcome = outcome;
  d.firstName = QStringLiteral("Ali");
  d.lastName = QStringLiteral("Rezaei");
  return d;
}

// A full-name column is mapped because an empty mapping blocks the import by itself, as the
// unnamed case below shows.
PatientImportState reviewOf(QList<PatientImportDraft> rows) {
  PatientImportState s;
  s.stage = PatientImportStage::review;
  s.mapping = {{PatientImportField::fullName, 0}};
  s.plan = PatientImportPlan{std::move(rows), std::nullopt};
  return s;
}

TEST(ImportPageTextsTest, TheImportBar) {
  using O = PatientImportOutcome;
  // One of the two rows is invalid, so the label counts one patient: it counts ready rows, not all
  // rows.
  const auto one = reviewOf({pageRow(2, O::ready), pageRow(3, O::invalid)});
  EXPECT_EQ(importButtonLabel(pageEn(), one), ps(u"Import 1 patient"));
  EXPECT_EQ(importBlockText(pageEn(), one), std::nullopt);
  EXPECT_EQ(importButtonLabel(pageFa(), reviewOf({pageRow(2, O::ready), pageRow(3, O::ready)})),
            ps(u"وارد کردن ۲ بیمار"));
  // With nothing ready the label drops its number. The reason depends on the rest: an invalid row
  // among them points to the rows needing attention, duplicates alone say so, and an empty plan
  // blames the file.
  const auto none = reviewOf({pageRow(2, O::duplicate), pageRow(3, O::invalid)});
  EXPECT_EQ(importButtonLabel(pageEn(), none), ps(u"Import"));
  EXPECT_FALSE(none.canImport());
  EXPECT_EQ(importBlockText(pageEn(), none), ps(u"No row is ready to import — see the rows that need attention."));
  EXPECT_EQ(importBlockText(pageEn(), reviewOf({pageRow(2, O::duplicate)})),
            ps(u"Every row is already in your patients."));
  EXPECT_EQ(importBlockText(pageEn(), reviewOf({})), ps(u"This file has a header row but no patients under it."));
  // The ready row is still there, yet the missing name column is reported first.
  auto unnamed = one;
  unnamed.mapping.clear();
  EXPECT_TRUE(importBlockText(pageEn(), unnamed)->startsWith(u"Choose the First name"));
  // While rows are being checked, that is the reason given, even though the old plan still holds a
  // ready row.
  auto planning = one;
  planning.planning = true;
  EXPECT_EQ(importBlockText(pageFa(), planning), ps(u"در حال بررسی سطرها…"));
  EXPECT_EQ(importProgressText(pageFa(), 200, 450), ps(u"در حال وارد کردن ۲۰۰ از ۴۵۰…"));
  EXPECT_EQ(importStopQuestion(pageEn(), 3, 5),
            ps(u"3 of 5 rows are done. Patients already added stay; the rest won't be added."));
}

TEST(ImportPageTextsTest, TheSummary) {
  using O = PatientImportOutcome;
  auto done = reviewOf({pageRow(2, O::ready), pageRow(3, O::ready)});
  done.stage = PatientImportStage::done;
  done.created = done.processed = 2;
  auto s = importSummaryOf(pageEn(), done);
  EXPECT_FALSE(s.warning);
  EXPECT_EQ(s.headline, ps(u"2 patients imported"));
  EXPECT_FALSE(s.offerSkippedRows);  // every ready row written, none skipped
  EXPECT_FALSE(s.offerSaveRows);

  // Now one ready row is created and the other fails, which adds up to the two processed. The
  // duplicate is outside that sum and gets its own muted line.
  done.plan->rows.append(pageRow(4, O::duplicate));
  done.created = 1;
  done.failed = 1;
  s = importSummaryOf(pageEn(), done);
  EXPECT_TRUE(s.warning);
  EXPECT_EQ(s.headline, ps(u"1 patient imported"));
  EXPECT_EQ(s.failedLine, ps(u"1 row couldn't be saved"));
  EXPECT_EQ(s.mutedLines, (QStringList{ps(u"1 duplicate wasn't added")}));
  EXPECT_TRUE(s.offerSkippedRows);
  EXPECT_TRUE(s.offerSaveRows);

  // The total in the stop line is 2, the ready rows, although the plan has three rows with the
  // duplicate.
  done.failed = 0;
  done.created = 0;
  done.processed = 0;
  done.stopReason = PatientImportStopReason::cancelled;
  s = importSummaryOf(pageFa(), done);
  EXPECT_TRUE(s.warning);
  EXPECT_EQ(s.headline, ps(u"چیزی اضافه نشد."));
  EXPECT_EQ(s.stopLine, ps(u"پس از ۰ سطر از ۲ سطر متوقف شد."));
}

TEST(ImportPageTextsTest, ReviewNoticesAndTheFileNumberSwitch) {
  EXPECT_EQ(importColumnTakenNotice(pageEn(), PatientImportField::phone),
            ps(u"That column no longer fills Phone Number — choose another for it if needed."));
  // Just the file name is kept from the path, inside a left-to-right isolate so that its
  // characters hold their order in right-to-left text.
  EXPECT_EQ(importSavedNotice(pageEn(), "/home/u/Downloads/list-rows.csv"), ps(u"Saved to \u2066list-rows.csv\u2069"));
  auto state = reviewOf({pageRow(2, PatientImportOutcome::ready)});
  EXPECT_EQ(importGiveFileNumbersSubtitle(pageEn(), state), ps(u"Patients without a file number stay without one."));
  state.plan->rows[0].fileNumber = QStringLiteral("121");
  state.plan->rows[0].fileNumberGiven = true;
  EXPECT_EQ(importGiveFileNumbersSubtitle(pageEn(), state),
            pageEn().importGiveFileNumbersOn(1, ps(u"\u2068121\u2069")));
  // A Persian screen writes the first number as the patient list does, in Persian digits.
  EXPECT_EQ(importGiveFileNumbersSubtitle(pageFa(), state),
            pageFa().importGiveFileNumbersOn(1, ps(u"\u2068۱۲۱\u2069")));
  // The row keeps its number and its flag, but with the switch off the subtitle no longer mentions
  // them.
  state.giveFileNumbers = false;
  EXPECT_EQ(importGiveFileNumbersSubtitle(pageEn(), state), ps(u"Patients without a file number stay without one."));
}

}  // namespace
}  // namespace qiv
