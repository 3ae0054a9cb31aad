/*
 * Checks the country field and its picker, the mapping of symbols and country codes to currency
 * presets, and the currency symbol field. Most fields are children of a fixture page, whose locale
 * decides the language of a shown country name and whose destruction deletes them. A country field
 * reports a pick through its callback, while a currency field also writes the symbol into a
 * TextEditingController, so the tests read that text back beside the list the callback fills.
 */
#include "l10n/countries.h"
#include "support/painted_text.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/country_field.h"
#include "uikit/fields/currency_preset.h"
#include "uikit/fields/currency_symbol_field.h"
#include "uikit/fields/field_frame.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace qiv {
namespace {

// Searches the top-level windows for a visible picker. The visibility check passes over a
// dismissed dialog that still exists, and null means no picker is open.
CountryPickerDialog* openPicker() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<CountryPickerDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

class FieldsTest : public testing::Test {
 protected:
  void SetUp() override {
    page.setLocale(QLocale(QLocale::English));
    page.resize(500, 400);
    page.show();
  }
  QWidget page;
};

TEST_F(FieldsTest, CountryFieldShowsTheNameOfATrimmedCode) {
  auto* field = new CountryField({.value = " ir ", .label = "Country"}, &page);
  EXPECT_EQ(field->shownName(), Countries::of(QString("IR"))->english);
  EXPECT_TRUE(field->frame()->labelFloats());
  // A code that names no country leaves the shown name empty, and the label stops floating as in
  // an empty field.
  field->setValue("ZZ");
  EXPECT_EQ(field->shownName(), "");
  EXPECT_FALSE(field->frame()->labelFloats());
  // Child widgets inherit the page's locale, so changing it here is enough for the next setValue()
  // to show the Persian name.
  page.setLocale(QLocale(QLocale::Persian));
  field->setValue("ir");
  EXPECT_EQ(field->shownName(), QStringLiteral("ایران"));
}

TEST_F(FieldsTest, PickerSearchPickAndCancel) {
  QStringList changes;
  auto* field = new CountryField(
      {.value = "DE", .onChanged = [&](const QString& c) { changes << c; }, .label = "Country"}, &page);
  field->pick();
  CountryPickerDialog* dialog = openPicker();
  ASSERT_NE(dialog, nullptr);
  // IR leads the list although the field holds DE, so the current value does not decide the order.
  EXPECT_EQ(dialog->listedCodes().first(), "IR");
  EXPECT_EQ(dialog->listedCodes().size(), 250);
  dialog->reject();
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_EQ(field->value(), "DE");

  field->pick();
  dialog = openPicker();
  ASSERT_NE(dialog, nullptr);
  dialog->searchField()->lineEdit()->setFocus();
  QTest::keyClicks(dialog->searchField()->lineEdit(), "qqqq");
  EXPECT_TRUE(dialog->showsNoMatch());
  dialog->searchField()->lineEdit()->clear();
  // clear() is a programmatic change and does not emit textEdited, so the signal is sent by hand
  // to tell the search that the text is empty before "franc" is typed.
  Q_EMIT dialog->searchField()->lineEdit()->textEdited("");
  QTest::keyClicks(dialog->searchField()->lineEdit(), "franc");
  ASSERT_EQ(dialog->listedCodes(), QStringList({"FR"}));
  QListWidget* list = dialog->list();
  // visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not to
  // the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(changes, QStringList({"FR"}));
}

TEST_F(FieldsTest, DisabledCountryFieldDoesNotOpen) {
  auto* field = new CountryField({.value = "DE", .label = "Country", .enabled = false}, &page);
  // pick() is called directly, without a click that Qt would withhold from a disabled widget, so
  // the field itself has to refuse.
  field->pick();
  EXPECT_EQ(openPicker(), nullptr);
}

TEST(CurrencyPresetTest, PresetsAndOrder) {
  EXPECT_EQ(currencyPresetOf(" $ "), CurrencyPreset::dollar);
  EXPECT_FALSE(currencyPresetOf("CHF"));
  EXPECT_EQ(currencyPresetsFor(false).last(), CurrencyPreset::rial);
  EXPECT_EQ(currencyPresetsFor(true).first(), CurrencyPreset::toman);
  // mid(7) must leave exactly two entries, which also fixes the list at nine presets.
  EXPECT_EQ(currencyPresetsFor(false).mid(7), (QList<CurrencyPreset>{CurrencyPreset::toman, CurrencyPreset::rial}));
  // Every symbol has to lead back to its own preset even with a space before it and a tab after
  // it.
  for (CurrencyPreset p : currencyPresetsFor(true))
    EXPECT_EQ(currencyPresetOf(QStringLiteral(" ") + currencySymbol(p) + QStringLiteral("\t")), p);
}

TEST(CurrencyPresetTest, DefaultOfACountry) {
  // Codes are trimmed and matched in either case, as " ir " and "de" show. "US CA" begins with a
  // known code but yields nothing, so the whole text has to match.
  const struct {
    const char* code;
    std::optional<CurrencyPreset> preset;
  } cases[] = {{" ir ", CurrencyPreset::toman},
               {"de", CurrencyPreset::euro},
               {"MF", CurrencyPreset::euro},
               {"us", CurrencyPreset::dollar},
               {"PW", CurrencyPreset::dollar},
               {"gb", CurrencyPreset::pound},
               {"IQ", CurrencyPreset::iraqiDinar},
               {"ae", CurrencyPreset::uaeDirham},
               {"TR", CurrencyPreset::turkishLira},
               {"sa", CurrencyPreset::saudiRiyal},
               {"", std::nullopt},
               {"JP", std::nullopt},
               {"U", std::nullopt},
               {"US CA", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(currencyPresetForCountry(QString::fromLatin1(c.code)), c.preset) << c.code;
}

TEST_F(FieldsTest, CurrencyFieldPresetsOtherAndTypedText) {
  // The trailing space is deliberate: the text still matches the dollar preset, yet the controller
  // keeps it as typed, which shows once the typed field opens with "$ ".
  TextEditingController controller("$ ");
  QStringList changes;
  auto* field = new CurrencySymbolField(
      &controller, {.onChanged = [&](const QString& t) { changes << t; }, .label = "Currency", .maxLength = 8}, &page);
  EXPECT_FALSE(field->customMode());
  EXPECT_EQ(field->list()->currentText(), "$");
  EXPECT_TRUE(!field->typedField() || !field->typedField()->isVisible());

  // Choosing the other entry switches the mode alone. The text does not change, so nothing is
  // reported.
  field->choose(CurrencySymbolField::kOtherValue);
  EXPECT_TRUE(field->customMode());
  ASSERT_NE(field->typedField(), nullptr);
  EXPECT_EQ(field->typedField()->lineEdit()->text(), "$ ");
  EXPECT_TRUE(changes.isEmpty());

  field->choose(currencySymbol(CurrencyPreset::euro));
  EXPECT_FALSE(field->customMode());
  EXPECT_EQ(controller.text(), "€");
  EXPECT_EQ(changes, QStringList({"€"}));
  EXPECT_FALSE(field->typedField()->isVisible());

  // Text that matches no preset starts the field in custom mode, with the last entry of the list
  // selected.
  TextEditingController swiss("CHF");
  auto* custom = new CurrencySymbolField(&swiss, {.label = "Currency"}, &page);
  EXPECT_TRUE(custom->customMode());
  ASSERT_NE(custom->typedField(), nullptr);
  EXPECT_EQ(custom->typedField()->lineEdit()->text(), "CHF");
  EXPECT_EQ(custom->list()->currentIndex(), custom->list()->count() - 1);
}

// The chosen symbol stands at the start of the box in either direction, where
// every other field's value stands.
TEST_F(FieldsTest, TheChosenSymbolStandsAtTheStartOfTheBox) {
  for (const bool fa : {false, true}) {
    test::applyLook(&page, fa, false);
    TextEditingController controller(currencySymbol(CurrencyPreset::toman));
    auto* field = new CurrencySymbolField(&controller, {.label = "Currency"}, &page);
    field->setGeometry(0, 0, 400, 80);
    field->show();
    QApplication::processEvents();
    const QString shown = field->list()->currentText();
    const QList<test::PaintedRun> runs = test::paintedRuns(field);
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const test::PaintedRun& r) { return r.text == shown; });
    ASSERT_NE(run, runs.end()) << fa;
    const QPointF at = field->list()->mapTo(field, QPoint(0, 0)).toPointF() + run->at;
    // The field is 400 wide, so the middle is 200. Right to left, the left edge of the symbol must
    // lie beyond 200; left to right, its right edge must end before 200. Either way the whole
    // symbol is in the starting half.
    if (fa) EXPECT_GT(at.x(), field->width() / 2.0) << "right to left: the symbol at the right";
    else EXPECT_LT(at.x() + run->width, field->width() / 2.0) << "left to right: the symbol at the left";
    // The controller lives for one pass of the loop, so the field that points to it is deleted
    // first.
    delete field;
  }
  test::applyLook(&page, false, false);
}

TEST_F(FieldsTest, DisabledCurrencyFieldTakesNoInput) {
  TextEditingController controller("CHF");
  // "CHF" is no preset, so the typed field exists from the start and can be read below without a
  // null check.
  auto* field = new CurrencySymbolField(&controller, {.label = "Currency", .enabled = false}, &page);
  field->choose(currencySymbol(CurrencyPreset::euro));
  EXPECT_EQ(controller.text(), "CHF");
  EXPECT_FALSE(field->list()->isEnabled());
  EXPECT_FALSE(field->typedField()->lineEdit()->isEnabled());
}

}  // namespace
}  // namespace qiv
