/*
 * Converts between a prescription line and the attributes of a wrap-up row. Reading goes through
 * wrapupRxLine, which takes the stored parts when the row has a name part and otherwise parses the
 * row's text; rxRowDrug builds on that result. Writing goes through rxLineAttrs, whose keys are
 * the ones wrapupRxLine reads back, so a part added on one side is needed on the other too.
 */
#include "domain/wrapup/wrapup_rx_line.h"

#include <algorithm>

namespace qiv {

namespace {

// The part keys; a picked line has at least its name.
constexpr char16_t kName[] = u"rx_name";
constexpr char16_t kStrength[] = u"rx_strength";
constexpr char16_t kDose[] = u"rx_dose";
constexpr char16_t kFrequency[] = u"rx_frequency";
constexpr char16_t kDuration[] = u"rx_duration";
constexpr char16_t kQuantity[] = u"rx_quantity";
constexpr char16_t kForm[] = u"rx_form";
constexpr char16_t kCode[] = u"rx_code";
constexpr char16_t kInstructions[] = u"rx_instructions";

// Matches by prefix, not by the list above, so a new attribute starting with "rx_" is also dropped
// by withoutRxLineAttrs.
bool isPartKey(const QString& key) { return key.startsWith(u"rx_"); }

}  // namespace

RxTypedLine wrapupRxLine(const ClinicalEntry& row) {
  // The name alone decides the source: once it is non-blank, the row's text is not read, even if
  // other parts are missing.
  if (const QString name = row.attrValue(kName).trimmed(); !name.isEmpty()) {
    RxTypedLine line;
    line.medication = {.name = name,
                       .dosage = row.attrValue(kStrength),
                       .frequency = row.attrValue(kFrequency),
                       .duration = row.attrValue(kDuration),
                       .dose = row.attrValue(kDose),
                       .quantity = row.attrValue(kQuantity),
                       .form = row.attrValue(kForm),
                       .code = row.attrValue(kCode)};
    line.instructions = row.attrValue(kInstructions);
    return line;
  }
  RxTypedLine line = readTypedRxLine(row.text);
  // Parsed text wins: the older attribute fills the strength only when parsing left it empty.
  if (line.medication.dosage.isEmpty()) line.medication.dosage = row.attrValue(u"dose").trimmed();
  if (line.medication.duration.isEmpty()) line.medication.duration = row.attrValue(u"duration_days").trimmed();
  return line;
}

QString rxRowDrug(const ClinicalEntry& row) {
  const Medication m = wrapupRxLine(row).medication;
  const QString strength = m.dosage.trimmed();
  return strength.isEmpty() ? m.name.trimmed() : m.name.trimmed() + u' ' + strength;
}

QList<EntryAttr> rxLineAttrs(const RxTypedLine& line) {
  const Medication& m = line.medication;
  QList<EntryAttr> attrs;
  // Blank values get no attribute, and the others are stored trimmed, so a line with just a name
  // and a strength yields two attributes.
  const auto put = [&attrs](const char16_t* key, const QString& value) {
    if (!value.trimmed().isEmpty()) attrs.append({QString::fromUtf16(key), value.trimmed()});
  };
  put(kName, m.name);
  put(kStrength, m.dosage);
  put(kDose, m.dose);
  put(kFrequency, m.frequency);
  put(kDuration, m.duration);
  put(kQuantity, m.quantity);
  put(kForm, m.form);
  put(kCode, m.code);
  put(kInstructions, line.instructions);
  return attrs;
}

QList<EntryAttr> withoutRxLineAttrs(const QList<EntryAttr>& attrs) {
  QList<EntryAttr> kept;
  std::copy_if(attrs.begin(), attrs.end(), std::back_inserter(kept),
               [](const EntryAttr& a) { return !isPartKey(a.k); });
  return kept;
}

}  // namespace qiv
