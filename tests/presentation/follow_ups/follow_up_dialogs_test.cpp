// What the follow-up actions ask: the add and note dialogs, the log-call
// sheet and the rows of the assign, snooze and close sheets, driven by events.

#include "presentation/features/follow_ups/follow_up_dialogs.h"

#include "core/utils/app_date.h"
#include "domain/entities/follow_up.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_list_data.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <utility>

namespace qiv::test {
namespace {

// Opens the dialogs on a shown host widget, types and clicks in them as a user would, and reads
// back their answers. The date picker and the note question run as coroutines, so their results
// arrive through the event loop and the tests wait for them with waitUntil. The choice sheets are
// tested without a window, through the functions that build their rows and fill a list of answers
// beside them. Days are counted from one fixed date, 20 May 2031.
const DateTime kToday = DateTime::local(2031, 5, 20);

// The date picker the dialogs open, answered with its first offered day
// (`accept`) or dismissed.
bool answerPicker(QWidget* host, std::optional<QDate> day, QDate* shown = nullptr) {
  // A QPointer turns null if the dialog is deleted between two polls. Each poll also starts from
  // null and skips hidden dialogs, so a picker answered earlier isn't taken for the new one.
  QPointer<QDialog> picker;
  if (!waitUntil([&] {
        picker = nullptr;
        // Searches from the window, so the picker is found whether it hangs on the host or on the
        // window above it.
        for (QDialog* d : host->window()->findChildren<QDialog*>(QStringLiteral("booking-date-dialog")))
          if (d->isVisible()) picker = d;
        return picker != nullptr;
      }))
    return false;
  auto* calendar = picker->findChild<QCalendarWidget*>();
  // Read before anything is picked, so the caller sees the day the picker opened on.
  if (shown && calendar) *shown = calendar->selectedDate();
  // A given day is chosen and accepted; nullopt dismisses the picker. The return value says that a
  // picker appeared, not that a day was taken.
  if (day && calendar) {
    calendar->setSelectedDate(*day);
    picker->accept();
  } else {
    picker->reject();
  }
  return true;
}

// The note's counter is written in the screen's digits.
TEST(FollowUpDialogs, TheNotesCounterTakesTheScreensDigits) {
  for (const auto& [language, shown] :
       {std::pair{QLocale::English, QStringLiteral("1/500")}, std::pair{QLocale::Persian, QStringLiteral("۱/۵۰۰")}}) {
    QWidget host;
    // The locale goes on the host before the dialog is built, as the dialog takes its language and
    // digits from its parent.
    host.setLocale(QLocale(language));
    host.show();
    FollowUpAddDialog dialog(addDays(kToday, 14), &host);
    dialog.show();
    // One typed letter makes the count 1 of 500.
    QTest::keyClick(dialog.noteField(), Qt::Key_A);
    QStringList counters;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text().contains(u'/')) counters << label->text();
    // Compared with a list of one, so a second label holding a slash fails the case as well as
    // wrong digits do.
    EXPECT_EQ(counters, QStringList{shown}) << QLocale::languageToString(language).toStdString();
  }
}

TEST(FollowUpDialogs, TheAddDialogAsksWhatNeedsDoingAndWhen) {
  QWidget host;
  host.setLocale(QLocale(QLocale::English));
  host.show();
  // Opens with a due day two weeks on, 3 June, which must come back unchanged while nobody touches
  // the picker.
  FollowUpAddDialog dialog(addDays(kToday, 14), &host);
  dialog.show();
  EXPECT_EQ(dialog.due(), addDays(kToday, 14));
  EXPECT_TRUE(dialog.mineSwitch()->isChecked());
  EXPECT_FALSE(dialog.noteError()->isVisible());
  // Spaces alone count as no note: the click on Add keeps the dialog open and shows the error, and
  // the next keystroke takes the error away again.
  dialog.noteField()->setPlainText(QStringLiteral("   "));
  QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.noteError()->isVisible());
  EXPECT_EQ(dialog.noteError()->text(), "Say what needs doing");
  QTest::keyClick(dialog.noteField(), Qt::Key_A);
  EXPECT_FALSE(dialog.noteError()->isVisible());

  // Any day the picker offers, past ones too.
  QCoro::Task<> picking = dialog.pickDue();
  ASSERT_TRUE(answerPicker(&dialog, QDate(2031, 5, 2)));
  // The picker has closed by now, but the due day changes when the coroutine resumes, so it is
  // waited for rather than read at once.
  ASSERT_TRUE(waitUntil([&] { return dialog.due() == DateTime::local(2031, 5, 2); }));

