#pragma once

// The built-in bilingual catalog of the drugs a dental practice prescribes,
// with the frequency ("sig") and course presets a medication line is written
// with. Compiled into the app; never stored or synced.

#include "domain/entities/prescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

enum class DrugCategory { antibiotic, analgesic, antiInflammatory, antifungal, antiviral, rinse, sedative };

// A medication line stores the form's name ("capsule") in its "form" key.
enum class DrugForm { tablet, capsule, suspension, mouthwash, gel, lozenge, paste, ointment, injection };

// Every category, in the picker's order of sections.
const QList<DrugCategory>& drugCategories();
QString drugCategoryLabel(DrugCategory category, bool fa);

// Every dosage form, in order.
const QList<DrugForm>& drugForms();
// The dose one intake of the form usually is ("1 capsule" / "۱ کپسول"); empty
// for forms measured otherwise.
QString drugFormDefaultDose(DrugForm form, bool fa);
QString drugFormLabel(DrugForm form, bool fa);
// The name a medication line stores: "tablet", "capsule", ...
QString drugFormName(DrugForm form);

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
  // The entry's own dose (Persian digits when fa), else its form's.
  QString defaultDose(bool fa) const;
  // A new line with the entry's defaults in the language: name, strength,
  // frequency and course labels (of the given preset codes, else the
  // entry's), dose, suggested quantity, form name and the entry's id as code.
  Medication toMedication(bool fa, const std::optional<QString>& sigCode = std::nullopt,
                          const std::optional<QString>& durationCode = std::nullopt) const;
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

// The label of a preset code in the language; "" for an unknown code.
QString sigLabel(const QString& code, bool fa);
QString durationLabel(const QString& code, bool fa);

// The catalog held once per process, indexed by id and searched by name.
class DrugCatalog {
 public:
  static const DrugCatalog& builtIn();

  const QList<DrugEntry>& entries() const { return entries_; }
  const DrugEntry* byId(const QString& id) const;
  // Entries in catalog order whose English name, Persian name or an alias
  // contains the query, all folded as search boxes fold; a query that folds
  // to nothing keeps every entry. A category keeps only its own entries.
  QList<DrugEntry> search(const QString& query, std::optional<DrugCategory> category = std::nullopt) const;

 private:
  DrugCatalog();
  QList<DrugEntry> entries_;
  QHash<QString, qsizetype> indexById_;
  QList<QStringList> folded_;  // per entry: its names and aliases, folded
};

// At most 6 entries used more than never, most used first; equal counts keep
// catalog order.
QList<DrugEntry> rankFrequentDrugs(const QHash<QString, int>& usage);

}  // namespace qiv
