/*
 * Feeds textual REST filters to parseFilter and checks the resulting condition against one fixed
 * JSON row. The case table covers comparisons, null tests, patterns, quoted lists, timestamps and
 * nested logic. What follows covers keys that are no filter, malformed filters that throw, and
 * postgresTimestamp on its own.
 */
#include "support/backend/local_backend.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The stand-in's own reading of filters: the client tests lean on it, so it
// is checked here on its own against rows of known content.
TEST(StandInFilters, ReadsFiltersAsTheRestInterfaceDoes) {
  // The id holds a quote and a comma, so an in-list can match it only if quoting and escaping are
  // honoured.
  const Json row = {{"id", "a\"b,c"},        {"n", 5},
                    {"flag", true},          {"gone", nullptr},
                    {"name", "Mina Karimi"}, {"updated_at", "2024-05-01T10:00:00.000001+00:00"}};
  struct Case {
    const char* key;
    const char* value;
    bool matches;
  };
  // Null matches is.null but not eq.null. 13:30 at +03:30 is 10:00 UTC, so it equals the row's
  // instant.
  const Case cases[] = {
      {"n", "eq.5", true},
      {"n", "gt.4.5", true},
      {"n", "lt.5", false},
      {"n", "not.eq.5", false},
      {"flag", "is.true", true},
      {"gone", "is.null", true},
      {"gone", "eq.null", false},
      {"name", "like.Mina*", true},
      {"name", "ilike.*karimi", true},
      {"name", "like.*karimi", false},
      {"id", R"(in.("x","a\"b,c"))", true},
      {"id", R"(in.("x"))", false},
      // Instants compare as instants, whatever their zone or digits.
      {"updated_at", "eq.2024-05-01T13:30:00.000001+03:30", true},
      {"updated_at", "gt.2024-05-01T10:00:00Z", true},
      {"updated_at", "gte.2024-05-01T10:00:00.000002Z", false},
      {"or", R"((n.eq.1,and(updated_at.eq."2024-05-01T10:00:00.000001Z",id.gt."a")))", true},
      {"or", R"((n.eq.1,and(updated_at.eq."2024-05-01T10:00:00.000001Z",id.gt."b")))", false},
      {"not.or", "(n.eq.1,n.eq.2)", true},
      {"and", "(n.gte.5,flag.is.true)", true},
  };
  for (const Case& c : cases) {
    auto condition = parseFilter(QString::fromUtf8(c.key), QString::fromUtf8(c.value));
    // Fatal, because the next line dereferences the condition.
    ASSERT_TRUE(condition) << c.key << "=" << c.value;
    EXPECT_EQ(condition->matches(row), c.matches) << c.key << "=" << c.value;
  }
  // Paging and column keys yield an empty result, while a bad operator or an unclosed quote
  // throws.
  EXPECT_FALSE(parseFilter(QStringLiteral("select"), QStringLiteral("*")));
  EXPECT_FALSE(parseFilter(QStringLiteral("limit"), QStringLiteral("5")));
  EXPECT_THROW(parseFilter(QStringLiteral("n"), QStringLiteral("around.5")), StandInFilterError);
  EXPECT_THROW(parseFilter(QStringLiteral("or"), QStringLiteral("(n.eq.1,\"open)")), StandInFilterError);
  // The result is in UTC with six fraction digits; text that is no timestamp gives an empty
  // result.
  EXPECT_EQ(postgresTimestamp(QStringLiteral("2024-05-01T13:30:00+03:30")),
            QStringLiteral("2024-05-01T10:00:00.000000+00:00"));
  EXPECT_FALSE(postgresTimestamp(QStringLiteral("p-42")));
}

}  // namespace
}  // namespace qiv::test
