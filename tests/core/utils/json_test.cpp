/*
 * Checks the helpers that carry data between QString text and Json values. Bad input is expected
 * to end in an empty value or the caller's fallback, not an exception, whether the text does not
 * parse, a field has the wrong type or a number does not fit. The two ways of writing an object
 * are compared with each other, so a change to one must be matched in the other.
 */
#include "core/utils/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace qiv {
namespace {

TEST(Json, ForgivingReadersGiveTheEmptyValue) {
  // The last two texts parse, but to a number and a string, so the readers must check the kind of
  // value too.
  for (const char* text : {"", "   ", "not json", "{\"a\":", "42", "\"x\""}) {
    EXPECT_EQ(jsonObjectOrEmpty(QString::fromUtf8(text)), Json::object()) << text;
    EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(text)), Json::array()) << text;
  }
  EXPECT_EQ(jsonObjectOrEmpty(QStringLiteral("[1,2]")), Json::object());
  EXPECT_EQ(jsonArrayOrEmpty(QStringLiteral("{\"a\":1}")), Json::array());
}

TEST(Json, KeepsKeyOrderAndPersianTextThroughCompactText) {
  Json j = Json::object();
  // Goes in before alpha, so a map sorted by key would fail the exact text below.
  j["zeta"] = QStringLiteral("دندان");
  j["alpha"] = 1;
  const QString text = toJsonText(j);
  EXPECT_EQ(text, QStringLiteral("{\"zeta\":\"دندان\",\"alpha\":1}"));
  const Json back = jsonObjectOrEmpty(text);
  EXPECT_EQ(back, j);
  EXPECT_EQ(back["zeta"].get<QString>(), QStringLiteral("دندان"));
}

TEST(Json, ObjectTextWrittenDirectlyEqualsTheCompactTextOfTheSameObject) {
  QString controls;
  for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
  // The last two values hold surrogates without a proper partner, which have no valid UTF-8 form;
  // both writers must still agree on them.
  const QString cases[] = {
      QString(),
      QStringLiteral("Sara"),
      QStringLiteral("محمد\u200cرضا احمدی\u200cنژاد"),
      QStringLiteral("quote \" backslash \\ slash / end"),
      controls,
      QStringLiteral("tab\there\nnew line\r\u007f\u0085"),
      QStringLiteral("emoji \U0001F9B7 tooth"),
      QString(QChar(0xD83E)) + QStringLiteral(" lone high, lone low ") + QChar(0xDDB7),
      QString(QChar(0xDDB7)) + QChar(0xD83E),
  };
  for (const QString& value : cases) {
    for (const bool flag : {false, true}) {
      JsonObjectText text;
      text.field("id", value);
      // An empty optional is written as null, not left out. Both sides add their fields in the
      // same order because the texts are compared whole.
      text.field("absent", std::optional<QString>());
      text.field("present", std::optional<QString>(value));
      text.field("deleted", flag);
      Json j = Json::object();
      j["id"] = value;
      j["absent"] = nullptr;
      j["present"] = value;
      j["deleted"] = flag;
      EXPECT_EQ(text.take(), toJsonText(j)) << value.toStdString();
    }
  }
  EXPECT_EQ(JsonObjectText().take(), QStringLiteral("{}"));
}

TEST(Json, FieldReadersFallBackOnWrongTypes) {
  const Json j = jsonObjectOrEmpty(QStringLiteral(R"({"s":"x","n":3,"f":2.5,"b":true,"z":null})"));
  EXPECT_EQ(jsonString(j, "s"), QStringLiteral("x"));
  EXPECT_EQ(jsonString(j, "n", QStringLiteral("fb")), QStringLiteral("fb"));
  EXPECT_EQ(jsonOptString(j, "z"), std::nullopt);
  EXPECT_EQ(jsonInt(j, "n"), 3);
  EXPECT_EQ(jsonInt(j, "f"), 2);
  EXPECT_EQ(jsonInt(j, "s", -1), -1);
  EXPECT_DOUBLE_EQ(jsonDouble(j, "f"), 2.5);
  EXPECT_TRUE(jsonBool(j, "b"));
  EXPECT_FALSE(jsonBool(Json::array(), "b"));
}

// Numbers a peer may send that no 64-bit integer holds read as absent (the
// fallback), never as a wrapped or undefined value.
TEST(Json, NumbersOutsideTheIntegerRangeAreNotRead) {
  const Json j = Json::parse(R"({"huge":1e300,"tiny":-1e300,"past":9.3e18,"edge":-9223372036854775808,)"
                             R"("unsigned":18446744073709551615,"max":9223372036854775807,"frac":-2.9})");
  const struct {
    const char* key;
    // Empty where a qint64 cannot hold the number: 9.3e18 is past the maximum of about 9.22e18. A
    // fraction is cut toward zero, so -2.9 gives -2.
    std::optional<qint64> value;
  } cases[] = {{"huge", std::nullopt},
               {"tiny", std::nullopt},
               {"past", std::nullopt},
               {"unsigned", std::nullopt},
               {"edge", std::numeric_limits<qint64>::min()},
               {"max", std::numeric_limits<qint64>::max()},
               {"frac", -2}};
  for (const auto& c : cases) {
    EXPECT_EQ(jsonNumberAsInt(j[c.key]), c.value) << c.key;
    EXPECT_EQ(jsonInt(j, c.key, 7), c.value.value_or(7)) << c.key;
  }
  // Refusing n fails the whole decode, so the last argument, 7, comes back.
  EXPECT_EQ(decodeJsonText<std::optional<qint64>>(
                QStringLiteral(R"({"n":18446744073709551615})"), [](const Json& o) { return shapeInt(o, "n"); }, 7),
            7)
      << "a strict reader refuses a number it cannot hold";
}

}  // namespace
}  // namespace qiv
