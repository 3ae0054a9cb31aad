/*
 * Defines the providers table and assembles the change set a new provider starts from.
 */
#include "data/local/tables/providers_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ProvidersTable, QIV_PROVIDERS_COLUMNS)

ProvidersCompanion ProvidersCompanion::insert(QString id, QString name, QString clinicId, DateTime updatedAt) {
  // id, name and clinicId are all QString, so a wrong argument order compiles.
  ProvidersCompanion c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
