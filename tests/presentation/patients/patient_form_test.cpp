/*
 * Drives the patient form through key events, clicks and its own methods, then checks both what
 * the form shows and what the store holds. Most of the work is asynchronous: a test waits with
 * waitUntil for something that must happen, and with waitForStoreWorkBack before it claims that
 * nothing was saved. Dialogs are caught through the form's dialogOpened signal and answered by
 * their buttons, by object name, or by reject(). Leaving is tested on a form standing alone and on
 * one opened through a router, where the form can hold a navigation back.
 */
#include "presentation/features/patients/patient_form_page.h"

#include "core/utils/digits.h"
#include "presentation/features/patients/dob_entry.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/patients/patient_search_dialog.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::settleEvents;
using test::waitForStoreWorkBack;
using test::waitUntil;

TEST(PatientFormRulesTest, HouseholdHeadAndPhotoExtension) {
  const DateTime now = DateTime::local(2026, 6, 1);
  const auto born = [](int y) { return std::optional(DateTime::local(y, 1, 1)); };
  // With now at 1 June 2026, the births of 1990 and 1970 give the older, "b", and two equal dates
  // give the first in the list. A person with no birth date is taken before a child of 11, and
  // children of 11 and 8 give no head at all. In the last case the one born in 1999 is 27 and is
  // chosen over the child listed first.
  const struct {
    QList<HouseholdCandidate> people;
    std::optional<QString> head;
  } cases[] = {
      {{{"a", born(1990)}, {"b", born(1970)}}, QStringLiteral("b")},
      {{{"a", born(1980)}, {"b", born(1980)}}, QStringLiteral("a")},
      {{{"a", born(2015)}, {"b", std::nullopt}}, QStringLiteral("b")},
      {{{"a", born(2015)}, {"b", born(2018)}}, std::nullopt},
      {{{"a", born(2015)}, {"b", born(1999)}}, QStringLiteral("b")},
  };
  for (const auto& c : cases) EXPECT_EQ(firstHouseholdHead(c.people, now), c.head);
  // The extension keeps its letter case, is found in a path with backslashes too, and is "jpg"
  // when the file name has none.
  EXPECT_EQ(photoExtension(QStringLiteral("/tmp/pick/face.PNG")), QStringLiteral("PNG"));
  EXPECT_EQ(photoExtension(QStringLiteral("C:\\Users\\a\\face.webp")), QStringLiteral("webp"));
  EXPECT_EQ(photoExtension(QStringLiteral("/tmp/pick/face")), QStringLiteral("jpg"));
}

// Sends one press and one release for each QChar, straight to the field. The character travels as
// the event's text, which is what a line edit inserts, so Persian letters and digits work although
// no Qt::Key is named for them. An empty text sends nothing.
void typeText(QWidget* field, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &release);
  }
}

// Adds to the patient fixture the ways to build a form, type into it, photograph it and read the
// store back. The pages hold on to the repositories of device_, so a page must go before the
// fixture does; the tests keep theirs in local variables.
class PatientFormTest : public PatientFixture {
 protected:
  // Builds and shows a form: for a new patient without an id, for an edit with one. A widget
  // without a parent takes the default locale when it is made, so the default is Persian just
  // while the constructor runs and is put back at once. Otherwise later forms and tests would
  // inherit it.
  std::unique_ptr<PatientFormPage> form(bool fa, std::optional<QString> id = {}, bool clinical = true) {
    const QLocale before;
    if (fa) QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    auto p = std::make_unique<PatientFormPage>(*device_->patients, *device_->families, clinical, std::move(id));
    QLocale::setDefault(before);
    // The locale is set on the page itself as well, because the default has already been put back.
    // The direction needs its own call, since a widget does not derive it from its locale.
    if (fa) {
      p->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      p->setLayoutDirection(Qt::RightToLeft);
    }
    p->resize(640, 900);
    p->show();
    return p;
  }
  // The factory keeps this fixture's pointer, so a router holding the route must not outlive the
  // test.
  Route newFormRoute() {
    return Route(QStringLiteral("/patients/new"), [this](const RouteState&) {
      return new PatientFormPage(*device_->patients, *device_->families, true, std::nullopt);
    });
  }
  // The new-patient form opened through the router, once its file number is
  // proposed; none when it does not come.
  PatientFormPage* openNewForm(Router& router, RouterView& view) {
    view.resize(640, 900);
    view.show();
    router.go(QStringLiteral("/patients/new"));
    if (!waitUntil([&] { return !router.isNavigating() && view.page(); })) return nullptr;
    auto* p = qobject_cast<PatientFormPage*>(view.page());
    // The number is proposed some time after the page appears. Waiting for "1" fits only an empty
    // store and a form with Latin digits, so a test that saves patients first cannot use this
    // helper as it stands.
    if (!p || !waitUntil([&] { return p->field(PatientFormPage::fileNumber)->controller()->text() == "1"; }))
      return nullptr;
    return p;
  }
  // Replaces the whole text the way a user would: select all, Backspace, then type. An empty text
  // therefore clears the field, and still by a key press, so the form notices the edit. The line
  // edit is used unchecked, so the field must have one.
  static void type(PatientFormPage& p, PatientFormPage::Field f, const QString& text) {
    QLineEdit* line = p.field(f)->lineEdit();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    typeText(line, text);
  }
  // The picture is for people to look at: it is written beside the build directory and not
  // compared with anything.
  static void shot(QWidget* w, const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    test::savePicture(w->grab(), dir + u'/' + name + QStringLiteral(".png"));
  }
  // Both helpers read through the repository and not through the form, so a test sees what was
  // really written. runTask gives back the finished result, so no further wait is needed.
  std::optional<Patient> stored(const QString& id) { return runTask(device_->patients->getPatientById(id)); }
  QList<Patient> all() { return runTask(device_->patients->getAllPatients()); }
};

