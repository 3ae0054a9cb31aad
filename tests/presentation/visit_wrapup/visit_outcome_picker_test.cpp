// The visit outcome picker driven by clicks: a choice, the chosen one
// cleared, read only, the fourth option shown only where it applies; and its
// look in both languages, light and dark.

#include "presentation/features/visit_wrapup/elements/visit_outcome_picker.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

using Choice = std::optional<VisitOutcome>;

struct Picked {
  QList<Choice> choices;
};

// Records each choice the picker reports, a cleared one as nullopt. The record deletes itself with
// the picker, so callers must neither free it nor use it after the picker is gone.
Picked* follow(VisitOutcomePicker& picker) {
  auto* picked = new Picked;
  QObject::connect(&picker, &VisitOutcomePicker::changed, &picker, [picked](Choice c) { picked->choices.append(c); });
  QObject::connect(&picker, &QObject::destroyed, [picked] { delete picked; });
  return picked;
}

// ASSERT_TRUE leaves only this helper: with a missing option the failure is recorded, the click is
// skipped and the calling test goes on.
void tap(VisitOutcomePicker& picker, VisitOutcome outcome) {
  QWidget* option = picker.optionFor(outcome);
  ASSERT_TRUE(option);
  QTest::mouseClick(option, Qt::LeftButton, {}, option->rect().center());
}

TEST(VisitOutcomePicker, AChoiceIsReportedAndTheChosenOneTappedAgainClearsIt) {
  VisitOutcomePicker picker;
  picker.resize(600, 60);
  picker.show();
  Picked* picked = follow(picker);
  tap(picker, VisitOutcome::done);
  EXPECT_EQ(picked->choices, QList<Choice>{VisitOutcome::done});
  EXPECT_EQ(picker.value(), std::nullopt) << "the picker shows the value it is given, not its own tap";
  // The test acts as the picker's owner here, since a tap only reports and the shown value changes
  // through setValue.
  picker.setValue(VisitOutcome::partial);
  tap(picker, VisitOutcome::partial);
  // The clear just reported was not written back, so partial is still shown and this tap reports
  // notDone as a new choice.
  tap(picker, VisitOutcome::notDone);
  EXPECT_EQ(picked->choices, (QList<Choice>{VisitOutcome::done, std::nullopt, VisitOutcome::notDone}));
  auto* partial = qobject_cast<QAbstractButton*>(picker.optionFor(VisitOutcome::partial));
  ASSERT_TRUE(partial);
  EXPECT_TRUE(partial->isChecked()) << "a tap leaves the shown value as it was";
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(picker.optionFor(VisitOutcome::done))->isChecked());
  // The keyboard chooses too.
  QWidget* done = picker.optionFor(VisitOutcome::done);
  done->setFocus();
  // Partial is still the value, so Space on done reports done; had done been the value, it would
  // have been a clear.
  QTest::keyClick(done, Qt::Key_Space);
  EXPECT_EQ(picked->choices.last(), Choice(VisitOutcome::done));
}

TEST(VisitOutcomePicker, ReadOnlyItShowsTheValueAndIgnoresTaps) {
  VisitOutcomePicker picker;
  picker.show();
  Picked* picked = follow(picker);
  picker.setValue(VisitOutcome::notDone);
  picker.setReadOnly(true);
  // Both kinds of tap are tried, one on another option and one on the chosen one, so neither a
  // choice nor a clear gets through.
  tap(picker, VisitOutcome::done);
  tap(picker, VisitOutcome::notDone);
  EXPECT_TRUE(picked->choices.isEmpty());
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(picker.optionFor(VisitOutcome::notDone))->isChecked());
}

TEST(VisitOutcomePicker, NoClinicalWorkIsOfferedOnlyWhereItApplies) {
  VisitOutcomePicker picker;
  picker.show();
  // The value may be one whose option is hidden. There is then no widget for it, and the picker
  // does not fall back to another option.
  picker.setValue(VisitOutcome::noClinicalWork);
  EXPECT_FALSE(picker.optionFor(VisitOutcome::noClinicalWork));
  for (VisitOutcome o : {VisitOutcome::done, VisitOutcome::partial, VisitOutcome::notDone})
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(picker.optionFor(o))->isChecked()) << "no shown option is chosen";
  // The value is not set again here: the picker kept it while the option was hidden, so the option
  // appears already checked.
  picker.setShowNoClinicalWork(true);
  ASSERT_TRUE(picker.optionFor(VisitOutcome::noClinicalWork));
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(picker.optionFor(VisitOutcome::noClinicalWork))->isChecked());
}

TEST(VisitOutcomePicker, ItLooksRightInBothLanguagesLightAndDark) {
  QWidget page;
  page.resize(640, 90);
  // The page is the parent and deletes the picker, so there is no delete here.
  auto* picker = new VisitOutcomePicker(&page);
  picker->setGeometry(16, 16, 600, 60);
  // With the fourth option on, the fullest row has to fit the 600 px set above.
  picker->setShowNoClinicalWork(true);
  // A chosen value puts both checked and unchecked options in every look.
  picker->setValue(VisitOutcome::partial);
  page.show();
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup"), QStringLiteral("outcome_picker"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("انجام شد"), QStringLiteral("بخشی انجام شد"),
                                QStringLiteral("بدون کار بالینی")}
                  : QStringList{QStringLiteral("Done"), QStringLiteral("Partly done"), QStringLiteral("Not done"),
                                QStringLiteral("No clinical work")};
      });
}

}  // namespace
}  // namespace qiv::test
