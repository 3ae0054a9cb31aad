/*
 * Checks the functions that turn an import row into what the review list shows: the filters it
 * passes, its title, status and lines, and the labels of the date order question. Rows are plain
 * PatientImportDraft values from rowOf, changed per case, so no model or widget takes part. The
 * lines and their count come from two separate functions that must agree, and one test runs both
 * over the same table. Texts are compared exactly, isolate marks included.
 */
#include "presentation/features/patients/import/import_row_views.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <functional>

namespace qiv {
namespace {

const AppLocalizations& viewsEn() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& viewsFa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }
QString vs(const char16_t* text) { return QString::fromUtf16(text); }

using O = PatientImportOutcome;
using Filter = ImportRowFilter;

// The default name matters to the counts below: it gives a row a names line under a full-name
// column. Pass empty strings for a row without a name.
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
  // A duplicate the user chose to add: its outcome is ready, but importedAnyway keeps it under the
  // duplicates as well, so it can be found again there.
  PatientImportDraft anyway = rowOf(3, O::ready);
  anyway.importedAnyway = true;
  anyway.match = PatientImportMatch::nameOnly;
  PatientImportDraft warned = rowOf(5, O::ready);
  warned.warnings = {{PatientImportWarningKind::phoneUnreadable, "1", {}, {}}};
  const PatientImportDraft ready = rowOf(2, O::ready), duplicate = rowOf(4, O::duplicate),
                           invalid = rowOf(6, O::invalid);
  // Holds pointers to the drafts above, which therefore have to outlive the table.
  struct Case {
    const PatientImportDraft* row;
    QList<Filter> passes;
  };
  const Case cases[] = {
      {&ready, {Filter::all, Filter::ready}},          {&anyway, {Filter::all, Filter::ready, Filter::duplicates}},
      {&duplicate, {Filter::all, Filter::duplicates}}, {&warned, {Filter::all, Filter::ready, Filter::warnings}},
      {&invalid, {Filter::all, Filter::attention}},
  };
  // Runs through kImportRowFilters, so a filter missing from a row's list must refuse that row; a
  // new filter is checked here without further code.
  for (const Case& c : cases)
    for (Filter f : kImportRowFilters)
      EXPECT_EQ(importRowMatches(*c.row, f), c.passes.contains(f)) << c.row->row << " " << enumName(f).toStdString();

  PatientImportPlan plan;
  plan.rows = {ready, anyway, duplicate, warned};
  // Counts the duplicate and the one added anyway.
  EXPECT_EQ(importFilterCount(plan, Filter::duplicates), 2);
  EXPECT_FALSE(importFilterShown(plan, Filter::attention));
  EXPECT_TRUE(importFilterShown(plan, Filter::warnings));
  EXPECT_EQ(defaultImportFilter(plan, false), Filter::all);
  // The flag asks for the filter with something left to settle: duplicates here, attention once an
  // invalid row joins the plan, and all rows when neither exists.
  EXPECT_EQ(defaultImportFilter(plan, true), Filter::duplicates);
  plan.rows.append(invalid);
  EXPECT_EQ(defaultImportFilter(plan, true), Filter::attention);
  PatientImportPlan onlyReady;
  onlyReady.rows = {ready};
  EXPECT_EQ(defaultImportFilter(onlyReady, true), Filter::all);
  // The ready chip stays even at zero, unlike the attention chip, which is hidden when no row
  // needs it.
  EXPECT_TRUE(importFilterShown(PatientImportPlan{}, Filter::ready));

  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::all, 5), vs(u"All 5"));
  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::duplicates, 1), vs(u"1 duplicate"));
  EXPECT_EQ(importFilterLabel(viewsEn(), Filter::duplicates, 2), vs(u"2 duplicates"));
  // In English the verb changes with the number too, so singular and plural are both pinned.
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
  // A duplicate matched by national ID, or one already imported, can't be added anyway; a match by
  // name alone can, since two people may share a name. A ready row has nothing to override.
  EXPECT_FALSE(importAnywayOffered(byNationalId));
  EXPECT_FALSE(importAnywayOffered(again));
  EXPECT_TRUE(importAnywayOffered(byName));
  EXPECT_FALSE(importAnywayOffered(rowOf(2, O::ready)));

  const PatientImportDraft nameless = rowOf(7, O::invalid, QString(), QString());
  // Without a name the row number becomes the title, so the trailing number is left out and
  // doesn't appear twice.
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
  // A file number and the archived status give the matched patient a line of its own after the
  // match line.
  bare.fileNumber = QStringLiteral("12");
  bare.status = PatientStatus::archived;
  byName.matchedPatient = bare;
  EXPECT_EQ(importRowLines(viewsEn(), byName, false).at(1).text,
            vs(u"Your patient: File no. \u206812\u2069 · Archived"));

  // Built to fill all four kinds of line at once, which fixes their order: names, details,
  // problem, warning.
  PatientImportDraft full = rowOf(2, O::invalid);
  full.fileNumber = QStringLiteral("121");
  full.fileNumberGiven = true;
  full.sex = PatientSex::female;
  full.problem = PatientImportProblem::tooManyCells;
  full.warnings = {{PatientImportWarningKind::nameSplitCheck, "Ali Reza Rezaei", {}, {}}};
  const auto lines = importRowLines(viewsFa(), full, true);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0].text, vs(u"نام: \u2068Ali\u2069، نام خانوادگی: \u2068Rezaei\u2069"));
  // The file number is written in Persian digits and marked as new because fileNumberGiven is set;
  // the names above stay as they were in the file.
  EXPECT_EQ(lines[1].text, vs(u"شماره پرونده \u2068۱۲۱\u2069 (تازه)، زن"));
  EXPECT_EQ(lines[2].tone, ImportRowLine::Tone::error);
  EXPECT_EQ(lines[3].tone, ImportRowLine::Tone::warning);
}

