// The blocks of the patient's screens: the big button's two lines and its
// busy state, the readable column's width, and the message screen with and
// without its text, in every look.

#include "presentation/features/interview/patient_blocks.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <QLabel>
#include <QTest>

namespace qiv::test {
namespace {

TEST(PatientBlocks, ABigButtonShowsTwoLinesAtMostAndABusyOneCannotBeTapped) {
  int pressed = 0;
  PatientBigButton button(QStringLiteral("Go on to the questions the assistant asks about your tooth and your general "
                                         "health before you see the dentist today"),
                          [&pressed] { ++pressed; });
  button.resize(300, PatientBigButton::kHeight);
  button.show();
  // At 300 wide the label does not fit into two lines, so the rest is cut and the second line must
  // carry the ellipsis, U+2026.
  const QStringList lines = button.shownLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains(QChar(0x2026))) << lines[1].toStdString();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  button.setBusy(true);
  // A disabled widget takes no mouse click, so the count has to stay at the 1 from the click
  // before.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1) << "busy, with an action";
  EXPECT_FALSE(button.isEnabled());
  // Busy is lifted first, so that only the missing action can explain why the button is still
  // disabled.
  button.setBusy(false);
  button.setAction({});
  EXPECT_FALSE(button.isEnabled()) << "no action";
  PatientBigButton shortLabel(QStringLiteral("Start"), [] {});
  shortLabel.resize(300, PatientBigButton::kHeight);
  EXPECT_EQ(shortLabel.shownLines(), QStringList{QStringLiteral("Start")});
}

TEST(PatientBlocks, TheReadableColumnIsAtMost680WideAndCentred) {
  for (const int width : {1200, 500}) {
    PatientReadable screen(new PatientBigButton(QStringLiteral("Next"), [] {}));
    auto* words = new QLabel(QStringLiteral("Please answer a few questions."));
    screen.addChild(words);
    screen.resize(width, 700);
    screen.show();
    // The layout is worked out through events, so the sizes are read only after these have run.
    QApplication::processEvents();
    // Twenty are kept free on each side. At 1200 the limit of 680 wins over 1160; at 500 the
    // column gets 460.
    const int expected = std::min(PatientReadable::kMaxWidth, width - 40);
    EXPECT_EQ(screen.column()->width(), expected) << width;
    const int left = screen.column()->mapTo(&screen, QPoint()).x();
    // For 1200 the left edge should be near 260, for 500 near 20; ten either way are allowed.
    EXPECT_NEAR(left, (width - expected) / 2, 10) << width;
    ASSERT_NE(screen.bottomBar(), nullptr);
    // QRect's bottom() is the last row inside the rectangle, so for a height of 700 it is 699.
    EXPECT_EQ(screen.bottomBar()->geometry().bottom(), screen.height() - 1) << "the bar stays at the bottom";
  }
}

TEST(PatientBlocks, AMessageWithoutTextShowsTheMarkTheTitleAndItsChildren) {
  PatientMessage message(AppIconKind::info, QStringLiteral("Thank you"));
  message.addChild(new PatientInfoLine(AppIconKind::info, QStringLiteral("Your answers are saved for the dentist.")));
  message.resize(900, 600);
  applyLook(&message, false, false);
  message.show();
  // The label exists even without a text; it has to be hidden so that it takes no room between the
  // title and the children.
  EXPECT_FALSE(message.textLabel()->isVisibleTo(&message));
  EXPECT_TRUE(message.titleLabel()->isVisibleTo(&message));

  PatientMessage paused(AppIconKind::info, QStringLiteral("The connection dropped"),
                        QStringLiteral("Your answers are saved. Please wait a moment — it tries again by itself."));
  paused.addChild(new PatientBigButton(QStringLiteral("Try again"), [] {}));
  paused.resize(1000, 640);
  paused.show();
  // The callback restyles this same widget for each combination of language and darkness, so the
  // screen is not built anew for each look.
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("patient_message"), &paused,
      [&paused](bool fa, bool dark) { applyLook(&paused, fa, dark); },
      [](bool) { return QStringList{QStringLiteral("The connection dropped")}; });
  // The looks tried above must not carry over into the tests that follow.
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test
