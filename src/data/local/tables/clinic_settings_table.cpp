/*
 * Defines the clinic_settings table, its insert factory and the parsers for comma-separated
 * settings.
 */
#include "data/local/tables/clinic_settings_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicSettingsTableTable, QIV_CLINIC_SETTINGS_COLUMNS)

ClinicSettingsTableCompanion ClinicSettingsTableCompanion::insert(QString id, DateTime updatedAt) {
  ClinicSettingsTableCompanion c;
  c.id = std::move(id);
  c.updatedAt = std::move(updatedAt);
  return c;
}

QStringList settingsCsvItems(const QString& text) {
  QStringList items;
  for (const auto& part : text.split(u','))
    if (const QString item = part.trimmed(); !item.isEmpty()) items << item;
  return items;
}

QList<int> workingDaysFromCsv(const QString& text) {
  QList<int> days;
  for (const auto& item : settingsCsvItems(text)) {
    bool ok = false;
    const int day = item.toInt(&ok);
    // "1, 2,,x,5" gives 1, 2, 5; order and duplicates are kept.
    if (ok) days << day;
  }
  return days;
}

}  // namespace qiv