// A row's height comes from its count of lines, taken without their texts:
// the count must be the lines drawn, whatever parts a row has or lacks.
TEST(ImportRowViewsTest, TheLineCountIsTheLinesDrawn) {
  using Draft = PatientImportDraft;
  Patient bare;
  bare.firstName = QStringLiteral("Sara");
  bare.lastName = QStringLiteral("Karimi");
  Patient detailed = bare;
  detailed.fileNumber = QStringLiteral("12");
  detailed.phoneNumber = QStringLiteral("09121234567");
  // Spaces and bare isolate marks must count as empty, or the row would reserve height for a line
  // with nothing to read.
  Patient blankDetails = bare;
  blankDetails.fileNumber = QStringLiteral("  ");
  blankDetails.phoneNumber = QStringLiteral(" ");
  blankDetails.nationalId = vs(u"\u2066 \u2069");
  Patient archivedOnly = bare;
  archivedOnly.status = PatientStatus::archived;
  // Takes the draft by value and returns the changed copy, so each table row can be one expression
  // and no case alters another.
  const auto with = [](Draft d, const std::function<void(Draft&)>& change) {
    change(d);
    return d;
  };
  const auto matched = [&](const Patient& p) {
    return with(rowOf(8, O::duplicate), [&](Draft& d) {
      d.match = PatientImportMatch::nameOnly;
      d.matchedPatient = p;
    });
  };
  // For example, a matched patient with details has a names line, a match line and a patient line,
  // which makes 3, or 2 without a full-name column. Blank values and an unknown sex add nothing.
  const struct Case {
    const char* what;
    Draft row;
    int lines;  // under a full-name column; one less without, where the row has a name
  } cases[] = {
      {"a bare ready row", rowOf(2, O::ready), 1},
      {"no name at all", rowOf(3, O::invalid, QString(), QString()), 0},
      {"names of spaces only", rowOf(3, O::ready, QStringLiteral(" "), QStringLiteral("  ")), 0},
      {"a file number", with(rowOf(2, O::ready), [](Draft& d) { d.fileNumber = QStringLiteral("7"); }), 2},
      {"a birthday", with(rowOf(2, O::ready), [](Draft& d) { d.dateOfBirth = DateTime::local(1990, 3, 4); }), 2},
      {"a phone of spaces", with(rowOf(2, O::ready), [](Draft& d) { d.phone = QStringLiteral("  "); }), 1},
      {"a phone", with(rowOf(2, O::ready), [](Draft& d) { d.phone = QStringLiteral("09121234567"); }), 2},
      {"an emergency phone", with(rowOf(2, O::ready), [](Draft& d) { d.emergencyPhone = QStringLiteral("0912"); }), 2},
      {"an id of isolate marks only", with(rowOf(2, O::ready), [](Draft& d) { d.nationalId = vs(u"\u2067\u2069"); }),
       1},
      {"an empty e-mail", with(rowOf(2, O::ready), [](Draft& d) { d.email = QString(); }), 1},
      {"an e-mail", with(rowOf(2, O::ready), [](Draft& d) { d.email = QStringLiteral("a@b.ir"); }), 2},
      {"an unknown sex", with(rowOf(2, O::ready), [](Draft& d) { d.sex = QStringLiteral("x"); }), 1},
      {"a sex", with(rowOf(2, O::ready), [](Draft& d) { d.sex = PatientSex::male; }), 2},
      {"a repeat of a row", with(rowOf(9, O::duplicate), [](Draft& d) { d.matchedRow = 3; }), 2},
      {"already imported", rowOf(9, O::duplicate), 2},
      {"a patient without details", matched(bare), 2},
      {"a patient with details", matched(detailed), 3},
      {"a patient with blank details", matched(blankDetails), 2},
      {"an archived patient", matched(archivedOnly), 3},
      {"added anyway",
       with(matched(detailed),
            [](Draft& d) {
              // Adding a duplicate anyway makes it ready, yet the match and patient lines stay, so
              // the count is still 3.
              d.outcome = O::ready;
              d.importedAnyway = true;
            }),
       3},
      {"an invalid row without its problem", rowOf(4, O::invalid), 1},
      {"an invalid row", with(rowOf(4, O::invalid), [](Draft& d) { d.problem = PatientImportProblem::tooManyCells; }),
       2},
      {"two warnings",
       with(rowOf(5, O::ready),
            [](Draft& d) {
              // Warnings aren't joined: two of them take two lines, after the names line.
              d.warnings = {{PatientImportWarningKind::phoneUnreadable, "1", {}, {}},
                            {PatientImportWarningKind::emailUnreadable, "x@", {}, {}}};
            }),
       3},
  };
  for (const Case& c : cases)
    for (const bool fullName : {true, false})
      for (const AppLocalizations* l10n : {&viewsEn(), &viewsFa()}) {
        // The drawn lines are the measure. The count gets no localizations, so it has to fit both
        // languages.
        const int lines = int(importRowLines(*l10n, c.row, fullName).size());
        EXPECT_EQ(importRowLineCount(c.row, fullName), lines) << c.what << (fullName ? ", full name" : "");
        // The expected number is checked in English alone, as the line above already ties both
        // languages to one count. A birthday row has 2 lines, or 1 without a full-name column; a
        // row named with spaces stays at 0, which needs fullName() to be empty for it.
        if (l10n == &viewsEn()) EXPECT_EQ(lines, c.lines - (fullName || c.row.fullName().isEmpty() ? 0 : 1)) << c.what;
      }
}

