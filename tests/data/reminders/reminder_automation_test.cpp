#include "data/reminders/reminder_automation.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Runs first in its process: nothing has installed a hook yet.
TEST(ReminderAutomationTest, NoHooksUntilInstalled) {
  EXPECT_FALSE(ReminderAutomation::installedCopy());
  EXPECT_FALSE(ReminderAutomation::worksOn());
}

TEST(ReminderAutomationTest, TheCopyIsAskedAtEveryReadAndALaterInstallReplacesBoth) {
  int asked = 0;
  ReminderAutomation::install(
      [&asked] {
        ++asked;
        return ReminderCopy{QStringLiteral("Reminder %1").arg(asked), [](const DateTime&) { return QString(); }};
      },
      [](int weekday) { return weekday != 5; });
  EXPECT_EQ(ReminderAutomation::installedCopy()->subject, "Reminder 1");
  EXPECT_EQ(ReminderAutomation::installedCopy()->subject, "Reminder 2");
  ASSERT_TRUE(ReminderAutomation::worksOn());
  EXPECT_FALSE(ReminderAutomation::worksOn()(5));
  EXPECT_TRUE(ReminderAutomation::worksOn()(6));

  ReminderAutomation::install([] { return ReminderCopy{QStringLiteral("Other"), {}}; }, {});
  EXPECT_EQ(ReminderAutomation::installedCopy()->subject, "Other");
  EXPECT_FALSE(ReminderAutomation::worksOn());  // replaced by an unset test
  EXPECT_EQ(asked, 2);

  ReminderAutomation::install({}, {});
  EXPECT_FALSE(ReminderAutomation::installedCopy());
}

}  // namespace
}  // namespace qiv
