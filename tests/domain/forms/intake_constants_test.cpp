// The fixed conditions of the intake: their order and labels, and the reading
// of a stored or pulled `conditions_json`, which is outside data.

#include "domain/forms/intake_constants.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(IntakeConstants, SeventeenConditionsWithLabelsInBothLanguages) {
  const auto& all = IntakeConstants::conditions();
  ASSERT_EQ(all.size(), 17);
  EXPECT_EQ(all.first().code, "diabetes");
  EXPECT_EQ(all.last().code, "prosthetic_valve_or_joint");
  EXPECT_EQ(IntakeConstants::label(QStringLiteral("asthma"), true), QStringLiteral(u"آسم"));
  EXPECT_EQ(IntakeConstants::label(QStringLiteral("asthma"), false), "Asthma");
  // The half-spaces inside words belong to the labels.
  EXPECT_TRUE(IntakeConstants::label(QStringLiteral("anticoagulants"), true).contains(QChar(0x200C)));
  EXPECT_TRUE(IntakeConstants::label(QStringLiteral("anesthetic_reaction"), true).contains(QChar(0x200C)));
  for (bool fa : {false, true}) EXPECT_EQ(IntakeConstants::label(QStringLiteral("unknown_x"), fa), "unknown_x");
  EXPECT_FALSE(IntakeConstants::byCode(QStringLiteral("Asthma")));  // exact, case-sensitive
  EXPECT_FALSE(IntakeConstants::byCode(QStringLiteral(" asthma")));
}

struct ConditionsCase {
  const char* text;
  QList<QString> codes;
  bool unreadable;
};

TEST(IntakeConstants, ReadsConditionsAsTheTextOfEachElement) {
  const ConditionsCase cases[] = {
      {R"(["diabetes","asthma"])", {"diabetes", "asthma"}, false},
      {R"(["asthma", 5])", {"asthma", "5"}, false},  // a number reads as its digits
      {"[]", {}, false},
      {"", {}, false},
      {"   ", {}, false},
      {R"({"a":1})", {}, true},
      {"not json", {}, true},
      {R"("diabetes")", {}, true},
      {"[\"diabetes\"", {}, true},
  };
  for (const ConditionsCase& c : cases) {
    const ParsedConditions parsed = IntakeConstants::parseConditions(QString::fromUtf8(c.text));
    EXPECT_EQ(parsed.codes, c.codes) << c.text;
    EXPECT_EQ(parsed.unreadable, c.unreadable) << c.text;
  }
}

TEST(IntakeConstants, OutsideConditionsAreReadWithinTheirLimits) {
  QStringList many;
  for (int i = 0; i < 100; ++i) many << QStringLiteral("\"c%1\"").arg(i);
  ParsedConditions parsed = IntakeConstants::parseConditions(u'[' + many.join(u',') + u']');
  ASSERT_EQ(parsed.codes.size(), IntakeConstants::kMaxConditionCodes);
  EXPECT_EQ(parsed.codes.last(), "c63");

  parsed = IntakeConstants::parseConditions(QStringLiteral("[\"") + QString(500, u'x') + QStringLiteral("\"]"));
  ASSERT_EQ(parsed.codes.size(), 1);
  EXPECT_EQ(parsed.codes.first().size(), IntakeConstants::kMaxConditionCodeLength);

  // A text beyond 64 KiB is not read at all: what it ticks is unknown.
  parsed = IntakeConstants::parseConditions(QStringLiteral("[\"diabetes\",") + QString(70 * 1024, u' ') +
                                            QStringLiteral("\"asthma\"]"));
  EXPECT_TRUE(parsed.codes.isEmpty());
  EXPECT_TRUE(parsed.unreadable);
  // Just under it, in letters of two UTF-8 bytes, it is.
  parsed = IntakeConstants::parseConditions(QStringLiteral("[\"") + QString(30 * 1024, QChar(0x0627)) +
                                            QStringLiteral("\"]"));
  EXPECT_FALSE(parsed.unreadable);
}

TEST(IntakeConstants, EncodesCodesAsCompactJson) {
  EXPECT_EQ(IntakeConstants::encodeConditions({QStringLiteral("diabetes"), QStringLiteral("asthma")}),
            R"(["diabetes","asthma"])");
  EXPECT_EQ(IntakeConstants::encodeConditions({}), "[]");
}

}  // namespace
}  // namespace qiv::test
