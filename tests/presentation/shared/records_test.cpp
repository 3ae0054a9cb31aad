/*
 * Checks the shared record helpers in use: staff names in lines and on documents, access to
 * registered data, deleting with a confirmation and undo, and the wording of confidence words and
 * reminders. The staff scope tests write member rows to a temporary database and wait for
 * StaffNames to publish a roster, which widgets then reach through their parents. The delete tests
 * click a real dialog from a timer and read the notice left on the page. The session, the service
 * registry and the permission check are shared by the whole process, so tests that change them
 * restore or clear them at the end.
 */
#include "core/errors/app_error_kind.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/session/staff_names.h"
#include "domain/access/access_refused.h"
#include "l10n/app_localizations.h"
#include "presentation/shared/records/data_scope.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/reminder_copy.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "support/clinic_data_schema.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace qiv {
namespace {

const AppLocalizations& en() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& fa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

// Only the user, role and name vary between rows. A row without a name is shown by its role, as u2
// is below.
ClinicMemberRow memberRow(const QString& userId, const char* role, std::optional<QString> name) {
  ClinicMemberRow r;
  r.id = "m-" + userId;
  r.clinicId = "c1";
  r.userId = userId;
  r.role = QString::fromLatin1(role);
  r.status = "active";
  r.capabilities = "{}";
  r.displayName = std::move(name);
  return r;
}

// Wraps text in the Unicode first-strong isolate and its closing mark, which keep a name from
// reordering the text around it when the directions differ. They are invisible but part of the
// string, so an expected line must hold them too.
QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

// The last argument of the line and name functions is the reader's user id; when it equals the
// author's, the text says "you". The document function has no reader, because a printed page is
// read by others.
TEST(StaffLinesTest, ByYouNamedColleaguesSupportAndUnknown) {
  // The spaces around the name are there on purpose: the expected lines hold it trimmed.
  const MemberRoster roster = MemberRoster::fromRows(
      {memberRow("u1", "dentist", " Sara Ahmadi "), memberRow("u2", "receptionist", std::nullopt)}, {});
  EXPECT_EQ(staffByLine(en(), &roster, QString("u1"), "u1"), "by you");
  EXPECT_EQ(staffByLine(fa(), &roster, QString("u1"), "u1"), QStringLiteral("توسط شما"));
  EXPECT_EQ(staffByLine(en(), &roster, QString("u1"), "me"), "by " + isolated("Sara Ahmadi"));
  EXPECT_EQ(staffByLine(en(), &roster, QString("zz"), "me"), "by " + isolated("Unknown"));
  EXPECT_EQ(staffNameOf(en(), &roster, QString("u2"), "me"), "Receptionist");
  EXPECT_EQ(staffNameOf(fa(), &roster, QString("u2"), "me"), QStringLiteral("منشی"));
  // vendor and zz are both missing from the roster, but vendor is known as support while zz is
  // "Unknown".
  EXPECT_EQ(staffNameOf(en(), &roster, QString("vendor"), "me"), "Qiv support");
  EXPECT_EQ(staffNameOf(en(), &roster, QString("u1"), "u1"), "You");
  // A document leaves the name out where a screen would say support or "Unknown".
  EXPECT_FALSE(staffDocumentName(en(), &roster, QString("vendor")));
  EXPECT_FALSE(staffDocumentName(en(), &roster, QString("zz")));
  EXPECT_EQ(staffDocumentName(en(), &roster, QString("u1")), "Sara Ahmadi");  // the reader's own name too
  EXPECT_EQ(staffDocumentName(en(), &roster, QString("u2")), "Receptionist");
  // An empty author id counts as no author. That, a missing author and a missing roster all give
  // no line at all.
  EXPECT_FALSE(staffByLine(en(), &roster, QString(""), "me"));
  EXPECT_FALSE(staffByLine(en(), &roster, std::nullopt, "me"));
  EXPECT_FALSE(staffByLine(en(), nullptr, QString("u1"), "me"));
}

// Support is recognised before the reader is compared, so even a reader with the id vendor doesn't
// see "by you".
TEST(StaffLinesTest, TheSupportStaffIsNeverYou) {
  const MemberRoster roster = MemberRoster::fromRows({}, {});
  EXPECT_EQ(staffByLine(en(), &roster, QString("vendor"), "vendor"), "by " + isolated("Qiv support"));
  EXPECT_EQ(staffNameOf(en(), &roster, QString("vendor"), "vendor"), "Qiv support");
  EXPECT_EQ(staffNameOf(en(), &roster, QString("zz"), ""), "Unknown") << "no reader is nobody's you";
}

// rosterOf makes a widget a follower that gets an event at each new roster; peek reads the same
// roster without following. One widget of each kind, under the same root, shows the difference.
TEST(StaffNamesScopeTest, RosterOfFollowsTheMemberTableAndPeekDoesNot) {
  QTemporaryDir dir;
  AppDatabase db(test::fixedKeyStore(dir.filePath("staff.db")));
  test::onStore(db, [](Connection& c) { c.insert(memberRow("u1", "dentist", QString("Sara"))); });
  QWidget root;
  root.setLocale(QLocale(QLocale::English));
  auto* reader = new QWidget(&root);
  auto* peeker = new QWidget(&root);
  QWidget outside;
  EXPECT_EQ(StaffNamesScope::rosterOf(&outside), nullptr);
  EXPECT_EQ(StaffNamesScope::peek(&outside), nullptr);
  QWidget unregistered;  // a scope placed without staff names
  StaffNamesScope::install(&unregistered, nullptr);
  EXPECT_EQ(StaffNamesScope::rosterOf(&unregistered), nullptr);

  StaffNames names(db);
  // The spy is in place before install, which starts the names, so the first roster can't be
  // missed.
  QSignalSpy published(&names, &StaffNames::rosterChanged);
  StaffNamesScope::install(&root, &names);
  EXPECT_TRUE(names.started());
  // These early reads find nothing but still make reader a follower, which is why it gets an event
  // when the first roster arrives.
  EXPECT_EQ(StaffNamesScope::rosterOf(reader), nullptr);  // no roster yet
  EXPECT_FALSE(StaffByContext::staffBy(reader, QString("u1")));

  // Counts the roster change events that reach a widget. Returning false lets each event go on to
  // the widget as usual.
  struct Counter : QObject {
    int events = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      events += e->type() == StaffNamesScope::changeEventType();
      return false;
    }
  } readerEvents, peekerEvents;
  reader->installEventFilter(&readerEvents);
  peeker->installEventFilter(&peekerEvents);
  // Peeking after the filter is in place means that an event caused by it would be counted.
  StaffNamesScope::peek(peeker);
  ASSERT_TRUE(published.wait(test::safetyNetMs(5000)));
  EXPECT_EQ(readerEvents.events, 1);
  EXPECT_EQ(peekerEvents.events, 0);

