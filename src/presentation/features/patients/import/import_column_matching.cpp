/*
 * Turns a header row, its data rows and the current field-to-column mapping into the lists and
 * texts that a column picker needs. importColumnSamples comes first: its result is handed to the
 * entry, hint and unmatched-column functions, which index it by the same zero-based column as the
 * header. Column numbers become one-based only in the label of a column without header text. No
 * state is kept between calls, so a caller passes the current mapping each time.
 */
#include "presentation/features/patients/import/import_column_matching.h"

#include "core/utils/text_helpers.h"
#include "domain/patients/import/import_dates.h"
#include "l10n/app_localizations.h"

namespace qiv {
namespace {

QString both(const AppLocalizations& l10n, const char16_t* en, const char16_t* fa) {
  return pick(l10n.isPersian(), en, fa);
}

// A column outside the list gives an empty string, which callers treat like a column with no
// values.
QString sampleAt(const QStringList& samples, int column) {
  return column >= 0 && column < samples.size() ? samples[column] : QString();
}

}  // namespace

QStringList importColumnSamples(const QStringList& header, const QList<QStringList>& rows) {
  // Sized up front so that a sample can be stored by column index; a column whose cells are all
  // blank keeps its empty string.
  QStringList samples(header.size());
  // Rows may be shorter than the header, and cells beyond the header are ignored. With two header
  // cells and the rows ["", "a"] and [" b "], the samples are "b" and "a".
  for (int column = 0; column < header.size(); ++column)
    for (const QStringList& row : rows)
      if (column < row.size() && !row[column].trimmed().isEmpty()) {
        samples[column] = row[column].trimmed();
        break;
      }
  return samples;
}

bool importDateColumnIsJalali(const QList<QStringList>& rows, int column, const QString& headerText,
                              bool persianFirst) {
  QStringList cells;
  // Blank cells are kept, but rows too short to reach the column add nothing, so the list may be
  // shorter than the rows. A negative column gives an empty list.
  for (const QStringList& row : rows)
    if (column >= 0 && column < row.size()) cells.append(row[column]);
  return importDateColumnJalali(cells, headerText, persianFirst);
}

QString importColumnLabel(const AppLocalizations& l10n, const QStringList& header, int column) {
  // Only the upper bound is checked, so column must be zero or more. A column past the header gets
  // the numbered label: 5 becomes "Column 6".
  const QString label = column < header.size() ? isolatedText(header[column]) : QString();
  if (!label.isEmpty()) return label;
  return both(l10n, u"Column ", u"ستون ") + l10n.number(column + 1);
}

QString importShownSample(const QString& sample) {
  // Stripped before the emptiness test, so a sample that stripping leaves empty doesn't come out
  // as a bare pair of isolates.
  const QString clean = withoutBidiControls(sample);
  return clean.isEmpty() ? QString() : QChar(0x2068) + clean + QChar(0x2069);
}

QList<int> importUnmatchedColumns(const QStringList& header, const QStringList& samples,
                                  const PatientImportMapping& mapping) {
  QSet<int> used;
  // Iterating the mapping yields its values, the column numbers, not the fields.
  for (int column : mapping) used.insert(column);
  QList<int> out;
  for (int column = 0; column < header.size(); ++column)
    if (!used.contains(column) && (!header[column].trimmed().isEmpty() || !sampleAt(samples, column).isEmpty()))
      out.append(column);
  return out;
}

QString importColumnsInUseText(const AppLocalizations& l10n, const QStringList& header,
                               const PatientImportMapping& mapping, const QSet<int>& noteColumns) {
  QSet<int> inUse = noteColumns;
  // A set union, so a column that is both matched and noted counts once: matched 0 and 2 with
  // noted 2 and 4 give 3.
  for (int column : mapping) inUse.insert(column);
  const QString used = l10n.number(inUse.size()), cells = l10n.number(header.size());
  if (l10n.isPersian())
    return used + QStringLiteral(" ستون از ") + cells + QStringLiteral(" ستون به کار می‌رود");
  return used + QStringLiteral(" of ") + cells + QStringLiteral(" columns used");
}

QList<ImportColumnEntry> importColumnEntries(const AppLocalizations& l10n, const QStringList& header,
                                             const QStringList& samples) {
  const QString none = both(l10n, u"Don't import", u"وارد نشود");
  // Must stay the first entry: ImportColumnsSection::rebuild falls back to index 0 when a field
  // has no column.
  QList<ImportColumnEntry> entries{{std::nullopt, none, none}};
  for (int column = 0; column < header.size(); ++column) {
    const QString label = importColumnLabel(l10n, header, column);
    const QString sample = importShownSample(sampleAt(samples, column));
    entries.append(
        {column, joinParts({label, sample.isEmpty() ? std::nullopt : std::optional(sample)}, l10n.isPersian()), label});
  }
  return entries;
}

std::optional<QString> importColumnHint(const AppLocalizations& l10n, PatientImportField field,
                                        const PatientImportMapping& mapping, const QStringList& samples) {
  using F = PatientImportField;
  QStringList lines;
  if (field == F::fullName)
    lines.append(both(
        l10n, u"When one column holds the whole name — it is split into first and last name.",
        u"وقتی نام کامل در یک ستون است؛ به نام و نام خانوادگی تقسیم می‌شود."));
  std::optional<QString> required, example;
  // A matched full name supplies both parts, so neither is marked then. Otherwise the mark stays
  // even on a field that already has its column.
  if ((field == F::firstName || field == F::lastName) && !mapping.contains(F::fullName))
    required = both(l10n, u"Required", u"الزامی");
  if (mapping.contains(field)) {
    const QString sample = sampleAt(samples, mapping.value(field));
    if (!sample.isEmpty()) example = both(l10n, u"e.g. ", u"مثلاً ") + isolatedText(sample);
  }
  const QString line = joinParts({required, example}, l10n.isPersian());
  if (!line.isEmpty()) lines.append(line);
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(u'\n');
}

QString importNoteColumnSubtitle(const AppLocalizations& l10n, const QString& sample) {
  if (sample.isEmpty()) return both(l10n, u"Empty column", u"ستون خالی");
  return both(l10n, u"e.g. ", u"مثلاً ") + importShownSample(sample);
}

}  // namespace qiv
