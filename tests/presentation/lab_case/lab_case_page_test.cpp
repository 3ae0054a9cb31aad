/*
 * Drives the lab case page and its editor over a real store, checking both what the screen shows
 * and what the rows hold. A test puts in patients and cases, opens the page, acts through its
 * widgets or its coroutines, then waits for the cards to follow the store. Opening the editor
 * gives a task that ends when the editor closes, so a test keeps that task, works in the dialog,
 * closes it, and then runs the task to its end. The session's role decides what the page and
 * editor offer, so it is set before the page opens.
 */
#include "presentation/features/lab_case/lab_case_page.h"
#include "core/utils/calendar_date.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "domain/lab_cases/lab_case_status.h"
#include "lab_case_screen_fixture.h"
#include "presentation/features/lab_case/lab_case_card.h"
#include "presentation/features/lab_case/lab_case_editor_dialog.h"
#include "presentation/features/lab_case/lab_date_field.h"
#include "presentation/features/lab_case/lab_flask_badge.h"
#include "presentation/shared/records/record_delete.h"
#include "support/store_unit.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/layout/scroll_memory.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qiv::test {
namespace {

// Adds to the lab screen fixture the ways to open a loaded page, find a card by case id and pick a
// status as a user would.
class LabCasePageTest : public LabScreenTest {
 protected:
  // Returns a page that has both its cases and its patients' names, so a test may compare names at
  // once. The waits use EXPECT because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one.
  std::unique_ptr<LabCasePage> openPage() {
    LabCasePageDeps deps;
    deps.patients = patients_.get();
    // Reads the role when called, not when the page is built, so a test that changes the role
    // while a page is open changes that page's answer too.
    deps.labMember = [this] { return session_.role == UserRole::lab; };
    // A fixed author text for a case that has an author id, and none otherwise, so the tests need
    // no staff records.
    deps.staffBy = [](QWidget*, const std::optional<QString>& id) -> std::optional<QString> {
      return id ? std::optional<QString>(QStringLiteral("By Dr Owner")) : std::nullopt;
    };
    auto page = std::make_unique<LabCasePage>(new LabCaseBloc(*labCases_), std::move(deps));
    page->resize(1200, 820);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return page->bloc()->state().loaded(); }));
    // The patients' names come by a read of their own, which may end after
    // the cases': until then a name reads as empty, after it an id nobody
    // has reads as unknown.
    EXPECT_TRUE(waitUntil([&] { return !page->patientName(QString()).isEmpty(); }));
    return page;
  }
  // Searches both lists and gives null if neither shows the case. Tests call it again after a
  // change instead of keeping the pointer, as the page may have replaced its cards.
  static LabCaseCard* card(LabCasePage& page, const QString& id) {
    for (LabCaseCard* c : page.activeCards() + page.finishedCards())
      if (c->view().labCase.id == id) return c;
    return nullptr;
  }
  // Setting the index from code does not make a combo box send activated, which Qt keeps for the
  // user's own choice, so the signal is sent by hand. The status must be one of
  // labStatusChoices(): for another text indexOf gives -1, which leaves nothing selected.
  static void pickStatus(LabCaseCard* card, const QString& status) {
    const int index = int(labStatusChoices().indexOf(status));
    card->statusPicker()->setCurrentIndex(index);
    Q_EMIT card->statusPicker()->activated(index);
  }
};

