/*
 * Guards the consistency of the catalog table: ids are unique, default codes exist among the
 * presets, and strengths and both names are filled in. It also pins which typed names lead to a
 * row and which dose each drug form proposes. A new row has to satisfy the loops here and raise
 * the expected count.
 */
#include "domain/prescriptions/drug_catalog.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSet>

namespace qiv {
namespace {

TEST(DrugCatalogTest, FortySevenDrugsWhoseDefaultsArePresets) {
  const QList<DrugEntry>& catalog = drugCatalog();
  ASSERT_EQ(catalog.size(), 47);
  // The preset sets are filled before the rows are checked against them. As a set drops repeats,
  // the two size checks below also fail if a preset code occurs twice.
  QSet<QString> ids, sigs, durations;
  for (const SigPreset& p : sigPresets()) sigs.insert(p.code);
  for (const SigPreset& p : durationPresets()) durations.insert(p.code);
  EXPECT_EQ(sigs.size(), 12);
  EXPECT_EQ(durations.size(), 9);
  for (const DrugEntry& e : catalog) {
    SCOPED_TRACE(e.id.toStdString());
    EXPECT_FALSE(ids.contains(e.id));
    ids.insert(e.id);
    EXPECT_TRUE(sigs.contains(e.sigCode));
    EXPECT_TRUE(durations.contains(e.durationCode));
    EXPECT_FALSE(e.strengths.isEmpty());
    EXPECT_FALSE(e.nameEn.isEmpty());
    EXPECT_FALSE(e.nameFa.isEmpty());
    // The injection form exists and has a label, but no catalog row may use it.
    EXPECT_NE(e.form, DrugForm::injection);
  }
  EXPECT_EQ(catalog.first().defaultStrength(), QStringLiteral("500 mg"));
  EXPECT_EQ(catalog.last().id, QStringLiteral("hydroxyzine"));
  // The prophylaxis rows propose no dose; every other row takes its form's.
  for (const DrugEntry& e : catalog)
    EXPECT_EQ(e.doseText.has_value(), e.id.endsWith(QStringLiteral("-premed"))) << e.id.toStdString();
  // The index counts from zero, so this is the twelfth row; a row inserted before it breaks this
  // check.
  EXPECT_EQ(catalog[11].noteEn, QStringLiteral("For a penicillin allergy"));
}

TEST(DrugCatalogTest, FoundByEnglishNameIgnoringCaseOrExactPersianName) {
  struct Case {
    const char* name;
    const char* id;  // "" for none
  };
  // Outer spaces are ignored in both scripts, and a blank name finds nothing.
  const Case cases[] = {{" amoxicillin ", "amoxicillin"},
                        {"AMOXICILLIN", "amoxicillin"},
                        {"آموکسی‌سیلین", "amoxicillin"},
                        {"  آموکسی‌سیلین ", "amoxicillin"},
                        {"Acetaminophen + codeine", "acetaminophen-codeine"},
                        {"دهان‌شویهٔ کلرهگزیدین", "chlorhexidine"},
                        {"amoxil", ""},        // aliases are not names
                        {"co-amoxiclav", ""},  // nor are ids
                        {"", ""},
                        {"   ", ""}};
  for (const Case& c : cases) {
    const DrugEntry* e = catalogDrugNamed(QString::fromUtf8(c.name));
    // No match is a null pointer, turned into an empty string here to compare with the "" in the
    // table.
    EXPECT_EQ(e ? e->id : QString(), QString::fromUtf8(c.id)) << c.name;
  }
}

TEST(DrugCatalogTest, FormDosesInBothLanguages) {
  EXPECT_EQ(drugFormDefaultDose(DrugForm::capsule, false), QStringLiteral("1 capsule"));
  EXPECT_EQ(drugFormDefaultDose(DrugForm::capsule, true), QStringLiteral("۱ کپسول"));
  EXPECT_EQ(drugFormDefaultDose(DrugForm::lozenge, true), QStringLiteral("۱ قرص مکیدنی"));
  // An empty string means that the form proposes no dose.
  EXPECT_EQ(drugFormDefaultDose(DrugForm::suspension, false), QString());
}

}  // namespace
}  // namespace qiv