TEST_F(PatientFormTest, ARegistrationWithAJalaliBirthDateReachesTheListAndADuplicateIsWarned) {
  QString savedId;
  {
    auto p = form(true);
    EXPECT_EQ(p->title(), QStringLiteral("بیمار جدید"));
    // The first file number is offered.
    // Offered in the form's own digits.
    ASSERT_TRUE(waitUntil([&] { return p->field(PatientFormPage::fileNumber)->controller()->text() == "۱"; }));
    type(*p, PatientFormPage::firstName, QStringLiteral("سارا"));
    type(*p, PatientFormPage::lastName, QStringLiteral("Ahmadi"));
    // The phone is typed in Persian digits and the contact's phone in Latin ones. The patient's
    // number is expected in the store as 09121234567.
    type(*p, PatientFormPage::phone, QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"));
    type(*p, PatientFormPage::kinPhone, QStringLiteral("09351112233"));
    QTest::mouseClick(p->detailsToggle(), Qt::LeftButton);
    ASSERT_TRUE(p->detailsOpen());
    QDialog* opened = nullptr;
    // The connection must stand before the click. The result is used right after it without a
    // wait, so the dialog has to be announced during the click and must not block there.
    QObject::connect(p->dobField(), &DobField::dialogOpened, [&](QDialog* d) { opened = d; });
    QTest::mouseClick(p->dobField(), Qt::LeftButton);
    auto* dob = qobject_cast<JalaliDobDialog*>(opened);
    ASSERT_NE(dob, nullptr);
    // 29 Esfand 1369 is the last day of that Jalali year. The new year 1370 began on 21 March
    // 1991, so the stored date must be 20 March 1991. A conversion that is off by one day would
    // land in another Jalali year.
    dob->yearField()->setText(QStringLiteral("۱۳۶۹"));
    dob->monthField()->setText(QStringLiteral("۱۲"));
    dob->dayField()->setText(QStringLiteral("۲۹"));
    dob->confirm();
    ASSERT_TRUE(p->dobField()->value());
    EXPECT_TRUE(p->isDirty());
    settleEvents();  // the opened details are laid out
    shot(p.get(), QStringLiteral("patient_form_fa"));

    QSignalSpy saved(p.get(), &PatientFormPage::saved);
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    // The id is kept outside the block because the form is destroyed at its end. What follows can
    // then rely only on the store.
    savedId = saved.first().first().value<Patient>().id;
  }
  const auto patient = stored(savedId);
  ASSERT_TRUE(patient);
  EXPECT_EQ(patient->firstName, QStringLiteral("سارا"));
  EXPECT_EQ(patient->phoneNumber, QStringLiteral("09121234567"));
  EXPECT_EQ(patient->fileNumber, QStringLiteral("1"));
  EXPECT_EQ(patient->dateOfBirth->toQDateTime().date(), QDate(1991, 3, 20));

  // The list shows the new patient and finds it by phone and file number in Persian digits.
  {
    auto list = std::make_unique<PatientListPage>(new PatientListBloc({}, *device_->patients, *device_->tags));
    ASSERT_TRUE(waitUntil([&] { return list->model().rowCount() == 1; }));
    // The first seven digits of the phone are enough to find the patient. The ids are read
    // straight after the call, so the search has to narrow the list at once.
    list->bloc()->searchPatients(QStringLiteral("۰۹۱۲۱۲۳"));
    EXPECT_EQ(list->model().ids(), QStringList{savedId});
  }

  // The same name and phone again: the warning comes, "Go back" saves nothing.
  auto p = form(false);
  // Number 1 is held by the patient saved above, so the next one offered is 2.
  ASSERT_TRUE(waitUntil([&] { return p->field(PatientFormPage::fileNumber)->controller()->text() == "2"; }));
  // This first name is in Latin letters while the stored one is in Persian. The last name and the
  // phone are what agree character for character.
  type(*p, PatientFormPage::firstName, QStringLiteral("Sara"));
  type(*p, PatientFormPage::lastName, QStringLiteral("Ahmadi"));
  type(*p, PatientFormPage::phone, QStringLiteral("09121234567"));
  type(*p, PatientFormPage::kinPhone, QStringLiteral("09351112233"));
  QDialog* dialog = nullptr;
  QObject::connect(p.get(), &PatientFormPage::dialogOpened, [&](QDialog* d) { dialog = d; });
  QTest::mouseClick(p->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  EXPECT_EQ(dialog->objectName(), QStringLiteral("duplicateDialog"));
  shot(dialog, QStringLiteral("patient_duplicate_en"));
  dialog->reject();
  // A save that wrongly went on would still be on its way when reject() returns. The count means
  // something only after the store's work is done.
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  EXPECT_EQ(all().size(), 1);

  // Cleared so that the next wait is met by a new dialog and not by the one already rejected.
  dialog = nullptr;
  QSignalSpy saved(p.get(), &PatientFormPage::saved);
  QTest::mouseClick(p->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  QPushButton* anyway = dialog->findChild<QPushButton*>(QStringLiteral("createAnyway"));
  ASSERT_NE(anyway, nullptr);
  anyway->click();
  ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }))
      << int(p->bloc()->state().kind) << " " << (dialog ? dialog->objectName().toStdString() : "");
  EXPECT_EQ(all().size(), 2);
}

