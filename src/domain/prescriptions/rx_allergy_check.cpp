/*
 * Matches each drug against the recorded allergies and returns direct conflicts and
 * penicillin–cephalosporin cross-reactions, in drug order. Allergy texts are first split into
 * distinct records, then each drug collects its own group of warnings. Within a group, records
 * that describe the same allergy are merged and the most detailed wording wins.
 */
#include "domain/prescriptions/rx_allergy_check.h"

#include "domain/patients/patient_context_builder.h"
#include "domain/prescriptions/rx_text_matching.h"

#include <QSet>
#include <algorithm>

namespace qiv {

namespace {

// An aspirin allergy meets the other NSAIDs, not clopidogrel.
QSet<QString> allergyClasses(const QString& text) {
  QStringList classes = rxClassesFor(text);
  classes.removeAll(QStringLiteral("antiplatelet"));
  return QSet<QString>(classes.begin(), classes.end());
}

// Text containment counts in both directions, but only for a contained text of at least four
// characters: this keeps short abbreviations from hitting inside longer words, and an empty text
// from matching everything. Shorter texts can still meet through a shared class.
bool conflicts(const QString& drug, const QString& allergy) {
  if (allergy.size() > 3 && drug.contains(allergy)) return true;
  if (drug.size() > 3 && allergy.contains(drug)) return true;
  return allergyClasses(drug).intersects(allergyClasses(allergy));
}

// Works in both directions, and is consulted only after conflicts() has said no.
bool crossReacts(const QString& drug, const QString& allergy) {
  static const QString penicillin = QStringLiteral("penicillin"), cephalosporin = QStringLiteral("cephalosporin");
  const QSet<QString> a = allergyClasses(drug), b = allergyClasses(allergy);
  return (a.contains(penicillin) && b.contains(cephalosporin)) || (a.contains(cephalosporin) && b.contains(penicillin));
}

const QSet<QString>& fillerWords() {
  static const QSet<QString> words = [] {
    QSet<QString> out;
    for (const char* w :
         {"allergy", "allergic", "allergies", "allergen", "to", "of", "with", "the",  "known", "history",
          "hx",      "آلرژی",    "الرژی",     "حساسیت",   "به", "با", "از",   "دارد", "دارم",  "است"})
      out.insert(rxFaKey(QString::fromUtf8(w).toLower()));
    return out;
  }();
  return words;
}

// Folds words with the same key as the filler list, which the lookup depends on.
QSet<QString> informative(const QString& text) {
  QSet<QString> words;
  for (const QString& w : rxEntityWords(text)) {
    const QString folded = rxFaKey(w);
    if (!fillerWords().contains(folded)) words.insert(folded);
  }
  return words;
}

// A strict superset is required: {penicillin, rash} says more than {penicillin}, but not more than
// {penicillin, hives}.
bool saysMore(const QString& a, const QString& b) {
  const QSet<QString> ia = informative(a), ib = informative(b);
  return ia.contains(ib) && ia.size() > ib.size();
}

// The lower-case text is for comparing; the other keeps the spelling as entered for the warning.
struct AllergyRecord {
  QString lower;
  QString recorded;
};

}  // namespace

// Not transitive: "penicillin" can match both a rash and a hives wording that do not match each
// other. The merging below has to allow for that.
bool rxSameAllergyRecord(const QString& a, const QString& b) {
  const QString x = a.trimmed().toLower(), y = b.trimmed().toLower();
  if (x == y) return true;
  if (!PatientContextBuilder::sameClinicalEntity(x, y)) return false;
  if (allergyClasses(x) != allergyClasses(y)) return false;
  const QSet<QString> ix = informative(x), iy = informative(y);
  return ix.contains(iy) || iy.contains(ix);
}

QList<RxAllergyWarning> checkRxAllergies(const QStringList& allergyTexts, const QStringList& drugTexts) {
  QList<AllergyRecord> records;
  for (const QString& text : allergyTexts) {
    for (const QString& part : rxSplitParts(text)) {
      const QString lower = part.toLower();
      if (rxIsNoAllergyPart(lower)) continue;
      if (std::any_of(records.begin(), records.end(), [&lower](const AllergyRecord& r) { return r.lower == lower; }))
        continue;
      records.append({lower, part});
    }
  }
  QList<RxAllergyWarning> out;
  if (records.isEmpty()) return out;
  for (const QString& drug : drugTexts) {
    const QString med = rxMedText(drug);
    if (med.isEmpty()) continue;
    QList<RxAllergyWarning> group;
    for (const AllergyRecord& r : records) {
      const bool direct = conflicts(med, r.lower);
      if (!direct && !crossReacts(med, r.lower)) continue;
      RxAllergyWarning candidate{drug.trimmed(), r.lower, r.recorded, !direct, std::nullopt};
      // Direct and cross-reaction warnings are never merged with one another.
      const auto same = [&candidate](const RxAllergyWarning& w) {
        return w.crossReaction == candidate.crossReaction && rxSameAllergyRecord(w.allergy, candidate.allergy);
      };
      const auto first = std::find_if(group.begin(), group.end(), same);
      if (first == group.end()) {
        group.append(candidate);
        continue;
      }
      // One equivalent warning that the candidate does not outdo is enough to drop it.
      const bool coveredAlready = std::any_of(group.begin(), group.end(), [&](const RxAllergyWarning& w) {
        return same(w) && !saysMore(candidate.allergy, w.allergy);
      });
      if (coveredAlready) continue;
      const qsizetype at = first - group.begin();
      group[at] = candidate;
      // The candidate now outdoes every equivalent warning, so the later ones go too; walking
      // backwards keeps the remaining indices valid.
      for (qsizetype i = group.size() - 1; i > at; --i)
        if (same(group[i])) group.removeAt(i);
    }
    out.append(group);
  }
  return out;
}

}  // namespace qiv