// As a new user of the front desk: a case due in five days, then Received and its undo.
TEST_F(LabCasePageTest, TheFrontDeskAddsACaseAndMovesIt) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  auto page = openPage();
  EXPECT_TRUE(page->emptyState()->isVisible());
  EXPECT_TRUE(page->addButton()->isVisible());
  // The task stays unfinished while the editor is open. It is kept here and run to its end after
  // the save.
  auto adding = page->addCase();
  LabCaseEditorDialog* editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  // Sent today, due back in two weeks, both clinic days.
  const LabCaseDays days = labCaseDefaultDates(Clock::now());
  EXPECT_EQ(editor->sentDay(), days.sent);
  EXPECT_EQ(editor->expectedDay(), days.expected);
  // Three lower-case letters are enough to find Sara. The results arrive later, hence the wait
  // before the button is looked up by the patient's id.
  QTest::keyClicks(editor->searchField()->lineEdit(), QStringLiteral("sar"));
  ASSERT_TRUE(waitUntil([&] { return !editor->offered().isEmpty(); }));
  auto* result = editor->findChild<OrvaneButton*>(QStringLiteral("labEditor:result:p1"));
  ASSERT_TRUE(result);
  QTest::mouseClick(result, Qt::LeftButton);
  EXPECT_EQ(editor->chosenPatientText(), QStringLiteral("Sara Karimi"));
  QTest::keyClicks(editor->labField()->lineEdit(), QStringLiteral("apex dental lab"));
  // The lab's name is capitalised in the field itself, before the save.
  EXPECT_EQ(editor->labField()->lineEdit()->text(), QStringLiteral("Apex Dental Lab"));
  // The five days are added on a QDate so that a month or year end carries over, and the clinic
  // day is then rebuilt from its parts.
  const QDate due = calendarDate(days.sent).addDays(5);
  editor->setExpectedDay(DateTime::local(due.year(), due.month(), due.day()));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);  // a second press starts nothing
  runTask(std::move(adding));
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 1; }));
  // Asks the repository instead of the page: a second stored case would show here even if the list
  // had not caught up.
  EXPECT_EQ(runTask(labCases_->getLabCasesForPatient(QStringLiteral("p1"))).size(), 1);
  LabCaseCard* shown = page->activeCards().first();
  // The card's lines come in a fixed order: lab, patient, then a line that ends with the author,
  // then the due state. value() gives an empty text for a line that is not there, so a short card
  // fails the check instead of crashing.
  EXPECT_EQ(shown->lines().value(0), QStringLiteral("Apex Dental Lab"));
  EXPECT_EQ(shown->lines().value(1), QStringLiteral("Sara Karimi"));
  EXPECT_TRUE(shown->lines().value(2).endsWith(QStringLiteral(" · By Dr Owner")));
  // The id is made on saving, so it is read from the card, and copied because the card may not
  // outlive the next change.
  const QString id = shown->view().labCase.id;

  // Received shows no notice; Seated does, and its undo restores the case.
  pickStatus(shown, QStringLiteral("Received"));
  ASSERT_TRUE(waitUntil([&] { return card(*page, id)->view().labCase.status == u"Received"; }));
  EXPECT_EQ(row(id)->status, QStringLiteral("Received"));
  EXPECT_TRUE(noticeText(page.get()).isEmpty());
  pickStatus(card(*page, id), QStringLiteral("Seated"));
  // Seated counts as finished, and finished cases are not being shown, so the card leaves the page
  // altogether.
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().isEmpty(); }));
  // The list follows the stored row, which can come before the write's own
  // notice: on a loaded machine the notice was not there yet.
  ASSERT_TRUE(waitUntil([&] { return !noticeText(page.get()).isEmpty(); }));
  EXPECT_EQ(noticeText(page.get()), QStringLiteral("Lab case for \u2068Sara Karimi\u2069 marked Seated"));
  const auto undo = noticeAction(page.get());
  ASSERT_TRUE(undo);
  // Calls the notice's action directly, as a press on its button would.
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 1; }));
  // The undo goes back one step, to Received, and not to Sent, where the case began.
  EXPECT_EQ(row(id)->status, QStringLiteral("Received"));
}

TEST_F(LabCasePageTest, AnUndoLeavesAloneACaseAnotherDeviceMovedAndRestoresTheStoredText) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  // The copy keeps the case as it was first stored. The undo calls below are given this copy with
  // two statuses: the one the undo expects to find, and the one to put back.
  const LabCase c = putCase(QStringLiteral("c1"), QStringLiteral("p1"), DateTime::local(2026, 1, 20));
  auto page = openPage();
  ASSERT_TRUE(card(*page, QStringLiteral("c1")));
  runTask(page->changeStatus(QStringLiteral("c1"), QStringLiteral("Seated")));
  // Another device puts it back out at the lab before the undo.
  EXPECT_EQ(
      runTask(labCases_->updateStatusFrom(QStringLiteral("c1"), QStringLiteral("Seated"), QStringLiteral("Sent"))),
      QStringLiteral("Sent"));
  runTask(page->undoStatus(c, QStringLiteral("Seated"), QStringLiteral("Sent")));
  EXPECT_EQ(row(QStringLiteral("c1"))->status, QStringLiteral("Sent"));

  // A stored "Completed" picked again as "Seated" after a move back comes back as it was.
  runTask(labCases_->updateStatus(QStringLiteral("c1"), QStringLiteral("Received")));
  // The row holds the expected Received, so the undo goes through and writes "Completed" exactly
  // as given, not the "Seated" it is shown as.
  runTask(page->undoStatus(c, QStringLiteral("Received"), QStringLiteral("Completed")));
  EXPECT_EQ(row(QStringLiteral("c1"))->status, QStringLiteral("Completed"));
  // Earlier notices are cleared so that the text checked next can come from this undo alone.
  clearNotices(page.get());
  // The row now holds "Completed", not the "Seated" this undo expects, so the stored texts differ
  // and nothing is written. The notice names the status as the page shows it, which is Seated for
  // both.
  runTask(page->undoStatus(c, QStringLiteral("Seated"), QStringLiteral("Sent")));
  EXPECT_EQ(noticeText(page.get()),
            QStringLiteral("The lab case for \u2068Sara Karimi\u2069 is already Seated \u2014 nothing was changed."));
}

