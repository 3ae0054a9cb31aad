/*
 * Checks how a date of birth is typed, read and shown, in the Jalali and the Gregorian calendar.
 * Some tests call the parsers and the age text directly; the others click a DobField, catch the
 * dialog it hands over through dialogOpened, type into it and press the button named done. An
 * accepted date lands in the field, which emits changed; a refused one leaves the dialog open with
 * an error text and the field as it was. The default QLocale decides which of the two dialogs
 * opens.
 */
#include "presentation/features/patients/dob_entry.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace qiv {
namespace {

TEST(JalaliDobTest, OnlyRealPlausibleJalaliDatesAreRead) {
  // 1403 is a Jalali leap year (Esfand has 30 days), 1402 is not.
  const JalaliDate today = JalaliDate::fromDateTime(DateTime::now());
  // Stepping by Julian day carries tomorrow over a month or year end, e.g. from 1402/12/29 to
  // 1403/1/1, where adding 1 to the day would give a date that doesn't exist.
  const JalaliDate tomorrow = JalaliDate::fromJulianDay(today.julianDay() + 1);
  // The first six Jalali months have 31 days, so 6/31 passes, and the seventh has 30, so 7/31
  // fails. The second and third rows use Persian and Arabic-Indic digits. The last two rows move
  // with the clock: today still counts as a birth date, tomorrow doesn't.
  const struct {
    QString y, m, d;
    bool ok;
  } cases[] = {
      {"1370", "1", "1", true},
      {"۱۳۷۰", "۶", "۳۱", true},
      {"١٣٧٠", "٢", "٣", true},
      {"1403", "12", "30", true},
      {"1402", "12", "30", false},
      {"1370", "7", "31", false},
      {"1370", "13", "1", false},
      {"1370", "1", "0", false},
      {"1199", "1", "1", false},
      {"1370", "", "1", false},
      {"13x0", "1", "1", false},
      {QString::number(today.year), QString::number(today.month), QString::number(today.day), true},
      {QString::number(tomorrow.year), QString::number(tomorrow.month), QString::number(tomorrow.day), false},
  };
  for (const auto& c : cases) {
    const auto date = parseJalaliDob(c.y, c.m, c.d);
    EXPECT_EQ(date.has_value(), c.ok) << c.y.toStdString() << "/" << c.m.toStdString() << "/" << c.d.toStdString();
  }
  // The loop sees just whether a date came back; this pins which one: 1370/1/1 is 21 March 1991.
  const auto date = parseJalaliDob(QStringLiteral("1370"), QStringLiteral("1"), QStringLiteral("1"));
  ASSERT_TRUE(date);
  EXPECT_EQ(date->toQDateTime().date(), QDate(1991, 3, 21));
}

TEST(JalaliDobTest, AgeLineInBothLanguages) {
  const DateTime today = DateTime::now();
  const DateTime born =
      DateTime::local(today.year(), today.toQDateTime().date().month(), today.toQDateTime().date().day());
  EXPECT_EQ(dobAgeText(born, false), QStringLiteral("0 yrs"));
  // On 29 February addYears falls back to the 28th, so the birthday has been reached and the age
  // is still one full year.
  const QDate d = QDate::currentDate().addYears(-1);
  EXPECT_EQ(dobAgeText(DateTime::local(d.year(), d.month(), d.day()), false), QStringLiteral("1 yr"));
  const QDate e = QDate::currentDate().addYears(-34);
  EXPECT_EQ(dobAgeText(DateTime::local(e.year(), e.month(), e.day()), true), QStringLiteral("۳۴ سال"));
}

// Swaps the process-wide default locale and restores it on destruction, also when a fatal
// assertion leaves the test early, so later tests don't inherit Persian.
class FaLocale {
 public:
  FaLocale() { QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran)); }
  ~FaLocale() { QLocale::setDefault(before_); }

 private:
  // A default-constructed QLocale takes the current default, and members are initialised before
  // the constructor body runs, so this holds the locale from before the switch.
  QLocale before_;
};

