#pragma once

#include "domain/procedures/procedure_category.h"

#include <QList>
#include <QString>

namespace qiv {

// One procedure of the catalog. A clinic's own (custom) procedure has one
// name for both languages and is always an `adjunct`.
struct DentalProcedure {
  QString code;  // "D2391"
  ProcedureCategory category = ProcedureCategory::adjunct;
  QString nameEn;
  QString nameFa;
  bool toothSpecific = false;  // done per tooth: the picker asks for the teeth
  int minutes = 30;            // usual length
  bool custom = false;         // from the clinic's settings

  QString name(bool fa) const { return fa ? nameFa : nameEn; }
  friend bool operator==(const DentalProcedure&, const DentalProcedure&) = default;
};

// The 64 procedures every clinic starts with, in catalog order (which is also
// the order of search results). Compiled in; never stored or synced.
const QList<DentalProcedure>& builtInProcedures();

}  // namespace qiv