  ClinicSession& session = ClinicSession::instance();
  const auto signedIn = session.userId;
  // Someone other than u1 is signed in, so u1 is named and not called "you".
  session.userId = QString("u9");
  EXPECT_EQ(StaffByContext::staffName(reader, QString("u1")), "Sara");
  EXPECT_EQ(StaffByContext::staffBy(reader, QString("u1")), "by " + isolated("Sara"));
  // Reading a document name doesn't make peeker a follower either: its count is still 0 after the
  // next roster.
  EXPECT_EQ(StaffByContext::staffDocumentNameOf(peeker, QString("u1")), "Sara");

  // The name changed on another device and pulled into the member table.
  test::onStore(db, [](Connection& c) {
    c.execute("UPDATE clinic_members SET display_name = 'Sara Ahmadi' WHERE user_id = 'u1'");
  });
  ASSERT_TRUE(published.wait(test::safetyNetMs(5000)));
  EXPECT_EQ(readerEvents.events, 2);
  EXPECT_EQ(peekerEvents.events, 0);
  EXPECT_EQ(StaffByContext::staffName(reader, QString("u1")), "Sara Ahmadi");
  // With u1 signed in the screen line turns into "by you", while the document name stays the full
  // name.
  session.userId = QString("u1");
  EXPECT_EQ(StaffByContext::staffBy(reader, QString("u1")), "by you");
  EXPECT_EQ(StaffByContext::staffDocumentNameOf(peeker, QString("u1")), "Sara Ahmadi");
  session.userId = signedIn;
  // The names follow a table of this database, so they are stopped before it closes.
  names.dispose();
  test::waitFor(db.close());
}