TEST(JalaliDobTest, ThePersianFieldPicksATypedJalaliDate) {
  // Stands before the field so that the field is both built and destroyed while Persian is the
  // default.
  FaLocale fa;
  DobField field;
  field.resize(320, 90);
  field.show();
  EXPECT_EQ(field.shownText(), QStringLiteral("برای انتخاب کلیک کنید"));
  QDialog* opened = nullptr;
  QObject::connect(&field, &DobField::dialogOpened, [&](QDialog* d) { opened = d; });
  QSignalSpy changed(&field, &DobField::changed);
  // The test carries on after this click with the dialog still open, so the field has to open it
  // without a blocking exec().
  QTest::mouseClick(&field, Qt::LeftButton);
  auto* dialog = qobject_cast<JalaliDobDialog*>(opened);
  ASSERT_NE(dialog, nullptr);
  // Starts at 1370/1/1 with the preview shown, in the screen's digits.
  EXPECT_EQ(dialog->yearField()->text(), QStringLiteral("۱۳۷۰"));
  EXPECT_EQ(dialog->monthField()->text(), QStringLiteral("۱"));
  EXPECT_FALSE(dialog->previewText().isEmpty());

  auto* done = dialog->findChild<QPushButton*>(QStringLiteral("done"));
  // No month has a day 40, and year and month keep their valid starting values, so the refusal
  // comes from the day alone.
  dialog->dayField()->setText(QStringLiteral("40"));
  QTest::mouseClick(done, Qt::LeftButton);
  EXPECT_EQ(dialog->errorText(), QStringLiteral("تاریخ نامعتبر است"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(changed.count(), 0);

  QDir().mkpath(qiv::test::testBuildDir() + QStringLiteral("/../shots"));
  // With the old text selected, the first key replaces the 40 instead of adding to it.
  dialog->dayField()->selectAll();
  QTest::keyClicks(dialog->dayField(), QStringLiteral("1"));
  // keyClicks works with Latin-1 characters and can't type this digit, so a key press that carries
  // it as text is sent by hand.
  QKeyEvent five(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("٥"));  // an Arabic-Indic five
  QApplication::sendEvent(dialog->dayField(), &five);
  EXPECT_EQ(dialog->dayField()->text(), QStringLiteral("۱۵")) << "digits typed in any script show Persian";
  EXPECT_TRUE(dialog->errorText().isEmpty());
  test::savePicture(dialog->grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/dob_dialog_fa.png"));
  QTest::mouseClick(done, Qt::LeftButton);
  // Fatal on purpose: the value is dereferenced next. A count of one also shows that the refused
  // attempt emitted nothing.
  ASSERT_EQ(changed.count(), 1);
  // Day 15 is 14 days after 21 March 1991, hence 4 April.
  EXPECT_EQ(field.value()->toQDateTime().date(), QDate(1991, 4, 4));
  EXPECT_TRUE(field.ageText().endsWith(QStringLiteral(" سال")));
  test::savePicture(field.grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/dob_field_fa.png"));

  EXPECT_EQ(field.clearButton()->accessibleName(), QStringLiteral("پاک کردن تاریخ"));
  QTest::mouseClick(field.clearButton(), Qt::LeftButton);
  // Clearing is a change too, so it emits the signal once more.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(field.value());
  EXPECT_TRUE(field.ageText().isEmpty());
}

TEST(GregorianDobTest, TypedDatesAreReadAsTypedOrRefused) {
  const QDate today = ClinicClock::today().toQDateTime().date();
  const QDate tomorrow = today.addDays(1);
  // The month comes first, and slash, hyphen and dot all separate. Two-digit years get their
  // century from the parser: 85 becomes 1985, 05 becomes 2005. 29 February passes in 2000, a leap
  // year, and fails in 1999.
  const struct {
    const char* typed;
    QDate expected;  // null: refused
  } cases[] = {
      {"5/14/85", QDate(1985, 5, 14)},
      {"5/14/1985", QDate(1985, 5, 14)},
      {"05-14-1985", QDate(1985, 5, 14)},
      {" 12.31.99 ", QDate(1999, 12, 31)},
      {"1/1/05", QDate(2005, 1, 1)},
      {"2/29/2000", QDate(2000, 2, 29)},
      {"2/29/1999", QDate()},
      {"2/30/30", QDate()},
      {"13/1/1990", QDate()},
      {"0/1/1990", QDate()},
      {"1/1/1850", QDate()},
      {"1/1/985", QDate()},
      {"1985", QDate()},
      {"", QDate()},
  };
  for (const auto& c : cases) {
    const auto date = parseGregorianDob(QString::fromUtf8(c.typed), today);
    // A refusal is mapped to a null QDate, and two null dates compare equal, so one comparison
    // covers both accepted and refused rows.
    EXPECT_EQ(date ? date->toQDateTime().date() : QDate(), c.expected) << c.typed;
  }
  // Today's two-digit year is this year; tomorrow is no birth date, and not a century back either.
  const auto typedOn = [](const QDate& d) { return d.toString(QStringLiteral("M/d/yy")); };
  const auto now = parseGregorianDob(typedOn(today), today);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->toQDateTime().date(), today);
  EXPECT_FALSE(parseGregorianDob(typedOn(tomorrow), tomorrow));
}

TEST(GregorianDobTest, TheEnglishFieldKeepsATypedDateAndRefusesAnImpossibleOne) {
  DobField field;
  field.resize(320, 90);
  field.show();
  QDialog* opened = nullptr;
  QObject::connect(&field, &DobField::dialogOpened, [&](QDialog* d) { opened = d; });
  QSignalSpy changed(&field, &DobField::changed);
  // Opens a dialog, replaces its text and presses done. Clearing opened first means a click that
  // opens nothing gives null and not the dialog of the call before.
  const auto typeDate = [&](const QString& typed) -> GregorianDobDialog* {
    opened = nullptr;
    QTest::mouseClick(&field, Qt::LeftButton);
    auto* dialog = qobject_cast<GregorianDobDialog*>(opened);
    if (!dialog) return nullptr;
    dialog->dateField()->selectAll();
    QTest::keyClick(dialog->dateField(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->dateField(), typed);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("done")), Qt::LeftButton);
    return dialog;
  };
  GregorianDobDialog* dialog = typeDate(QStringLiteral("5/14/85"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(field.value()->toQDateTime().date(), QDate(1985, 5, 14));
  // Typed with two digits, shown with four, so the user can see which century was picked.
  EXPECT_TRUE(field.shownText().contains(QStringLiteral("1985"))) << field.shownText().toStdString();

  QPointer<GregorianDobDialog> refused = typeDate(QStringLiteral("2/30/30"));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->isVisible());
  EXPECT_EQ(refused->errorText(), QStringLiteral("Invalid date"));
  // The refused date neither emits changed nor touches the value set by the first dialog.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(field.value()->toQDateTime().date(), QDate(1985, 5, 14));
  QDir().mkpath(qiv::test::testBuildDir() + QStringLiteral("/../shots"));
  test::savePicture(refused->grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/dob_dialog_en_refused.png"));
  // Typing again takes the message away; Cancel keeps the date.
  QTest::keyClick(refused->dateField(), Qt::Key_Backspace);
  EXPECT_TRUE(refused->errorText().isEmpty());
  refused->reject();
  EXPECT_EQ(field.value()->toQDateTime().date(), QDate(1985, 5, 14));
}

}  // namespace
}  // namespace qiv
