/*
 * Checks the list of countries, the lookup by code, the country a new clinic starts with, and the
 * search behind a country picker. The list must be in code order, while a search puts a pinned
 * country first and the others by name.
 */
#include "l10n/countries.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(CountriesTest, TwoHundredFiftyIsoCountriesAndKosovoInCodeOrder) {
  const auto& all = Countries::all();
  ASSERT_EQ(all.size(), 250);
  EXPECT_EQ(all.first().code, "AD");
  // Strictly rising codes prove the order and also that no code occurs twice.
  for (qsizetype i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].code, all[i].code);
  EXPECT_TRUE(Countries::of(QString("XK")));
  EXPECT_FALSE(Countries::of(QString("DG")));
  const auto ae = Countries::of(QString("AE"));
  ASSERT_TRUE(ae);
  EXPECT_EQ(ae->english, "United Arab Emirates");
  EXPECT_EQ(ae->persian, QStringLiteral("امارات متحدهٔ عربی"));
  EXPECT_EQ(Countries::of(QString("AQ"))->persian, QStringLiteral("جنوبگان"));
}

TEST(CountriesTest, LookupTrimsAndUpperCases) {
  EXPECT_EQ(Countries::of(QString(" ir "))->code, "IR");
  EXPECT_FALSE(Countries::of(QString("XX")));
  EXPECT_FALSE(Countries::of(std::nullopt));
  // With the flag set the answer is IR whatever the region; without it the region is taken in
  // upper case, or an empty text when it is no known country.
  EXPECT_EQ(defaultClinicCountry("DE", true), "IR");
  EXPECT_EQ(defaultClinicCountry("de", false), "DE");
  EXPECT_EQ(defaultClinicCountry("ZZ", false), "");
}

TEST(CountriesTest, SearchPinsAndFiltersByCollationKeys) {
  // A blank query keeps the whole list: IR is moved to the front, not added, so the size stays
  // 250.
  const auto all = Countries::search("  ", false, "IR");
  ASSERT_EQ(all.size(), 250);
  EXPECT_EQ(all.first().code, "IR");
  EXPECT_EQ(all[1].english, "Afghanistan");
  const auto fa = Countries::search("", true, "IR");
  EXPECT_EQ(fa.first().code, "IR");

  const auto ir = Countries::search("ir", false, "IR");
  ASSERT_FALSE(ir.isEmpty());
  EXPECT_EQ(ir.first().code, "IR");
  // A hit must be explained by the code or by one of the two names, whichever language is shown.
  for (const Country& c : ir) {
    const bool code = c.code == "IR";
    const bool name = c.english.toLower().contains("ir") || c.persian.contains("ir");
    EXPECT_TRUE(code || name) << c.english.toStdString();
  }
  EXPECT_TRUE(std::any_of(ir.begin(), ir.end(), [](const Country& c) { return c.code == "IE"; }));  // Ireland

  // Nothing is pinned here, so the one result comes from the match alone.
  const auto persian = Countries::search(QStringLiteral("ايران"), true, "");  // Arabic yeh folds
  ASSERT_EQ(persian.size(), 1);
  EXPECT_EQ(persian.first().code, "IR");
}

}  // namespace
}  // namespace qiv
