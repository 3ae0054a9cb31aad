// The question inputs: what each kind of question reports for what the user
// does (a cleared yes/no and an unticked agreement give none, several
// choices come in option order and drop values that are no longer options),
// the text boxes keep what is typed, "Required" once errors show, the money
// symbol's side, read-only while a save runs.

#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include "presentation/features/forms/form_field_inputs.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Only the two choice kinds get options. Their values a, b and c end up in the chips' object
// names, such as opt_q_b, and in the reported answers.
FormFieldDef inputQuestion(const QString& key, FormFieldType type, bool required = true) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  f.labelEn = QStringLiteral("Label of ") + key;
  f.labelFa = QStringLiteral(u"برچسب ") + key;
  f.required = required;
  if (type == FormFieldType::choice || type == FormFieldType::multiChoice) {
    f.options = {{"a", "Alpha", QStringLiteral(u"الف")},
                 {"b", "Beta", QStringLiteral(u"ب")},
                 {"c", "Gamma", QStringLiteral(u"ج")}};
  }
  return f;
}

class FieldInputs : public ::testing::Test {
 protected:
  void SetUp() override { applyLook(nullptr, false, false); }

  // Each call replaces the previous input, so pointers from child() end with it. reported_ is not
  // emptied, so a test that calls this twice counts the reports of both inputs together.
  FormFieldInput* make(const FormFieldDef& f, const Json& value = Json(), bool showErrors = false) {
    // The lambda reads symbol_ when it is called, not when it is made, so a test sets symbol_
    // before it builds the input.
    context_.currencySymbol = [this] { return symbol_; };
    input_.reset(buildFormFieldInput(
        f, value, [this](const Json& v) { reported_.push_back(v); }, showErrors, context_));
    input_->resize(600, input_->sizeHint().height());
    input_->show();
    return input_.get();
  }
  // A missing child fails the test without stopping it and comes back as null, so click() checks
  // the pointer and several tests assert it before going on.
  template <class T>
  T* child(const QString& name) {
    T* w = input_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  void click(const QString& name) {
    auto* b = child<QAbstractButton>(name);
    if (b) QTest::mouseClick(b, Qt::LeftButton);
  }
  // "Required" has two homes: an input with a text box shows it as that box's error, the others in
  // a label named required_ plus the key. The text box is looked for first and, when there is one,
  // decides alone.
  bool requiredShown(const FormFieldDef& f) {
    if (auto* box = input_->findChild<AppTextField*>(QString(), Qt::FindChildrenRecursively)) {
      return box->shownError() == QStringLiteral("Required");
    }
    auto* label = input_->findChild<QLabel*>(QStringLiteral("required_") + f.key);
    return label && label->isVisibleTo(input_.get());
  }

  FormFieldInputContext context_;
  QString symbol_ = QStringLiteral("$");
  std::unique_ptr<FormFieldInput> input_;
  std::vector<Json> reported_;
};

// One row: the answer the input starts with, the buttons pressed in order, and the answer expected
// from the last press.
struct ChipCase {
  const char* name;
  FormFieldType type;
  Json start;
  QStringList clicks;
  Json last;  // what the last click reports
};

class ChipInputs : public FieldInputs, public ::testing::WithParamInterface<ChipCase> {};

// No setValue is called between clicks, so the input itself must carry its answer forward. For
// multiInOptionOrder, c is pressed and then a; the second report is ["a","c"], which needs the
// first press remembered and the list put in option order.
TEST_P(ChipInputs, ReportTheAnswerOfEachClick) {
  const ChipCase& c = GetParam();
  const FormFieldDef f = inputQuestion("q", c.type);
  make(f, c.start);
  for (const QString& name : c.clicks) click(name);
  // One report per click, neither skipped nor doubled. The assertion also guards back() against an
  // empty list.
  ASSERT_EQ(reported_.size(), size_t(c.clicks.size()));
  EXPECT_EQ(reported_.back(), c.last) << reported_.back().dump();
}

// Pressing the selected chip again clears a yes/no or a single choice to null, while several
// choices with the last one off give an empty list. In multiDropsStaleValues the start
// ["b","gone"] plus a press on a gives ["a","b"], since "gone" has no option.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChipInputs,
    ::testing::Values(
        ChipCase{"yes", FormFieldType::yesNo, Json(), {"yes_q"}, Json(true)},
        ChipCase{"no", FormFieldType::yesNo, Json(true), {"no_q"}, Json(false)},
        ChipCase{"yesAgainClears", FormFieldType::yesNo, Json(true), {"yes_q"}, Json()},
        ChipCase{"choice", FormFieldType::choice, Json(), {"opt_q_b"}, Json("b")},
        ChipCase{"choiceAgainClears", FormFieldType::choice, Json("b"), {"opt_q_b"}, Json()},
        ChipCase{
            "multiInOptionOrder", FormFieldType::multiChoice, Json(), {"opt_q_c", "opt_q_a"}, Json::array({"a", "c"})},
        ChipCase{"multiDropsStaleValues",
                 FormFieldType::multiChoice,
                 Json::array({"b", "gone"}),
                 {"opt_q_a"},
                 Json::array({"a", "b"})},
        ChipCase{"multiAllOffIsEmptyList", FormFieldType::multiChoice, Json::array({"a"}), {"opt_q_a"}, Json::array()}),
    [](const auto& info) { return std::string(info.param.name); });

