// The words that end a clinic export and the question before one of an
// out-of-step copy, in both languages.

#include "presentation/features/settings/danger_actions.h"
#include "presentation/features/settings/export_data_card.h"
#include "presentation/features/settings/sample_data_card.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Checks the sentences around a clinic export and two other settings texts, the sample data button
// and the typed confirmation, by comparing what plain functions return for given input. missing()
// builds a report with one absent file for each reason given, so the length of its list is the
// number of files left out.
ExportFilesReport missing(std::initializer_list<ExportFileMissing> reasons) {
  ExportFilesReport report;
  for (const ExportFileMissing r : reasons) report.miss({}, r);
  return report;
}

TEST(ExportDoneNotice, OfflineFilesWinOverOtherReasonsAndTheCountsAreWordedByNumber) {
  using M = ExportFileMissing;
  EXPECT_EQ(exportDoneNotice(false, missing({})), "Export ready.");
  // Only the offline file is counted: two are missing, but the notice says 1 and leaves out the
  // one not found.
  EXPECT_EQ(exportDoneNotice(false, missing({M::offline, M::notFound})),
            "Export ready. 1 file is only in the cloud and couldn't be downloaded — export again when you're online "
            "to include it.");
  EXPECT_EQ(exportDoneNotice(false, missing({M::offline, M::offline})),
            "Export ready. 2 files are only in the cloud and couldn't be downloaded — export again when you're "
            "online to include them.");
  EXPECT_EQ(exportDoneNotice(false, missing({M::failed})),
            "Export ready. 1 file couldn't be included — files.json in the export lists it.");
  // Without an offline file the reasons no longer matter and all missing files are added up, here
  // 1 + 1 + 1 = 3.
  EXPECT_EQ(exportDoneNotice(false, missing({M::failed, M::onAnotherDevice, M::notFound})),
            "Export ready. 3 files couldn't be included — files.json in the export lists them.");
  EXPECT_EQ(exportDoneNotice(true, missing({M::failed, M::failed})),
            QStringLiteral("خروجی آماده شد. ۲ فایل در آن نیامد؛ فهرستشان در files.json داخل خروجی هست."));
}

TEST(StaleExportQuestion, AskedWithoutACompletedSyncOrWithChangesNotYetOnTheServer) {
  ExportSyncState state;
  state.lastSyncedAt = DateTime::utc(2025, 1, 1);
  EXPECT_EQ(staleExportQuestion(false, state), std::nullopt);
  // Unsynced and parked changes are added together: 1 + 1 gives the 2 in the sentence, and without
  // the parked one the verb and pronoun turn singular.
  state.unsyncedChanges = 1;
  state.parkedChanges = 1;
  EXPECT_EQ(staleExportQuestion(false, state),
            "2 changes made on this device haven't reached the server yet — they are in the file, but not on your "
            "other devices.");
  state.parkedChanges = 0;
  EXPECT_EQ(staleExportQuestion(false, state),
            "1 change made on this device hasn't reached the server yet — it is in the file, but not on your other "
            "devices.");
  // With no completed sync and an unsynced change, the sentence about the sync comes first and the
  // one about the changes after it.
  state.lastSyncedAt.reset();
  const QString both = *staleExportQuestion(false, state);
  EXPECT_TRUE(both.startsWith(u"This device hasn't completed a sync since the app opened")) << both.toStdString();
  EXPECT_TRUE(both.endsWith(u"not on your other devices.")) << both.toStdString();
  state.unsyncedChanges = 0;
  // A missing sync is reason enough to ask, even with no changes waiting.
  EXPECT_TRUE(staleExportQuestion(true, state)->startsWith(u"این دستگاه از وقتی برنامه باز شده"));
}

TEST(SampleDataLabel, OneEntryIsSingularAndLargeCountsAreGroupedInTheLanguage) {
  EXPECT_EQ(SampleDataCard::buttonLabel(false, 1), "Remove 1 sample entry");
  EXPECT_EQ(SampleDataCard::buttonLabel(false, 1200), "Remove 1,200 sample entries");
  EXPECT_TRUE(SampleDataCard::buttonLabel(true, 1200).startsWith(QStringLiteral("حذف ۱")));
}

TEST(TypedConfirmWord, TrimmedAndInAnyCaseTheWordMatches) {
  EXPECT_TRUE(typedConfirmMatches(QStringLiteral(" delete "), false));
  EXPECT_FALSE(typedConfirmMatches(QStringLiteral("DELET"), false));
  // The word goes by the language: the English one does not confirm on a Persian screen.
  EXPECT_FALSE(typedConfirmMatches(QStringLiteral("DELETE"), true));
  EXPECT_TRUE(typedConfirmMatches(QStringLiteral(" حذف"), true));
}

}  // namespace
}  // namespace qiv
