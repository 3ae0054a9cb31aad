/*
 * Checks the texts and guesses used while a file's columns are matched to patient fields: samples,
 * labels, leftover columns, picker entries and hints. Header, samples and mapping share zero-based
 * column indexes, which turn one-based in the text, so index 2 reads Column 3. Wording is compared
 * exactly, including the invisible isolate marks round values from the file.
 */
#include "presentation/features/patients/import/import_column_matching.h"

#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& matchingEn() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& matchingFa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }
QString ms(const char16_t* text) { return QString::fromUtf16(text); }

using F = PatientImportField;

TEST(ImportColumnMatchingTest, SamplesLabelsAndUnmatchedColumns) {
  // Column A skips the blank cell and takes the trimmed Ali, not the later Sara. Rows shorter than
  // the header are allowed: B and C get empty samples.
  EXPECT_EQ(importColumnSamples({"A", "B", "C"}, {{""}, {" Ali "}, {"Sara"}}), (QStringList{"Ali", "", ""}));
  const QStringList header{"First", "Last", "", "Notes", ""};
  const QList<QStringList> rows{{"Ali", "Rezaei", "", "", ""}, {"", "", "", "", "x"}};
  const QStringList samples = importColumnSamples(header, rows);
  EXPECT_EQ(samples, (QStringList{"Ali", "Rezaei", "", "", "x"}));
  EXPECT_EQ(importColumnLabel(matchingEn(), header, 0), ms(u"\u2068First\u2069"));
  EXPECT_EQ(importColumnLabel(matchingEn(), header, 2), ms(u"Column 3"));
  EXPECT_EQ(importColumnLabel(matchingFa(), header, 2), ms(u"ستون ۳"));
  const PatientImportMapping mapping{{F::firstName, 0}, {F::lastName, 1}};
  // Column 3 has neither a header nor a sample: offered in the pickers, not listed.
  EXPECT_EQ(importUnmatchedColumns(header, samples, mapping), (QList<int>{3, 4}));
  // Two mapped columns and the extra column 3 make three. In the next call column 0 is already
  // mapped, so it isn't counted twice.
  EXPECT_EQ(importColumnsInUseText(matchingEn(), header, mapping, {3}), ms(u"3 of 5 columns used"));
  EXPECT_EQ(importColumnsInUseText(matchingFa(), header, mapping, {3, 0}),
            ms(u"۳ ستون از ۵ ستون به کار می‌رود"));
  const auto entries = importColumnEntries(matchingEn(), header, samples);
  // One entry for no column comes before the five columns, so column n sits at entry n + 1.
  ASSERT_EQ(entries.size(), 6);
  EXPECT_EQ(entries[0].column, std::nullopt);
  EXPECT_EQ(entries[0].text, ms(u"Don't import"));
  EXPECT_EQ(entries[1].text, ms(u"\u2068First\u2069 · \u2068Ali\u2069"));
  EXPECT_EQ(entries[1].shortText, ms(u"\u2068First\u2069"));
  EXPECT_EQ(entries[3].text, ms(u"Column 3"));
  EXPECT_EQ(importNoteColumnSubtitle(matchingEn(), ""), ms(u"Empty column"));
  EXPECT_EQ(importNoteColumnSubtitle(matchingFa(), "x"), ms(u"مثلاً \u2068x\u2069"));
}

TEST(ImportColumnMatchingTest, Hints) {
  const QStringList samples{"Ali", "", "Ali Rezaei"};
  EXPECT_EQ(importColumnHint(matchingEn(), F::firstName, {{F::firstName, 0}}, samples),
            ms(u"Required · e.g. \u2068Ali\u2069"));
  // A mapped full name supplies the first name, so the field is no longer marked as required.
  EXPECT_EQ(importColumnHint(matchingEn(), F::firstName, {{F::fullName, 2}}, samples), std::nullopt);
  EXPECT_EQ(importColumnHint(matchingEn(), F::lastName, {{F::lastName, 1}}, samples), ms(u"Required"));
  EXPECT_EQ(importColumnHint(matchingEn(), F::phone, {{F::phone, 1}}, samples), std::nullopt);
  EXPECT_EQ(importColumnHint(matchingEn(), F::fullName, {{F::fullName, 2}}, samples),
            ms(u"When one column holds the whole name — it is split into first and last name.\ne.g. \u2068Ali "
               u"Rezaei\u2069"));
  // The empty row has no cell in column 0 and doesn't count against Jalali. Below, the four-digit
  // 1990 turns the answer for the whole column.
  EXPECT_TRUE(importDateColumnIsJalali({{"65/02/03"}, {}}, 0, "Birth", true));
  EXPECT_FALSE(importDateColumnIsJalali({{"65/02/03"}, {"1990/01/02"}}, 0, "Birth", true));
}

}  // namespace
}  // namespace qiv
