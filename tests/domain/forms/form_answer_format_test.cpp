// Number answers in the output language's digits, the money question through
// the money format, and typed amounts.

#include "domain/forms/form_answer_format.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The defaults give a plain number question; the money cases pass the key estimated_total, and the
// text cases another type.
FormFieldDef numberField(const QString& key = QStringLiteral("count"), FormFieldType type = FormFieldType::number) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  return f;
}

QString money(double amount) { return QStringLiteral("$%1").arg(amount, 0, 'f', 2); }

struct FormatCase {
  FormFieldDef field;
  Json value;
  bool fa;
  QString text;
};

TEST(FormAnswerFormat, NumbersInTheLanguagesDigits) {
  const FormFieldDef total = numberField(QStringLiteral("estimated_total"));
  // Typed digits may be Latin, Persian or Arabic, and the output follows the fa flag. Separators
  // change only in a well-formed number: 12.5 gets the Persian decimal mark, while .5 keeps its
  // point and has only its digit changed. Text questions pass through untouched. A total that does
  // not parse, such as "about 500", falls back to the plain number treatment. Null and blank give
  // empty text.
  const FormatCase cases[] = {
      {numberField(), QStringLiteral(u"۱۲٫۵"), false, "12.5"},
      {numberField(), QStringLiteral(u"۱۲٫۵"), true, QStringLiteral(u"۱۲٫۵")},
      {numberField(), "12.5", true, QStringLiteral(u"۱۲٫۵")},
      {numberField(), "1,000", true, QStringLiteral(u"۱٬۰۰۰")},
      {numberField(), "3-4", true, QStringLiteral(u"۳-۴")},
      {numberField(), ".5", true, QStringLiteral(u".۵")},
      {numberField(), QStringLiteral(u"٣"), true, QStringLiteral(u"۳")},
      {numberField(), QStringLiteral(u"٣"), false, "3"},
      {numberField(), 42, true, QStringLiteral(u"۴۲")},
      {numberField(QStringLiteral("t"), FormFieldType::shortText), "12.5", true, "12.5"},
      {numberField(QStringLiteral("t"), FormFieldType::longText), QStringLiteral(u"۱۲"), false, QStringLiteral(u"۱۲")},
      {total, "1,250,000", false, "$1250000.00"},
      {total, QStringLiteral(u"۱٬۲۵۰٫۵"), true, "$1250.50"},
      {total, "about 500", true, QStringLiteral(u"about ۵۰۰")},
      {numberField(QStringLiteral("estimated_total"), FormFieldType::shortText), "1,250", false, "1,250"},
      {numberField(), nullptr, true, ""},
      {numberField(), "  ", false, ""},
  };
  // No case has a date question, so the word day should not turn up in a result.
  const auto day = [](const DateTime&) { return QStringLiteral("day"); };
  for (const FormatCase& c : cases)
    EXPECT_EQ(formatFormAnswer(c.field, c.value, c.fa, day, money), c.text) << c.value.dump() << " fa " << c.fa;
}

TEST(FormAnswerFormat, TypedAmounts) {
  // Outer spaces and grouping marks are dropped, and the decimal mark may be Latin or Persian. A
  // sign, a currency mark, an inner space, or a point without digits on both sides makes the whole
  // text no amount; no leading part is salvaged.
  const std::pair<QString, std::optional<double>> cases[] = {
      {QStringLiteral(" 42 "), 42},         {QStringLiteral("1,250,000"), 1250000},
      {QStringLiteral(u"۱٬۲۵۰٫۵"), 1250.5}, {QStringLiteral(u"٣٫٥"), 3.5},
      {QStringLiteral("-5"), std::nullopt}, {QStringLiteral("5."), std::nullopt},
      {QStringLiteral(".5"), std::nullopt}, {QStringLiteral("1.2.3"), std::nullopt},
      {QStringLiteral(""), std::nullopt},   {QStringLiteral("1 000"), std::nullopt},
      {QStringLiteral("$5"), std::nullopt},
  };
  for (const auto& [text, amount] : cases) EXPECT_EQ(parseTypedAmount(text), amount) << text.toStdString();
}

// Both the key and the number type are needed; a short text question with the same key is not
// money.
TEST(FormAnswerFormat, TheMoneyFieldIsTheNumberEstimatedTotal) {
  EXPECT_TRUE(isMoneyField(numberField(QStringLiteral("estimated_total"))));
  EXPECT_FALSE(isMoneyField(numberField(QStringLiteral("estimated_total"), FormFieldType::shortText)));
  EXPECT_FALSE(isMoneyField(numberField(QStringLiteral("total"))));
}

}  // namespace
}  // namespace qiv::test
