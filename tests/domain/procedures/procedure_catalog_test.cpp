/*
 * Pins down the procedure catalog: its 64 built-in entries, what it reads from a clinic's settings
 * JSON and how that JSON is rewritten. Reading goes through fromSettingsJson, which lays fees and
 * custom procedures over the built-in list; look-ups and search then answer from the result.
 * Writing goes through withFee, withCustom and withoutCustom, which take settings text and return
 * new text, so whole strings are compared, key order included. Many expectations rest on the codes
 * and order of the built-in list and have to change along with it.
 */
#include "domain/procedures/procedure_catalog.h"

#include "core/utils/json.h"
#include "domain/procedures/catalog_procedure_source.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qiv {
namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

TEST(ProcedureCatalogTest, BuiltInListInOrderWithBothNames) {
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  const QList<DentalProcedure>& all = catalog.procedures();
  // ASSERT rather than EXPECT, because first() and last() must not run on an empty list. The order
  // isn't by code: D0150 comes first although D0120 is built in too.
  ASSERT_EQ(all.size(), 64);
  EXPECT_EQ(all.first().code, u"D0150");
  EXPECT_EQ(all.last().code, u"D9430");
  QSet<QString> codes;
  for (const DentalProcedure& p : all) {
    EXPECT_FALSE(p.custom) << p.code.toStdString();
    EXPECT_FALSE(p.nameEn.isEmpty() || p.nameFa.isEmpty()) << p.code.toStdString();
    codes.insert(p.code);
  }
  EXPECT_EQ(codes.size(), 64) << "codes are unique";
  EXPECT_TRUE(catalog.fees().isEmpty());
  EXPECT_FALSE(catalog.byCode(QStringLiteral("D9999"))) << "the to-be-chosen code is no procedure";

  struct Case {
    const char* code;
    ProcedureCategory category;
    const char* en;
    const char* fa;
    bool perTooth;
    int minutes;
  };
  // Persian names with their half-spaces (U+200C).
  const Case cases[] = {
      {"D0120", ProcedureCategory::exam, "Periodic check-up exam", "معاینه دوره\u200Cای", false, 15},
      {"D0367", ProcedureCategory::xray, "CBCT scan", "سی\u200Cبی\u200Cسی\u200Cتی (CBCT)", false, 20},
      {"D2391", ProcedureCategory::restorative, "Composite filling — one surface", "ترمیم کامپوزیت (یک سطح)", true, 30},
      {"D3330", ProcedureCategory::endo, "Root canal — molar", "عصب\u200Cکشی دندان مولر", true, 90},
      {"D4341", ProcedureCategory::perio, "Deep scaling (SRP) — per quadrant", "جرم\u200Cگیری عمقی (هر ربع فک)", false,
       45},
      {"D2740", ProcedureCategory::fixedProstho, "Full-ceramic / zirconia crown", "روکش تمام\u200Cسرامیک (زیرکونیا)",
       true, 60},
      {"D5213", ProcedureCategory::removableProstho, "Partial denture — metal frame",
       "پروتز پارسیل فلزی (کروم\u200Cکبالت)", false, 60},
      {"D7951", ProcedureCategory::implant, "Sinus lift", "سینوس لیفت", false, 90},
      {"D1510", ProcedureCategory::pediatric, "Space maintainer", "فضانگه\u200Cدارنده", true, 30},
      {"D9944", ProcedureCategory::adjunct, "Night guard", "نایت\u200Cگارد", false, 30},
  };
  for (const Case& c : cases) {
    const auto p = catalog.byCode(QString::fromLatin1(c.code));
    ASSERT_TRUE(p) << c.code;
    EXPECT_EQ(p->category, c.category) << c.code;
    EXPECT_EQ(p->name(false), u8(c.en));
    EXPECT_EQ(p->name(true), u8(c.fa));
    EXPECT_EQ(p->toothSpecific, c.perTooth) << c.code;
    EXPECT_EQ(p->minutes, c.minutes) << c.code;
  }
}

