/*
 * Checks the appointment calendar, the Jalali date dialog, the patient picker and the booking
 * warning texts by driving real widgets and comparing what they show or answer. Calendar
 * expectations are mostly written as Jalali days and converted to QDate before comparing. Dialog
 * tests start a coroutine that opens the dialog, wait until the window is exposed, then click
 * inside it. Picker tests compare the rows a sheet has read so far with the full list from
 * BookablePatients::offer, scrolling to make the sheet read further pages. The text tests feed
 * hand-built clashes to the formatting functions in English and Persian.
 */
#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "domain/patients/bookable_patients.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/calendar/jalali_calendar.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace qiv {
namespace {

// Lets a test name a day in the Jalali calendar while the widgets exchange Gregorian QDate values;
// jd(1403, 2, 25), for example, is 14 May 2024.
QDate jd(int y, int m, int d) { return JalaliDate{y, m, d}.toGregorian(); }

TEST(JalaliCalendarTest, MonthGridRangeAndEsfandOfLeapYears) {
  JalaliCalendar calendar;
  // The second argument is the first day of the week in Qt's numbering, where Monday is 1, so 6
  // means Saturday.
  calendar.setSystem(JalaliCalendar::System::jalali, 6);
  // Esfand is the month whose length depends on the leap year: 30 days in 1403 and 1436, 29 in
  // 1402 and 1437.
  for (const auto& [year, days] : std::vector<std::pair<int, int>>{{1403, 30}, {1402, 29}, {1436, 30}, {1437, 29}}) {
    calendar.setFocusedDay(jd(year, 12, 10));
    const auto [from, to] = calendar.shownRange();
    EXPECT_EQ(from, jd(year, 12, 1)) << year;
    EXPECT_EQ(to, jd(year, 12, days)) << year;
    const auto cells = calendar.cells();
    // Six rows of seven days, whatever the month's length. The days around the month fill the
    // remaining cells, so shownRange() is narrower than the dates in cells().
    ASSERT_EQ(cells.size(), 42);
    EXPECT_EQ(cells.first().date.dayOfWeek(), 6) << year;  // from a Saturday
    int inMonth = 0;
    // Each bool adds 0 or 1, so the sum counts the cells that belong to the focused month.
    for (const auto& c : cells) inMonth += c.inMonth;
    EXPECT_EQ(inMonth, days) << year;
  }
  EXPECT_EQ(calendar.weekdayLabels(), QStringList({"ش", "ی", "د", "س", "چ", "پ", "ج"}));
  // Stepping forward from Esfand lands on 1 Farvardin of the next year.
  calendar.setFocusedDay(jd(1403, 12, 10));
  EXPECT_EQ(calendar.stepped(1), jd(1404, 1, 1));
  // stepped() returns a day without moving the focus: this call still counts from Esfand 1403, not
  // from the Farvardin reached above. It answers the first of the target month, so day 10 is not
  // carried over.
  EXPECT_EQ(calendar.stepped(-12), jd(1402, 12, 1));
}

TEST(JalaliCalendarTest, BoundsFadeDaysAndStopStepping) {
  JalaliCalendar calendar;
  calendar.setSystem(JalaliCalendar::System::jalali, 6);
  // A fixed size gives the cells real rectangles for the clicks below.
  calendar.resize(360, 400);
  calendar.setFocusedDay(jd(1403, 5, 20));
  calendar.setSelectedDay(jd(1403, 5, 20));
  // The lower bound falls inside the shown month and there is no upper bound. The whole previous
  // month lies before the 10th, so stepping back is disabled while stepping forward stays
  // possible.
  calendar.setBounds(jd(1403, 5, 10), std::nullopt);
  EXPECT_FALSE(calendar.previousButton()->isEnabled());
  EXPECT_TRUE(calendar.nextButton()->isEnabled());
  // The bound is inclusive: the 10th itself is enabled. The loop also covers the cells borrowed
  // from the neighbouring months.
  for (const auto& c : calendar.cells()) EXPECT_EQ(c.enabled, c.date >= jd(1403, 5, 10));
  calendar.show();
  // Lets the pending show and layout events run before cellRect() is used to aim the clicks.
  QCoreApplication::processEvents();
  QList<QDate> tapped;
  QObject::connect(&calendar, &JalaliCalendar::daySelected, [&](const QDate& d, const QDate&) { tapped << d; });
  // Clicks the way a user would: cellRect() is in calendar coordinates, so the point is mapped
  // into the child widget found there before the event is sent. The ASSERT returns from this
  // lambda alone, not from the test.
  const auto tap = [&calendar](const QDate& day) {
    const QPoint at = calendar.cellRect(day).center();
    QWidget* cell = calendar.childAt(at);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->mapFrom(&calendar, at));
  };
  // The 9th is one day before the bound, so its click must emit nothing; the list then holds just
  // the 12th.
  tap(jd(1403, 5, 9));
  tap(jd(1403, 5, 12));
  EXPECT_EQ(tapped, QList<QDate>({jd(1403, 5, 12)}));
  // A week straddling two months keeps the focused month's flag.
  calendar.setFormat(JalaliCalendar::Format::week);
  // 31 Mordad 1403 is a Wednesday and the last day of its month. Its week runs from Saturday the
  // 27th to Friday 2 Shahrivar, so the last cell is outside the focused month.
  calendar.setFocusedDay(jd(1403, 5, 31));
  const auto week = calendar.cells();
  ASSERT_EQ(week.size(), 7);
  EXPECT_FALSE(week.last().inMonth);
  // The button names the format it would switch to, so it reads "Month" while a week is shown.
  EXPECT_EQ(calendar.formatButton()->text(), QStringLiteral("Month"));
}

