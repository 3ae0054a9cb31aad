#pragma once

// What the review's column section shows: one example value per column, how
// each column is labelled, which columns no field uses, the count of columns
// in use, each field picker's entries and hint, and whether the date column
// holds Jalali dates. The section's widgets show these texts.

#include "domain/patients/import/patient_import_types.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class AppLocalizations;

// One value per header cell: the first non-empty value of that column, trimmed ("" when none).
QStringList importColumnSamples(const QStringList& header, const QList<QStringList>& rows);
bool importDateColumnIsJalali(const QList<QStringList>& rows, int column, const QString& headerText, bool persianFirst);

// The header text isolated, or "Column 3" / "ستون ۳" for an empty one.
QString importColumnLabel(const AppLocalizations& l10n, const QStringList& header, int column);
// A sample inside first-strong isolates; nothing for an empty one.
QString importShownSample(const QString& sample);
// The columns no field uses, in column order, that have a header text or a sample.
QList<int> importUnmatchedColumns(const QStringList& header, const QStringList& samples,
                                  const PatientImportMapping& mapping);
// "3 of 5 columns used": the columns matched or kept in the notes.
QString importColumnsInUseText(const AppLocalizations& l10n, const QStringList& header,
                               const PatientImportMapping& mapping, const QSet<int>& noteColumns);

struct ImportColumnEntry {
  std::optional<int> column;  // none: "Don't import"
  QString text;               // the column label and its sample
  QString shortText;          // the label alone, as the closed picker shows it
};
QList<ImportColumnEntry> importColumnEntries(const AppLocalizations& l10n, const QStringList& header,
                                             const QStringList& samples);
// The hint under a field's picker; none when there is nothing to say.
std::optional<QString> importColumnHint(const AppLocalizations& l10n, PatientImportField field,
                                        const PatientImportMapping& mapping, const QStringList& samples);
// "e.g. <sample>" under a note switch, or "Empty column".
QString importNoteColumnSubtitle(const AppLocalizations& l10n, const QString& sample);

}  // namespace qiv