TEST(ProcedureCatalogTest, CategoriesInOrderWithLabelsAndTextForm) {
  const QList<ProcedureCategory>& all = procedureCategories();
  ASSERT_EQ(all.size(), 14);
  EXPECT_EQ(all.first(), ProcedureCategory::exam);
  EXPECT_EQ(all.last(), ProcedureCategory::adjunct);
  EXPECT_EQ(enumText(ProcedureCategory::fixedProstho), u"ProcedureCategory.fixedProstho");
  EXPECT_EQ(tryFromCode<ProcedureCategory>(QStringLiteral("removableProstho")), ProcedureCategory::removableProstho);
  EXPECT_EQ(procedureCategoryLabel(ProcedureCategory::exam, false), u"Exam & diagnosis");
  EXPECT_EQ(procedureCategoryLabel(ProcedureCategory::perio, true), u8("لثه (پریو)"));
  EXPECT_EQ(procedureCategoryLabel(ProcedureCategory::adjunct, true), u8("سایر خدمات"));
  for (ProcedureCategory c : all) EXPECT_FALSE(procedureCategoryLabel(c, true).isEmpty()) << enumText(c).toStdString();
}

// The last text is valid JSON with its parts in the wrong shape, a list under fees and an object
// under custom. Both parts are then passed over, with the same result as text that doesn't parse.
TEST(ProcedureCatalogTest, UnreadableSettingsGiveTheBuiltInListWithoutFees) {
  for (const char* text : {"", "   ", "not json", "[1,2]", "null", "42", "{\"fees\": [1], \"custom\": {\"a\": 1}}"}) {
    const ProcedureCatalog catalog = ProcedureCatalog::fromSettingsJson(QString::fromUtf8(text));
    EXPECT_EQ(catalog.procedures().size(), 64) << text;
    EXPECT_TRUE(catalog.fees().isEmpty()) << text;
  }
}

// A fee has to come out above zero, from a number or a text that reads as one: 1500, "800" and
// 99.5 pass, while 0, -5, "abc", true and null are left out. X1 is no built-in code and still
// keeps its fee of 70.
TEST(ProcedureCatalogTest, FeesAboveZeroFromNumbersAndNumericTexts) {
  const ProcedureCatalog catalog = ProcedureCatalog::fromSettingsJson(QStringLiteral(
      R"({"fees": {"D0150": 1500, "D0120": "800", "D0140": 0, "D9310": -5, "D0220": "abc", "D0274": 99.5,
          "D0330": true, "D0367": null, "X1": 70}})"));
  const QMap<QString, Money> expected{{QStringLiteral("D0150"), Money::fromReal(1500)},
                                      {QStringLiteral("D0120"), Money::fromReal(800)},
                                      {QStringLiteral("D0274"), Money::fromReal(99.5)},
                                      {QStringLiteral("X1"), Money::fromReal(70)}};
  EXPECT_EQ(catalog.fees(), expected);
  EXPECT_EQ(catalog.feeFor(QStringLiteral("D0120")), Money::fromReal(800));
  EXPECT_EQ(catalog.feeFor(QStringLiteral("D0140")), std::nullopt);
  EXPECT_EQ(catalog.procedures().size(), 64) << "a fee adds no procedure";
}

// Seven entries go in and four come out. C3 has an empty name, the bare text isn't an object and
// one entry has an empty code, so these are skipped. The rest keep their order at indexes 64 to
// 67: C1, C2, 1234 and the clinic's own D0150.
TEST(ProcedureCatalogTest, CustomProceduresFollowTheBuiltInOnesAndWinTheirCode) {
  const ProcedureCatalog catalog = ProcedureCatalog::fromSettingsJson(QStringLiteral(R"({"custom": [
      {"code": "C1", "name": "Splint"},
      {"code": "C2", "name": "Mouth guard", "tooth": "yes", "minutes": 44.5},
      {"code": "C3", "name": "", "minutes": 10},
      "not an entry",
      {"code": "", "name": "No code"},
      {"code": 1234, "name": "Numbered", "tooth": true, "minutes": "20"},
      {"code": "D0150", "name": "Clinic exam", "minutes": 40, "note": "kept"}]})"));
  const QList<DentalProcedure>& all = catalog.procedures();
  ASSERT_EQ(all.size(), 64 + 4);
  // C1 gives just a code and a name, so this shows the defaults: category adjunct, one name for
  // both languages, not per tooth, 30 minutes.
  const DentalProcedure splint{QStringLiteral("C1"),
                               ProcedureCategory::adjunct,
                               QStringLiteral("Splint"),
                               QStringLiteral("Splint"),
                               false,
                               30,
                               true};
  EXPECT_EQ(all[64], splint);
  // 44.5 becomes 45; rounding halves to the even number would give 44.
  EXPECT_EQ(all[65].minutes, 45) << "halves round away from zero";
  EXPECT_FALSE(all[65].toothSpecific) << "only exactly true is per tooth";
  EXPECT_EQ(all[66].code, u"1234");
  EXPECT_TRUE(all[66].toothSpecific);
  // Fees are read differently: there the text "800" counts as a number, whereas "20" here leaves
  // the minutes at the default.
  EXPECT_EQ(all[66].minutes, 30) << "a text is no number";

  // The clinic's D0150 wins every look-up; both stay in the list.
  EXPECT_EQ(all.first().code, u"D0150");
  // The built-in D0150 sits earlier in the list, so a look-up that stopped at the first match
  // would return the wrong one.
  EXPECT_EQ(catalog.byCode(QStringLiteral("D0150"))->nameFa, u"Clinic exam");
  EXPECT_TRUE(catalog.byCode(QStringLiteral("D0150"))->custom);
  EXPECT_EQ(catalog.displayName(QStringLiteral("D0150"), true, {}), u"Clinic exam");
  EXPECT_EQ(catalog.minutesFor(QStringLiteral("D0150")), 40);
  EXPECT_FALSE(catalog.byCode(QStringLiteral("C3")));
}