TEST(JalaliCalendarTest, GregorianWeeksFromSundayWithCounts) {
  JalaliCalendar calendar;
  // In the same numbering 7 is Sunday. 1 May 2024 is a Wednesday, so the first row starts three
  // days earlier, on 28 April.
  calendar.setSystem(JalaliCalendar::System::gregorian, 7);
  calendar.setFocusedDay(QDate(2024, 5, 15));
  const auto cells = calendar.cells();
  EXPECT_EQ(cells.first().date, QDate(2024, 4, 28));
  EXPECT_EQ(calendar.shownRange(), std::make_pair(QDate(2024, 5, 1), QDate(2024, 5, 31)));
  EXPECT_EQ(calendar.stepped(1), QDate(2024, 6, 1));
  // Counts come from a callback asked by date. countFor() hands back the raw 120; the cap at "99+"
  // belongs to the marker's text.
  calendar.setVisitCounts([](const QDate& d) { return d.day() == 3 ? 120 : 0; });
  EXPECT_EQ(calendar.countFor(QDate(2024, 5, 3)), 120);
  EXPECT_EQ(VisitCountMarker::text(120, false), QStringLiteral("99+"));
  EXPECT_EQ(VisitCountMarker::text(12, true), QStringLiteral("۱۲"));
  // The flag selects Persian wording and digits. English separates one appointment from several.
  EXPECT_EQ(VisitCountMarker::spoken(1, true), QStringLiteral("۱ نوبت"));
  EXPECT_EQ(VisitCountMarker::spoken(1, false), QStringLiteral("1 appointment"));
  EXPECT_EQ(VisitCountMarker::spoken(3, false), QStringLiteral("3 appointments"));
}

