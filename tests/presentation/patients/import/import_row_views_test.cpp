#include "presentation/features/patients/import/import_row_views.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& viewsEn() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& viewsFa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }
QString vs(const char16_t* text) { return QString::fromUtf16(text); }

using O = PatientImportOutcome;
using Filter = ImportRowFilter;

PatientImportDraft rowOf(int row, O outcome, QString first = QStringLiteral("Ali"),
                         QString last = QStringLiteral("Rezaei")) {
  PatientImportDraft d;
  d.row = row;
  d.outcome = outcome;
  d.firstName = std::move(first);
  d.lastName = std::move(last);
  return d;
}

TEST(ImportRowViewsTest, FiltersAndChips) {
  PatientImportDraft anyway = rowOf(3, O::ready);
  anyway.importedAnyway = true;
  anyway.match = PatientImportMatch::nameOnly;
  PatientImportDraft warned = rowOf(5, O::ready);
  warned.warnings = {{PatientImportWarningKind::phoneUnreadable, "1", {}, {}}};
  const PatientImportDraft ready = rowOf(2, O::ready), duplicate = rowOf(4, O::duplicate),
                           invalid = rowOf(6, O::invalid);
  struct Case {
    const PatientImportDraft* row;
    QList<Filter> passes;
  };
  const Case cases[] = {
      {&ready, {Filter::all, Filter::ready}},          {&anyway, {Filter::all, Filter::ready, Filter::duplicates}},
      {&duplicate, {Filter::all, Filter::duplicates}}, {&warned, {Filter::all, Filter::ready, Filter::warnings}},
      {&invalid, {Filter::all, Filter::attention}},
  };
  for (const Case& c : cases)
    for (Filter f : kImportRowFilters)
      EXPECT_EQ(importRowMatches(*c.row, f), c.passes.contains(f)) << c.row->row << " " << enumName(f).toStdString();

  PatientImportPlan plan;
  plan.rows = {ready, anyway, duplicate, warned};
  EXPECT_EQ(importFilterCount(plan, Filter::duplicates), 2);
  EXPECT_FALSE(importFilterShown(plan, Filter::attention));
  EXPECT_TRUE(importFilterShown(plan, Filter::warnings));
  EXPECT_EQ(defaultImportFilter(plan, false), Filter::all);
  EXPECT_EQ(defaultImportFilter(plan, true), Filter::duplicates);
  plan.rows.append(invalid);
  EXPECT_EQ(defaultImportFilter(plan, true), Filter::attention);
  PatientImportPlan onlyReady;
  onlyReady.rows = {ready};
  EXPECT_EQ(defaultImportFilter(onlyReady, true), Filter::all);
  EXPECT_TRUE(importFilterShown(PatientImportPlan{}, Filter::ready));

  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::all, 5), vs(u"All 5"));
  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::duplicates, 1), vs(u"1 duplicate"));
  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::duplicates, 2), vs(u"2 duplicates"));
  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::attention, 1), vs(u"1 needs attention"));
  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::attention, 3), vs(u"3 need attention"));
  EXPECT_EQ(importFilterLabel(viewsFa(), Filter::ready, 12), vs(u"۱۲ مورد آماده"));
}