// displayName falls back in steps. A code in the catalog gives the catalog's name, so the stored
// "Extraction" is shown as "Tooth extraction"; an unknown code gives the stored text, and if that
// is empty, the code itself.
TEST(ProcedureCatalogTest, DisplayNamesAndMinutes) {
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  struct Case {
    const char* code;
    bool fa;
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"D7140", false, "Extraction", "Tooth extraction"},
      {"D7140", true, "Extraction", "کشیدن دندان"},
      {"D9999", true, "Bone loss — treatment to choose", "Bone loss — treatment to choose"},
      {"D9999", false, "", "D9999"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(catalog.displayName(QString::fromLatin1(c.code), c.fa, u8(c.stored)), u8(c.shown)) << c.code;
  EXPECT_EQ(catalog.minutesFor(QStringLiteral("D3330")), 90);
  EXPECT_EQ(catalog.minutesFor(QStringLiteral("D9999")), 30);
}

TEST(ProcedureCatalogTest, FeeRewritesKeepOtherKeysAndWriteWholeFeesAsIntegers) {
  EXPECT_EQ(ProcedureCatalog::withFee({}, QStringLiteral("D0150"), Money::fromReal(1500)),
            u"{\"fees\":{\"D0150\":1500}}");
  // Text that doesn't parse is treated as empty settings, so the result holds the new fee alone.
  EXPECT_EQ(ProcedureCatalog::withFee(QStringLiteral("not json"), QStringLiteral("D0150"), Money::fromReal(1500.5)),
            u"{\"fees\":{\"D0150\":1500.5}}");
  const QString text = QStringLiteral(R"({"theme": 1, "fees": {"D0120": 800, "D0150": 1200}, "custom": []})");
  EXPECT_EQ(ProcedureCatalog::withFee(text, QStringLiteral("D0150"), Money::fromReal(1300)),
            u"{\"theme\":1,\"fees\":{\"D0120\":800,\"D0150\":1300},\"custom\":[]}");
  // No value, zero and a negative amount all remove the fee, which matches reading, where a fee of
  // zero or less is ignored.
  for (std::optional<Money> none :
       {std::optional<Money>(), std::optional<Money>(Money()), std::optional<Money>(Money::fromReal(-3))})
    EXPECT_EQ(ProcedureCatalog::withFee(text, QStringLiteral("D0150"), none),
              u"{\"theme\":1,\"fees\":{\"D0120\":800},\"custom\":[]}");
  // Removing a fee that is not there adds no "fees" key.
  EXPECT_EQ(ProcedureCatalog::withFee(QStringLiteral(R"({ "theme" : 1 })"), QStringLiteral("D0150"), std::nullopt),
            u"{\"theme\":1}");
  // A stored fee beyond what money holds is no fee.
  EXPECT_FALSE(ProcedureCatalog::fromSettingsJson(QStringLiteral(R"({"fees": {"X": 2e15}})"))
                   .feeFor(QStringLiteral("X"))
                   .has_value());
}

// withCustom finds an entry by its code. A new code gets an entry with code, name, tooth and
// minutes in that order; a known one is changed where it stands. The category isn't written.
TEST(ProcedureCatalogTest, CustomRewritesUpdateInPlaceAndCarryExtraKeys) {
  DentalProcedure splint{QStringLiteral("C1"),
                         ProcedureCategory::adjunct,
                         QStringLiteral("Splint"),
                         QStringLiteral("Splint"),
                         true,
                         40,
                         true};
  const QString once = ProcedureCatalog::withCustom(QStringLiteral(R"({"fees": {}})"), splint);
  EXPECT_EQ(once, u"{\"fees\":{},\"custom\":[{\"code\":\"C1\",\"name\":\"Splint\",\"tooth\":true,\"minutes\":40}]}");
  // nameFa stays "Splint" while the JSON below holds "Night splint", so the single stored name is
  // taken from nameEn.
  splint.nameEn = QStringLiteral("Night splint");
  splint.minutes = 50;
  const QString text = QStringLiteral(
      R"({"custom": [{"minutes": 5, "code": "C1", "color": "red"}, {"code": "C2", "name": "B"}, {"code": "C1", "name": "Dup"}]})");
  // In the first C1, minutes goes from 5 to 50 in its old position, color survives, and the
  // missing name and tooth are added at the end. The second C1 is left as it was.
  EXPECT_EQ(ProcedureCatalog::withCustom(text, splint),
            u"{\"custom\":[{\"minutes\":50,\"code\":\"C1\",\"color\":\"red\",\"name\":\"Night splint\",\"tooth\":true},"
            u"{\"code\":\"C2\",\"name\":\"B\"},{\"code\":\"C1\",\"name\":\"Dup\"}]}");
  EXPECT_EQ(ProcedureCatalog::withCustom(ProcedureCatalog::withCustom(once, splint), splint),
            u"{\"fees\":{},\"custom\":[{\"code\":\"C1\",\"name\":\"Night splint\",\"tooth\":true,\"minutes\":50}]}");

  // Removal takes out both C1 entries, unlike the update, which touches the first. One left behind
  // would bring the procedure back at the next reading.
  EXPECT_EQ(ProcedureCatalog::withoutCustom(text, QStringLiteral("C1")),
            u"{\"custom\":[{\"code\":\"C2\",\"name\":\"B\"}]}");
  EXPECT_EQ(
      ProcedureCatalog::withoutCustom(QStringLiteral(R"({ "custom": [ {"code": "C2"} ] })"), QStringLiteral("C9")),
      u"{\"custom\":[{\"code\":\"C2\"}]}");
  EXPECT_EQ(ProcedureCatalog::withoutCustom(QStringLiteral(R"({"custom": 7})"), QStringLiteral("C1")),
            u"{\"custom\":7}");
}

// The parsed JSON is compared. Key order doesn't count and 1500 equals 1500.0, but order inside a
// list does count. Unparsable text and a top-level list compare as empty settings. The number 1
// and the text "1" differ, even though both read as the same fee.
TEST(ProcedureCatalogTest, SameSettingsIgnoresKeyOrderAndNumberKind) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {R"({"fees": {"A": 1, "B": 2}, "x": [1, 2]})", R"({"x": [1, 2], "fees": {"B": 2, "A": 1}})", true},
      {R"({"fees": {"A": 1500}})", R"({"fees": {"A": 1500.0}})", true},
      {"", "not json", true},
      {"[1]", "{}", true},
      {R"({"x": [1, 2]})", R"({"x": [2, 1]})", false},
      {R"({"fees": {"A": 1}})", R"({"fees": {"A": 1, "B": 2}})", false},
      {R"({"fees": {"A": 1}})", R"({"fees": {"A": "1"}})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcedureCatalog::sameSettingsJson(u8(c.a), u8(c.b)), c.same) << c.a << " / " << c.b;
    // Swapping the sides catches a comparison that walks the keys of one side: {"A": 1} is
    // contained in {"A": 1, "B": 2}, but not the reverse.
    EXPECT_EQ(ProcedureCatalog::sameSettingsJson(u8(c.b), u8(c.a)), c.same) << c.b << " / " << c.a;
  }
}

