/*
 * Pins the built-in drug catalog from the caller's side: searching it in English and Persian,
 * turning an entry into a prescription line, looking up labels, and ranking drugs by use. Searches
 * go through the shared catalog from DrugCatalog::builtIn(), and results are compared as ordered
 * id lists, so a change of order fails as surely as a missing drug. The expectations rest on the
 * catalog's real rows, so adding, removing or moving a drug can mean updating the counts and lists
 * here.
 */
#include "domain/prescriptions/drug_catalog.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Keeps the order of the entries, so comparing two results also compares their order.
QStringList idsOf(const QList<DrugEntry>& entries) {
  QStringList ids;
  for (const DrugEntry& e : entries) ids.append(e.id);
  return ids;
}

TEST(DrugCatalogSearchTest, SearchInBothScripts) {
  const DrugCatalog& catalog = DrugCatalog::builtIn();
  const QStringList amox{QStringLiteral("amoxicillin"), QStringLiteral("co-amoxiclav"),
                         QStringLiteral("amoxicillin-susp"), QStringLiteral("amoxicillin-premed")};
  struct Case {
    const char* query;
    QStringList ids;
  };
  // A brand or another common name finds the entry too: "augmentin" gives co-amoxiclav. The query
  // "500" finds nothing although amoxicillin has a 500 mg strength, so strengths must stay out of
  // the searched text.
  const Case cases[] = {
      {"amox", amox},
      // Alef madda folds to the plain alef, and the half space drops out.
      {"آموکسی", amox},
      {"AMOX", amox},
      {"augmentin", {QStringLiteral("co-amoxiclav")}},
      {"paracetamol", {QStringLiteral("acetaminophen"), QStringLiteral("acetaminophen-susp")}},
      {"500", {}},
      {"ایبوپروفن", {QStringLiteral("ibuprofen"), QStringLiteral("ibuprofen-susp")}},
      {"تبخال", {QStringLiteral("acyclovir"), QStringLiteral("acyclovir-cream"), QStringLiteral("valacyclovir")}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(catalog.search(QString::fromUtf8(c.query))), c.ids) << c.query;

  // A null query and a lone hyphen both list the whole catalog: a query with nothing left to match
  // counts as no query, not as one without hits.
  EXPECT_EQ(catalog.search(QString()).size(), 47);
  EXPECT_EQ(catalog.search(QStringLiteral("-")).size(), 47);
  const QList<DrugEntry> analgesics = catalog.search(QString(), DrugCategory::analgesic);
  // The size is asserted because first() and last() must not be called on an empty list.
  ASSERT_EQ(analgesics.size(), 11);
  EXPECT_EQ(analgesics.first().id, QStringLiteral("ibuprofen"));
  EXPECT_EQ(analgesics.last().id, QStringLiteral("acetaminophen-susp"));
  EXPECT_EQ(idsOf(catalog.search(QStringLiteral("-"), DrugCategory::analgesic)), idsOf(analgesics));
  // Text and category must both match: "amox" has four hits on its own, but none of them is an
  // analgesic.
  EXPECT_TRUE(catalog.search(QStringLiteral("amox"), DrugCategory::analgesic).isEmpty());
  ASSERT_NE(catalog.byId(QStringLiteral("ketorolac")), nullptr);
  EXPECT_EQ(catalog.byId(QStringLiteral("ketorolac"))->nameEn, QStringLiteral("Ketorolac"));
  EXPECT_EQ(catalog.byId(QStringLiteral("nope")), nullptr);
}

TEST(DrugCatalogSearchTest, LinesMadeFromEntries) {
  const DrugCatalog& catalog = DrugCatalog::builtIn();
  const DrugEntry& amoxicillin = *catalog.byId(QStringLiteral("amoxicillin"));
  const Medication en = amoxicillin.toMedication(false);
  // The quantity is derived: 1 capsule three times daily for 7 days gives 21. The last two values,
  // "capsule" and "amoxicillin", are codes and stay the same in the Persian line below, where
  // names, labels and digits change.
  EXPECT_EQ(en, (Medication{QStringLiteral("Amoxicillin"), QStringLiteral("500 mg"),
                            QStringLiteral("Three times daily"), QStringLiteral("7 days"), QStringLiteral("1 capsule"),
                            QStringLiteral("21"), QStringLiteral("capsule"), QStringLiteral("amoxicillin")}));
  const Medication fa = amoxicillin.toMedication(true);
  EXPECT_EQ(fa, (Medication{QStringLiteral("آموکسی‌سیلین"), QStringLiteral("۵۰۰ میلی‌گرم"),
                            QStringLiteral("روزی سه بار"), QStringLiteral("۷ روز"), QStringLiteral("۱ کپسول"),
                            QStringLiteral("۲۱"), QStringLiteral("capsule"), QStringLiteral("amoxicillin")}));

  // The second argument replaces the entry's own sig code for this line. At twice daily, a
  // quantity of 10 equals five days of one unit per dose.
  const Medication ibuprofen = catalog.byId(QStringLiteral("ibuprofen"))->toMedication(false, QStringLiteral("bd"));
  EXPECT_EQ(ibuprofen.frequency, QStringLiteral("Twice daily"));
  EXPECT_EQ(ibuprofen.quantity, QStringLiteral("10"));

  struct Case {
    const char* id;
    const char* dose;
    const char* frequency;
    const char* quantity;
  };
  // A quantity appears only when it can be counted. The first three rows have no dose text, and
  // "As needed" gives no daily number either, so theirs stays empty. Clotrimazole has both: 56
  // lozenges at four a day is a 14-day course.
  const Case cases[] = {{"amoxicillin-susp", "", "Three times daily", ""},
                        {"lidocaine-gel", "", "As needed", ""},
                        {"amoxicillin-premed", "", "1 hour before the appointment", ""},
                        {"clotrimazole", "1 lozenge", "Four times daily", "56"}};
  for (const Case& c : cases) {
    const Medication m = catalog.byId(QString::fromUtf8(c.id))->toMedication(false);
    EXPECT_EQ(m.dose, QString::fromUtf8(c.dose)) << c.id;
    EXPECT_EQ(m.frequency, QString::fromUtf8(c.frequency)) << c.id;
    EXPECT_EQ(m.quantity, QString::fromUtf8(c.quantity)) << c.id;
  }
  EXPECT_EQ(catalog.byId(QStringLiteral("lidocaine-gel"))->toMedication(false).duration, QStringLiteral("As needed"));
  // Codes that are not presets give empty texts instead of falling back to the entry's defaults,
  // and with no frequency or duration there is no quantity to work out.
  const Medication unknown = amoxicillin.toMedication(false, QStringLiteral("weekly"), QStringLiteral("forever"));
  EXPECT_EQ(unknown.frequency, QString());
  EXPECT_EQ(unknown.duration, QString());
  EXPECT_EQ(unknown.quantity, QString());
}

TEST(DrugCatalogSearchTest, LabelsAndFrequentDrugs) {
  EXPECT_EQ(sigLabel(QStringLiteral("tds"), true), QStringLiteral("روزی سه بار"));
  // Codes are matched with their case, so "TDS" has no label although "tds" does.
  EXPECT_EQ(sigLabel(QStringLiteral("TDS"), false), QString());
  EXPECT_EQ(durationLabel(QStringLiteral("m1"), false), QStringLiteral("1 month"));
  EXPECT_EQ(durationLabel(QStringLiteral("stat"), false), QString());
  EXPECT_EQ(drugCategoryLabel(DrugCategory::rinse, false), QStringLiteral("Rinses & topicals"));
  EXPECT_EQ(drugCategoryLabel(DrugCategory::sedative, true), QStringLiteral("آرام‌بخش"));
  EXPECT_EQ(drugFormLabel(DrugForm::paste, false), QStringLiteral("Oral paste"));
  EXPECT_EQ(drugFormLabel(DrugForm::injection, true), QStringLiteral("آمپول"));
  EXPECT_EQ(drugCategories().size(), 7);

  EXPECT_TRUE(rankFrequentDrugs({}).isEmpty());
  // "gone" has the highest count yet takes no place in the result, and neither does acyclovir with
  // a count of 0. Amoxicillin and naproxen tie at 2, and their order has to come from a fixed
  // rule, because QHash iterates in no defined order.
  QHash<QString, int> usage{{QStringLiteral("ibuprofen"), 5},     {QStringLiteral("amoxicillin"), 2},
                            {QStringLiteral("diazepam"), 9},      {QStringLiteral("naproxen"), 2},
                            {QStringLiteral("metronidazole"), 1}, {QStringLiteral("clindamycin"), 7},
                            {QStringLiteral("cephalexin"), 3},    {QStringLiteral("tramadol"), 1},
                            {QStringLiteral("acyclovir"), 0},     {QStringLiteral("gone"), 50}};
  QStringList ranked;
  for (const DrugEntry& e : rankFrequentDrugs(usage)) ranked.append(e.id);
  EXPECT_EQ(ranked,
            (QStringList{QStringLiteral("diazepam"), QStringLiteral("clindamycin"), QStringLiteral("ibuprofen"),
                         QStringLiteral("cephalexin"), QStringLiteral("amoxicillin"), QStringLiteral("naproxen")}));
}

}  // namespace
}  // namespace qiv