TEST_F(LabCasePageTest, ADeleteFromTheEditorCanBeUndoneUntilTheRowIsGone) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  putCase(QStringLiteral("c1"), QStringLiteral("p1"), DateTime::local(2026, 1, 20));
  auto page = openPage();
  ASSERT_TRUE(waitUntil([&] { return card(*page, QStringLiteral("c1")); }));
  auto opening = page->openCase(QStringLiteral("c1"));
  LabCaseEditorDialog* editor = openLabCaseEditor();
  ASSERT_TRUE(editor && editor->deleteButton());
  QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return RecordDelete::openConfirmation() != nullptr; }));
  // Answers yes to the confirmation. The delete and the editor's task wait for this answer, so the
  // task is run to its end after it.
  RecordDelete::openConfirmation()->done(1);
  runTask(std::move(opening));
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().isEmpty(); }));
  EXPECT_EQ(noticeText(page.get()), QStringLiteral("Lab case deleted"));
  // The delete has kept the row in the table, marked as deleted, and that is what lets the undo
  // bring the card back.
  runTask(page->undoDelete(QStringLiteral("c1")));
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 1; }));

  // A pull removed the row meanwhile: the undo says so.
  clearNotices(page.get());
  runTask(labCases_->deleteLabCase(QStringLiteral("c1")));
  // deleteLabCase() leaves a row that can still be restored, so the row is removed with SQL to
  // leave the undo nothing to find.
  onStore(*db_, [](Connection& c) { c.execute(QStringLiteral("DELETE FROM lab_cases")); });
  runTask(page->undoDelete(QStringLiteral("c1")));
  EXPECT_EQ(noticeText(page.get()), QStringLiteral("This lab case has been deleted."));
}

TEST_F(LabCasePageTest, ALabTechnicianSeesTheListButAddsAndDeletesNothing) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  // The role is set before the page opens. The inner block destroys this first page before the
  // role changes again.
  session_.role = UserRole::lab;
  {
    auto page = openPage();
    EXPECT_FALSE(page->addButton()->isVisible());
    EXPECT_TRUE(page->emptyState()->actionLabel().isEmpty());
    EXPECT_EQ(page->emptyState()->message(), QStringLiteral("Cases the clinic sends you show here."));
  }
  // The case is put in under the receptionist's role, and the role goes back to the lab before the
  // next page is opened.
  session_.role = UserRole::receptionist;
  putCase(QStringLiteral("c1"), QStringLiteral("p1"), DateTime::local(2026, 1, 20));
  session_.role = UserRole::lab;
  auto page = openPage();
  ASSERT_TRUE(waitUntil([&] { return card(*page, QStringLiteral("c1")); }));
  // No author line for the lab.
  EXPECT_FALSE(card(*page, QStringLiteral("c1"))->lines().value(2).contains(QStringLiteral("By Dr Owner")));
  auto opening = page->openCase(QStringLiteral("c1"));
  LabCaseEditorDialog* editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  // In this form of the editor the delete and change buttons are not created at all, so their
  // getters give null, while the lab's name is still there but disabled.
  EXPECT_TRUE(editor->labSeatEdit());
  EXPECT_FALSE(editor->deleteButton());
  EXPECT_FALSE(editor->changeButton());
  EXPECT_FALSE(editor->labField()->lineEdit()->isEnabled());
  // Index 1 is Received, as the stored row shows below. As with the card's picker, activated has
  // to be sent by hand.
  editor->statusBox()->setCurrentIndex(1);
  Q_EMIT editor->statusBox()->activated(1);
  QTest::keyClicks(editor->notesField()->textEdit(), QStringLiteral("Ready Friday"));
  editor->save();
  runTask(std::move(opening));
  // Status and notes are the two changes made under the lab's role, and both must reach the store
  // in one save.
  EXPECT_EQ(row(QStringLiteral("c1"))->status, QStringLiteral("Received"));
  EXPECT_EQ(row(QStringLiteral("c1"))->notes, QStringLiteral("Ready Friday"));
}