// Every field belongs to the form, shown or not, and goes with it: the
// Telegram field, hidden while Telegram is not the message channel, was made
// and never placed, and outlived every form.
TEST_F(PatientFormTest, EveryFieldIsHeldByTheForm) {
  auto page = form(false);
  // The fields are numbered from 0 up to fieldCount, which makes the cast valid. isAncestorOf
  // follows the chain of parents and ignores visibility, so a hidden field is checked as strictly
  // as a shown one.
  for (int f = 0; f < PatientFormPage::fieldCount; ++f)
    EXPECT_TRUE(page->isAncestorOf(page->field(PatientFormPage::Field(f)))) << "field " << f;
  EXPECT_FALSE(page->field(PatientFormPage::telegram)->isVisible());
}

TEST_F(PatientFormTest, FieldChecksOfANewAndAnEditedPatient) {
  auto p = form(false);
  type(*p, PatientFormPage::firstName, QStringLiteral("Ali"));
  type(*p, PatientFormPage::lastName, QStringLiteral("Zand"));
  // Ten digits after a start of 09, one fewer than the eleven the message asks for.
  type(*p, PatientFormPage::phone, QStringLiteral("0912123456"));
  p->save();
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  EXPECT_EQ(p->field(PatientFormPage::phone)->shownError(),
            QStringLiteral("A mobile number starting with 09 has 11 digits."));
  // No contact named: none is asked for.
  EXPECT_EQ(p->field(PatientFormPage::kinPhone)->shownError(), QString());
  EXPECT_TRUE(all().isEmpty());
  // A named contact needs a way to reach them.
  type(*p, PatientFormPage::kinName, QStringLiteral("Mina Zand"));
  p->save();
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  EXPECT_EQ(p->field(PatientFormPage::kinPhone)->shownError(), QStringLiteral("Required"));
  EXPECT_TRUE(all().isEmpty());
  shot(p.get(), QStringLiteral("patient_form_errors_en"));

  // An edit keeps a stored phone that today's check refuses, and needs no contact phone.
  Patient old = patient(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("Number"));
  old.phoneNumber = QStringLiteral("12");
  old.medicalHistoryNotes = QStringLiteral("Penicillin allergy");
  runTask(device_->patients->savePatient(old, false));
  auto edit = form(false, QStringLiteral("old"), /*clinical=*/false);
  // The edit names whose record it edits.
  ASSERT_TRUE(waitUntil([&] {
    // U+2068 and U+2069 isolate the name, so that a name written in the other direction cannot
    // reorder the rest of the title. The wait also asks for the save button, which is null until
    // the patient has been read, so the fields can be used afterwards.
    return edit->title() == QStringLiteral("Edit Patient — \u2068Old Number\u2069") && edit->saveButton();
  })) << edit->title().toStdString();
  // Without the clinical right the notes are not shown, and the stored ones stay.
  EXPECT_FALSE(edit->field(PatientFormPage::medicalNotes)->isVisibleTo(edit.get()));
  type(*edit, PatientFormPage::firstName, QStringLiteral("Olga"));
  QSignalSpy saved(edit.get(), &PatientFormPage::saved);
  edit->save();
  ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
  const auto after = stored(QStringLiteral("old"));
  EXPECT_EQ(after->firstName, QStringLiteral("Olga"));
  EXPECT_EQ(after->phoneNumber, QStringLiteral("12"));
  EXPECT_EQ(after->medicalHistoryNotes, QStringLiteral("Penicillin allergy"));

  // An id that no patient has leads to the not-found view and not to an empty form.
  auto missing = form(true, QStringLiteral("nobody"));
  ASSERT_TRUE(waitUntil([&] { return missing->notFound()->isVisible(); }));
}

// A save refused by a field above the visible part of a short window brings
// that field into view.
TEST_F(PatientFormTest, ARefusedSaveScrollsToTheFirstFieldThatNeedsTheUser) {
  auto p = form(false);
  p->resize(640, 360);
  type(*p, PatientFormPage::firstName, QStringLiteral("Ali"));
  type(*p, PatientFormPage::lastName, QStringLiteral("Zand"));
  type(*p, PatientFormPage::kinPhone, QStringLiteral("09351112233"));
  type(*p, PatientFormPage::phone, QStringLiteral("0912123456"));
  auto* scroll = p->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // The layout has to catch up with the new height first. Before that the scroll bar's maximum may
  // belong to the taller window, and the scroll to the end would fall short.
  QApplication::processEvents();
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  AppTextField* phone = p->field(PatientFormPage::phone);
  // The phone's rectangle is moved into the viewport's coordinates and must lie wholly inside it.
  // A field cut off at the edge counts as not shown.
  const auto shown = [&] {
    const QRect inViewport(phone->mapTo(scroll->viewport(), QPoint(0, 0)), phone->size());
    return scroll->viewport()->rect().contains(inViewport);
  };
  // Guards the test's own starting point: if the phone were in view already, the last check would
  // pass without any scrolling.
  ASSERT_FALSE(shown()) << "the phone starts partly out of view";
  p->save();
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  EXPECT_FALSE(p->field(PatientFormPage::phone)->shownError().isEmpty());
  EXPECT_TRUE(shown());
}

