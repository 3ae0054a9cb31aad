#pragma once

// What the review shows of the plan row by row: the filters with their chips
// and counts, the lines of one planned row, and the question of how the file
// writes its dates. The widgets of the review paint these texts.

#include "domain/patients/import/patient_import_types.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class AppLocalizations;

enum class ImportRowFilter { all, ready, duplicates, attention, warnings };
inline constexpr ImportRowFilter kImportRowFilters[] = {ImportRowFilter::all, ImportRowFilter::ready,
                                                        ImportRowFilter::duplicates, ImportRowFilter::attention,
                                                        ImportRowFilter::warnings};

template <>
struct EnumCodes<ImportRowFilter> {
  using E = ImportRowFilter;
  static constexpr std::string_view type = "ImportRowFilter";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(all, "all"), QIV_CODE(ready, "ready"),
                                             QIV_CODE(duplicates, "duplicates"), QIV_CODE(attention, "attention"),
                                             QIV_CODE(warnings, "warnings")};
  static constexpr E fallback = E::all;
};

bool importRowMatches(const PatientImportDraft& row, ImportRowFilter filter);
// The filter the review opens on until the user picks one.
ImportRowFilter defaultImportFilter(const PatientImportPlan& plan, bool showSkipped);
int importFilterCount(const PatientImportPlan& plan, ImportRowFilter filter);
// All and ready always; the others only when they have rows.
bool importFilterShown(const PatientImportPlan& plan, ImportRowFilter filter);
QString importFilterLabel(const AppLocalizations& l10n, ImportRowFilter filter, int count);

// One planned row.
enum class ImportRowStatus { needsAttention, duplicate, addedAnyway, added };
ImportRowStatus importRowStatus(const PatientImportDraft& row);
QString importRowStatusText(const AppLocalizations& l10n, ImportRowStatus status);
// The isolated full name, or "Row 12" without a name.
QString importRowTitle(const AppLocalizations& l10n, const PatientImportDraft& row);
// "Row 12" after a name; none when the title is the row number already.
std::optional<QString> importRowTrailingNumber(const AppLocalizations& l10n, const PatientImportDraft& row);

struct ImportRowLine {
  enum class Tone { secondary, error, warning };
  QString text;
  Tone tone = Tone::secondary;

  friend bool operator==(const ImportRowLine&, const ImportRowLine&) = default;
};
// The lines under the title, in order.
QList<ImportRowLine> importRowLines(const AppLocalizations& l10n, const PatientImportDraft& row, bool fullNameMapped);
// How many lines importRowLines gives, without making their texts: what a
// row's height needs, over every row of a large file.
int importRowLineCount(const PatientImportDraft& row, bool fullNameMapped);
// Duplicates may be added anyway, except those of a national id or already imported from this file.
bool importAnywayOffered(const PatientImportDraft& row);

// The date-order question.
QString importDateOrderHeading(const AppLocalizations& l10n);
std::optional<QString> importDateSampleLine(const AppLocalizations& l10n, const std::optional<QString>& sample);
QString importDateOrderLabel(const AppLocalizations& l10n, ImportDateOrder order, const std::optional<QString>& sample,
                             bool jalali, const DateTime& today);

}  // namespace qiv
