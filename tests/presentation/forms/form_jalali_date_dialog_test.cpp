// A form's date typed in the Jalali calendar: the day the three fields give
// as a table, and the dialog driven by keys (Persian digits, an error that
// typing clears, the preview), in every look.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include "core/utils/jalali.h"
#include "presentation/features/forms/form_jalali_date_dialog.h"
#include "presentation/features/patients/dob_entry.h"
#include "uikit/components/orvane_button.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Checks a Jalali date on its way from typed text to a picked day. The table feeds year, month and
// day texts to parseJalaliDay and compares each result with JalaliDate's own conversion. The
// second test drives a dialog that opens on a given day, where the error, the preview and the
// picked day must agree after each step. The last one builds the dialog anew inside a frame for
// each look.
TEST(FormJalaliDate, TheFieldsGiveADayOnlyWithinTheCalendar) {
  // The rows sit on both sides of each limit. Years 1200 and 1500 are accepted, 1199 and 1501 are
  // not. Month 6 has 31 days and month 7 only 30, and day 30 of month 12 exists in 1403 but not in
  // 1402.
  const struct {
    const char16_t* y;
    const char16_t* m;
    const char16_t* d;
    std::optional<JalaliDate> day;
  } cases[] = {
      {u"1199", u"1", u"1", std::nullopt},
      {u"1501", u"1", u"1", std::nullopt},
      {u"1200", u"1", u"1", JalaliDate{1200, 1, 1}},
      {u"1500", u"12", u"29", JalaliDate{1500, 12, 29}},
      {u"1403", u"12", u"30", JalaliDate{1403, 12, 30}},  // a leap year
      {u"1402", u"12", u"30", std::nullopt},
      {u"1402", u"6", u"31", JalaliDate{1402, 6, 31}},
      {u"1402", u"7", u"31", std::nullopt},
      {u"1402", u"0", u"5", std::nullopt},
      {u"1402", u"5", u"0", std::nullopt},
      {u"1402", u"", u"5", std::nullopt},
      {u"۱۴۰۲", u"۷", u"۱۵", JalaliDate{1402, 7, 15}},  // Persian digits read as Latin ones
  };
  for (const auto& c : cases) {
    const auto got = parseJalaliDay(QString::fromUtf16(c.y), QString::fromUtf16(c.m), QString::fromUtf16(c.d));
    SCOPED_TRACE(QString::fromUtf16(c.y).toStdString() + "/" + QString::fromUtf16(c.m).toStdString() + "/" +
                 QString::fromUtf16(c.d).toStdString());
    // Must stop here on a mismatch, because the next line reads the expected day whenever a day
    // was parsed.
    ASSERT_EQ(got.has_value(), c.day.has_value());
    if (got) EXPECT_EQ(*got, c.day->toDateTime());
  }
}

TEST(FormJalaliDate, TheDialogRefusesAnInvalidDayAndTypingClearsTheError) {
  QWidget host;
  applyLook(&host, true, false);
  host.resize(500, 400);
  host.show();
  FormJalaliDateDialog dialog(JalaliDate{1402, 7, 15}.toDateTime(), &host);
  dialog.show();
  // The boxes show the Persian screen's digits.
  EXPECT_EQ(dialog.yearField()->text(), QStringLiteral("۱۴۰۲"));
  EXPECT_EQ(dialog.monthField()->text(), QStringLiteral("۷"));
  EXPECT_FALSE(dialog.previewText().isEmpty());
  dialog.dayField()->clear();
  for (const QChar digit : QStringLiteral(u"3۱")) {  // a Latin digit, then one as a Persian keyboard sends it
    // The key code is unknown, so the field can only go by the event's text, as with characters
    // that have no key of their own.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(digit));
    QApplication::sendEvent(dialog.dayField(), &press);
  }
  EXPECT_EQ(dialog.dayField()->text(), QStringLiteral("۳۱"));  // whatever digits are typed show Persian
  // Month 7 has 30 days, so 31 is refused: the dialog stays open and shows no preview.
  QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.errorText(), QStringLiteral(u"تاریخ نامعتبر است"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.previewText().isEmpty());
  // Removes the last digit, turning 31 into 3. That is a valid day, so the error goes and the
  // preview returns without another press.
  QTest::keyClick(dialog.dayField(), Qt::Key_Backspace);
  EXPECT_TRUE(dialog.errorText().isEmpty());
  EXPECT_FALSE(dialog.previewText().isEmpty());
  QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog.picked());
  EXPECT_EQ(*dialog.picked(), (JalaliDate{1402, 7, 3}.toDateTime()));
}

TEST(FormJalaliDate, EveryLookOfTheDialog) {
  QWidget host;
  host.resize(420, 260);
  std::unique_ptr<FormJalaliDateDialog> dialog;
  QWidget frame;
  new QVBoxLayout(&frame);
  frame.resize(420, 260);
  frame.show();
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_jalali_date"), &frame,
      [&](bool fa, bool dark) {
        applyLook(&frame, fa, dark);
        // Built after the look is applied, so its texts and colours come from that look. Assigning
        // it deletes the previous dialog, which also leaves the frame's layout.
        dialog = std::make_unique<FormJalaliDateDialog>(JalaliDate{1402, 7, 15}.toDateTime(), &frame);
        // Turns the dialog from a window of its own into a plain child that is drawn within the
        // frame. Changing the flags hides a widget, so show() has to come afterwards.
        dialog->setWindowFlags(Qt::Widget);
        frame.layout()->addWidget(dialog.get());
        dialog->show();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"انتخاب تاریخ"), QStringLiteral(u"سال"), QStringLiteral(u"انجام شد")}
                  : QStringList{QStringLiteral("Pick a date"), QStringLiteral("Year"), QStringLiteral("Done")};
      });
  // The dialog is a child of the frame, and the frame is destroyed before the pointer because it
  // was declared later. Without this reset the dialog would be deleted twice.
  dialog.reset();
}

}  // namespace
}  // namespace qiv::test