TEST(ImportRowViewsTest, OneRow) {
  PatientImportDraft byNationalId = rowOf(4, O::duplicate), again = rowOf(5, O::duplicate),
                     byName = rowOf(6, O::duplicate);
  byNationalId.match = PatientImportMatch::nationalId;
  again.match = PatientImportMatch::alreadyImported;
  byName.match = PatientImportMatch::nameOnly;
  EXPECT_FALSE(importAnywayOffered(byNationalId));
  EXPECT_FALSE(importAnywayOffered(again));
  EXPECT_TRUE(importAnywayOffered(byName));
  EXPECT_FALSE(importAnywayOffered(rowOf(2, O::ready)));

  const PatientImportDraft nameless = rowOf(7, O::invalid, QString(), QString());
  EXPECT_EQ(importRowTitle(viewsEn(), nameless), vs(u"Row 7"));
  EXPECT_EQ(importRowTrailingNumber(viewsEn(), nameless), std::nullopt);
  EXPECT_EQ(importRowTitle(viewsFa(), rowOf(7, O::ready)), vs(u"\u2068Ali Rezaei\u2069"));
  EXPECT_EQ(importRowTrailingNumber(viewsFa(), rowOf(7, O::ready)), vs(u"سطر ۷"));
  EXPECT_EQ(importRowStatusText(viewsEn(), importRowStatus(byName)), vs(u"Won't be added: a duplicate"));

  // A repeat of an earlier row: the match line names the row; no patient line.
  PatientImportDraft repeat = rowOf(9, O::duplicate);
  repeat.match = PatientImportMatch::nameAndBirthday;
  repeat.matchedRow = 3;
  EXPECT_EQ(importRowLines(viewsEn(), repeat, false),
            (QList<ImportRowLine>{{vs(u"Same name and date of birth as row 3"), ImportRowLine::Tone::secondary}}));

  // A matched patient with nothing more to show: the match line alone.
  Patient bare;
  bare.firstName = QStringLiteral("Ali");
  bare.lastName = QStringLiteral("Rezaei");
  byName.matchedPatient = bare;
  EXPECT_EQ(importRowLines(viewsEn(), byName, false),
            (QList<ImportRowLine>{{vs(u"Same name as \u2068Ali Rezaei\u2069"), ImportRowLine::Tone::secondary}}));
  bare.fileNumber = QStringLiteral("12");
  bare.status = PatientStatus::archived;
  byName.matchedPatient = bare;
  EXPECT_EQ(importRowLines(viewsEn(), byName, false).at(1).text, vs(u"Your patient: File no. \u206812\u2069 · Archived"));

  PatientImportDraft full = rowOf(2, O::invalid);
  full.fileNumber = QStringLiteral("121");
  full.fileNumberGiven = true;
  full.sex = PatientSex::female;
  full.problem = PatientImportProblem::tooManyCells;
  full.warnings = {{PatientImportWarningKind::nameSplitCheck, "Ali Reza Rezaei", {}, {}}};
  const auto lines = importRowLines(viewsFa(), full, true);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0].text, vs(u"نام: \u2068Ali\u2069، نام خانوادگی: \u2068Rezaei\u2069"));
  EXPECT_EQ(lines[1].text, vs(u"شماره پرونده \u2068۱۲۱\u2069 (تازه)، زن"));
  EXPECT_EQ(lines[2].tone, ImportRowLine::Tone::error);
  EXPECT_EQ(lines[3].tone, ImportRowLine::Tone::warning);
}

TEST(ImportRowViewsTest, DateOrderQuestion) {
  const DateTime today = DateTime::local(2026, 6, 15);
  const std::optional<QString> both = QStringLiteral("05/06/1990"), oneWay = QStringLiteral("25/06/1990");
  EXPECT_EQ(importDateOrderLabel(viewsEn(), ImportDateOrder::dayFirst, both, false, today),
            QStringLiteral("Day first — ") + AppDate::formatFor(DateTime::local(1990, 6, 5), false));
  EXPECT_EQ(importDateOrderLabel(viewsEn(), ImportDateOrder::monthFirst, both, false, today),
            QStringLiteral("Month first — ") + AppDate::formatFor(DateTime::local(1990, 5, 6), false));
  EXPECT_EQ(importDateOrderLabel(viewsEn(), ImportDateOrder::monthFirst, oneWay, false, today), vs(u"Month first"));
  EXPECT_EQ(importDateOrderLabel(viewsFa(), ImportDateOrder::dayFirst, std::nullopt, false, today), vs(u"اول روز"));
  EXPECT_EQ(importDateOrderLabel(viewsFa(), ImportDateOrder::dayFirst, QStringLiteral("03/02/65"), true, today),
            QStringLiteral("اول روز — ") + AppDate::formatFor(JalaliDate{1365, 2, 3}.toDateTime(), true));
  EXPECT_EQ(importDateSampleLine(viewsEn(), both), vs(u"\u206805/06/1990\u2069 can be read two ways."));
  EXPECT_EQ(importDateSampleLine(viewsEn(), std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace qiv