// A receipt printed in the first minutes after a first sign-in, before the
// team's roster has come to this device, still names who took the payment
// when that is the signed-in member.
TEST(StaffNamesScopeTest, DocumentsNameTheSignedInMemberFromTheSessionUntilTheRosterHasThem) {
  QTemporaryDir dir;
  AppDatabase db(test::fixedKeyStore(dir.filePath("staff.db")));
  // The roster that arrives holds u2 alone, so u1 can be named from nothing but the session.
  test::onStore(db, [](Connection& c) { c.insert(memberRow("u2", "dentist", QString("Sara"))); });
  QWidget root;
  root.setLocale(QLocale(QLocale::English));
  auto* screen = new QWidget(&root);
  StaffNames names(db);
  QSignalSpy published(&names, &StaffNames::rosterChanged);
  StaffNamesScope::install(&root, &names);
  ASSERT_TRUE(published.wait(test::safetyNetMs(5000)));
  QWidget outside;  // no roster at all
  outside.setLocale(QLocale(QLocale::English));

  ClinicSession& session = ClinicSession::instance();
  const auto signedIn = session.userId;
  const auto signedInName = session.memberName;
  session.userId = QString("u1");
  session.memberName = QString("Neda Hosseini");
  // The session name is used just for the signed-in member: u3 is as absent from the roster as u1
  // but stays unnamed.
  const struct {
    const char* name;
    QWidget* screen;
    std::optional<QString> author;
    std::optional<QString> expected;
  } cases[] = {
      {"the signed-in member, not in the roster yet", screen, QString("u1"), QString("Neda Hosseini")},
      {"the signed-in member, no roster", &outside, QString("u1"), QString("Neda Hosseini")},
      {"a colleague in the roster", screen, QString("u2"), QString("Sara")},
      {"someone else, not in the roster", screen, QString("u3"), std::nullopt},
      {"no author", screen, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StaffByContext::staffDocumentNameOf(c.screen, c.author), c.expected);
  }
  // Without a session name the signed-in member gets no name on documents, not even a placeholder.
  session.memberName.reset();
  EXPECT_FALSE(StaffByContext::staffDocumentNameOf(screen, QString("u1"))) << "a session without the name";
  session.userId = signedIn;
  session.memberName = signedInName;
  names.dispose();
  test::waitFor(db.close());
}

// The scope is asked with a null widget throughout, so what it returns comes from the registry and
// the session.
TEST(DataScopeTest, HandsOutTheRegistrysInstancesAndToleratesNoWrapups) {
  // Emptying the registry in a destructor covers the case where an exception ends the test early.
  struct CleanRegistry {
    CleanRegistry() { sl().reset(); }
    ~CleanRegistry() { sl().reset(); }
  } clean;
  // The connection setup throws when run, so this database can be created and compared by address
  // but not opened.
  sl().registerLazySingleton<AppDatabase>([] {
    return std::make_unique<AppDatabase>([]() -> QCoro::Task<ConnectionSetup> { throw std::runtime_error("unused"); });
  });
  // A missing wrap-up service can be asked about beforehand; a missing appointments service, as
  // below, throws logic_error.
  EXPECT_FALSE(DataScope::hasWrapups(nullptr));
  AppDatabase& db = DataScope::dbOf(nullptr);
  EXPECT_EQ(&DataScope::dbOf(nullptr), &db);
  EXPECT_THROW(DataScope::appointmentsOf(nullptr), std::logic_error);

  ClinicSession& session = ClinicSession::instance();
  const auto signedIn = session.userId;
  session.userId = QString("u7");
  EXPECT_EQ(DataScope::userOf(nullptr), "u7");
  session.userId.reset();
  // Nobody signed in gives an empty id, not an error.
  EXPECT_EQ(DataScope::userOf(nullptr), "");
  session.userId = signedIn;
}

class RecordDeleteTest : public testing::Test {
 protected:
  void SetUp() override {
    page.setLocale(QLocale(QLocale::English));
    page.resize(600, 400);
    page.show();
  }
  // The check may capture locals of a test, so it must not outlive that test.
  void TearDown() override { RecordDelete::setPermissionCheck({}); }