  dialog.noteField()->setPlainText(QStringLiteral("  Call about the guard  "));
  dialog.mineSwitch()->setChecked(false);
  QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(dialog.answer());
  // The draft carries the trimmed note, the picked day instead of the suggested one, and false for
  // the switch turned off above.
  EXPECT_EQ(*dialog.answer(), (ManualFollowUpDraft{"Call about the guard", DateTime::local(2031, 5, 2), false}));

  // The note holds 500 characters at most.
  FollowUpAddDialog other(kToday, &host);
  // Set from code, not typed, so the limit has to act on the text itself and not on key presses.
  // 600 characters are cut to 500.
  other.noteField()->setPlainText(QString(600, u'x'));
  EXPECT_EQ(other.noteField()->toPlainText().size(), FollowUpAddDialog::kMaxNote);
}

TEST(FollowUpDialogs, TheNoteDialogSavesWhatIsTypedAndCancelGivesNothing) {
  QWidget host;
  host.setLocale(QLocale(QLocale::English));
  host.show();
  {
    FollowUpNoteDialog dialog("Note", "Only the team sees this", "Old note", &host);
    EXPECT_EQ(dialog.field()->toPlainText(), "Old note");
    // An emptied note is still an answer: Save gives an empty string, which differs from the
    // missing answer that Cancel gives.
    dialog.field()->clear();
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(*dialog.answer(), QString());
  }

  // The outer optional tells that the question has returned, the inner one what it returned. After
  // a cancel the outer is set and the inner empty; a single optional couldn't tell that from still
  // waiting.
  std::optional<std::optional<QString>> answer;
  // Takes the host and the target as parameters instead of capturing them. A coroutine keeps its
  // parameters in its own frame, while captures live in the lambda object.
  auto ask = [](QWidget* h, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
    *out = co_await askFollowUpNote(h, "Note", "Only the team sees this", "kept");
  };
  QCoro::Task<> asking = ask(&host, &answer);
  FollowUpNoteDialog* shown = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (shown = host.findChild<FollowUpNoteDialog*>()) != nullptr; }));
  shown->reject();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());
}

TEST(FollowUpDialogs, TheLogCallSheetNeedsAnOutcomeAndForCallBackADay) {
  QWidget host;
  host.setLocale(QLocale(QLocale::English));
  host.show();
  // Made on the heap because the host becomes its parent and deletes it.
  auto* sheet = new FollowUpLogCallSheet({CallOutcome::reached, CallOutcome::callBack, CallOutcome::wrongNumber},
                                         kToday, nullptr);
  sheet->setParent(&host);
  sheet->show();
  // No outcome is chosen at first, so there is nothing to save. An outcome such as a wrong number
  // turns Save on by itself and asks for no day.
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  EXPECT_FALSE(sheet->callBackButton()->isVisible());
  QTest::mouseClick(static_cast<QAbstractButton*>(sheet->chip(CallOutcome::wrongNumber)), Qt::LeftButton);
  EXPECT_EQ(sheet->selected(), CallOutcome::wrongNumber);
  EXPECT_TRUE(sheet->saveButton()->isEnabled());

  // The first "Call again later" opens the picker on today + 2 days; a
  // dismissed picker leaves Save off until a day is picked.
  QTest::mouseClick(static_cast<QAbstractButton*>(sheet->chip(CallOutcome::callBack)), Qt::LeftButton);
  // Receives the day the picker suggests, 22 May, although the picker is then dismissed.
  QDate shown;
  ASSERT_TRUE(answerPicker(sheet, std::nullopt, &shown));
  EXPECT_EQ(shown, QDate(2031, 5, 22));
  // The picker's answer has come back once it is gone.
  ASSERT_TRUE(waitUntil([&] { return host.findChildren<QDialog*>("booking-date-dialog").isEmpty(); }));
  EXPECT_TRUE(sheet->callBackButton()->isVisible());
  EXPECT_EQ(sheet->callBackButton()->text(), "Pick the day to call again");
  // The outcome stays chosen after the dismissal, yet Save is off: calling back needs its day too.
  // The button now shown opens the picker again, and the picked day turns Save on and becomes the
  // button's text.
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  sheet->callBackButton()->click();
  ASSERT_TRUE(answerPicker(sheet, QDate(2031, 5, 25)));
  ASSERT_TRUE(waitUntil([&] { return sheet->callBackDay() == DateTime::local(2031, 5, 25); }));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  EXPECT_EQ(sheet->callBackButton()->text(), AppDate::formatFor(DateTime::local(2031, 5, 25), false));
  // The note holds 500 characters at most.
  sheet->noteField()->setPlainText(QString(501, u'n'));
  EXPECT_EQ(sheet->noteField()->toPlainText().size(), FollowUpLogCallSheet::kMaxNote);
}