TEST(JalaliDateDialogTest, ClampsTheInitialDayAndOffersTodayInsideTheBounds) {
  // 1404 is not a leap year, so 29 Esfand is its last day and the bounds span exactly two Jalali
  // years.
  const QDate first = jd(1403, 1, 1), last = jd(1404, 12, 29);
  // The arguments are the initial day, today, then the two bounds. Here both the initial day and
  // today precede the first bound: the selection moves up to that bound, and the today button is
  // disabled because its day cannot be chosen.
  JalaliBookingDateDialog outside(jd(1399, 6, 1), jd(1402, 3, 3), first, last);
  EXPECT_EQ(outside.selected(), first);
  EXPECT_FALSE(outside.todayButton()->isEnabled());
  JalaliBookingDateDialog inside(jd(1403, 7, 1), jd(1403, 8, 8), first, last);
  EXPECT_TRUE(inside.todayButton()->isEnabled());
  // The button moves the selection and the calendar's focus together, from Mehr to Aban.
  inside.todayButton()->click();
  EXPECT_EQ(inside.selected(), jd(1403, 8, 8));
  EXPECT_EQ(inside.calendar()->focusedDay(), jd(1403, 8, 8));
}

// The date field's entry in Persian: the Jalali dialog, a tapped day, Confirm.
TEST(JalaliDateDialogTest, PickAppointmentDateAnswersTheConfirmedDay) {
  QWidget host;
  host.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  host.setLayoutDirection(Qt::RightToLeft);
  host.show();
  // The outer optional is filled when the coroutine finishes; the inner one is the picker's own
  // answer. Keeping both lets the test tell "still waiting" from "finished without a date".
  std::optional<std::optional<DateTime>> answer;
  // The pointers are parameters rather than captures: parameters are copied into the coroutine
  // frame and stay valid across the suspension, while captures live in the lambda object.
  auto wait = [](std::optional<std::optional<DateTime>>* out, QWidget* host) -> QCoro::Task<> {
    *out = co_await pickAppointmentDate(host, DateTime::local(2024, 5, 6), DateTime::local(2024, 5, 6, 9));
  };
  QCoro::Task<> task = wait(&answer, &host);
  JalaliBookingDateDialog* dialog = nullptr;
  // The dialog is found as a child of the host, and the assignment inside the condition keeps the
  // pointer once it appears.
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = host.findChild<JalaliBookingDateDialog*>()) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  JalaliCalendar* calendar = dialog->calendar();
  // The dialog opens on 6 May 2024, which is 17 Ordibehesht 1403, so the 25th is in the month
  // already shown and has a cell to click.
  const QDate day = jd(1403, 2, 25);
  const QPoint at = calendar->cellRect(day).center();
  QWidget* cell = calendar->childAt(at);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->mapFrom(calendar, at));
  EXPECT_EQ(dialog->selected(), day);
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  // The confirmed day comes back as a Gregorian date with no hour given, here 14 May 2024; the 9
  // o'clock of the call's last argument does not carry over.
  EXPECT_EQ(**answer, DateTime::local(day.year(), day.month(), day.day()));
}

