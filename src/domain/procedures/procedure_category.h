#pragma once

#include "core/utils/code_enum.h"

#include <QList>
#include <QString>

namespace qiv {

// The kinds of dental procedure, in the order of the picker's chips and
// sections. A category's code is its member name ("fixedProstho"), which is
// how the clinic's preferred categories name it.
enum class ProcedureCategory {
  exam,
  xray,
  preventive,
  restorative,
  endo,
  perio,
  surgery,
  fixedProstho,
  removableProstho,
  implant,
  ortho,
  pediatric,
  cosmetic,
  adjunct,
};

template <>
struct EnumCodes<ProcedureCategory> {
  using E = ProcedureCategory;
  static constexpr std::string_view type = "ProcedureCategory";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(exam, "exam"),
      QIV_CODE(xray, "xray"),
      QIV_CODE(preventive, "preventive"),
      QIV_CODE(restorative, "restorative"),
      QIV_CODE(endo, "endo"),
      QIV_CODE(perio, "perio"),
      QIV_CODE(surgery, "surgery"),
      QIV_CODE(fixedProstho, "fixedProstho"),
      QIV_CODE(removableProstho, "removableProstho"),
      QIV_CODE(implant, "implant"),
      QIV_CODE(ortho, "ortho"),
      QIV_CODE(pediatric, "pediatric"),
      QIV_CODE(cosmetic, "cosmetic"),
      QIV_CODE(adjunct, "adjunct"),
  };
  static constexpr E fallback = E::adjunct;
};

// Every category, in declared order.
const QList<ProcedureCategory>& procedureCategories();

// "Exam & diagnosis" / "معاینه و تشخیص".
QString procedureCategoryLabel(ProcedureCategory category, bool fa);

}  // namespace qiv