  // Answers the confirmation dialog once it is open.
  void answer(bool deleteIt) {
    // Has to be called before the delete starts: the timer fires once the event loop turns, when
    // the dialog is open and waiting. An assertion in here ends just this lambda, not the test.
    QTimer::singleShot(0, [deleteIt] {
      QDialog* d = RecordDelete::openConfirmation();
      ASSERT_NE(d, nullptr);
      auto* button = d->findChild<OrvaneButton*>(deleteIt ? "delete" : "cancel");
      QTest::mouseClick(button, Qt::LeftButton);
    });
  }
  QWidget page;
};

// The check holds the chart right only when scope is ignored. An unlocked record asks with scope
// ignored and is allowed; a locked one also asks for clinicSettingsWrite within scope and is
// refused.
TEST_F(RecordDeleteTest, AllowedIgnoresScopeButLockedNeedsSettingsRights) {
  QStringList asked;
  RecordDelete::setPermissionCheck([&](const QString& cap, bool ignoreScope) {
    asked << cap + (ignoreScope ? "/any" : "/scoped");
    return cap == "clinicalChartWrite" && ignoreScope;  // holds it only for other dentists' patients
  });
  EXPECT_TRUE(RecordDelete::allowed("clinicalChartWrite", false));
  EXPECT_FALSE(RecordDelete::allowed("clinicalChartWrite", true));
  EXPECT_EQ(asked.last(), "clinicSettingsWrite/scoped");
  RecordDelete::setPermissionCheck({});
  // With no check set, nothing may be deleted.
  EXPECT_FALSE(RecordDelete::allowed("clinicalChartWrite", false));
}

// run gives true when the record was deleted and false when the dialog was cancelled.
TEST_F(RecordDeleteTest, CancelDeletesNothingAndConfirmOffersUndo) {
  int removed = 0, restored = 0, changed = 0;
  auto remove = [&]() -> QCoro::Task<> {
    ++removed;
    co_return;
  };
  auto restore = [&]() -> QCoro::Task<> {
    ++restored;
    co_return;
  };
  answer(false);
  EXPECT_FALSE(test::waitFor(RecordDelete::run(&page, remove, restore, false)));
  EXPECT_EQ(removed, 0);

  answer(true);
  // The last callback tells the page to refresh. It runs after the delete and again after the
  // undo, so changed goes from 1 to 2.
  EXPECT_TRUE(test::waitFor(RecordDelete::run(&page, remove, restore, true, std::nullopt, [&] { ++changed; })));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(changed, 1);
  NoticeCard* notice = SnackBarHost::of(&page)->current();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->request().message, "Deleted");
  ASSERT_TRUE(notice->request().action);
  EXPECT_EQ(notice->request().action->label, "Undo");
  notice->request().action->onPressed();
  // Restoring is a coroutine started by the button's action, so the result is polled for and not
  // read at once.
  QTRY_COMPARE(restored, 1);
  EXPECT_EQ(changed, 2);
}

// Each row throws from inside the remove step. run turns the exception into false and a notice, so
// it doesn't reach the caller.
TEST_F(RecordDeleteTest, LockedQuestionAndRefusals) {
  const QString viewOnly = QStringLiteral("View only: this patient isn't one of your providers' patients.");
  const struct {
    const char* name;
    std::function<void()> refuse;
    bool viewOnly;
  } cases[] = {
      {"chart scope", [] { throw DoctorScopeRefused(); }, true},
      {"repository scope", [] { throw AccessRefused(Capability::clinicalChartWrite, AccessRefusal::outsideScope); },
       true},
      {"right not held", [] { throw AccessRefused(Capability::clinicalChartWrite, AccessRefusal::notHeld); }, false},
  };
  for (const auto& c : cases) {
    // A page of its own: a notice already shown would queue the next one.
    QWidget host;
    host.setLocale(QLocale(QLocale::English));
    host.resize(600, 400);
    host.show();
    // Set up anew for each row, since a single-shot timer answers one dialog. Passing true for
    // locked below is what brings up the question about a signed record.
    QTimer::singleShot(0, [] {
      QDialog* d = RecordDelete::openConfirmation();
      ASSERT_NE(d, nullptr);
      const auto labels = d->findChildren<QLabel*>();
      bool found = false;
      for (auto* l : labels) found = found || l->text().startsWith("Delete this signed record?");
      EXPECT_TRUE(found);
      QTest::mouseClick(d->findChild<OrvaneButton*>("delete"), Qt::LeftButton);
    });
    auto remove = [&c]() -> QCoro::Task<> {
      c.refuse();
      co_return;
    };
    EXPECT_FALSE(test::waitFor(RecordDelete::run(&host, remove, {}, true))) << c.name;
    NoticeCard* notice = SnackBarHost::of(&host)->current();
    ASSERT_NE(notice, nullptr) << c.name;
    // Compares two booleans: the scope refusals must show the view-only text, and a right not held
    // must show some other text.
    EXPECT_EQ(notice->request().message == viewOnly, c.viewOnly) << c.name;
  }
}

