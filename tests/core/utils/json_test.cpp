#include "core/utils/json.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(Json, ForgivingReadersGiveTheEmptyValue) {
  for (const char* text : {"", "   ", "not json", "{\"a\":", "42", "\"x\""}) {
    EXPECT_EQ(jsonObjectOrEmpty(QString::fromUtf8(text)), Json::object()) << text;
    EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(text)), Json::array()) << text;
  }
  EXPECT_EQ(jsonObjectOrEmpty(QStringLiteral("[1,2]")), Json::object());
  EXPECT_EQ(jsonArrayOrEmpty(QStringLiteral("{\"a\":1}")), Json::array());
}

TEST(Json, KeepsKeyOrderAndPersianTextThroughCompactText) {
  Json j = Json::object();
  j["zeta"] = QStringLiteral("دندان");
  j["alpha"] = 1;
  const QString text = toJsonText(j);
  EXPECT_EQ(text, QStringLiteral("{\"zeta\":\"دندان\",\"alpha\":1}"));
  const Json back = jsonObjectOrEmpty(text);
  EXPECT_EQ(back, j);
  EXPECT_EQ(back["zeta"].get<QString>(), QStringLiteral("دندان"));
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

}  // namespace
}  // namespace qiv
