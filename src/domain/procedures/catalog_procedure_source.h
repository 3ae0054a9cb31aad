#pragma once

#include "domain/charting/plan_ports.h"
#include "domain/procedures/procedure_catalog.h"

#include <functional>

namespace qiv {

// The chart's view of the procedure catalog: the English name a plan line
// stores and the clinic's fee. Reads the catalog in force at each look-up, so
// a change of the clinic's fees reaches the next plan.
class CatalogProcedureSource : public ProcedureCatalogSource {
 public:
  explicit CatalogProcedureSource(std::function<ProcedureCatalog()> current) : current_(std::move(current)) {}
  std::optional<CatalogProcedure> byCode(const QString& code) const override;

 private:
  std::function<ProcedureCatalog()> current_;
};

}  // namespace qiv