// Opened from a Persian page as the app opens it, the Jalali dialog speaks
// Persian, names the day in the Jalali calendar and reads right to left: the
// week's first day (Saturday) on the right.
TEST(JalaliDateDialogTest, APersianPagesDialogIsPersianAndMirrored) {
  QWidget host;
  host.resize(600, 500);
  // The flags are Persian and dark. The look is set on the host before the dialog opens, so the
  // dialog has to take its language and direction from the page.
  test::applyLook(&host, true, false);
  host.show();
  auto wait = [](QWidget* host) -> QCoro::Task<> {
    co_await pickAppointmentDate(host, DateTime::local(2024, 5, 6), DateTime::local(2024, 5, 6, 9));
  };
  QCoro::Task<> task = wait(&host);
  JalaliBookingDateDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = host.findChild<JalaliBookingDateDialog*>()) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->todayButton()->text(), QStringLiteral("امروز"));
  EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("انصراف"));
  EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("تأیید"));
  auto* format = dialog->calendar()->findChild<QPushButton*>(QStringLiteral("calendar-format"));
  ASSERT_TRUE(format);
  EXPECT_EQ(format->text(), QStringLiteral("هفته"));
  auto* line = dialog->findChild<QLabel*>(QStringLiteral("selected-day"));
  ASSERT_TRUE(line);
  // The expected text comes from the app's own formatter, which ties the dialog's line to the
  // format used elsewhere instead of to a spelled-out string.
  EXPECT_EQ(line->text(), AppDate::formatFor(DateTime::local(2024, 5, 6), true, true));
  // Saturday's cell and label on the right of Friday's.
  JalaliCalendar* calendar = dialog->calendar();
  // 15 and 21 Ordibehesht 1403 are the Saturday and Friday of one week, so their cells share a row
  // and comparing x is enough to prove the mirroring.
  const QDate saturday = jd(1403, 2, 15), friday = jd(1403, 2, 21);
  ASSERT_EQ(saturday.dayOfWeek(), 6);
  EXPECT_GT(calendar->cellRect(saturday).center().x(), calendar->cellRect(friday).center().x());
  QList<QLabel*> names;
  for (QLabel* l : calendar->findChildren<QLabel*>())
    if (l->text() == u"ش" || l->text() == u"ج") names.append(l);
  // The swap and comparison below index two labels, so any other number must stop the test here.
  ASSERT_EQ(names.size(), 2);
  // The search does not promise left-to-right order; after this, names[0] is Saturday's label and
  // names[1] is Friday's.
  if (names[0]->text() != u"ش") std::swap(names[0], names[1]);
  EXPECT_GT(names[0]->mapTo(calendar, QPoint(0, 0)).x(), names[1]->mapTo(calendar, QPoint(0, 0)).x());
  // Runs after the text checks because the callback changes the language and theme of both the
  // host and the dialog.
  test::shootEveryLook(QStringLiteral("calendar"), QStringLiteral("jalali_dialog"), dialog, [&](bool fa, bool dark) {
    test::applyLook(&host, fa, dark);
    test::applyLook(dialog, fa, dark);
  });
  dialog->reject();
}

// Builds a patient whose last name is "Test", so a full name reads like "Bita Test". Without
// further arguments the patient is active and has no phone.
Patient person(const QString& id, const QString& first, const QString& status = QStringLiteral("active"),
               std::optional<QString> phone = std::nullopt) {
  Patient p;
  p.id = id;
  p.firstName = first;
  p.lastName = QStringLiteral("Test");
  p.status = status;
  p.phoneNumber = std::move(phone);
  return p;
}

TEST(BookingPatientPickerTest, OffersBookablePatientsAndKeepsTheEditedOne) {
  const QList<Patient> all{person("a", "Ali"), person("b", "Bita", "archived"), person("c", "Cyrus", "inactive"),
                           person("d", "Dara", "non_patient")};
  auto ids = [](const QList<Patient>& list) {
    QStringList out;
    for (const Patient& p : list) out << p.id;
    return out;
  };
  // Archived patients and non-patients are left out, while an inactive patient can still be
  // booked. Passing an archived patient as the kept one, as in the next check, puts that patient
  // first.
  EXPECT_EQ(ids(BookablePatients::offer(all, {}, std::nullopt)), QStringList({"a", "c"}));
  EXPECT_EQ(ids(BookablePatients::offer(all, {}, all[1])), QStringList({"b", "a", "c"}));
  // Matching ignores case and accepts part of a name.
  EXPECT_EQ(ids(BookablePatients::offer(all, QStringLiteral("cyr"), std::nullopt)), QStringList({"c"}));
  const OfferedPatients offered(all, all[1]);
  // A page's rows are positions to be resolved with offered.at(), not patients, so they are
  // meaningful just for the OfferedPatients that produced them.
  const PatientRosterPage bita = offered.page(QStringLiteral("bit"), 0, 10);
  ASSERT_EQ(bita.rows.size(), 1u);
  EXPECT_EQ(offered.at(bita.rows[0]).id, QStringLiteral("b"));
  // A page stops at its size and says where the next one starts.
  const PatientRosterPage first = offered.page({}, 0, 2);
  ASSERT_EQ(first.rows.size(), 2u);
  EXPECT_EQ(offered.at(first.rows[1]).id, QStringLiteral("a"));
  // Paging resumes from the previous page's next rather than from a row count, since skipped
  // patients also take up places in the list. A next equal to size() marks the end.
  const PatientRosterPage rest = offered.page({}, first.next, 2);
  ASSERT_EQ(rest.rows.size(), 1u);
  EXPECT_EQ(offered.at(rest.rows[0]).id, QStringLiteral("c"));
  EXPECT_EQ(rest.next, offered.size());

  // The kept archived patient is labelled; a kept patient no longer listed reads as deleted.
  BookingPatientSheet sheet(all, std::nullopt, QStringLiteral("b"), QStringLiteral("a"));
  // No kept record is passed here, just its id, so the sheet finds "b" in the list. The rows are
  // b, a and c; the non-patient "d" stays out.
  ASSERT_EQ(sheet.rows().size(), 3);
  EXPECT_EQ(sheet.rows()[0].subtitles, QStringList({"Archived"}));
  EXPECT_TRUE(sheet.rows()[1].selected);
  BookingPatientSheet gone(all, person("z", "Zahra", "active", QStringLiteral("  ")), QStringLiteral("z"), {});
  EXPECT_EQ(gone.rows()[0].subtitles, QStringList({"Deleted"}));  // a blank phone gives no line
}

