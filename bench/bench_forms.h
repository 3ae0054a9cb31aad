// What the forms benchmarks share: the eighty questions of a long clinic
// form, of all ten kinds, every third required.
#pragma once

#include "domain/entities/form_template.h"

#include <QList>

namespace qiv::bench {

// The kind follows i % 10 and the required flag i % 3, so the pairing repeats only after 30
// questions and each kind occurs both required and optional. Question 8 is an optional
// multiChoice, while question 18 is the same kind and required. Eight questions come of each kind.
inline QList<FormFieldDef> eightyQuestionsOfEveryKind() {
  const FormFieldType kinds[] = {FormFieldType::section,    FormFieldType::statement, FormFieldType::shortText,
                                 FormFieldType::longText,   FormFieldType::number,    FormFieldType::date,
                                 FormFieldType::yesNo,      FormFieldType::choice,    FormFieldType::multiChoice,
                                 FormFieldType::acknowledge};
  QList<FormFieldDef> fields;
  for (int i = 0; i < 80; ++i) {
    FormFieldDef f;
    f.key = QStringLiteral("k%1").arg(i);
    f.type = kinds[i % 10];
    f.labelEn = QStringLiteral("Question %1 about the patient's health and history").arg(i);
    f.labelFa = QStringLiteral(u"پرسش %1 دربارهٔ سلامت و سابقهٔ بیمار").arg(i);
    f.required = i % 3 == 0;
    // Only indexes ending in 7 or 8 get options, 16 of the 80; the rest keep the list they were
    // made with.
    if (f.type == FormFieldType::choice || f.type == FormFieldType::multiChoice)
      f.options = {{"a", "Often", QStringLiteral(u"اغلب")},
                   {"b", "Sometimes", QStringLiteral(u"گاهی")},
                   {"c", "Never", QStringLiteral(u"هرگز")}};
    fields.append(f);
  }
  return fields;
}

}  // namespace qiv::bench