TEST_F(LabCasePageTest, TheEditorChecksItsFieldsAndClosesOverACaseDeletedElsewhere) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  auto page = openPage();
  auto adding = page->addCase();
  LabCaseEditorDialog* editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  // Saving an empty editor reports both faults at once, the lab's name on its field and the
  // patient as a notice. The editor stays open and not busy, so it can be saved again.
  editor->save();
  EXPECT_EQ(editor->labField()->shownError(), QStringLiteral("Enter the lab's name."));
  EXPECT_EQ(noticeText(editor), QStringLiteral("Please select a patient."));
  EXPECT_FALSE(editor->busy());
  // The due-back day may be the day sent, not one before it.
  editor->setExpectedDay(editor->sentDay());
  EXPECT_FALSE(editor->expectedField()->error());
  const QDate sent(editor->sentDay().year(), editor->sentDay().month(), editor->sentDay().day());
  // Goes through QDate because the day before may lie in the month before.
  const QDate before = sent.addDays(-1);
  editor->setExpectedDay(DateTime::local(before.year(), before.month(), before.day()));
  EXPECT_EQ(editor->expectedField()->error(), QStringLiteral("The due-back date can't be before the date sent."));
  // Clicking the field opens a modal calendar. The editor may itself be the active modal window,
  // so the wait goes on until the one found carries the calendar's name.
  QTest::mouseClick(editor->expectedField(), Qt::LeftButton);
  QDialog* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    picker = QApplication::activeModalWidget() ? qobject_cast<QDialog*>(QApplication::activeModalWidget()) : nullptr;
    return picker && picker->objectName() == u"booking-date-dialog";
  }));
  // The calendar starts at the day sent, so a day that the check above refuses cannot be picked
  // there.
  EXPECT_EQ(picker->findChild<QCalendarWidget*>()->minimumDate(), sent);
  picker->reject();
  // Patient and lab are filled in now, which leaves the due-back date as the one reason for the
  // next save to be refused.
  editor->pickPatient(runTask(patients_->getPatientById(QStringLiteral("p1"))).value());
  QTest::keyClicks(editor->labField()->lineEdit(), QStringLiteral("Apex"));
  editor->save();
  EXPECT_FALSE(editor->busy());
  EXPECT_TRUE(runTask(labCases_->getLabCasesForPatient(QStringLiteral("p1"))).isEmpty());
  // The refused save left the editor open, so it is cancelled first; otherwise the task would go
  // on waiting for it.
  editor->cancel();
  runTask(std::move(adding));

  // A stored "Completed" saved untouched stays "Completed".
  putCase(QStringLiteral("c1"), QStringLiteral("p1"), DateTime::local(2026, 1, 20), QStringLiteral("Completed"));
  // A "Completed" case counts as finished and has no card until finished cases are asked for.
  page->bloc()->showFinished(true);
  ASSERT_TRUE(waitUntil([&] { return card(*page, QStringLiteral("c1")); }));
  auto opening = page->openCase(QStringLiteral("c1"));
  editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  // Index 2 is Seated, the choice that "Completed" is shown as. The status is left alone here and
  // only notes are typed, so the save must not write the shown name over the stored one.
  EXPECT_EQ(editor->statusBox()->currentIndex(), 2);
  QTest::keyClicks(editor->notesField()->textEdit(), QStringLiteral("Shade A2"));
  editor->save();
  runTask(std::move(opening));
  EXPECT_EQ(row(QStringLiteral("c1"))->status, QStringLiteral("Completed"));
  EXPECT_EQ(row(QStringLiteral("c1"))->notes, QStringLiteral("Shade A2"));

  // Deleted on another device while the editor is open: Save says so and closes.
  opening = page->openCase(QStringLiteral("c1"));
  // A QPointer turns null when the dialog is destroyed, so the check after the save holds whether
  // the editor was deleted or just hidden.
  QPointer<LabCaseEditorDialog> open = openLabCaseEditor();
  ASSERT_TRUE(open);
  runTask(labCases_->deleteLabCase(QStringLiteral("c1")));
  // Waits until the page has seen the delete, so that the save is made against a case already gone
  // from the list.
  ASSERT_TRUE(waitUntil([&] { return page->finishedCards().isEmpty(); }));
  open->save();
  runTask(std::move(opening));
  EXPECT_FALSE(open && open->isVisible());
  EXPECT_EQ(noticeText(page.get()), QStringLiteral("This lab case has been deleted."));
}

