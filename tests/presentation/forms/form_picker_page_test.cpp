// The form picker: the suggested section while nothing is searched, the
// matching forms by category in the order they first occur, the Draft and
// Suggested chips, the search rules, the empty panel, and the choice.
//
// A user reaches the picker from a patient's forms page ("/patients/:id/forms",
// PatientFormsPage), which pushes it through the registered FormPickerPages
// and awaits the choice; the app test of the patient's forms goes that way.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <QListView>
#include "presentation/features/forms/form_picker_page.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

FormTemplate pickable(const QString& id, FormCategory category, const QString& en, const QString& fa,
                      const QString& descriptionEn = {}) {
  FormTemplate t;
  t.id = id;
  t.code = id;
  t.category = category;
  t.titleEn = en;
  t.titleFa = fa;
  t.descriptionEn = descriptionEn;
  return t;
}

class FormPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    const FormTemplate consentA =
        pickable("a", FormCategory::consent, "Extraction consent", QStringLiteral(u"رضایت کشیدن دندان"));
    const FormTemplate history = pickable("b", FormCategory::admission, "Medical History",
                                          QStringLiteral(u"سابقهٔ پزشکی"), "Allergies and medicines");
    const FormTemplate consentC =
        pickable("c", FormCategory::consent, "Implant consent", QStringLiteral(u"رضایت ایمپلنت"));
    input_.templates = {consentA, history, consentC};
    input_.outstanding = {history, consentC};
    input_.draftCodes = {QStringLiteral("c")};
    page_ = std::make_unique<FormPickerPage>(input_);
    applyLook(page_.get(), false, false);
    page_->resize(900, 700);
    page_->show();
  }
  FormPickerInput input_;
  std::unique_ptr<FormPickerPage> page_;
};

TEST_F(FormPicker, SuggestedFirstThenEveryFormByCategory) {
  EXPECT_TRUE(page_->showsSuggested());
  EXPECT_EQ(page_->shownRows(), QStringList({"suggested:b", "suggested:c", "consent:a", "consent:c", "admission:b"}));
  EXPECT_EQ(page_->shownHeadings(), QStringList({"Treatment consent", "Admission"}));
  EXPECT_EQ(page_->chipOf("suggested:b"), "");  // highlighted: no Suggested chip
  EXPECT_EQ(page_->chipOf("suggested:c"), "Draft");
  EXPECT_EQ(page_->chipOf("admission:b"), "Suggested");
  EXPECT_EQ(page_->chipOf("consent:c"), "Draft");  // a draft wins over the suggestion, in both places
  EXPECT_EQ(page_->chipOf("consent:a"), "");
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_picker"), page_.get(),
      [this](bool fa, bool dark) { applyLook(page_.get(), fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral(u"انتخاب فرم") : QStringLiteral("Choose a form")}; });
}

TEST_F(FormPicker, TheSearchTable) {
  struct Case {
    QString query;
    QStringList rows;
  };
  const Case cases[] = {
      {QStringLiteral("   "), {"suggested:b", "suggested:c", "consent:a", "consent:c", "admission:b"}},
      {QStringLiteral("HISTORY"), {"admission:b"}},    // a query hides the suggested section
      {QStringLiteral("medicines"), {"admission:b"}},  // the description, any case
      {QStringLiteral(u"ایمپلنت"), {"consent:c"}},
      {QStringLiteral("consent"), {"consent:a", "consent:c"}},
      {QStringLiteral("xyz"), {}},
  };
  for (const Case& c : cases) {
    page_->setQuery(c.query);
    EXPECT_EQ(page_->shownRows(), c.rows) << c.query.toStdString();
    EXPECT_EQ(page_->showsEmpty(), c.rows.isEmpty()) << c.query.toStdString();
    if (c.rows.isEmpty()) EXPECT_TRUE(page_->shownHeadings().isEmpty());
  }
  // The categories in the order they first occur among the matches.
  FormTemplate later = pickable("d", FormCategory::admission, "Implant history", QStringLiteral(u"سابقهٔ ایمپلنت"));
  input_.templates.prepend(later);
  page_ = std::make_unique<FormPickerPage>(input_);
  applyLook(page_.get(), false, false);
  page_->setQuery(QStringLiteral("implant"));
  EXPECT_EQ(page_->shownHeadings(), QStringList({"Admission", "Treatment consent"}));
}

TEST_F(FormPicker, ATapChoosesTheForm) {
  QSignalSpy chosen(page_.get(), &FormPickerPage::chosen);
  const QRect heading = page_->list()->visualRect(page_->list()->model()->index(0, 0));
  QTest::mouseClick(page_->list()->viewport(), Qt::LeftButton, {}, heading.center());
  EXPECT_EQ(chosen.size(), 0) << "a heading chooses nothing";
  const QRect row = page_->rowRect("admission:b");
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(page_->list()->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.first().first().value<FormTemplate>().id, "b");
}

}  // namespace
}  // namespace qiv::test
