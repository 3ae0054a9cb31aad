/*
 * Checks which prescribed drugs raise a warning against a patient's recorded allergies, and when
 * two records count as the same allergy. Each table row feeds free-text allergies and drug lines
 * to checkRxAllergies and compares the warnings one by one, in order. Matching covers drug
 * classes, cross-reactions, partial words and Persian spelling.
 */
#include "domain/prescriptions/rx_allergy_check.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

QStringList alU(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out.append(QString::fromUtf8(t));
  return out;
}

// One row of the table; an empty warnings list means that the drugs must pass without any.
struct AllergyCase {
  const char* name;
  QStringList allergies;
  QStringList drugs;
  // drug, recorded allergy, cross-reaction, one per expected warning
  std::vector<std::tuple<const char*, const char*, bool>> warnings;
};

TEST(RxAllergyCheckTest, CasesFromTheRecord) {
  // Partial matching needs enough letters: "sulfa" matches inside sulfamethoxazole, but "pen"
  // matches nothing. Records of one allergy give a single warning that quotes the fuller wording,
  // whichever comes first. One text may hold several allergies separated by commas, and the
  // warnings then follow the drugs: Co-trimoxazole comes first although sulfa is written second.
  const AllergyCase cases[] = {
      {"none said", alU({"none"}), alU({"Amoxicillin 500 mg"}), {}},
      {"NKDA", alU({"NKDA"}), alU({"Amoxicillin"}), {}},
      {"nothing recorded", {}, alU({"Amoxicillin"}), {}},
      {"class", alU({"penicillin"}), alU({"Amoxicillin 500 mg"}), {{"Amoxicillin 500 mg", "penicillin", false}}},
      {"cross-reaction", alU({"Cephalexin"}), alU({"amoxicillin"}), {{"amoxicillin", "Cephalexin", true}}},
      {"aspirin and NSAIDs",
       alU({"aspirin"}),
       alU({"ibuprofen 400", "clopidogrel 75"}),
       {{"ibuprofen 400", "aspirin", false}}},
      {"substring",
       alU({"sulfa"}),
       alU({"sulfamethoxazole/trimethoprim"}),
       {{"sulfamethoxazole/trimethoprim", "sulfa", false}}},
      {"three letters", alU({"pen"}), alU({"Amoxicillin"}), {}},
      {"fuller wording wins",
       alU({"penicillin", "penicillin (rash)"}),
       alU({"amoxicillin"}),
       {{"amoxicillin", "penicillin (rash)", false}}},
      {"fuller wording first",
       alU({"penicillin (rash)", "penicillin"}),
       alU({"amoxicillin"}),
       {{"amoxicillin", "penicillin (rash)", false}}},
      {"one record ignoring case",
       alU({"Penicillin", "penicillin"}),
       alU({"amoxicillin"}),
       {{"amoxicillin", "Penicillin", false}}},
      {"Persian",
       alU({"پنی‌سیلین"}),
       alU({"آموکسی سیلین"}),
       {{"آموکسی سیلین", "پنی‌سیلین", false}}},
      {"no class", alU({"latex"}), alU({"Amoxicillin", "Chlorhexidine"}), {}},
      {"drug only a note", alU({"penicillin"}), alU({"(allergic to penicillin)"}), {}},
      {"several allergies",
       alU({"penicillin, sulfa"}),
       alU({"Co-trimoxazole", "Augmentin 625"}),
       {{"Co-trimoxazole", "sulfa", false}, {"Augmentin 625", "penicillin", false}}},
  };
  for (const AllergyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<RxAllergyWarning> found = checkRxAllergies(c.allergies, c.drugs);
    // Asserted, because the loop below indexes found up to the expected count.
    ASSERT_EQ(found.size(), qsizetype(c.warnings.size()));
    for (size_t i = 0; i < c.warnings.size(); ++i) {
      const auto& [drug, recorded, cross] = c.warnings[i];
      EXPECT_EQ(found[qsizetype(i)].drug, QString::fromUtf8(drug));
      EXPECT_EQ(found[qsizetype(i)].recorded, QString::fromUtf8(recorded));
      // recorded keeps the spelling of the record for display, while allergy holds the same text
      // in lower case.
      EXPECT_EQ(found[qsizetype(i)].allergy, QString::fromUtf8(recorded).toLower());
      EXPECT_EQ(found[qsizetype(i)].crossReaction, cross);
      EXPECT_FALSE(found[qsizetype(i)].toldAt);
    }
  }
}

TEST(RxAllergyCheckTest, SameAllergyRecords) {
  EXPECT_TRUE(rxSameAllergyRecord(QStringLiteral("Penicillin"), QStringLiteral(" penicillin ")));
  EXPECT_TRUE(rxSameAllergyRecord(QStringLiteral("penicillin"), QStringLiteral("penicillin allergy")));
  EXPECT_FALSE(rxSameAllergyRecord(QStringLiteral("penicillin"), QStringLiteral("sulfa")));
  // A shared first word is not enough: neither of these texts contains the other, so both records
  // stand.
  EXPECT_FALSE(rxSameAllergyRecord(QStringLiteral("penicillin rash"), QStringLiteral("penicillin hives")));
}

}  // namespace
}  // namespace qiv