TEST_F(LabCasePageTest, FinishedCasesShowOnRequestAndMoveBackWhenPickedOut) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  // Stored in lower case on purpose: it must still count as finished and be shown as Seated.
  putCase(QStringLiteral("done"), QStringLiteral("p1"), DateTime::local(2026, 1, 20), QStringLiteral("completed"));
  putCase(QStringLiteral("out"), QStringLiteral("p1"), DateTime::local(2020, 1, 20));
  auto page = openPage();
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 1; }));
  // Out since 2020: late, in the error colour.
  LabCaseCard* late = page->activeCards().first();
  EXPECT_TRUE(late->lines().value(3).endsWith(QStringLiteral(" · Overdue")));
  // The colour is compared with the theme's danger colour as resolved for this card, so the check
  // holds for whichever look is on.
  EXPECT_EQ(late->badge()->ink(), OrvaneThemeX::mc(late).danger);
  EXPECT_TRUE(page->finishedHeading().isEmpty());
  QTest::mouseClick(page->showFinishedChip(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->finishedCards().size() == 1; }));
  EXPECT_EQ(page->finishedHeading(), QStringLiteral("Finished in the last 30 days"));
  LabCaseCard* done = page->finishedCards().first();
  EXPECT_EQ(done->statusPicker()->currentText(), QStringLiteral("Seated"));
  // Moving the finished case to Received makes two active cards and empties the finished list,
  // which then shows its empty text because finished cases are still asked for.
  pickStatus(done, QStringLiteral("Received"));
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 2 && page->finishedCards().isEmpty(); }));
  EXPECT_EQ(page->finishedEmptyText(), QStringLiteral("Nothing finished in the last 30 days."));
  // The chip is a toggle: this second click turns finished cases off, and the empty text goes with
  // them.
  QTest::mouseClick(page->showFinishedChip(), Qt::LeftButton);
  EXPECT_TRUE(page->finishedEmptyText().isEmpty());
  EXPECT_FALSE(page->bloc()->state().showFinished);
}

// A long lab or patient name is cut with "…" on a narrow card, in either language.
TEST_F(LabCasePageTest, LongNamesAreCutWithAnEllipsis) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Alexandrina Maximiliana"), QStringLiteral("Montgomery-Fitzgerald"));
  addPatient(QStringLiteral("p2"), QStringLiteral("مریم‌السادات فاطمه‌زهرا"),
             QStringLiteral("حسینی‌نژاد طباطبایی‌فر"));
  // Both the lab and the patient are too long for the card, one case in Latin and one in Persian
  // script, since each label is checked for its own cut.
  putCase(QStringLiteral("a"), QStringLiteral("p1"), DateTime::local(2026, 1, 20), QStringLiteral("Sent"),
          QStringLiteral("Northern Precision Ceramics and Implant Laboratory"));
  putCase(QStringLiteral("b"), QStringLiteral("p2"), DateTime::local(2026, 1, 21), QStringLiteral("Sent"),
          QStringLiteral("لابراتوار دندانسازی پیشرفتهٔ سرامیک و ایمپلنت شمال"));
  auto page = openPage();
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 2; }));
  page->resize(480, 800);
  // Both cards are checked in both languages, so a Latin name is also cut in the right-to-left
  // layout and a Persian one in the left-to-right.
  for (const bool fa : {false, true}) {
    applyLook(page.get(), fa, false);
    for (const char* id : {"a", "b"}) {
      LabCaseCard* shown = card(*page, QString::fromLatin1(id));
      ASSERT_TRUE(shown);
      // The cut depends on the width the labels get from the layout, which may settle after the
      // resize, so it is waited for.
      ASSERT_TRUE(waitUntil([&] {
        return shown->labLabel()->shownText().contains(QChar(0x2026)) &&
               shown->patientLabel()->shownText().contains(QChar(0x2026));
      })) << id
          << " fa=" << fa;
      // text() still holds the full name and shownText() the cut one, so shortening is a matter of
      // drawing and loses nothing.
      EXPECT_EQ(shown->patientLabel()->text(), page->patientName(shown->view().labCase.patientId));
      // Maps the card's right edge into the page: a long name must be cut, not push the card past
      // the page's width.
      EXPECT_LE(shown->mapTo(page.get(), QPoint(shown->width(), 0)).x(), page->width()) << id;
    }
  }
  shootEveryLook(QStringLiteral("lab_cases"), QStringLiteral("long_names"), page.get(),
                 [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); });
  applyLook(page.get(), false, false);
}

