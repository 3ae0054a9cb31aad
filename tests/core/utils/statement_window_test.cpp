/*
 * Checks that a statement window spans the calendar month around a given time, Gregorian or, with
 * the flag set, Jalali. It starts on the first of the month and ends on the first of the next,
 * which is itself outside the window. Both year ends are covered, as is the label.
 */
#include "core/utils/statement_window.h"
#include "core/utils/jalali.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace qiv {
namespace {

TEST(StatementWindowTest, GregorianMonthRollsIntoTheNextYear) {
  // A default QLocale copies the current default, which is put back as soon as the window and its
  // English label are built.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const StatementWindow w = StatementWindow::of(DateTime::local(2026, 12, 15, 18), false);
  QLocale::setDefault(before);
  EXPECT_EQ(w.start, DateTime::local(2026, 12, 1));
  EXPECT_EQ(w.end, DateTime::local(2027, 1, 1));
  EXPECT_EQ(w.label, "December 2026");
  EXPECT_TRUE(w.contains(DateTime::local(2026, 12, 31, 23, 59)));
  EXPECT_FALSE(w.contains(w.end));
}

TEST(StatementWindowTest, EsfandEndsOnTheFirstOfFarvardin) {
  const DateTime inEsfand = DateTime::local(2026, 3, 10);
  // Makes sure the sample date really lies in the twelfth month.
  ASSERT_EQ(JalaliDate::fromDateTime(inEsfand).month, 12);
  const StatementWindow w = StatementWindow::of(inEsfand, true);
  EXPECT_EQ(JalaliDate::fromDateTime(w.start), (JalaliDate{1404, 12, 1}));
  EXPECT_EQ(JalaliDate::fromDateTime(w.end), (JalaliDate{1405, 1, 1}));
  EXPECT_EQ(w.start, DateTime::local(2026, 2, 20));
  EXPECT_EQ(w.end, DateTime::local(2026, 3, 21));
  EXPECT_EQ(w.label, jalaliMonthYear(inEsfand));
  // A mid-year month ends on the first of the next month of the same year.
  const StatementWindow azar = StatementWindow::of(DateTime::local(2026, 12, 15), true);
  EXPECT_EQ(JalaliDate::fromDateTime(azar.start), (JalaliDate{1405, 9, 1}));
  EXPECT_EQ(JalaliDate::fromDateTime(azar.end), (JalaliDate{1405, 10, 1}));
}

}  // namespace
}  // namespace qiv