TEST_F(PatientFormTest, AFileNumberHeldByAnotherPatientIsAskedAbout) {
  Patient holder = patient(QStringLiteral("h"), QStringLiteral("Hana"), QStringLiteral("Rad"));
  holder.fileNumber = QStringLiteral("42");
  runTask(device_->patients->savePatient(holder, false));
  auto p = form(false);
  // The offered number is awaited before anything is typed, so that it cannot arrive in the middle
  // of the typing.
  ASSERT_TRUE(waitUntil([&] { return !p->field(PatientFormPage::fileNumber)->controller()->text().isEmpty(); }));
  // The Persian digits turn into "0042" in an English form, and the zeros stay visible. The
  // question about the holder of "42" still comes, so leading zeros do not make a different file
  // number.
  type(*p, PatientFormPage::fileNumber, QStringLiteral("۰۰۴۲"));
  EXPECT_EQ(p->field(PatientFormPage::fileNumber)->controller()->text(), QStringLiteral("0042"));
  type(*p, PatientFormPage::firstName, QStringLiteral("Nima"));
  type(*p, PatientFormPage::lastName, QStringLiteral("Kia"));
  type(*p, PatientFormPage::phone, QStringLiteral("09127778888"));
  type(*p, PatientFormPage::kinPhone, QStringLiteral("09127778889"));
  QDialog* dialog = nullptr;
  QObject::connect(p.get(), &PatientFormPage::dialogOpened, [&](QDialog* d) { dialog = d; });
  p->save();
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  EXPECT_EQ(dialog->objectName(), QStringLiteral("fileNumberDialog"));
  dialog->reject();
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  // Only the holder is stored: rejecting the question saves nothing.
  EXPECT_EQ(all().size(), 1);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST_F(PatientFormTest, TheFileNumberHintSaysWhenTheNumberIsTheOfferedOne) {
  for (const bool fa : {false, true}) {
    auto p = form(fa);
    AppTextField* file = p->field(PatientFormPage::fileNumber);
    ASSERT_TRUE(waitUntil([&] { return file->controller()->text() == (fa ? "۱" : "1"); }));
    EXPECT_EQ(file->helpText(), fa ? QStringLiteral("شمارهٔ آزاد بعدی؛ در صورت نیاز تغییر دهید")
                                   : QStringLiteral("The next free number — change it if you like"));
    type(*p, PatientFormPage::fileNumber, QStringLiteral("77"));
    EXPECT_EQ(file->helpText(), fa ? QStringLiteral("اختیاری") : QStringLiteral("Optional"));
    // Typing the offered number by hand brings the first hint back. The hint depends on the text
    // being equal to the offer, not on whether the field was touched.
    type(*p, PatientFormPage::fileNumber, QStringLiteral("1"));
    EXPECT_EQ(file->helpText().startsWith(fa ? QStringLiteral("شمارهٔ آزاد") : QStringLiteral("The next")), true);
    // The offered number is the seed: it is no change.
    EXPECT_FALSE(p->isDirty());
  }
}

TEST_F(PatientFormTest, LeavingAChangedFormAsksFirstAndAnUnchangedOneLeavesAtOnce) {
  auto p = form(false);
  // Waiting for the offer first shows that a number filled in by the form does not count as a
  // change when the user leaves.
  ASSERT_TRUE(waitUntil([&] { return p->field(PatientFormPage::fileNumber)->controller()->text() == "1"; }));
  QSignalSpy left(p.get(), &PatientFormPage::left);
  QDialog* dialog = nullptr;
  QObject::connect(p.get(), &PatientFormPage::dialogOpened, [&](QDialog* d) { dialog = d; });
  // Both checks follow the click without a wait: an unchanged form reports left during the click
  // itself and opens no dialog.
  QTest::mouseClick(p->backButton(), Qt::LeftButton);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(dialog, nullptr);

  type(*p, PatientFormPage::firstName, QStringLiteral("Ali"));
  // Escape asks the same question as the back button.
  QTest::keyClick(p.get(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  EXPECT_EQ(dialog->objectName(), QStringLiteral("discardDialog"));
  shot(dialog, QStringLiteral("patient_form_discard_en"));
  dialog->findChild<QPushButton*>(QStringLiteral("keepEditing"))->click();
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  // The count is still 1 from the first, unasked leaving. The page stays alive after left, because
  // nothing here acts on the signal, so the same form serves the whole test.
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(p->field(PatientFormPage::firstName)->controller()->text(), QStringLiteral("Ali"));

  dialog = nullptr;
  QTest::mouseClick(p->backButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  dialog->findChild<QPushButton*>(QStringLiteral("discard"))->click();
  ASSERT_TRUE(waitUntil([&] { return left.count() == 2; }));
  // The answer served that one close: the changed form still asks.
  EXPECT_FALSE(p->mayLeave());
}

TEST_F(PatientFormTest, LeavingAChangedFormThroughTheRouterAsksFirst) {
  Router router({
      Route(QStringLiteral("/home"), [](const RouteState&) { return new QLabel(QStringLiteral("home")); }),
      newFormRoute(),
  });
  // The view is built on the router, so the router is declared first and destroyed last.
  RouterView view(router);
  PatientFormPage* p = openNewForm(router, view);
  ASSERT_NE(p, nullptr);
  QDialog* dialog = nullptr;
  QObject::connect(p, &PatientFormPage::dialogOpened, [&](QDialog* d) { dialog = d; });
  type(*p, PatientFormPage::firstName, QStringLiteral("Ali"));

  // The rail goes elsewhere: the form asks, and Keep editing stays.
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  EXPECT_EQ(dialog->objectName(), QStringLiteral("discardDialog"));
  dialog->findChild<QPushButton*>(QStringLiteral("keepEditing"))->click();
  // The navigation stays open for as long as the question does. Only when it has ended does the
  // location show the outcome of the answer.
  ASSERT_TRUE(waitUntil([&] { return !router.isNavigating(); }));
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  EXPECT_EQ(router.location(), QStringLiteral("/patients/new"));
  // The very same page must still be there, not a new one for the same address. The line below
  // uses p, which would dangle if the page had been replaced.
  ASSERT_EQ(view.page(), p);
  EXPECT_EQ(p->field(PatientFormPage::firstName)->controller()->text(), QStringLiteral("Ali"));

  // Asked again, Discard leaves.
  dialog = nullptr;
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  dialog->findChild<QPushButton*>(QStringLiteral("discard"))->click();
  ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/home"); }));
  EXPECT_EQ(qobject_cast<QLabel*>(view.page())->text(), QStringLiteral("home"));
}

TEST_F(PatientFormTest, TheDiscardQuestionStandsOverTheFormAndServesOnlyTheNavigationThatAsked) {
  // The returned factory copies only the pointer to the text. That is enough because the callers
  // pass string literals, which live as long as the program.
  const auto label = [](const char* text) {
    return [text](const RouteState&) { return new QLabel(QString::fromLatin1(text)); };
  };
  // The address /patients/new also fits the pattern /patients/:id, so the form's own route is
  // listed ahead of it.
  Router router({
      Route(QStringLiteral("/home"), label("home")),
      Route(QStringLiteral("/schedule"), label("schedule")),
      newFormRoute(),
      Route(QStringLiteral("/patients/:id"), label("profile")),
  });
  RouterView view(router);
  PatientFormPage* p = openNewForm(router, view);
  ASSERT_NE(p, nullptr);
  type(*p, PatientFormPage::firstName, QStringLiteral("Ali"));
  // A QPointer turns null when its dialog is destroyed, so a question that has gone cannot be
  // clicked through a dangling pointer.
  QPointer<QDialog> dialog;
  QWidget* shownWhenAsked = nullptr;
  QObject::connect(p, &PatientFormPage::dialogOpened, [&](QDialog* d) {
    dialog = d;
    // The page on view is noted at the moment the question opens, since it could be another one by
    // the time the test looks.
    shownWhenAsked = view.currentWidget();
  });
  // Answers the open question and waits until the navigation and the store's work are over. A
  // failed ASSERT in here leaves only the lambda, so the test itself goes on and the checks after
  // the call still run.
  const auto click = [&](const char* button) {
    dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    ASSERT_TRUE(waitUntil([&] { return !router.isNavigating(); }));
    ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
  };
  const auto pushProfile = [&] {
    // The router is passed as a parameter and not captured: the lambda is a temporary that is gone
    // after this statement, while the coroutine may still be waiting on push. The task is not
    // awaited, and the location tells when the page has arrived.
    [](Router& r) -> QCoro::Task<> { co_await r.push(QStringLiteral("/patients/7")); }(router);
    ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/patients/7"); }));
  };

  // A page pushed over the form closes first: the question stands over the form.
  pushProfile();
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  EXPECT_EQ(shownWhenAsked, p);
  EXPECT_EQ(router.location(), QStringLiteral("/patients/new"));
  click("keepEditing");
  EXPECT_EQ(router.location(), QStringLiteral("/patients/new"));
  EXPECT_EQ(view.page(), p);

  // Another navigation comes while the question is open: the form refuses it,
  // and Discard, answering a navigation no longer current, lets nothing through.
  dialog = nullptr;
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  router.go(QStringLiteral("/schedule"));
  click("discard");
  EXPECT_EQ(router.location(), QStringLiteral("/patients/new"));
  EXPECT_FALSE(p->mayLeave());

  // So the next navigation asks again; a page laid over the form meanwhile
  // takes the question away as Keep editing.
  dialog = nullptr;
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  // Keeps hold of this particular question while dialog stays free to take a later one. Either end
  // is accepted below, destroyed or merely hidden.
  QPointer<QDialog> open = dialog;
  pushProfile();
  ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
  // The profile page is taken off again, which brings back the form with its typing, so the last
  // round starts from the same changed form.
  EXPECT_TRUE(router.pop());
  ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/patients/new"); }));
  EXPECT_EQ(p->field(PatientFormPage::firstName)->controller()->text(), QStringLiteral("Ali"));

  // Asked once more, Discard leaves.
  dialog = nullptr;
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  click("discard");
  EXPECT_EQ(router.location(), QStringLiteral("/home"));
}

TEST_F(PatientFormTest, ANewPatientLinkedToAHouseholdlessAdultFormsAHouseholdHeadedByTheOlder) {
  Patient parent = patient(QStringLiteral("parent"), QStringLiteral("Reza"), QStringLiteral("Karimi"));
  parent.phoneNumber = QStringLiteral("09121110000");
  parent.dateOfBirth = DateTime::local(1980, 5, 1);
  runTask(device_->patients->savePatient(parent, false));

  auto p = form(false);
  // The saved parent takes up no number, so 1 is still free for the new patient.
  ASSERT_TRUE(waitUntil([&] { return p->field(PatientFormPage::fileNumber)->controller()->text() == "1"; }));
  QTest::mouseClick(p->detailsToggle(), Qt::LeftButton);
  ASSERT_NE(p->householdTile(), nullptr);
  EXPECT_TRUE(p->householdTile()->text().startsWith(QStringLiteral("Link to a household")));
  EXPECT_FALSE(p->householdClear()->isVisibleTo(p.get()));
  QDialog* dialog = nullptr;
  QObject::connect(p.get(), &PatientFormPage::dialogOpened, [&](QDialog* d) { dialog = d; });
  QTest::mouseClick(p->householdTile(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
  auto* search = qobject_cast<PatientSearchDialog*>(dialog);
  ASSERT_NE(search, nullptr);
  // The search is in small letters and must still find "Karimi".
  search->search(QStringLiteral("karimi"));
  ASSERT_TRUE(waitUntil([&] { return search->model().rowCount() == 1; }));
  search->choose(QStringLiteral("parent"));
  ASSERT_TRUE(waitUntil([&] { return p->household().has_value(); }));
  EXPECT_TRUE(p->householdTile()->text().contains(QStringLiteral("Reza Karimi")));
  EXPECT_TRUE(p->householdClear()->isVisibleTo(p.get()));
  EXPECT_TRUE(p->isDirty());
  // Needed only for the picture, which would otherwise show the top of the form.
  p->findChild<QScrollArea*>()->ensureWidgetVisible(p->householdTile());
  shot(p.get(), QStringLiteral("patient_form_household_en"));

  // The child shares the parent's mobile: within the household that is no duplicate.
  dialog = nullptr;
  type(*p, PatientFormPage::firstName, QStringLiteral("Nika"));
  type(*p, PatientFormPage::lastName, QStringLiteral("Karimi"));
  type(*p, PatientFormPage::phone, QStringLiteral("09121110000"));
  type(*p, PatientFormPage::kinPhone, QStringLiteral("09121110000"));
  p->dobField()->setValue(DateTime::local(2016, 2, 2));
  QSignalSpy saved(p.get(), &PatientFormPage::saved);
  p->save();
  // If the shared phone were taken for a duplicate, no save would come and the wait would run out.
  // The name of the dialog that stood in the way is then printed.
  ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; })) << (dialog ? dialog->objectName().toStdString() : "");
  const Patient child = saved.first().first().value<Patient>();
  const auto storedParent = stored(QStringLiteral("parent"));
  // The parent had no household before, so saving the child has to write to both patients: a new
  // family, and its id on each of them. Of the births in 1980 and 2016 the parent's is the
  // earlier, which makes the parent the head.
  ASSERT_TRUE(storedParent->familyId);
  EXPECT_EQ(stored(child.id)->familyId, storedParent->familyId);
  const auto family = runTask(device_->families->getFamily(*storedParent->familyId));
  ASSERT_TRUE(family);
  EXPECT_EQ(family->headOfHouseholdPatientId, QStringLiteral("parent"));
}

TEST_F(PatientFormTest, ANewPatientNotYetSentIsSaidToBeSavedOnThisDevice) {
  // Being offline is enough for the local message, even with nothing pending. In the other phases
  // it takes both a pending change and an error: one pending without an error gives the plain
  // message, and so does an error with none pending.
  const struct {
    SyncPhase phase;
    int pending;
    SyncErrorKind error;
    bool local;
  } cases[] = {
      {SyncPhase::idle, 0, SyncErrorKind::none, false},
      // Online and synced: the new patient is queued and goes out at once.
      {SyncPhase::idle, 1, SyncErrorKind::none, false},
      {SyncPhase::idle, 2, SyncErrorKind::network, true},
      {SyncPhase::offline, 0, SyncErrorKind::network, true},
      {SyncPhase::syncing, 3, SyncErrorKind::none, false},
      {SyncPhase::error, 1, SyncErrorKind::server, true},
      {SyncPhase::error, 0, SyncErrorKind::server, false},
  };
  for (const auto& c : cases) {
    PatientFormServices services;
    // The case is captured by value, because the function moves into the page and is called from
    // there.
    services.syncStatus = [c] {
      SyncSnapshot s;
      s.phase = c.phase;
      s.pending = c.pending;
      s.errorKind = c.error;
      return s;
    };
    PatientFormPage p(*device_->patients, *device_->families, true, std::nullopt, std::move(services));
    EXPECT_EQ(p.savedMessage(true), c.local ? QStringLiteral("Saved locally · will sync when online")
                                            : QStringLiteral("Patient created successfully."));
    // The message for an edited patient stays the same in every sync state.
    EXPECT_EQ(p.savedMessage(false), QStringLiteral("Patient updated successfully."));
  }
  PatientFormServices failing;
  // A status that cannot be read must not spoil the message about a save that worked: the
  // exception is absorbed and the plain text is used.
  failing.syncStatus = []() -> SyncSnapshot { throw std::runtime_error("no engine"); };
  PatientFormPage p(*device_->patients, *device_->families, true, std::nullopt, std::move(failing));
  EXPECT_EQ(p.savedMessage(true), QStringLiteral("Patient created successfully."));
}

}  // namespace
}  // namespace qiv

#include "uikit/components/orvane_button.h"
#include "uikit/feedback/error_view.h"

namespace qiv {
namespace {

TEST_F(PatientFormTest, AFailedReadOfTheEditedPatientOffersRetryNotPatientNotFound) {
  runTask(device_->patients->savePatient(patient(QStringLiteral("p1"), QStringLiteral("Rana"), QStringLiteral("Vafa")),
                                         false));
  // The store cannot be read for now: the table is away.
  device_->exec(QStringLiteral("ALTER TABLE patients RENAME TO patients_away"));
  auto p = form(false, QStringLiteral("p1"));
  ASSERT_TRUE(waitUntil([&] { return p->loadError() && p->loadError()->isVisible(); }));
  EXPECT_FALSE(p->notFound()->isVisible());
  // There is nothing to save before the patient has been read, so the button does not exist yet.
  // The wait after the retry therefore checks the pointer before asking whether it is visible.
  EXPECT_EQ(p->saveButton(), nullptr);
  ASSERT_NE(p->loadError()->retryButton(), nullptr);

  device_->exec(QStringLiteral("ALTER TABLE patients_away RENAME TO patients"));
  QTest::mouseClick(p->loadError()->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p->saveButton() && p->saveButton()->isVisible(); }));
  EXPECT_EQ(p->field(PatientFormPage::firstName)->controller()->text(), QStringLiteral("Rana"));
  EXPECT_FALSE(p->loadError()->isVisible());
}

TEST_F(PatientFormTest, AFieldsMessageGoesAsSoonAsItsTextIsRight) {
  const struct {
    PatientFormPage::Field field;
    QString bad;
    QString error;
    QString good;
    QString contact;  // the contact named first, when the field asks for one
  } cases[] = {
      {PatientFormPage::firstName, QString(), QStringLiteral("Required"), QStringLiteral("Ali"), {}},
      {PatientFormPage::phone,
       QStringLiteral("0912123456"),
       QStringLiteral("A mobile number starting with 09 has 11 digits."),
       QStringLiteral("09121234567"),
       {}},
      {PatientFormPage::kinPhone, QString(), QStringLiteral("Required"), QStringLiteral("09351112233"),
       QStringLiteral("Mina Zand")},
      {PatientFormPage::email,
       QStringLiteral("a@b"),
       QStringLiteral("Enter a valid email"),
       QStringLiteral("a@b.ir"),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.field));
    auto p = form(false);
    QTest::mouseClick(p->detailsToggle(), Qt::LeftButton);
    // The contact's phone is required only once a contact is named, so that case has to type the
    // name before its empty phone can be refused.
    if (!c.contact.isEmpty()) type(*p, PatientFormPage::kinName, c.contact);
    type(*p, c.field, c.bad);
    p->save();
    ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
    AppTextField* f = p->field(c.field);
    EXPECT_EQ(f->shownError(), c.error);
    // The correction is typed with real key events, since it is the edit that has to clear the
    // message.
    type(*p, c.field, c.good);
    // No second save: the message left with the typing.
    EXPECT_EQ(f->shownError(), QString());
  }
  // Every case leaves the first name empty when it saves, so each save is refused and the
  // corrections that follow store nothing.
  EXPECT_TRUE(all().isEmpty());
}