// Leaving the page and coming back finds the list where it was left.
TEST_F(LabCasePageTest, ThePageOpensAgainWhereItWasLeft) {
  // Scroll positions outlive the page that left them, so they are forgotten before the test and
  // again at its end, to keep tests from reaching each other.
  forgetScrollPositions();
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  // Ids are padded to two digits, c00 to c23, and the due days run from 1 to 24 January, enough
  // cards to make the page scroll.
  for (int i = 0; i < 24; ++i)
    putCase(QStringLiteral("c%1").arg(i, 2, 10, QChar('0')), QStringLiteral("p1"), DateTime::local(2026, 1, 1 + i));
  int left = 0;
  {
    auto page = openPage();
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("lab-cases"));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 600; }))
        << scroll->verticalScrollBar()->maximum();
    // Halfway down is far from both ends, so neither a page left at the top nor one sent to the
    // bottom could pass for it.
    left = scroll->verticalScrollBar()->maximum() / 2;
    scroll->verticalScrollBar()->setValue(left);
  }
  // The page is gone by now. The position is found under the name of its scroll area, which a page
  // opened later shares.
  EXPECT_EQ(rememberedScrollPosition(QStringLiteral("lab-cases")), left);
  auto page = openPage();
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("lab-cases"));
  // A scroll bar cannot take a value beyond its range, and the range grows as the cards are laid
  // out, so the position is waited for.
  ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->value() == left; }))
      << scroll->verticalScrollBar()->value() << " of " << left;
  forgetScrollPositions();
}

// A read that fails once the list is shown: one error notice, the cards stay;
// before any list, the error panel with Retry, which reads again.
TEST_F(LabCasePageTest, AFailedReadIsToldOnceAndKeepsTheListShown) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  putCase(QStringLiteral("c1"), QStringLiteral("p1"), DateTime::local(2026, 1, 20));
  auto page = openPage();
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 1; }));
  clearNotices(page.get());
  // Puts a table with nothing but an id column in the real one's place, so reading the cases'
  // other columns fails while the real rows stay untouched under another name.
  const auto breakTable = [&] {
    onStore(*db_, [](Connection& c) {
      c.execute(QStringLiteral("ALTER TABLE lab_cases RENAME TO lab_cases_away"));
      c.execute(QStringLiteral("CREATE TABLE lab_cases (id TEXT)"));
      c.execute(QStringLiteral("INSERT INTO lab_cases (id) VALUES ('x')"));
    });
  };
  const auto mendTable = [&] {
    onStore(*db_, [](Connection& c) {
      c.execute(QStringLiteral("DROP TABLE lab_cases"));
      c.execute(QStringLiteral("ALTER TABLE lab_cases_away RENAME TO lab_cases"));
      c.execute(QStringLiteral("UPDATE lab_cases SET notes = 'back' WHERE id = 'c1'"));
    });
  };
  breakTable();
  ASSERT_TRUE(waitUntil([&] { return page->bloc()->state().readFailure != nullptr; }));
  EXPECT_FALSE(noticeText(page.get()).isEmpty());
  // The failure is kept beside the cases already read, so the card stays and the error panel is
  // not shown.
  EXPECT_EQ(page->activeCards().size(), 1);
  EXPECT_FALSE(page->errorView()->isVisible());
  // The same failure is not told again when another state follows it.
  clearNotices(page.get());
  // Asking for finished cases brings a new state while the failure is still there, and it must not
  // raise a second notice.
  page->bloc()->showFinished(true);
  EXPECT_TRUE(noticeText(page.get()).isEmpty());
  page->bloc()->showFinished(false);
  mendTable();
  // The card was on the page all along, so its count proves nothing; the "back" note shows that a
  // read has worked again.
  ASSERT_TRUE(waitUntil([&] {
    const LabCaseState& s = page->bloc()->state();
    return !s.cases.isEmpty() && s.cases.first().notes == std::optional<QString>(QStringLiteral("back"));
  }));
  EXPECT_EQ(page->activeCards().size(), 1);

  // A page opened over the broken table shows the panel; Retry reads again.
  breakTable();
  page.reset();
  // openPage() cannot be used here, as it waits for a loaded list. The page is built by hand with
  // the patients alone.
  LabCasePageDeps deps;
  deps.patients = patients_.get();
  auto broken = std::make_unique<LabCasePage>(new LabCaseBloc(*labCases_), std::move(deps));
  broken->show();
  ASSERT_TRUE(waitUntil([&] { return broken->bloc()->state().phase == LabCaseState::Phase::error; }));
  ASSERT_TRUE(waitUntil([&] { return broken->errorView()->isVisible(); }));
  mendTable();
  // The table is whole again before the click, so the card can come from the new read that Retry
  // starts.
  QTest::mouseClick(broken->errorView()->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return broken->activeCards().size() == 1; }));
}

