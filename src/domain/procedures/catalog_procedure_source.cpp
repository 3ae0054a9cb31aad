/*
 * Answers a plan's look-up by code, taking name and fee from one catalog snapshot so that the two
 * agree.
 */
#include "domain/procedures/catalog_procedure_source.h"

namespace qiv {

std::optional<CatalogProcedure> CatalogProcedureSource::byCode(const QString& code) const {
  const ProcedureCatalog catalog = current_();
  const std::optional<DentalProcedure> procedure = catalog.byCode(code);
  if (!procedure) return std::nullopt;
  return CatalogProcedure{procedure->nameEn, catalog.feeFor(code)};
}

}  // namespace qiv