TEST(ProcedureCatalogTest, ChartSourceReadsTheCatalogInForceAtEachLookUp) {
  ProcedureCatalog current = ProcedureCatalog::builtIn();
  // The callback captures current by reference, so the assignment further down reaches the source
  // without building it again. For that, current has to outlive source.
  const CatalogProcedureSource source([&current] { return current; });
  EXPECT_EQ(source.byCode(QStringLiteral("D2391"))->nameEn, u"Composite filling — one surface");
  EXPECT_EQ(source.byCode(QStringLiteral("D2391"))->fee, std::nullopt);
  current = ProcedureCatalog::fromSettingsJson(
      QStringLiteral(R"({"fees": {"D2391": 1500000, "C1": 9}, "custom": [{"code": "D2391", "name": "Resin"}]})"));
  const auto priced = source.byCode(QStringLiteral("D2391"));
  ASSERT_TRUE(priced);
  EXPECT_EQ(priced->nameEn, u"Resin");
  EXPECT_EQ(priced->fee, Money::fromReal(1500000));
  EXPECT_FALSE(source.byCode(QStringLiteral("D9999"))) << "no procedure, no price";
}

TEST(ProcedureCatalogTest, SearchFoldsNamesAndCodesWithinACategory) {
  const ProcedureCatalog catalog =
      ProcedureCatalog::fromSettingsJson(QStringLiteral(R"({"custom": [{"code": "D2391", "name": "Resin filling"}]})"));
  const auto codes = [](const QList<DentalProcedure>& list) {
    QStringList out;
    for (const auto& p : list) out << p.code;
    return out;
  };
  EXPECT_EQ(catalog.search({}).size(), 65) << "an empty query keeps every procedure";
  // A query of blanks counts as empty, which leaves the category as the one filter.
  EXPECT_EQ(codes(catalog.search(QStringLiteral("  "), ProcedureCategory::implant)),
            (QStringList{"D6010", "D6058", "D6104", "D7951"}));
  EXPECT_EQ(codes(catalog.search(QStringLiteral("BRIDGE"))), (QStringList{"D6240"})) << "case folded";
  EXPECT_EQ(codes(catalog.search(QStringLiteral("d2391"))), (QStringList{"D2391", "D2391"}))
      << "a custom procedure reusing a code is listed with the built-in one";
  // Persian with Arabic letter forms and a half-space typed differently.
  EXPECT_EQ(codes(catalog.search(QStringLiteral("كشي"))), (QStringList{"D3310", "D3320", "D3330", "D7140", "D7210"}))
      << "\"عصب‌کشی\" holds it too";
  // The stored name has a half-space between its two words and the query has none, so matching has
  // to disregard it.
  EXPECT_EQ(codes(catalog.search(QStringLiteral("تمامسرامیک"))), (QStringList{"D2740"}));
  EXPECT_TRUE(catalog.search(QStringLiteral("zzz")).isEmpty());
}

