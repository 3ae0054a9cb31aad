/*
 * Checks that a MoneyContext writes amounts, percents and digits in the language of a widget's
 * locale or of a given flag, and that an installed money text takes over its amounts. The
 * installed function is shared by all contexts, so each test first sets it aside through a guard.
 * The guard puts it back when the test ends, which keeps the tests independent of each other's
 * order.
 */
#include "core/utils/money_context.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QWidget>

namespace qiv {
namespace {

// The clinic's money text, which the test program installs as the app does,
// is set aside for a test of what the context writes without one.
class WithoutClinicMoneyText {
 public:
  // setMoneyText hands back the function it replaces, which is kept here for the destructor to
  // install again.
  WithoutClinicMoneyText() : kept_(MoneyContext::setMoneyText(nullptr)) {}
  ~WithoutClinicMoneyText() { MoneyContext::setMoneyText(std::move(kept_)); }

 private:
  MoneyContext::MoneyText kept_;
};

TEST(MoneyContextTest, TakesTheLanguageFromTheScreen) {
  // Needs a name: an unnamed guard would be destroyed at the end of this statement and bring the
  // clinic's text back before the checks.
  const WithoutClinicMoneyText plain;
  QWidget persian;
  persian.setLocale(QLocale(QStringLiteral("fa_IR")));
  QWidget english;
  english.setLocale(QLocale(QStringLiteral("en_US")));
  const MoneyContext fa(&persian);
  const MoneyContext en(&english);
  EXPECT_EQ(fa.money(1500.5), QStringLiteral("۱٬۵۰۰٫۵۰"));
  EXPECT_EQ(en.money(1500.5), QStringLiteral("1,500.50"));
  EXPECT_EQ(fa.percent(0.25), QStringLiteral("۲۵٪"));
  EXPECT_EQ(fa.localDigits(u"12:05"), QStringLiteral("۱۲:۰۵"));
  EXPECT_EQ(en.localDigits(u"12:05"), QStringLiteral("12:05"));
  // A part without a value is left out together with its separator.
  EXPECT_EQ(fa.joinParts({QStringLiteral("الف"), std::nullopt, QStringLiteral("ب")}), QStringLiteral("الف، ب"));
  EXPECT_EQ(en.sep(), QStringLiteral(" · "));
}

TEST(MoneyContextTest, UsesTheClinicsMoneyTextOnceInstalled) {
  const WithoutClinicMoneyText plain;
  MoneyContext::setMoneyText([](bool isFa, double amount, int decimals) {
    return (isFa ? QStringLiteral("ریال ") : QStringLiteral("IRR ")) + QString::number(amount, 'f', decimals);
  });
  // The installed text is shown as it comes: its Latin digits stay Latin even in a Persian
  // context.
  EXPECT_EQ(MoneyContext(true).money(12, 0), QStringLiteral("ریال 12"));
  EXPECT_EQ(MoneyContext(false).money(12.5, 1), QStringLiteral("IRR 12.5"));
  MoneyContext::setMoneyText(nullptr);
  EXPECT_EQ(MoneyContext(false).money(12.5, 1), QStringLiteral("12.5"));
}

}  // namespace
}  // namespace qiv
