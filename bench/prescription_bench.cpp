// What the prescription editor runs on every keystroke:
// - the drug picker's catalog search while "amoxicillin" and "آموکسی‌سیلین"
//   are typed a letter at a time over the 47 drugs and their aliases, folded
//   as every search box folds. Baseline: a plain case-insensitive contains
//   over the same names and aliases. Goal: under 0.01 ms a keystroke, about
//   three times the 0.0036 ms of the pinned release run it was set from.
// - the safety report of 10 lines against a picture of 30 medicines, 20
//   allergies and 10 told facts. Baseline: one pass testing each line's name
//   against each of the same texts. Goal: under 8 ms (half a frame).
#include <benchmark/benchmark.h>
#include "bench_goal.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "domain/prescriptions/rx_safety_checks.h"

namespace qiv::bench {
namespace {

QStringList prefixesOf(const QString& word) {
  QStringList out;
  for (qsizetype n = 1; n <= word.size(); ++n) out.append(word.left(n));
  return out;
}

void catalogKeystroke() {
  const QStringList typed =
      prefixesOf(QStringLiteral("amoxicillin")) + prefixesOf(QStringLiteral("آموکسی‌سیلین"));
  QStringList plain;
  for (const DrugEntry& e : drugCatalog()) plain << e.nameEn << e.nameFa << e.aliases;
  const DrugCatalog& catalog = DrugCatalog::builtIn();
  MatchCounts found;
  qsizetype plainFound = 0;
  const Paired paired = interleave(
      41,
      [&] {
        for (const QString& q : typed) found.add(q, catalog.search(q).size());
      },
      [&] {
        for (const QString& q : typed)
          for (const QString& name : plain) plainFound += name.contains(q, Qt::CaseInsensitive) ? 1 : 0;
      });
  // The whole name, typed in either script, finds the drug.
  const bool finds = found.steady() && found.of(QStringLiteral("amoxicillin")) > 0 &&
                     found.of(QStringLiteral("آموکسی‌سیلین")) > 0 && plainFound > 0;
  if (!finds) qWarning("drug search: %s", qPrintable(found.text()));
  const double keys = double(typed.size());
  const double perKey = paired.subject.median / keys;
  constexpr double kGoal = 0.00001;  // 0.0036 ms measured: about 3x
  report({QStringLiteral("drug search keystroke, 47 drugs with aliases"),
          QStringLiteral("%1 ms a keystroke").arg(perKey * 1000, 0, 'f', 4),
          QStringLiteral("%1 ms a keystroke").arg(paired.baseline.median / keys * 1000, 0, 'f', 4),
          ratioText(paired.ratio), QStringLiteral("< 0.01 ms a keystroke, the drug found"), perKey < kGoal && finds});
}
QIV_BENCH_GOAL(catalogKeystroke);

void safetyKeystroke() {
  static const char* const drugs[] = {"Ibuprofen 400 mg", "Amoxicillin 500 mg",   "Naproxen",      "Tramadol 50",
                                      "Clarithromycin",   "Acetaminophen 500 mg", "Metronidazole", "Doxycycline 100 mg",
                                      "Fluconazole",      "Diazepam 5 mg"};
  QList<Medication> lines;
  for (const char* d : drugs) {
    Medication m;
    m.name = QString::fromUtf8(d);
    m.dose = QStringLiteral("1 tablet");
    m.frequency = QStringLiteral("Three times daily");
    m.duration = QStringLiteral("5 days");
    lines.append(m);
  }
  RxPatientSafety picture;
  static const char* const medicines[] = {"warfarin 5 mg daily", "sertraline 50", "atorvastatin 20", "lithium",
                                          "metformin 500",       "aspirin 81",    "omeprazole",      "وارفارین روزانه"};
  static const char* const allergies[] = {"penicillin (rash)",   "sulfa",     "latex", "codeine – vomiting",
                                          "پنی‌سیلین", "cephalexin"};
  for (int i = 0; i < 30; ++i) picture.medications.append(QString::fromUtf8(medicines[i % 8]) + QString::number(i));
  for (int i = 0; i < 20; ++i)
    picture.allergies.append(QString::fromUtf8(allergies[i % 6]) + u' ' + QString::number(i));
  for (int i = 0; i < 10; ++i) {
    RxPatientSafety fact;
    fact.allergies = QStringList{QStringLiteral("told allergy %1 erythromycin").arg(i)};
    fact.medications = QStringList{QStringLiteral("fluoxetine %1").arg(i)};
    picture.told.push_back(ToldSafety{QStringLiteral("allergy.current"),
                                      {},
                                      DateTime::utc(2026, 1, 1 + i),
                                      ToldKind::allergy,
                                      std::nullopt,
                                      fact,
                                      fact.allergies.first(),
                                      false});
  }
  QStringList texts = picture.medications + picture.allergies + picture.toldAllergyTexts();
  // The report of each round: its allergy and interaction findings.
  MatchCounts findings;
  qsizetype plainSeen = 0;
  const Paired paired = interleave(
      31,
      [&] {
        const RxSafetyReport r = evaluateRxSafety(picture, lines);
        findings.add(QStringLiteral("allergies"), r.allergies.size());
        findings.add(QStringLiteral("interactions"), r.interactions.size());
      },
      [&] {
        for (const Medication& m : lines) {
          const QString name = m.name.toLower();
          for (const QString& t : texts) plainSeen += t.toLower().contains(name) ? 1 : 0;
        }
      });
  benchmark::DoNotOptimize(plainSeen);
  // Amoxicillin against the penicillin allergy; ibuprofen and naproxen against warfarin.
  const bool flagged = findings.steady() && findings.of(QStringLiteral("allergies")) > 0 &&
                       findings.of(QStringLiteral("interactions")) > 0;
  if (!flagged) qWarning("safety report: %s", qPrintable(findings.text()));
  report({QStringLiteral("safety report keystroke, 10 lines, 30 medicines, 20 allergies, 10 told facts"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 8 ms"),
          paired.subject.median < 0.008 && flagged});
}
QIV_BENCH_GOAL(safetyKeystroke);

}  // namespace
}  // namespace qiv::bench
