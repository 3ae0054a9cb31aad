/*
 * Runs resolveTemplates over lists of stored form rows and checks the merged result against the
 * library's 19 forms. A parameterized suite passes two rows of one code and asserts which of them
 * survives. A second test mixes an edited library form, a hidden one and several own forms, then
 * asserts positions, sort orders and what the second argument adds. Both build their rows with
 * clinicRow and look results up by code with entryOf.
 */
#include "domain/forms/form_template_resolution.h"

#include "domain/forms/form_library.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

FormTemplate clinicRow(const QString& id, const QString& code, std::optional<DateTime> updatedAt = {},
                       std::optional<DateTime> createdAt = {}) {
  FormTemplate t;
  t.id = id;
  t.code = code;
  t.titleEn = id;
  t.builtIn = FormLibrary::codes().contains(code);
  t.updatedAt = updatedAt;
  t.createdAt = createdAt;
  // Higher than the 0 and 1 given to own forms further down, so a row left at this value sorts
  // behind them.
  t.sortOrder = 40;
  return t;
}

// The result refers into the list, so the list must outlive it. A code that is not there yields a
// shared blank template, which callers recognise by its empty id.
const FormTemplate& entryOf(const QList<FormTemplate>& list, const QString& code) {
  for (const auto& t : list)
    if (t.code == code) return t;
  static const FormTemplate none;
  return none;
}

const DateTime kEarly = DateTime::utc(2024, 1, 1);
const DateTime kLate = DateTime::utc(2024, 6, 1);

struct TieCase {
  // Becomes part of the test's name, so it must be unique in the suite and made of letters, digits
  // or underscores.
  const char* name;
  FormTemplate first;
  FormTemplate second;
  const char* picked;
};

class ResolvePicksTheNewestRow : public ::testing::TestWithParam<TieCase> {};

TEST_P(ResolvePicksTheNewestRow, OfTwoRowsOfOneCode) {
  const TieCase& c = GetParam();
  const auto resolved = resolveTemplates({c.first, c.second});
  EXPECT_EQ(entryOf(resolved, c.first.code).id, c.picked);
  // A row with a library code takes the place of that library form and the total stays 19; an own
  // code adds one entry, making 20.
  EXPECT_EQ(resolved.size(), c.first.code.startsWith(u"custom_") ? 20 : 19);
}

const QString kCode = QStringLiteral("photo_release");
const QString kOwn = QStringLiteral("custom_1");

// The keys are tried in turn: update time, creation time, then the greater id. In
// CreationOnAnUpdateTie both rows were updated on 1 June, so creation on 1 June beats 1 January
// although "z" is the greater id.
INSTANTIATE_TEST_SUITE_P(
    TieBreaks, ResolvePicksTheNewestRow,
    ::testing::Values(
        TieCase{"LaterUpdate", clinicRow("a", kCode, kLate), clinicRow("b", kCode, kEarly), "a"},
        TieCase{"LaterUpdateSecond", clinicRow("b", kCode, kEarly), clinicRow("a", kCode, kLate), "a"},
        TieCase{"AnyStampOverNone", clinicRow("z", kCode), clinicRow("a", kCode, kEarly), "a"},
        TieCase{"CreationOnAnUpdateTie", clinicRow("z", kOwn, kLate, kEarly), clinicRow("a", kOwn, kLate, kLate), "a"},
        TieCase{"CreationOverNone", clinicRow("z", kOwn, {}, {}), clinicRow("a", kOwn, {}, kEarly), "a"},
        TieCase{"GreaterIdOnFullTie", clinicRow("a", kCode, kLate, kEarly), clinicRow("b", kCode, kLate, kEarly), "b"},
        TieCase{"GreaterIdFirst", clinicRow("b", kCode), clinicRow("a", kCode), "b"},
        TieCase{"EqualKeepsTheFirst", clinicRow("a", kCode, kLate), clinicRow("a", kCode, kLate), "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveTemplates, BuiltInsKeepTheirPlacesAndOwnFormsFollowInTheirOrder) {
  const auto fresh = resolveTemplates({});
  ASSERT_EQ(fresh.size(), 19);
  for (int i = 0; i < 19; ++i) {
    FormTemplate expected = FormLibrary::templates()[i];
    // A library form comes back unchanged except that its sort order is its index in the library.
    expected.sortOrder = i;
    EXPECT_EQ(fresh[i], expected);
  }

  FormTemplate edited = clinicRow("clinic-1:builtin:photo_release", kCode, kEarly);
  edited.titleEn = QStringLiteral("Our photo release");
  FormTemplate hidden = clinicRow("clinic-1:builtin:consent_whitening", QStringLiteral("consent_whitening"));
  hidden.active = false;
  FormTemplate ownB = clinicRow("b", QStringLiteral("custom_2"));
  ownB.titleEn = QStringLiteral("Beta");
  ownB.sortOrder = 1;
  FormTemplate ownA = clinicRow("a", QStringLiteral("custom_3"));
  ownA.titleEn = QStringLiteral("Alpha");
  ownA.sortOrder = 1;
  FormTemplate ownFirst = clinicRow("c", QStringLiteral("custom_4"));
  ownFirst.titleEn = QStringLiteral("Zeta");
  ownFirst.sortOrder = 0;
  FormTemplate ownHidden = clinicRow("d", QStringLiteral("custom_5"));
  ownHidden.active = false;
  const QList<FormTemplate> rows{ownB, edited, hidden, ownA, ownHidden, ownFirst};

  const auto shown = resolveTemplates(rows);
  // One of the 19 library forms is hidden, leaving 18, and three of the four own forms are active.
  ASSERT_EQ(shown.size(), 18 + 3);
  EXPECT_EQ(shown[5].id, edited.id);  // the library's place of its code
  EXPECT_EQ(shown[5].titleEn, "Our photo release");
  EXPECT_EQ(shown[5].sortOrder, 5);
  EXPECT_TRUE(entryOf(shown, "consent_whitening").id.isEmpty());  // a hidden row hides the library form
  EXPECT_EQ(shown[17].code, "post_op_instructions");
  // The sort order is the library place, not the index: with place 16 hidden, the form of place 18
  // moves up to index 17 and keeps its number.
  EXPECT_EQ(shown[17].sortOrder, 18);
  QStringList own;
  for (qsizetype i = 18; i < shown.size(); ++i) own << shown[i].titleEn;
  // Zeta has sort order 0; Alpha and Beta share 1 and come out alphabetically, although Beta is
  // first in the input.
  EXPECT_EQ(own, QStringList({"Zeta", "Alpha", "Beta"}));

  const auto all = resolveTemplates(rows, true);
  ASSERT_EQ(all.size(), 19 + 4);
  EXPECT_EQ(all[16].id, hidden.id);
  EXPECT_EQ(all[16].sortOrder, 16);
  EXPECT_EQ(all.back().id, "d");  // sort order 40 after the others
}

}  // namespace
}  // namespace qiv