TEST_F(PatientFormTest, TheFileNumberShowsTheFormsDigitsAndIsStoredInLatinOnes) {
  // A Persian form turns the Arabic digits ٤٢ into the Persian ۴۲, and an English form turns ۴۳
  // into 43. Letters and the hyphen pass through unchanged.
  const struct {
    bool fa;
    QString typed, shown;
  } cases[] = {
      {true, QStringLiteral("A-42"), QStringLiteral("A-۴۲")},
      {true, QStringLiteral("٤٢"), QStringLiteral("۴۲")},
      {false, QStringLiteral("۴۳"), QStringLiteral("43")},
  };
  // Gives each case its own last name and phone, such as Kia1 with 09127778881, because all three
  // patients end up in the same store.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    auto p = form(c.fa);
    // Earlier cases have already stored patients, so the wait asks for some offered number and not
    // for a particular one.
    ASSERT_TRUE(waitUntil([&] { return !p->field(PatientFormPage::fileNumber)->controller()->text().isEmpty(); }));
    type(*p, PatientFormPage::fileNumber, c.typed);
    EXPECT_EQ(p->field(PatientFormPage::fileNumber)->controller()->text(), c.shown);
    type(*p, PatientFormPage::firstName, QStringLiteral("Nima"));
    type(*p, PatientFormPage::lastName, QStringLiteral("Kia%1").arg(++n));
    type(*p, PatientFormPage::phone, QStringLiteral("0912777888%1").arg(n));
    type(*p, PatientFormPage::kinPhone, QStringLiteral("09127778889"));
    // Should the form still suspect a duplicate, this answers at once so that the save goes
    // through. Other dialogs have no such button and are left alone.
    QObject::connect(p.get(), &PatientFormPage::dialogOpened, [](QDialog* d) {
      if (auto* anyway = d->findChild<QPushButton*>(QStringLiteral("createAnyway"))) anyway->click();
    });
    QSignalSpy saved(p.get(), &PatientFormPage::saved);
    p->save();
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    // For the first case "A-۴۲" is shown and "A-42" must be stored. Equal numbers can then be
    // found whichever language the form was in.
    EXPECT_EQ(stored(saved.first().first().value<Patient>().id)->fileNumber, latinDigits(c.shown));
  }
}

