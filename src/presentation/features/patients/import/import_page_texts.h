#pragma once

// The import page's own sentences around the review: the chooser, the import
// bar, the progress and its stop question, the summary and the problem-rows
// button, the review's notices and its file-number switch. Counts in the
// language's digits; English picks the singular for one.

#include "presentation/features/patients/import/patient_import_cubit.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class AppLocalizations;

QString importPageTitle(const AppLocalizations& l10n);
QString importChooserMessage(const AppLocalizations& l10n);
QString importChooseFileLabel(const AppLocalizations& l10n);
QString importChooserHint(const AppLocalizations& l10n);
QString importChooseAnotherFileLabel(const AppLocalizations& l10n);
QString importCheckingRowsText(const AppLocalizations& l10n);

// Why the import cannot start, above the import button; none when it can.
std::optional<QString> importBlockText(const AppLocalizations& l10n, const PatientImportState& state);
QString importButtonLabel(const AppLocalizations& l10n, const PatientImportState& state);

QString importProgressText(const AppLocalizations& l10n, int processed, int total);
QString importStopTitle(const AppLocalizations& l10n);
QString importStopQuestion(const AppLocalizations& l10n, int processed, int total);
QString importKeepImportingLabel(const AppLocalizations& l10n);
QString importStopLabel(const AppLocalizations& l10n);

// The summary, top to bottom.
struct ImportSummary {
  bool warning = false;  // a warning sign instead of the check mark
  QString headline;
  std::optional<QString> stopLine;    // alert colour
  std::optional<QString> failedLine;  // alert colour
  QStringList mutedLines;             // duplicates, then rows that needed attention
  bool offerSkippedRows = false;      // "Show the skipped rows"
  bool offerSaveRows = false;         // the problem-rows button
};
ImportSummary importSummaryOf(const AppLocalizations& l10n, const PatientImportState& state);
QString importShowSkippedLabel(const AppLocalizations& l10n);
QString importViewPatientsLabel(const AppLocalizations& l10n);
QString importAnotherFileLabel(const AppLocalizations& l10n);

QString importSaveRowsLabel(const AppLocalizations& l10n);
QString importSaveRowsTooltip(const AppLocalizations& l10n);
QString importSavedNotice(const AppLocalizations& l10n, const QString& path);
QString importSaveFailedNotice(const AppLocalizations& l10n);

QString importWhatWillHappenHeading(const AppLocalizations& l10n);
QString importNoRowsOfThisKind(const AppLocalizations& l10n);
// A column chosen for one field was taken from another.
QString importColumnTakenNotice(const AppLocalizations& l10n, PatientImportField lost);
QString importGiveFileNumbersTitle(const AppLocalizations& l10n);
QString importGiveFileNumbersSubtitle(const AppLocalizations& l10n, const PatientImportState& state);

}  // namespace qiv