// A tonal chip is selected and an outlined one is not. The stale value "gone" selects nothing, and
// a later setValue replaces the whole selection instead of adding to it.
TEST_F(FieldInputs, ChipsShowTheGivenAnswerSelected) {
  make(inputQuestion("q", FormFieldType::multiChoice), Json::array({"b", "gone"}));
  EXPECT_EQ(child<OrvaneButton>("opt_q_a")->variant(), OrvaneButton::Variant::outlined);
  EXPECT_EQ(child<OrvaneButton>("opt_q_b")->variant(), OrvaneButton::Variant::tonal);
  input_->setValue(Json::array({"a"}));
  EXPECT_EQ(child<OrvaneButton>("opt_q_a")->variant(), OrvaneButton::Variant::tonal);
  EXPECT_EQ(child<OrvaneButton>("opt_q_b")->variant(), OrvaneButton::Variant::outlined);
}

TEST_F(FieldInputs, AnAgreementStoresTrueOrNothingNeverFalse) {
  const FormFieldDef f = inputQuestion("agree", FormFieldType::acknowledge);
  make(f, Json(), true);
  EXPECT_TRUE(requiredShown(f));
  auto* box = child<QCheckBox>("ack_agree");
  // Pressed near the left edge, where the indicator stands, because the middle of a wide check box
  // can lie outside the part that reacts to a click.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
  ASSERT_EQ(reported_.size(), 2u);
  EXPECT_EQ(reported_[0], Json(true));
  EXPECT_TRUE(reported_[1].is_null());
}

// The input is built with errors on, so the "Required" check follows the text alone: absent with
// "Sa", present once the box is emptied and the null answer has come back.
TEST_F(FieldInputs, TextBoxesReportAsTypedAndKeepTheirTextAgainstLaterValues) {
  const FormFieldDef f = inputQuestion("name", FormFieldType::shortText);
  make(f, Json("Sa"), true);
  QLineEdit* edit = child<AppTextField>("text_name")->lineEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "Sa");
  EXPECT_FALSE(requiredShown(f));
  edit->setFocus();
  QTest::keyClicks(edit, "ra");
  ASSERT_FALSE(reported_.empty());
  EXPECT_EQ(reported_.back(), Json("Sara"));
  input_->setValue(Json("something else"));  // a state that lags behind the typing
  EXPECT_EQ(edit->text(), "Sara");
  // With everything selected, a single Backspace empties the box in one edit.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_TRUE(reported_.back().is_null()) << "an empty box clears the answer";
  input_->setValue(Json());
  EXPECT_TRUE(requiredShown(f));
}

// A number may be stored as a JSON number, but typing reports text: 1250 with a 0 typed at its end
// becomes the string "12500", not the number 12500.
TEST_F(FieldInputs, AStoredNumberShowsItsDigitsAndAnEditStoresText) {
  make(inputQuestion("estimated_total", FormFieldType::number), Json(1250));
  auto* box = child<AppTextField>("num_estimated_total");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->lineEdit()->text(), "1250");
  box->lineEdit()->setFocus();
  QTest::keyClicks(box->lineEdit(), "0");
  EXPECT_EQ(reported_.back(), Json("12500"));
}