TEST(BookingPatientPickerTest, UnsyncedKeptPatientAndEmptyTexts) {
  BookingPatientSheet sheet({person("a", "Ali", "active", QStringLiteral("0912 111 2222"))}, std::nullopt,
                            QStringLiteral("ghost"), std::nullopt);
  ASSERT_EQ(sheet.rows().size(), 2);
  // A kept id with neither a listed patient nor a record of its own still gets a row, so the
  // visit's present choice remains visible. The second row's single subtitle is Ali's phone.
  EXPECT_EQ(sheet.rows()[0].title, QStringLiteral("Patient not synced to this device yet"));
  EXPECT_EQ(sheet.rows()[1].subtitles.size(), 1);
  sheet.searchField()->setText(QStringLiteral("nobody"));
  // The placeholder row is filtered like the others: a search that matches nobody hides it too.
  EXPECT_TRUE(sheet.rows().isEmpty());
  EXPECT_EQ(sheet.emptyText()->text(), QStringLiteral("No patients match your search."));
  sheet.searchField()->clear();
  // With the search cleared the placeholder is back at row 0, and choosing it answers the kept id
  // even though no patient record exists.
  sheet.choose(0);
  EXPECT_EQ(sheet.chosen(), QStringLiteral("ghost"));

  BookingPatientSheet none({person("b", "Bita", "archived")}, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(none.rows().isEmpty());
  // An archived patient alone counts as nobody to book, and with no search typed the text asks for
  // a patient to be added instead of reporting a failed search.
  EXPECT_EQ(none.emptyText()->text(), QStringLiteral("No patients to book yet. Add one under Patients first."));

  BookingPatientField field;
  field.setPatients({person("a", "Ali")});
  field.setValue(QStringLiteral("ghost"));
  EXPECT_EQ(field.shownText(), QStringLiteral("Patient not synced to this device yet"));
  // The kept record supplies the name. As "b" is missing from the field's list, the label says
  // "Deleted" although the record's own status is archived.
  field.setKept(QStringLiteral("b"), person("b", "Bita", "archived"));
  field.setValue(QStringLiteral("b"));
  EXPECT_EQ(field.shownText(), QStringLiteral("Bita Test (Deleted)"));
}

// The field keeps what its sheet offers between openings: each opening
// offers the patients and the kept patient the field holds at that moment.
TEST(BookingPatientPickerTest, TheFieldsSheetFollowsItsPatientsAcrossOpenings) {
  QWidget window;
  auto* field = new BookingPatientField(&window);
  window.show();
  // Opens the sheet, reads its ids and disposes of it, so that each call sees a fresh opening. It
  // returns an empty list when no sheet was found because gtest's ASSERT macros cannot be used in
  // a function that returns a value.
  const auto openedIds = [&] {
    field->open();
    const auto sheets = window.findChildren<BookingPatientSheet*>();
    EXPECT_FALSE(sheets.isEmpty());
    if (sheets.isEmpty()) return QStringList();
    BookingPatientSheet* sheet = sheets.back();
    QStringList ids;
    for (const BookingPatientSheet::Row& r : sheet->rows()) ids << r.id;
    sheet->reject();
    QCoreApplication::processEvents();
    // processEvents() does not by itself guarantee that deferred deletions run, so they are sent
    // explicitly; otherwise a rejected sheet could still be found among the window's children at
    // the next opening.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ids;
  };
  QList<Patient> roster{person("a", "Ali")};
  field->setPatients(roster);
  EXPECT_EQ(openedIds(), QStringList({"a"}));
  field->setPatients(roster);  // the same list again, as the form hands it with each state
  EXPECT_EQ(openedIds(), QStringList({"a"}));
  roster.append(person("b", "Bita"));
  field->setPatients(roster);
  EXPECT_EQ(openedIds(), QStringList({"a", "b"}));
  // "k" is not in the roster: the record handed over here is enough to offer it, ahead of the
  // roster's own patients. Clearing the kept patient below removes that row again.
  field->setKept(QStringLiteral("k"), person("k", "Kian", "archived"));
  EXPECT_EQ(openedIds(), QStringList({"k", "a", "b"}));
  field->setKept(std::nullopt, std::nullopt);
  EXPECT_EQ(openedIds(), QStringList({"a", "b"}));
}

// A clinic larger than a page: patients "p0".."p<n-1>" named Sara or Reza by
// turns, every seventh archived (so not offered), and last on the list an
// archived patient kept on the visit, whom the sheet still offers first.
struct PagedClinic {
  QList<Patient> all;
  Patient kept = person(QStringLiteral("kept"), QStringLiteral("Sara"), QStringLiteral("archived"));
  // For example, i = 3 gives an archived Reza with the phone "0912 000 1003". The phones rise with
  // i, so a phone prefix selects a contiguous run of patients.
  explicit PagedClinic(int n) {
    for (int i = 0; i < n; ++i)
      all.append(person(QStringLiteral("p") + QString::number(i),
                        i % 2 ? QStringLiteral("Reza") : QStringLiteral("Sara"),
                        i % 7 == 3 ? QStringLiteral("archived") : QStringLiteral("active"),
                        QStringLiteral("0912 000 ") + QString::number(1000 + i)));
    all.append(kept);
  }
  // Gives the expected ids for a query in one unpaged pass, against which the sheet's page-by-page
  // reading is compared.
  QStringList offeredIds(const QString& query) const {
    QStringList out;
    for (const Patient& p : BookablePatients::offer(all, query, kept)) out << p.id;
    return out;
  }
};

QStringList sheetIds(const BookingPatientSheet& sheet) {
  QStringList out;
  for (const BookingPatientSheet::Row& r : sheet.rows()) out << r.id;
  return out;
}

// Scrolls the shown list to its end until every match is read.
void scrollToLastPage(BookingPatientSheet& sheet) {
  QListView* list = sheet.list();
  // The model reports through canFetchMore() whether matches remain unread, and scrolling to the
  // end makes the view ask for them. Events run first so that newly added rows are laid out. The
  // limit of 100 turns keeps a model that never finishes from hanging the test.
  for (int turn = 0; turn < 100 && list->model()->canFetchMore({}); ++turn) {
    QCoreApplication::processEvents();
    list->scrollToBottom();
  }
}

TEST(BookingPatientPickerTest, PagesOfALargeClinicKeepOrderChoiceAndTexts) {
  const PagedClinic clinic(300);
  BookingPatientSheet sheet(clinic.all, clinic.kept, QStringLiteral("kept"), QStringLiteral("p200"));
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // Opening reads one page: the kept patient first, labelled, then the list's order.
  ASSERT_EQ(sheet.rows().size(), BookingPatientSheet::kPageRows);
  EXPECT_EQ(sheetIds(sheet), clinic.offeredIds({}).first(BookingPatientSheet::kPageRows));
  EXPECT_EQ(sheet.rows()[0].subtitles, QStringList({"Archived"}));

  scrollToLastPage(sheet);
  EXPECT_EQ(sheetIds(sheet), clinic.offeredIds({}));
  // The selected patient of a later page is marked, with its phone line.
  const int selected = int(sheetIds(sheet).indexOf(QStringLiteral("p200")));
  ASSERT_GT(selected, BookingPatientSheet::kPageRows);
  EXPECT_TRUE(sheet.rows()[selected].selected);
  EXPECT_EQ(sheet.rows()[selected].subtitles.size(), 1);

  // A click on a row well past the first page chooses that row's patient.
  QListView* list = sheet.list();
  const QModelIndex far = list->model()->index(selected + 20, 0);
  // The click needs a point inside the viewport, so the row is scrolled into view before
  // visualRect() is read.
  list->scrollTo(far);
  QCoreApplication::processEvents();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(far).center());
  EXPECT_EQ(sheet.chosen(), sheet.rows()[selected + 20].id);
}

