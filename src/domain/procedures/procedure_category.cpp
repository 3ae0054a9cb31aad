/*
 * Supplies the category list and the label of each category in Persian or English. The list comes
 * from the EnumCodes table while the labels come from a switch, so a new category needs an entry
 * in both.
 */
#include "domain/procedures/procedure_category.h"

namespace qiv {

const QList<ProcedureCategory>& procedureCategories() {
  // Filled once, on first use, in table order. The entries must therefore stay in the enum's
  // order, as callers rely on it for display.
  static const QList<ProcedureCategory> all = [] {
    QList<ProcedureCategory> list;
    for (const auto& e : EnumCodes<ProcedureCategory>::entries) list.append(e.value);
    return list;
  }();
  return all;
}

QString procedureCategoryLabel(ProcedureCategory category, bool fa) {
  using C = ProcedureCategory;
  // Without a default case, compilers can warn when a category has no label.
  switch (category) {
    case C::exam: return fa ? QStringLiteral("معاینه و تشخیص") : QStringLiteral("Exam & diagnosis");
    case C::xray: return fa ? QStringLiteral("رادیوگرافی") : QStringLiteral("Radiographs");
    case C::preventive: return fa ? QStringLiteral("پیشگیری") : QStringLiteral("Preventive");
    case C::restorative: return fa ? QStringLiteral("ترمیمی") : QStringLiteral("Restorative");
    case C::endo: return fa ? QStringLiteral("درمان ریشه") : QStringLiteral("Endodontics");
    case C::perio: return fa ? QStringLiteral("لثه (پریو)") : QStringLiteral("Periodontics");
    case C::surgery: return fa ? QStringLiteral("جراحی و کشیدن") : QStringLiteral("Surgery & extraction");
    case C::fixedProstho: return fa ? QStringLiteral("پروتز ثابت (روکش)") : QStringLiteral("Crowns & fixed prostho");
    case C::removableProstho: return fa ? QStringLiteral("پروتز متحرک") : QStringLiteral("Removable prostho");
    case C::implant: return fa ? QStringLiteral("ایمپلنت") : QStringLiteral("Implant");
    case C::ortho: return fa ? QStringLiteral("ارتودنسی") : QStringLiteral("Orthodontics");
    case C::pediatric: return fa ? QStringLiteral("اطفال") : QStringLiteral("Pediatric");
    case C::cosmetic: return fa ? QStringLiteral("زیبایی") : QStringLiteral("Cosmetic");
    case C::adjunct: return fa ? QStringLiteral("سایر خدمات") : QStringLiteral("Other services");
  }
  // Reached only by a value outside the enum, which gets an empty label.
  return {};
}

}  // namespace qiv