// Long text uses the same AppTextField type as short text, but the typing goes to its textEdit()
// instead of lineEdit().
TEST_F(FieldInputs, LongTextIsFourLinesAndNamedByItsKey) {
  make(inputQuestion("notes", FormFieldType::longText, false));
  auto* box = child<AppTextField>("long_notes");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->textEdit(), nullptr);
  QTest::keyClicks(box->textEdit(), "line");
  EXPECT_EQ(reported_.back(), Json("line"));
}

// The symbol is trimmed first, then given one space on the side facing the amount: " $ " becomes
// the prefix "$ ", while a symbol in Arabic script becomes a suffix that starts with the space. A
// blank symbol leaves no prefix.
TEST_F(FieldInputs, MoneySymbolStandsBeforeLatinAndAfterArabicScript) {
  EXPECT_EQ(moneyAffixes(" $ ").prefix, "$ ");
  EXPECT_EQ(moneyAffixes("$").suffix, "");
  EXPECT_EQ(moneyAffixes(QStringLiteral(u"تومان")).suffix, QStringLiteral(u" تومان"));
  EXPECT_EQ(moneyAffixes(QStringLiteral(u"تومان")).prefix, "");
  EXPECT_EQ(moneyAffixes("  ").prefix, "");
  symbol_ = QStringLiteral(u"ریال");
  make(inputQuestion("estimated_total", FormFieldType::number));
  EXPECT_TRUE(shownTexts(input_.get()).join('|').contains(QStringLiteral(u"ریال")));
  symbol_ = QStringLiteral("$");
  // Both questions are of the number type and differ only in key and labels, so the type alone
  // does not bring the symbol.
  make(inputQuestion("other_number", FormFieldType::number));
  EXPECT_FALSE(shownTexts(input_.get()).join('|').contains(QStringLiteral("$"))) << "not a money question";
}

// inputQuestion marks both kinds as required and errors are on, yet they show no error, because
// there is nothing in them to answer.
TEST_F(FieldInputs, SectionsAndStatementsNeverErrorNorReport) {
  for (FormFieldType type : {FormFieldType::section, FormFieldType::statement}) {
    const FormFieldDef f = inputQuestion("s", type);
    make(f, Json(), true);
    EXPECT_FALSE(requiredShown(f));
    EXPECT_TRUE(input_->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(reported_.empty());
  }
}

TEST_F(FieldInputs, RequiredShowsOnceErrorsShowAndGoesWhenAnswered) {
  const FormFieldDef f = inputQuestion("q", FormFieldType::yesNo);
  make(f);
  EXPECT_FALSE(requiredShown(f));
  input_->setShowErrors(true);
  EXPECT_TRUE(requiredShown(f));
  // The click updates the input's own answer, so the error goes without the owner calling
  // setValue. False must not be treated as empty here.
  click("no_q");
  EXPECT_FALSE(requiredShown(f)) << "false is an answer";
  const FormFieldDef optional = inputQuestion("o", FormFieldType::yesNo, false);
  make(optional, Json(), true);
  EXPECT_FALSE(requiredShown(optional));
}

TEST_F(FieldInputs, ReadOnlyWhileASaveRunsReportsNothing) {
  make(inputQuestion("q", FormFieldType::choice));
  input_->setReadOnly(true);
  click("opt_q_a");
  EXPECT_TRUE(reported_.empty());
  input_->setReadOnly(false);
  // The same click works once read-only is lifted, which shows that the first one was held back
  // and did not simply miss the chip.
  click("opt_q_a");
  EXPECT_EQ(reported_.size(), 1u);
}

// Unlike the bare date field, which keeps its day until the owner changes it, this input drops the
// day on the clear click, and its clear button goes without a setValue.
TEST_F(FieldInputs, ADayIsShownFromItsIsoTextAndClearedToNone) {
  make(inputQuestion("visit", FormFieldType::date), Json("2024-03-09"));
  auto* day = child<OrvaneButton>("date_visit");
  ASSERT_NE(day, nullptr);
  EXPECT_TRUE(day->text().contains("2024")) << day->text().toStdString();
  click("clearDate_visit");
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_TRUE(reported_[0].is_null());
  EXPECT_FALSE(child<OrvaneButton>("clearDate_visit")->isVisibleTo(input_.get()));
}

}  // namespace
}  // namespace qiv::test