TEST(ImportRowViewsTest, DateOrderQuestion) {
  // A fixed day is passed in, so the labels don't depend on when the test runs.
  const DateTime today = DateTime::local(2026, 6, 15);
  // 05/06 is a valid date in either order. 25/06 isn't: month first would need a month 25, so that
  // label comes without an example date.
  const std::optional<QString> both = QStringLiteral("05/06/1990"), oneWay = QStringLiteral("25/06/1990");
  // Day first reads 05/06/1990 as 5 June, month first as 6 May. The expected text goes through
  // AppDate, so just the order is tested here and not the date format.
  EXPECT_EQ(importDateOrderLabel(viewsEn(), ImportDateOrder::dayFirst, both, false, today),
            QStringLiteral("Day first — ") + AppDate::formatFor(DateTime::local(1990, 6, 5), false));
  EXPECT_EQ(importDateOrderLabel(viewsEn(), ImportDateOrder::monthFirst, both, false, today),
            QStringLiteral("Month first — ") + AppDate::formatFor(DateTime::local(1990, 5, 6), false));
  EXPECT_EQ(importDateOrderLabel(viewsEn(), ImportDateOrder::monthFirst, oneWay, false, today), vs(u"Month first"));
  EXPECT_EQ(importDateOrderLabel(viewsFa(), ImportDateOrder::dayFirst, std::nullopt, false, today), vs(u"اول روز"));
  // In the Jalali calendar 03/02/65 read day first is day 3 of month 2, and the short year 65
  // becomes 1365.
  EXPECT_EQ(importDateOrderLabel(viewsFa(), ImportDateOrder::dayFirst, QStringLiteral("03/02/65"), true, today),
            QStringLiteral("اول روز — ") + AppDate::formatFor(JalaliDate{1365, 2, 3}.toDateTime(), true));
  EXPECT_EQ(importDateSampleLine(viewsEn(), both), vs(u"\u206805/06/1990\u2069 can be read two ways."));
  // Without a sample there is nothing to call ambiguous, so no line is shown.
  EXPECT_EQ(importDateSampleLine(viewsEn(), std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace qiv