TEST(BookingPatientPickerTest, AQueryThatNarrowsThenWidensReadsItsOwnPages) {
  const PagedClinic clinic(400);
  BookingPatientSheet sheet(clinic.all, clinic.kept, QStringLiteral("kept"), std::nullopt);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // Checks a query twice: right after typing, when one page has been read, and again after
  // scrolling to the end. Rows or a read position left over from the previous query would show up
  // as a mismatch.
  const auto typed = [&](const QString& query) {
    // The rows are compared at once, without running events, so the sheet must apply the new text
    // synchronously. The smaller of page size and match count is taken because first() may not
    // exceed the list's length.
    sheet.searchField()->setText(query);
    // Each query starts from its first page, the kept patient first when it matches.
    EXPECT_EQ(sheetIds(sheet), clinic.offeredIds(query).first(std::min<qsizetype>(BookingPatientSheet::kPageRows,
                                                                                  clinic.offeredIds(query).size())))
        << query.toStdString();
    scrollToLastPage(sheet);
    EXPECT_EQ(sheetIds(sheet), clinic.offeredIds(query)) << query.toStdString();
  };
  typed(QStringLiteral("sar"));
  EXPECT_EQ(sheet.rows()[0].id, QStringLiteral("kept"));
  EXPECT_EQ(sheet.rows()[0].subtitles, QStringList({"Archived"}));
  typed(QStringLiteral("sara test"));
  // Archived patients drop out of this range as well, p304 being the first, and the kept patient
  // has no phone to match.
  typed(QStringLiteral("0912 000 13"));  // the phones of p300..p399: a narrower list
  typed(QStringLiteral("re"));
  typed(QString());
  EXPECT_EQ(sheet.rows().size(), clinic.offeredIds({}).size());

  // Keyboard choice on a later page: the current row and Enter.
  sheet.searchField()->setText(QStringLiteral("reza"));
  scrollToLastPage(sheet);
  // Kept "Sara" does not match this query. Of the 200 patients named Reza 29 are archived, so 171
  // rows remain and the last is row 170.
  const int row = int(sheet.rows().size()) - 1;
  ASSERT_GT(row, BookingPatientSheet::kPageRows);
  sheet.list()->setCurrentIndex(sheet.list()->model()->index(row, 0));
  QTest::keyClick(sheet.list(), Qt::Key_Return);
  EXPECT_EQ(sheet.chosen(), sheet.rows()[row].id);
}

