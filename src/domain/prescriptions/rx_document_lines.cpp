#include "domain/prescriptions/rx_document_lines.h"

#include "core/utils/digits.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_status.h"
#include "domain/prescriptions/rx_strength.h"

#include <QStringList>

namespace qiv {

namespace {

// A preset label written in the other language prints as the same preset in
// this one; a label already in this language, or free text, is kept.
QString presetFor(const QString& text, const QList<SigPreset>& presets, bool fa) {
  const QString trimmed = text.trimmed();
  for (const SigPreset& p : presets)
    if (p.label(!fa) == trimmed) return p.label(fa);
  return trimmed;
}

QString doseFor(const QString& text, bool fa) {
  const QString trimmed = text.trimmed();
  for (const DrugForm form : drugForms()) {
    const QString other = drugFormDefaultDose(form, !fa);
    if (!other.isEmpty() && other == trimmed) return drugFormDefaultDose(form, fa);
  }
  return trimmed;
}

// Every strength of the catalog, each once, in catalog order.
const QStringList& catalogStrengths() {
  static const QStringList strengths = [] {
    QStringList all;
    for (const DrugEntry& e : drugCatalog())
      for (const QString& s : e.strengths)
        if (!all.contains(s)) all.append(s);
    return all;
  }();
  return strengths;
}

QString strengthFor(const QString& text, bool fa) {
  const QString trimmed = text.trimmed();
  if (fa) return catalogStrengths().contains(trimmed) ? localizeStrength(trimmed, true) : trimmed;
  for (const QString& s : catalogStrengths())
    if (localizeStrength(s, true) == trimmed) return s;
  return trimmed;
}

}  // namespace

DateTime rxScriptDate(const Prescription& p) {
  return RxStatus::normalize(p.status) == RxStatus::signedStatus && p.signedAt ? *p.signedAt : p.date;
}

Medication rxLineForDocument(const Medication& m) {
  const QString dose = rxDoseOf(m);
  QString strength = rxStrengthOf(m);
  const QString dosage = m.dosage.trimmed();
  // Free text that is neither a strength nor the dose still prints.
  if (strength.isEmpty() && dosage != dose) strength = dosage;
  Medication out = m;
  out.dosage = strength;
  out.dose = dose;
  return out;
}

RxDocumentLine medicationForDocument(const Medication& m, bool fa) {
  RxDocumentLine line;
  const DrugEntry* entry = catalogDrugNamed(m.name);
  line.name = entry ? entry->name(fa) : m.name.trimmed();
  if (fa && entry) line.latinName = entry->nameEn;
  line.dosage = strengthFor(m.dosage, fa);
  line.dose = doseFor(m.dose, fa);
  line.frequency = presetFor(m.frequency, sigPresets(), fa);
  line.duration = presetFor(m.duration, durationPresets(), fa);
  const QString quantity = latinDigits(m.quantity.trimmed());
  line.quantity = fa ? faDigits(quantity) : quantity;
  return line;
}

}  // namespace qiv