// Used procedures come first by falling count, and equal counts keep the catalog's order: D2391
// with 5, then D0150 and D7140 with 2 each. D1110 with a count of 0 is treated as unused.
TEST(ProcedureCatalogTest, FrequentRowRanksUseThenTopsUpFromPreferredCategories) {
  const auto& all = ProcedureCatalog::builtIn().procedures();
  const QHash<QString, int> used{{QStringLiteral("D7140"), 2},
                                 {QStringLiteral("D2391"), 5},
                                 {QStringLiteral("D0150"), 2},
                                 {QStringLiteral("D1110"), 0}};
  const auto codes = [](const QList<DentalProcedure>& list) {
    QStringList out;
    for (const auto& p : list) out << p.code;
    return out;
  };
  EXPECT_EQ(codes(rankFrequent(all, used, {})), (QStringList{"D2391", "D0150", "D7140"})) << "equal counts in order";
  // The top-up follows the catalog's order, not that of the categories as written here: D0367, an
  // x-ray, comes before the preventive D1110.
  EXPECT_EQ(codes(rankFrequent(all, used, {ProcedureCategory::preventive, ProcedureCategory::xray})),
            (QStringList{"D2391", "D0150", "D7140", "D0220", "D0274", "D0330", "D0367", "D1110"}));
  // Takes bare value names; the form with the type prefix, as enumText writes it, is dropped.
  EXPECT_EQ(procedureCategoriesByName(
                {QStringLiteral("fixedProstho"), QStringLiteral("ProcedureCategory.exam"), QStringLiteral("endo")}),
            (QSet<ProcedureCategory>{ProcedureCategory::fixedProstho, ProcedureCategory::endo}));
}

}  // namespace
}  // namespace qiv
