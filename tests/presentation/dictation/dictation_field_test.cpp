// The dictation field: past its limit it keeps the text and says by how
// much, in the interface's language; near the limit it counts.

#include "presentation/shared/dictation/dictation_field.h"

#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Sets texts of chosen lengths through the controller and reads back the field's error, counter
// and stored text around a limit of 200. One field serves all the cases, so each must replace the
// error and counter left by the one before. With no dictation dependencies passed, the field has
// no bar.
TEST(DictationFieldTest, SaysHowFarPastTheLimitAndCountsNearIt) {
  // Declared before the field, which is given its address, so it is destroyed after it.
  TextEditingController text;
  DictationFieldOptions options;
  options.label = QStringLiteral("Plan");
  options.maxLength = 200;
  DictationField field(&text, nullptr, options);
  EXPECT_FALSE(field.bar());
  struct Case {
    int length;
    bool fa;
    QString error;
    std::optional<QString> counter;
  };
  const QString ending =
      QStringLiteral(" too long for this box. Shorten it, or say it again. It is not saved until it fits.");
  // The counter starts at 160, four fifths of 200, and is absent at 159. Exactly 200 is no error;
  // 201 is one over and takes the singular.
  const Case cases[] = {
      {201, false, QStringLiteral("1 character") + ending, QStringLiteral("201/200")},
      {230, false, QStringLiteral("30 characters") + ending, QStringLiteral("230/200")},
      {200, false, QString(), QStringLiteral("200/200")},
      {160, false, QString(), QStringLiteral("160/200")},
      {159, false, QString(), std::nullopt},
      {201, true,
       QStringLiteral(
           "۱ نویسه بلندتر از جای این کادر است. کوتاهش کنید یا دوباره بگویید. تا جا نشود ذخیره نمی‌شود."),
       QStringLiteral("۲۰۱/۲۰۰")},
  };
  for (const Case& c : cases) {
    applyLook(&field, c.fa, false);
    text.setText(QString(c.length, u'a'));
    settleEvents();
    EXPECT_EQ(field.overLimitText(), c.error) << c.length;
    EXPECT_EQ(field.field()->shownError(), c.error) << c.length;
    EXPECT_EQ(field.field()->shownCounter(), c.counter) << c.length;
    EXPECT_EQ(text.text().size(), c.length);  // nothing is cut
  }
  // The last case leaves the field in Persian, so this returns it to English.
  applyLook(&field, false, false);
}

}  // namespace
}  // namespace qiv::test
