#pragma once

// The built-in bilingual catalog of the drugs a dental practice prescribes,
// with the frequency ("sig") and course presets a medication line is written
// with. Compiled into the app; never stored or synced.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

enum class DrugCategory { antibiotic, analgesic, antiInflammatory, antifungal, antiviral, rinse, sedative };

// A medication line stores the form's name ("capsule") in its "form" key.
enum class DrugForm { tablet, capsule, suspension, mouthwash, gel, lozenge, paste, ointment, injection };

// Every dosage form, in order.
const QList<DrugForm>& drugForms();
// The dose one intake of the form usually is ("1 capsule" / "۱ کپسول"); empty
// for forms measured otherwise.
QString drugFormDefaultDose(DrugForm form, bool fa);

struct DrugEntry {
  QString id;  // lower case with hyphens; a line made from the entry keeps it as its "code"
  DrugCategory category = DrugCategory::antibiotic;
  DrugForm form = DrugForm::tablet;
  QString nameEn;
  QString nameFa;
  QStringList strengths;  // English notation, the default first
  QString sigCode;        // default frequency preset
  QString durationCode;   // default duration preset
  QStringList aliases;    // further search words
  // The dose proposed for one intake; none means the form's default dose.
  std::optional<QString> doseText;
  QString noteEn;
  QString noteFa;

  QString name(bool fa) const { return fa ? nameFa : nameEn; }
  QString defaultStrength() const { return strengths.isEmpty() ? QString() : strengths.first(); }
};

// The catalog in the picker's order, which is also the tie order of every search.
const QList<DrugEntry>& drugCatalog();

// The entry whose English name equals the trimmed name ignoring case, or whose
// Persian name equals it exactly; aliases and ids are not consulted.
const DrugEntry* catalogDrugNamed(const QString& name);

// A frequency or course preset. Lines store the label (in the writer's
// language), not the code.
struct SigPreset {
  QString code;
  QString labelEn;
  QString labelFa;

  QString label(bool fa) const { return fa ? labelFa : labelEn; }
};

const QList<SigPreset>& sigPresets();       // the 12 frequencies
const QList<SigPreset>& durationPresets();  // the 9 courses

}  // namespace qiv
