#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_settings_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    ClinicSettingsTableTable, "clinic_settings", ClinicSettingsRow, ClinicSettingsTableCompanion,
    QIV_CLINIC_SETTINGS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ClinicSettingsTableCompanion insert(QString id, DateTime updatedAt);)

// The items of a comma-separated settings column: trimmed, empty ones dropped.
QStringList settingsCsvItems(const QString& text);
// The working weekdays (1 Monday .. 7 Sunday) of working_days_csv; items that
// are not whole numbers are dropped. Empty means every day.
QList<int> workingDaysFromCsv(const QString& text);

}  // namespace qiv