TEST_F(LabCasePageTest, ThePageInEveryLook) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  addPatient(QStringLiteral("p2"), QStringLiteral("مریم"), QStringLiteral("احمدی"));
  // The due days are counted from the clinic's today, so the case that must look overdue does so
  // on whatever day the test runs.
  const DateTime today = ClinicClock::today();
  const auto day = [&](int days) {
    const QDate d = calendarDate(today).addDays(days);
    return DateTime::local(d.year(), d.month(), d.day());
  };
  // One case for each state of a card: three days late, due today, due in six days, and finished.
  // The last is ten days past its date but Seated, so it belongs to the finished list, which makes
  // three active cards and one finished.
  putCase(QStringLiteral("a"), QStringLiteral("p1"), day(-3), QStringLiteral("Sent"), QStringLiteral("Apex Lab"));
  putCase(QStringLiteral("b"), QStringLiteral("p2"), day(0), QStringLiteral("Sent"), QStringLiteral("Noor Lab"));
  putCase(QStringLiteral("c"), QStringLiteral("p1"), day(6), QStringLiteral("Received"), QStringLiteral("Bright Lab"));
  putCase(QStringLiteral("d"), QStringLiteral("p2"), day(-10), QStringLiteral("Seated"), QStringLiteral("Apex Lab"));
  auto page = openPage();
  page->bloc()->showFinished(true);
  ASSERT_TRUE(waitUntil([&] { return page->activeCards().size() == 3 && page->finishedCards().size() == 1; }));
  page->resize(1280, 900);
  shootAndCheckEveryLook(
      QStringLiteral("lab_cases"), QStringLiteral("page"), page.get(),
      [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); },
      [](bool fa) {
        // The lab's name is stored text and is expected unchanged in the Persian look, while the
        // page's own words are translated.
        return fa ? QStringList{QStringLiteral("کارهای لابراتوار"), QStringLiteral("Apex Lab"),
                                QStringLiteral("عقب‌افتاده")}
                  : QStringList{QStringLiteral("Lab Cases"), QStringLiteral("Apex Lab"), QStringLiteral("Sara Karimi"),
                                QStringLiteral("Overdue")};
      });
  auto adding = page->addCase();
  LabCaseEditorDialog* editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  editor->pickPatient(runTask(patients_->getPatientById(QStringLiteral("p1"))).value());
  shootAndCheckEveryLook(
      QStringLiteral("lab_cases"), QStringLiteral("editor"), editor,
      [&](bool fa, bool dark) {
        // The editor is a window of its own, so the look is put on both it and the page behind it.
        applyLook(page.get(), fa, dark);
        applyLook(editor, fa, dark);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("کار لابراتوار جدید"), QStringLiteral("Sara Karimi")}
                  : QStringList{QStringLiteral("New lab case"), QStringLiteral("Sara Karimi")};
      });
  // Nothing is to be saved here; closing the editor lets the task below come to its end.
  editor->cancel();
  runTask(std::move(adding));
}

}  // namespace
}  // namespace qiv::test