TEST(BookingCheckTextsTest, IssueLinesInBothLanguages) {
  AppointmentClash mine;
  mine.samePatient = true;
  mine.appointment.patientId = QStringLiteral("p9");
  Patient joined = person("p9", "Sara");
  mine.appointment.patient = joined;
  // No patient record is attached to this clash, so the texts fall back to the patient id "p7";
  // the clash above has one and shows "Sara Test".
  AppointmentClash chair;
  chair.appointment.patientId = QStringLiteral("p7");
  chair.appointment.operatoryId = QStringLiteral("Op 2");
  const DateTime at = DateTime::local(2024, 5, 10, 10);
  const QString en = AppDate::formatAtFor(at, false, true);
  const QString fa = AppDate::formatAtFor(at, true, true);
  const ClashResourceNamer named = [](const AppointmentClash& c) { return c.appointment.operatoryId; };
  // One issue can give several lines. After the time and the clash come three flags: clinic closed
  // that day, day could not be checked, and, defaulting to false, outside opening hours.
  EXPECT_EQ(bookingIssueLines(false, {at, mine, true, false}, named),
            QStringList({en + ": Sara Test already has a visit at this time", en + ": the clinic is closed"}));
  EXPECT_EQ(bookingIssueLines(false, {at, chair, false, false}, named),
            QStringList({en + ": Op 2 is already booked for p7"}));
  // The chair's digit becomes Persian, while the id "p7" keeps its Latin digit.
  EXPECT_EQ(bookingIssueLines(true, {at, chair, false, false}, named),
            QStringList({fa + ": Op ۲ برای p7 رزرو شده است"}));
  EXPECT_EQ(bookingIssueLines(false, {at, std::nullopt, false, true}, named),
            QStringList({en + ": could not check this day"}));
  // Past the clinic's hours (the configuration's 8:00 to 19:00 by default).
  const DateTime late = DateTime::local(2024, 5, 10, 20);
  // 20:00 is one hour past closing. This line also states the visit's time, on a 12-hour clock in
  // English, while the opening hours stay in 24-hour form.
  EXPECT_EQ(bookingIssueLines(false, {late, std::nullopt, false, false, true}, named),
            QStringList({AppDate::formatAtFor(late, false, true) +
                         QStringLiteral(" 8:00 PM: outside the clinic's hours (08:00–19:00)")}));
  EXPECT_EQ(bookingIssueLines(true, {late, std::nullopt, false, false, true}, named),
            QStringList({AppDate::formatAtFor(late, true, true) + u' ' + bookingTimeText(late, true) +
                         QStringLiteral(": بیرون از ساعت کاری مطب (۰۸:۰۰–۱۹:۰۰)")}));
  EXPECT_EQ(
      bookingIssuesLead(false, 1),
      QStringLiteral("1 visit clashes with another booking or falls on a day or at an hour the clinic is closed:"));
  // Checks just the beginning, which must carry the count in Persian digits.
  EXPECT_TRUE(bookingIssuesLead(true, 3).startsWith(QStringLiteral("۳ نوبت")));
  EXPECT_EQ(doubleBookingText(false, chair, named),
            QStringLiteral("Op 2 is already booked at this time for p7. Book anyway?"));
  // A chair's number reads in the screen's digits; a provider's name stays as written.
  EXPECT_EQ(doubleBookingText(true, chair, named),
            QStringLiteral("Op ۲ در این ساعت برای p7 رزرو شده است. باز هم نوبت ثبت شود؟"));
  // A copy of the chair clash with one flag changed, so the flag decides whether the digits in the
  // supplied name are converted.
  AppointmentClash byProvider = chair;
  byProvider.byProvider = true;
  EXPECT_TRUE(doubleBookingText(true, byProvider, [](const AppointmentClash&) {
                return QStringLiteral("Dr. 2");
              }).startsWith(QStringLiteral("Dr. 2 ")));
}

}  // namespace
}  // namespace qiv
