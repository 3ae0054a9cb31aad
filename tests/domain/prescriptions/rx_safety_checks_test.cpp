/*
 * Checks the rules that turn a prescription and a patient picture into warnings. Tables drive the
 * separate checks for interactions, duplicates, doses and patient factors, comparing the warnings
 * in order and the drug texts as they were typed. A further test pins down which fields make two
 * warnings equal, which the table comparisons and hashed sets depend on. The last one runs
 * evaluateRxSafety over everything, including how it avoids reporting one finding twice and how
 * told allergies sit beside recorded ones.
 */
#include "domain/prescriptions/rx_safety_checks.h"

#include "domain/prescriptions/rx_patient_safety.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSet>

namespace qiv {
namespace {

QStringList scU(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out.append(QString::fromUtf8(t));
  return out;
}

// Fields other than the name may stay blank. The strength may stand in the name, as in "Ketorolac
// 10 mg", or in dosage; dose is the amount taken each time, such as "2 tablets".
Medication scLine(const char* name, const char* dosage = "", const char* dose = "", const char* frequency = "",
                  const char* duration = "", const char* form = "") {
  Medication m;
  m.name = QString::fromUtf8(name);
  m.dosage = QString::fromUtf8(dosage);
  m.dose = QString::fromUtf8(dose);
  m.frequency = QString::fromUtf8(frequency);
  m.duration = QString::fromUtf8(duration);
  m.form = QString::fromUtf8(form);
  return m;
}

using Pair = std::tuple<const char*, const char*, const char*>;  // drug, other, reason

void expectPairs(const QList<RxInteractionWarning>& found, const std::vector<Pair>& expected) {
  // A failed ASSERT leaves only this helper, so the indexing below stays in range and the caller's
  // remaining rows still run.
  ASSERT_EQ(found.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [drug, other, reason] = expected[i];
    // The last member, the time told, takes no part in equality, so this compares the three texts
    // only.
    EXPECT_EQ(found[qsizetype(i)], (RxInteractionWarning{QString::fromUtf8(drug), QString::fromUtf8(other),
                                                         QString::fromUtf8(reason), std::nullopt}));
  }
}

TEST(RxSafetyChecksTest, Interactions) {
  struct Case {
    const char* name;
    QStringList patient;
    QStringList drugs;
    std::vector<Pair> warnings;
  };
  // The prescribed drug comes first and the patient's medicine second; two prescribed drugs keep
  // their order in the list. A vague "blood thinner" next to warfarin gives one warning, not two,
  // and it names warfarin whichever comes first. The entry "warfarin 5 mg, blood thinner" is split
  // at the comma, so the warning quotes only its first part. The same drug twice is left to the
  // duplicate check.
  const Case cases[] = {
      {"warfarin and ibuprofen",
       scU({"warfarin 5 mg daily"}),
       scU({"Ibuprofen 400 mg"}),
       {{"Ibuprofen 400 mg", "warfarin 5 mg daily", "bleeding"}}},
      {"same drug twice", {}, scU({"Ibuprofen 400", "Ibuprofen 200"}), {}},
      {"aspirin and ibuprofen", {}, scU({"Aspirin 80", "Ibuprofen"}), {{"Aspirin 80", "Ibuprofen", "bleeding"}}},
      {"serotonin", {}, scU({"Tramadol", "Fluoxetine 20"}), {{"Tramadol", "Fluoxetine 20", "serotonin"}}},
      {"breathing", {}, scU({"Codeine", "Diazepam"}), {{"Codeine", "Diazepam", "respiratory"}}},
      {"statin", scU({"atorvastatin"}), scU({"Clarithromycin"}), {{"Clarithromycin", "atorvastatin", "myopathy"}}},
      {"macrolide and warfarin",
       scU({"warfarin"}),
       scU({"Clarithromycin"}),
       {{"Clarithromycin", "warfarin", "bleeding"}}},
      {"vague then named",
       scU({"blood thinner", "warfarin 5 mg"}),
       scU({"ibuprofen"}),
       {{"ibuprofen", "warfarin 5 mg", "bleeding"}}},
      {"named then vague",
       scU({"warfarin 5 mg, blood thinner"}),
       scU({"ibuprofen"}),
       {{"ibuprofen", "warfarin 5 mg", "bleeding"}}},
      {"Persian", scU({"وارفارین"}), scU({"ایبوپروفن ۴۰۰"}), {{"ایبوپروفن ۴۰۰", "وارفارین", "bleeding"}}},
      {"nothing in common", scU({"metformin"}), scU({"Amoxicillin"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPairs(checkRxInteractions(c.patient, c.drugs), c.warnings);
  }
}

TEST(RxSafetyChecksTest, Duplicates) {
  struct Case {
    const char* name;
    QStringList patient;
    QStringList drugs;
    std::vector<Pair> warnings;
  };
  // "sameDrug" is for one ingredient on two lines, "duplicate" for two drugs of one kind, or for a
  // line that overlaps what the patient already takes, as Augmentin does with amoxicillin. Aspirin
  // 80 beside ibuprofen is no duplicate, though the same pair does raise a bleeding interaction
  // above.
  const Case cases[] = {
      {"same drug", {}, scU({"Ibuprofen 400", "Ibuprofen 200"}), {{"Ibuprofen 400", "Ibuprofen 200", "sameDrug"}}},
      {"same kind", {}, scU({"Ibuprofen", "Naproxen"}), {{"Ibuprofen", "Naproxen", "duplicate"}}},
      {"low-dose aspirin", {}, scU({"Aspirin 80", "Ibuprofen"}), {}},
      {"patient already takes it",
       scU({"amoxicillin 500 tds"}),
       scU({"Augmentin"}),
       {{"Augmentin", "amoxicillin 500 tds", "duplicate"}}},
      {"different kinds", {}, scU({"Amoxicillin", "Metronidazole"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPairs(checkRxDuplicates(c.patient, c.drugs), c.warnings);
  }
}

TEST(RxSafetyChecksTest, Doses) {
  struct Case {
    const char* name;
    QList<Medication> lines;
    // Filled by position: drugs, kind, ingredient, daily total, daily limit, days and maximum
    // days. A figure that does not apply to the kind is nullopt.
    QList<RxDoseWarning> warnings;
  };
  // Totals are strength times amount times doses a day, summed per ingredient. Two 500 mg tablets
  // every 4 hours make 2 x 500 x 6 = 6000 mg against 4000. Ibuprofen and Brufen count together:
  // 400 x 3 + 600 x 4 = 3600 against 3200. For the syrup, 10 ml of 100 mg/5 ml is 200 mg, so six
  // doses make 1200 mg and no warning. A combination is totalled for each ingredient, giving
  // codeine 60 x 6 = 360 against 240.
  const Case cases[] = {
      {"over the daily maximum",
       {scLine("Acetaminophen 500 mg", "", "2 tablets", "every 4 hours")},
       {{scU({"Acetaminophen 500 mg"}), QStringLiteral("overDailyMax"), QStringLiteral("acetaminophen"), 6000.0, 4000.0,
         std::nullopt, std::nullopt}}},
      {"two lines add up",
       {scLine("Ibuprofen", "400 mg", "1 tablet", "Three times daily"),
        scLine("Brufen", "600 mg", "1 tablet", "Four times daily")},
       {{scU({"Ibuprofen", "Brufen"}), QStringLiteral("overDailyMax"), QStringLiteral("ibuprofen"), 3600.0, 3200.0,
         std::nullopt, std::nullopt}}},
      {"within the maximum", {scLine("Ibuprofen", "400 mg", "1 tablet", "Three times daily")}, {}},
      {"concentration without a dose",
       {scLine("Amoxicillin 250 mg/5 ml")},
       {{scU({"Amoxicillin 250 mg/5 ml"}),
         QStringLiteral("doseMissing"),
         {},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt}}},
      {"per kg without a dose",
       {scLine("Amoxicillin", "50 mg/kg")},
       {{scU({"Amoxicillin"}), QStringLiteral("perKg"), {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
      {"course without an end",
       {scLine("Ketorolac 10 mg")},
       {{scU({"Ketorolac 10 mg"}), QStringLiteral("overMaxDays"), QStringLiteral("ketorolac"), std::nullopt,
         std::nullopt, std::nullopt, 5}}},
      {"course too long",
       {scLine("Ketorolac 10 mg", "", "1 tablet", "Every 6 hours", "7 days")},
       {{scU({"Ketorolac 10 mg"}), QStringLiteral("overMaxDays"), QStringLiteral("ketorolac"), std::nullopt,
         std::nullopt, 7, 5}}},
      {"syrup in millilitres", {scLine("Ibuprofen suspension", "100 mg/5 ml", "10 ml", "Every 4 hours")}, {}},
      {"combination",
       {scLine("Paracetamol/codeine 500/30 mg", "", "2 tablets", "every 4 hours")},
       {{scU({"Paracetamol/codeine 500/30 mg"}), QStringLiteral("overDailyMax"), QStringLiteral("acetaminophen"),
         6000.0, 4000.0, std::nullopt, std::nullopt},
        {scU({"Paracetamol/codeine 500/30 mg"}), QStringLiteral("overDailyMax"), QStringLiteral("codeine"), 360.0,
         240.0, std::nullopt, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<RxDoseWarning> found = checkRxDoses(c.lines);
    ASSERT_EQ(found.size(), c.warnings.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i], c.warnings[i]);
      // Equality of dose warnings leaves the limit out, so a wrong limit would pass the line
      // above; it needs its own check.
      EXPECT_EQ(found[i].limit, c.warnings[i].limit);
      EXPECT_EQ(found[i].maxDays, c.warnings[i].maxDays);
    }
  }
}

TEST(RxSafetyChecksTest, PatientFactors) {
  struct Case {
    const char* name;
    QStringList boxes;
    QList<Medication> lines;
    bool pregnant;
    std::optional<int> age;
    QStringList codes;
  };
  // Age picks the rule for doxycycline: at 7 it is "tetracyclineChild", at 10 the general
  // "childDose". Codeine at 9 gives only "opioidChild", and a suspension with a dose in
  // millilitres gives nothing at 6. One drug can raise several codes, as naproxen does for
  // bleeding and kidney, and an unknown age raises no child warning.
  const Case cases[] = {
      {"under eight", {}, {scLine("Doxycycline 100 mg")}, false, 7, scU({"tetracyclineChild"})},
      {"ten years old", {}, {scLine("Doxycycline 100 mg")}, false, 10, scU({"childDose"})},
      {"child and an opioid", {}, {scLine("Codeine 30 mg")}, false, 9, scU({"opioidChild"})},
      {"syrup for a child", {}, {scLine("Ibuprofen", "100 mg/5 ml", "5 ml", "", "", "suspension")}, false, 6, {}},
      {"pregnant", {}, {scLine("Ibuprofen 400")}, true, 30, scU({"nsaidPregnancy"})},
      {"pregnant with asthma",
       scU({"asthma"}),
       {scLine("Ibuprofen 400")},
       true,
       30,
       scU({"nsaidPregnancy", "asthmaNsaid"})},
      {"conditions",
       scU({"bleeding", "kidney", "liver", "epilepsy"}),
       {scLine("Naproxen"), scLine("Acetaminophen"), scLine("Tramadol 50")},
       false,
       std::nullopt,
       scU({"bleedingDisorderNsaid", "kidneyNsaid", "liverAcetaminophen", "epilepsyTramadol"})},
      {"Persian tramadol", scU({"epilepsy"}), {scLine("ترامادول")}, false, 40, scU({"epilepsyTramadol"})},
      {"nothing to say", {}, {scLine("Chlorhexidine 0.2%")}, false, 40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList codes;
    // Only the codes are compared, in the order returned; which drug each warning names is not
    // checked here.
    for (const RxPatientFactorWarning& w : checkRxPatientFactors(c.boxes, c.lines, c.pregnant, c.age))
      codes.append(w.kind);
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(RxSafetyChecksTest, WarningEqualityIgnoresWhatDoesNotNameAWarning) {
  const DateTime told = DateTime::utc(2026, 3, 1);
  // The third text and the time told differ, yet the two are equal; the next check changes only
  // the flag, and that does make a different warning.
  EXPECT_EQ((RxAllergyWarning{"A", "p", "P", false, std::nullopt}), (RxAllergyWarning{"A", "p", "p x", false, told}));
  EXPECT_NE((RxAllergyWarning{"A", "p", "P", false, std::nullopt}),
            (RxAllergyWarning{"A", "p", "P", true, std::nullopt}));
  const RxDoseWarning ab{scU({"A", "B"}), "overDailyMax", "ibuprofen", 3600.0, 3200.0, std::nullopt, std::nullopt};
  RxDoseWarning otherLimit = ab;
  otherLimit.limit = 1.0;
  RxDoseWarning ba = ab;
  // The order of the drugs counts, so the same two drugs swapped are another warning.
  ba.drugs = scU({"B", "A"});
  EXPECT_EQ(ab, otherLimit);
  EXPECT_NE(ab, ba);
  // Equal warnings must hash alike, or a QSet could keep both of them.
  EXPECT_EQ(qHash(ab), qHash(otherLimit));
  // These two differ only in the time told, so the set must fold them into one.
  const QSet<RxInteractionWarning> set{{"A", "B", "bleeding", std::nullopt}, {"A", "B", "bleeding", told}};
  EXPECT_EQ(set.size(), 1);
  EXPECT_EQ(qHash(RxPatientFactorWarning{"A", "childDose", told}),
            qHash(RxPatientFactorWarning{"A", "childDose", std::nullopt}));
}

TEST(RxSafetyChecksTest, TheWholeReport) {
  RxPatientSafety picture;
  EXPECT_TRUE(evaluateRxSafety(picture, {}).isEmpty());
  // A line whose name is only spaces counts as no line at all.
  EXPECT_TRUE(evaluateRxSafety(picture, {scLine("  ")}).isEmpty());

  // A bare drug name in the history is both an allergy and a medicine entry:
  // it is reported as an allergy only.
  picture.allergies = scU({"amoxicillin"});
  // Warfarin is here to show that only the entry already reported as an allergy is dropped:
  // ibuprofen must still be paired with it for bleeding.
  picture.medications = scU({"amoxicillin", "warfarin 5 mg"});
  const RxSafetyReport report = evaluateRxSafety(picture, {scLine("Amoxicillin 500 mg"), scLine("Ibuprofen 400")});
  ASSERT_EQ(report.allergies.size(), 1);
  // Without that rule amoxicillin would appear a second time, as a medicine the patient already
  // takes.
  EXPECT_TRUE(report.duplicates.isEmpty());
  ASSERT_EQ(report.interactions.size(), 1);
  EXPECT_EQ(report.interactions.first().reason, QStringLiteral("bleeding"));

  // A told allergy the record lacks carries the time it was told; the same
  // warning from the record has none, and a told one equal to it is not added.
  const DateTime toldAt = DateTime::utc(2026, 4, 2, 9);
  RxPatientSafety told;
  told.allergies = scU({"sulfa"});
  RxPatientSafety withTold;
  // The fact carries its own small picture holding the allergy, while the record's allergies stay
  // empty, so the first report can only draw on what was told.
  withTold = withTold.withTold({ToldSafety{QStringLiteral("allergy.current"),
                                           {},
                                           toldAt,
                                           ToldKind::allergy,
                                           std::nullopt,
                                           told,
                                           QStringLiteral("sulfa"),
                                           false}});
  // Co-trimoxazole contains a sulfonamide, so "sulfa" has to match by drug family; the names share
  // no such word.
  const RxSafetyReport toldReport = evaluateRxSafety(withTold, {scLine("Co-trimoxazole")});
  ASSERT_EQ(toldReport.allergies.size(), 1);
  EXPECT_EQ(toldReport.allergies.first().toldAt, toldAt);
  // Now the record says the same. Both sources yield an equal warning, and the one that stays must
  // be the record's, recognisable by its missing time.
  withTold.allergies = scU({"sulfa"});
  const RxSafetyReport both = evaluateRxSafety(withTold, {scLine("Co-trimoxazole")});
  ASSERT_EQ(both.allergies.size(), 1);
  EXPECT_FALSE(both.allergies.first().toldAt);
}

}  // namespace
}  // namespace qiv