TEST(FollowUpDialogs, TheChoiceSheetsOfferWhatTheFollowUpAllows) {
  FollowUp f;
  f.id = QStringLiteral("f1");
  f.kind = QStringLiteral("recall");
  // With no person assigned, the role the follow-up is meant for is the highlighted row.
  f.handlerRole = QStringLiteral("dentist");
  // The third member has no name and so appears under the role, "Assistant", without a subtitle.
  // The viewer stands at the top as "Me" and isn't listed again among the people.
  const QList<FollowUpTeamMember> members{{"me", UserRole::receptionist, QStringLiteral("Sara"), std::nullopt},
                                          {"u2", UserRole::dentist, QStringLiteral("Dr Amiri"), QStringLiteral("p1")},
                                          {"u3", UserRole::assistant, std::nullopt, std::nullopt}};
  QList<FollowUpAssignee> answers;
  QStringList titles, highlighted;
  const auto rows = assignRows(false, f, members, QStringLiteral("me"), &answers);
  for (const auto& r : rows) {
    titles << r.title + (r.subtitle.isEmpty() ? QString() : " / " + r.subtitle);
    if (r.highlighted) highlighted << r.name;
  }
  EXPECT_EQ(titles, QStringList({"Me", "No one in particular", "A role", "Receptionist", "Dentist", "Assistant",
                                 "Manager", "A person", "Dr Amiri / Dentist", "Assistant"}));
  EXPECT_EQ(highlighted, QStringList({"assign:role:dentist"}));
  // Rows and answers share their positions, and the headings "A role" and "A person" take up
  // places too. That is why Dentist is answer 4 and Dr Amiri answer 8; leaving headings out of one
  // list would shift the choices.
  EXPECT_EQ(answers[0], (FollowUpAssignee{QStringLiteral("me"), std::nullopt}));
  EXPECT_EQ(answers[1], FollowUpAssignee{});
  EXPECT_EQ(answers[4], (FollowUpAssignee{std::nullopt, UserRole::dentist}));
  EXPECT_EQ(answers[8], (FollowUpAssignee{QStringLiteral("u2"), UserRole::dentist}));
  // Without members there is no "A person"; without a known user no "Me".
  QStringList bare;
  // The list of answers may be null when just the rows are wanted. Names are compared here
  // because, unlike titles, they stay the same in Persian.
  for (const auto& r : assignRows(true, FollowUp{}, {}, std::nullopt, nullptr)) bare << r.name;
  EXPECT_EQ(bare.first(), "assign:nobody");
  EXPECT_FALSE(bare.contains("assign:people"));

  QList<SnoozeChoice> choices;
  auto snooze = snoozeRows(false, f, kToday, &choices);
  EXPECT_EQ(snooze.size(), 6);
  EXPECT_EQ(snooze[0].subtitle, AppDate::formatFor(DateTime::local(2031, 5, 21), false));
  // 30 days from 20 May: 11 to the end of the month and 19 in June. The sixth row has no date of
  // its own to show.
  EXPECT_EQ(snooze[4].subtitle, AppDate::formatFor(DateTime::local(2031, 6, 19), false));
  EXPECT_TRUE(snooze[5].subtitle.isEmpty());
  // The snooze date lies before today, and the row that brings the follow-up back is still added,
  // as the seventh and last.
  f.snoozedUntil = DateTime::local(2031, 5, 1);
  snooze = snoozeRows(true, f, kToday, &choices);
  EXPECT_EQ(snooze.size(), 7);
  EXPECT_EQ(choices.last(), SnoozeChoice::wake);
  EXPECT_EQ(snooze.last().title, "همین حالا برگردد");

  QStringList reasons;
  for (const auto& r : closeReasonRows(false)) reasons << r.title;
  EXPECT_EQ(reasons, QStringList({"The patient doesn't want it", "Not needed", "Can't reach them", "Moved away",
                                  "Treated elsewhere", "Wrong number"}));
}

}  // namespace
}  // namespace qiv::test