// The app changes its language in place: the open form is reworded in the
// new language, and what was typed stays, unchanged by the change of words.
TEST_F(PatientFormTest, ALanguageChangedWhileTheFormIsOpenRewordsItAndKeepsTheTyping) {
  struct Words {
    QString title, lastName, save, toggle, dob, required;
  };
  const Words english{QStringLiteral("New Patient"),  QStringLiteral("Last Name"),     QStringLiteral("Create Patient"),
                      QStringLiteral("More details"), QStringLiteral("Date of Birth"), QStringLiteral("Required")};
  const Words persian{QStringLiteral("بیمار جدید"),   QStringLiteral("نام خانوادگی"), QStringLiteral("ثبت بیمار"),
                      QStringLiteral("جزئیات بیشتر"), QStringLiteral("تاریخ تولد"),   QStringLiteral("الزامی")};
  for (const bool builtFa : {false, true}) {
    SCOPED_TRACE(builtFa ? "built in Persian" : "built in English");
    auto p = form(builtFa);
    ASSERT_TRUE(waitUntil([&] { return !p->field(PatientFormPage::fileNumber)->controller()->text().isEmpty(); }));
    type(*p, PatientFormPage::firstName, QStringLiteral("Nima"));
    p->save();  // the last name is missing: its message shows
    ASSERT_TRUE(waitForStoreWorkBack(*device_->db));
    ASSERT_TRUE(p->isDirty());
    // Changes to the other language first and then back, so the form is reworded in both
    // directions whichever it was built in.
    for (const bool fa : {!builtFa, builtFa}) {
      test::applyLook(p.get(), fa, false);
      const Words& w = fa ? persian : english;
      EXPECT_EQ(p->title(), w.title);
      EXPECT_EQ(p->field(PatientFormPage::lastName)->lineEdit()->placeholderText(), w.lastName);
      // The message is expected in the new language without another save, so the form has to
      // reword the errors it already shows.
      EXPECT_EQ(p->field(PatientFormPage::lastName)->shownError(), w.required);
      EXPECT_EQ(p->saveButton()->text(), w.save);
      EXPECT_EQ(p->detailsToggle()->text(), w.toggle);
      EXPECT_TRUE(p->dobField()->findChild<QLabel*>()->text() == w.dob);
      EXPECT_EQ(p->sexBox()->itemText(0), fa ? QStringLiteral("جنسیت") : QStringLiteral("Sex"));
      EXPECT_EQ(p->field(PatientFormPage::firstName)->controller()->text(), QStringLiteral("Nima"));
      // The offered number follows the language too, from 1 to ۱ and back, although nobody typed
      // it.
      EXPECT_EQ(p->field(PatientFormPage::fileNumber)->controller()->text(),
                fa ? QStringLiteral("۱") : QStringLiteral("1"));
    }
    // Only the typed name is a change: the file number's digits are not.
    type(*p, PatientFormPage::firstName, QString());
    EXPECT_FALSE(p->isDirty());
    // Puts the look back to English before the next round. The last one applied was the language
    // the form was built in, and it would otherwise carry over into other tests.
    test::applyLook(nullptr, false, false);
  }
}

TEST_F(PatientFormTest, ThePersianMoreDetailsToggleShowsItsWholeText) {
  for (const bool fa : {false, true}) {
    auto p = form(fa);
    QToolButton* toggle = p->detailsToggle();
    // The width is final only after the layout has run, so it is measured after the events have
    // settled.
    settleEvents();
    // Each language is measured with its own words in the button's own font, so the limit grows
    // with the longer text instead of being one fixed width.
    const int text = toggle->fontMetrics().horizontalAdvance(toggle->text());
    // The label, the icon and room of at least 10 on each side.
    EXPECT_GE(toggle->width(), text + toggle->iconSize().width() + 24) << fa;
  }
}

}  // namespace
}  // namespace qiv
