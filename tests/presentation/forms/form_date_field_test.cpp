// The forms' date field: the English calendar's span and its first day
// clamped into it, the box's text (the day, or "Pick a date"), the clear
// button only while a day is set, "Required" only when the owner says so,
// and in Persian the Jalali dialog whose day is reported (a cancel reports
// nothing); every look.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "presentation/features/forms/form_date_field.h"
#include "presentation/features/forms/form_jalali_date_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// calendarSpan takes whole years from today's date and ignores its month and day: for 28 December
// 2026 the bounds are 1 January 1906 (2026 - 120) and 1 January 2046 (2026 + 20).
TEST(FormDateFieldSpan, TheCalendarRunsFromJanuaryFirst120YearsBackTo20AheadWithTheFirstDayInside) {
  const DateTime today = DateTime::local(2026, 12, 28);
  const DateTime first = DateTime::local(1906, 1, 1);
  const DateTime last = DateTime::local(2046, 1, 1);
  // With no day set, the calendar starts on today. A set day loses its time of day (15:30 becomes
  // midnight), and one outside the span moves to the nearer bound. 1 June 2046 is in the last year
  // but past its first day, so it becomes 1 January; the bound itself is inside and stays.
  const struct {
    std::optional<DateTime> current;
    DateTime initial;
  } cases[] = {
      {std::nullopt, today},
      {DateTime::local(1990, 4, 2, 15, 30), DateTime::local(1990, 4, 2)},
      {DateTime::local(1850, 6, 1), first},
      {DateTime::local(2046, 6, 1), last},
      {DateTime::local(2046, 1, 1), last},
  };
  for (const auto& c : cases) {
    const FormDateField::Span span = FormDateField::calendarSpan(today, c.current);
    EXPECT_EQ(span.first, first);
    EXPECT_EQ(span.last, last);
    EXPECT_EQ(span.initial, c.initial) << (c.current ? c.current->toIso8601String().toStdString() : "none");
  }
}

// Holds the field inside a shown host widget and collects each day it reports. The layout gives
// field_ to host_, so the raw pointer is valid only until TearDown.
class DateField : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host_.get());
    field_ = new FormDateField;
    // A fixed clock keeps the Persian test's opening day the same on whatever day the tests run.
    field_->setNow([] { return DateTime::local(2024, 3, 9, 10); });
    column->addWidget(field_);
    column->addStretch(1);
    QObject::connect(field_, &FormDateField::changed,
                     [this](const std::optional<DateTime>& day) { reported_.push_back(day); });
    host_->resize(420, 160);
    applyLook(host_.get(), false, false);
    host_->show();
  }
  // The host and its field go here, while reported_, which the connected lambda writes to, is
  // still alive.
  void TearDown() override { host_.reset(); }
  std::unique_ptr<QWidget> host_;
  FormDateField* field_ = nullptr;
  std::vector<std::optional<DateTime>> reported_;
};

TEST_F(DateField, TheBoxShowsTheDayOrAskForOneAndClearsToNone) {
  EXPECT_EQ(field_->box()->text(), "Pick a date");
  EXPECT_FALSE(field_->clearButton()->isVisibleTo(host_.get())) << "nothing to clear";
  EXPECT_FALSE(field_->requiredLabel()->isVisibleTo(host_.get())) << "the field never decides it by itself";
  field_->setDate(DateTime::local(2024, 3, 9));
  EXPECT_EQ(field_->box()->text(), AppDate::formatFor(DateTime::local(2024, 3, 9), false));
  ASSERT_TRUE(field_->clearButton()->isVisibleTo(host_.get()));
  EXPECT_EQ(field_->clearButton()->text(), "Clear date");
  // The click only reports an empty day. date() changes when the owner answers with setDate, so
  // the clear button is still there for the read-only step below.
  QTest::mouseClick(field_->clearButton(), Qt::LeftButton);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_FALSE(reported_[0].has_value());
  EXPECT_EQ(field_->date(), DateTime::local(2024, 3, 9)) << "the owner keeps the day";
  field_->setShowRequired(true);
  EXPECT_TRUE(field_->requiredLabel()->isVisibleTo(host_.get()));
  EXPECT_EQ(field_->requiredLabel()->text(), "Required");
  field_->setReadOnly(true);
  QTest::mouseClick(field_->clearButton(), Qt::LeftButton);
  EXPECT_EQ(reported_.size(), 1u) << "read-only reports nothing";
}

TEST_F(DateField, InPersianTheJalaliDialogOpensOnTheDayAndItsChoiceIsReported) {
  applyLook(host_.get(), true, false);
  EXPECT_EQ(field_->box()->text(), QStringLiteral(u"انتخاب تاریخ"));
  // The cancel pass comes first so that an empty reported_ proves it silent; after the accepted
  // pass exactly one report may exist.
  for (const bool accept : {false, true}) {
    QTest::mouseClick(field_->box(), Qt::LeftButton);
    FormJalaliDateDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = host_->findChild<FormJalaliDateDialog*>()) && dialog->isVisible(); }));
    // No day yet: today (9 March 2024 is 19 Esfand 1402), in the screen's digits.
    EXPECT_EQ(dialog->yearField()->text(), QStringLiteral("۱۴۰۲"));
    EXPECT_EQ(dialog->monthField()->text(), QStringLiteral("۱۲"));
    EXPECT_EQ(dialog->dayField()->text(), QStringLiteral("۱۹"));
    if (accept) {
      // Latin digits are typed although the box shows Persian ones, so the dialog has to read
      // both. 29 Esfand is the last day of 1402, which is not a leap year.
      dialog->dayField()->setText(QStringLiteral("29"));
      QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    } else {
      dialog->reject();
    }
    // The next pass looks the dialog up by type, so the old one must be gone or it would be found
    // again.
    ASSERT_TRUE(waitUntil([&] { return !host_->findChild<FormJalaliDateDialog*>(); }));
    if (!accept) EXPECT_TRUE(reported_.empty()) << "a cancelled chooser changes nothing";
  }
  ASSERT_EQ(reported_.size(), 1u);
  ASSERT_TRUE(reported_[0]);
  EXPECT_EQ(*reported_[0], (JalaliDate{1402, 12, 29}.toDateTime()));
  // The field does not take over the reported day by itself; the box shows it once it is handed
  // back.
  field_->setDate(*reported_[0]);
  EXPECT_EQ(field_->box()->text(), AppDate::formatFor(*reported_[0], true));
  EXPECT_EQ(field_->clearButton()->text(), QStringLiteral(u"پاک کردن تاریخ"));
}

TEST_F(DateField, EveryLook) {
  field_->setLabel(QStringLiteral("Date of visit"));
  field_->setDate(DateTime::local(2024, 3, 9));
  field_->setShowRequired(true);
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_date_field"), host_.get(),
      [this](bool fa, bool dark) { applyLook(host_.get(), fa, dark); },
      [](bool fa) {
        // The same stored day, 9 March 2024, must appear with the year 1402 in Persian digits and
        // 2024 in English.
        return fa ? QStringList{QStringLiteral(u"پاک کردن تاریخ"), QStringLiteral(u"الزامی"), QStringLiteral(u"۱۴۰۲")}
                  : QStringList{"Clear date", "Required", "2024", "Date of visit"};
      });
}

}  // namespace
}  // namespace qiv::test