// Rejecting the dialog directly, without either button, counts as a cancel.
TEST_F(RecordDeleteTest, DismissingTheDialogDeletesNothing) {
  QTimer::singleShot(0, [] { RecordDelete::openConfirmation()->reject(); });
  int removed = 0;
  auto remove = [&]() -> QCoro::Task<> {
    ++removed;
    co_return;
  };
  EXPECT_FALSE(test::waitFor(RecordDelete::run(&page, remove, {}, false)));
  EXPECT_EQ(removed, 0);
}

// Known words are matched without regard to case or surrounding spaces. An unknown word comes back
// exactly as given, spaces included.
TEST(AiConfidenceTest, KnownWordsTranslatedOthersUntouched) {
  EXPECT_EQ(aiConfidenceLabel(en(), "  LIKELY "), "likely");
  EXPECT_EQ(aiConfidenceLabel(fa(), "Likely"), QStringLiteral("محتمل"));
  EXPECT_EQ(aiConfidenceLabel(en(), " Probable "), " Probable ");
}

TEST(ReminderCopyTest, WallClockTimesAndLanguage) {
  const DateTime start = DateTime::utc(2026, 3, 10, 5, 35);
  // A blank or unknown time zone leaves the time as it was, so a reminder still gets a time.
  EXPECT_EQ(reminderWallClock(start, "  "), start);
  EXPECT_EQ(reminderWallClock(start, "Mars/Olympus"), start);
  // The result is a UTC value that carries the clinic's clock reading: 05:35 plus 3:30 gives
  // 09:05. It is meant for display, as it no longer names the same instant.
  const DateTime tehran = reminderWallClock(start, "Asia/Tehran");  // +03:30
  EXPECT_EQ(tehran, DateTime::utc(2026, 3, 10, 9, 5));
  EXPECT_EQ(reminderEmailTime(tehran, true), QStringLiteral("۰۹:۰۵"));
  EXPECT_EQ(reminderEmailTime(tehran, false), "9:05 AM");
  // The 12-hour clock at its edges: hour 0 is written as 12 AM and hour 12 as 12 PM.
  EXPECT_EQ(reminderEmailTime(DateTime::utc(2026, 1, 1, 0, 7), false), "12:07 AM");
  EXPECT_EQ(reminderEmailTime(DateTime::utc(2026, 1, 1, 12, 0), false), "12:00 PM");

  const auto english = clinicAppointmentReminderCopy("en_US", "Asia/Tehran");
  EXPECT_EQ(english.subject, "Appointment reminder");
  // bodyFor takes the real start and shifts it to the clinic's zone itself; a time already shifted
  // would be moved twice.
  EXPECT_TRUE(english.bodyFor(start).contains("at 9:05 AM"));
  // Persian is the fallback: an empty locale and "de" get it just as "fa" does.
  for (const char* locale : {"fa", "fa-IR", "", "de"}) {
    const auto persian = clinicAppointmentReminderCopy(locale, "Asia/Tehran");
    EXPECT_EQ(persian.subject, QStringLiteral("یادآوری نوبت")) << locale;
    EXPECT_TRUE(persian.bodyFor(start).contains(QStringLiteral("۰۹:۰۵"))) << locale;
  }
}

}  // namespace
}  // namespace qiv
