/*
 * Checks the command palette at two levels: the PaletteRules functions, called with hand-made
 * patients and visits, and CommandPaletteModel, driven through setQuery, enter and choose and read
 * back through state() and the navigate signal. Commands are matched by the time setQuery returns,
 * while patient and help rows arrive later from coroutines, so the tests wait for those with
 * waitUntil or runTask. A world built on AccessWorld supplies the session, the preferences and a
 * counted patient search; it is declared before the model because the services point into it.
 * Models made over one world share its preferences, which is how recent commands pass from one
 * palette to the next.
 */
#include "presentation/features/navigation/command_palette_model.h"
#include "access_world.h"
#include "core/utils/clinic_clock.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>

namespace qiv::test {
namespace {

// Left alone, the last two parameters make an active patient with no file number, so a test names
// a status or file number just where the rule under test depends on it.
Patient palettePatient(QString id, QString first, QString last, QString status = QStringLiteral("active"),
                       std::optional<QString> file = std::nullopt) {
  Patient p;
  p.id = std::move(id);
  p.firstName = std::move(first);
  p.lastName = std::move(last);
  p.status = std::move(status);
  p.fileNumber = std::move(file);
  return p;
}

// Keeps the order of the list, so one comparison checks both who is in the answer and at which
// place.
QStringList ids(const QList<Patient>& list) {
  QStringList out;
  for (const Patient& p : list) out << p.id;
  return out;
}

TEST(PaletteRulesTest, PatientRowsRankedForPickingListedFirstWithinATier) {
  // The results come in the order a to e, so any other order in the answers below is the work of
  // the ranking.
  const QList<Patient> results{palettePatient("a", "Ann", "Smithers", "archived"), palettePatient("b", "Bob", "Ann"),
                               palettePatient("c", "Ann", "Lee"), palettePatient("d", "Joanna", "X"),
                               palettePatient("e", "Zed", "Q", "active", "ANN")};
  // "ann" is e's file number, then the equal names: the listed b and c before
  // the archived a; Joanna does not start with it.
  EXPECT_EQ(ids(PaletteRules::patients(results, "ann")), (QStringList{"e", "b", "c", "a", "d"}));
  // c is Ann Lee in full and leads. The others are kept although they do not fit both words: b, d
  // and e in the order they came, then the archived a, which had come first.
  EXPECT_EQ(ids(PaletteRules::patients(results, "ann lee")), (QStringList{"c", "b", "d", "e", "a"}));
  // Joanna starts with "jo" and moves from fourth place to first; b, c and e keep their order and
  // the archived a still closes the list.
  EXPECT_EQ(ids(PaletteRules::patients(results, "jo")), (QStringList{"d", "b", "c", "e", "a"}));
}

TEST(PaletteRulesTest, ShowAllCountsOnlyPatientsNotArchived) {
  QList<Patient> ten, mixed;
  for (int i = 0; i < 10; ++i) ten << palettePatient(QString::number(i), "A", "B");
  // Ten patients fit but the list is cut at eight rows. The count offered for "show all" is taken
  // from the full results, 10, not from the rows shown.
  EXPECT_EQ(PaletteRules::patients(ten, "a").size(), 8);
  EXPECT_EQ(PaletteRules::showAllCount(ten, 8), 10);
  // i < 5 gives five active and four archived patients. All nine would exceed the 8 rows, but the
  // five that count do not, so nothing is offered.
  for (int i = 0; i < 9; ++i) mixed << palettePatient(QString::number(i), "A", "B", i < 5 ? "active" : "archived");
  EXPECT_EQ(PaletteRules::showAllCount(mixed, 8), std::nullopt);
}

TEST(PaletteRulesTest, HighlightWrapsAndStatusLabels) {
  const struct {
    // With five rows, going up from 0 lands on 4 and going down from 4 lands on 0. A highlight
    // left at 9 by a longer list comes back inside, to 0, and an empty list gives 0 rather than a
    // division by its count.
    int current, delta, count, expected;
  } cases[] = {{0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, 5, 4}, {4, 1, 5, 0}, {9, 1, 5, 0}, {0, 1, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(PaletteRules::moveHighlight(c.current, c.delta, c.count), c.expected);
  // A label is given for a status worth pointing out, in the palette's language; the ordinary
  // active patient gets none.
  EXPECT_EQ(PaletteRules::statusLabel(false, palettePatient("a", "A", "B", "archived")), "Archived");
  EXPECT_EQ(PaletteRules::statusLabel(true, palettePatient("a", "A", "B", "non_patient")), QStringLiteral("غیربیمار"));
  EXPECT_EQ(PaletteRules::statusLabel(false, palettePatient("a", "A", "B")), std::nullopt);
}

TEST(PaletteRulesTest, NoShowTargetIsTodaysEarliestBegunOpenVisit) {
  // Half past midnight of the clinic's day, whenever the test runs.
  const DateTime now = ClinicClock::dayOf(ClinicClock::now()).add(std::chrono::minutes(30));
  // Times are counted back from 00:30, so 20 minutes ago is 00:10 today, 45 minutes ago is 23:45
  // of the day before, and a negative number lies ahead: -10 is 00:40.
  auto visit = [&](QString id, qint64 minutesAgo, QString status) {
    Appointment a;
    a.id = std::move(id);
    a.startTime = now.subtract(std::chrono::minutes(minutesAgo));
    a.visitStatus = std::move(status);
    return a;
  };
  // Each visit fails for a reason of its own: one is completed, one is already in the chair, one
  // has not begun and one began before midnight. None is left to mark.
  EXPECT_EQ(PaletteRules::noShowTarget({visit("done", 20, "completed"), visit("chair", 25, "in_chair"),
                                        visit("later", -10, "scheduled"), visit("yesterday", 45, "scheduled")},
                                       now),
            std::nullopt);
  // "gone" began at 00:05, before "earliest" at 00:10, but is already a no-show, so the status
  // must be weighed before the earliest start is picked. Of the two left, 00:10 wins over "late"
  // at 00:25.
  const auto target = PaletteRules::noShowTarget({visit("late", 5, "scheduled"), visit("earliest", 20, "confirmed"),
                                                  visit("gone", 25, "no_show"), visit("yesterday", 45, "confirmed")},
                                                 now);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->id, "earliest");
}

// A palette over a searcher whose answers the test releases by hand.
struct PaletteWorld : AccessWorld {
  TempPreferences prefs;
  int searches = 0;
  // The services hold pointers to this world's members and lambdas that capture it, so a model
  // made from them must not outlive the world.
  CommandPaletteServices services() {
    CommandPaletteServices s;
    s.access = &access;
    s.isAdmin = [] { return true; };
    s.prefs = &prefs.prefs();
    s.debounceMs = 250;
    // The count goes up before the first wait, so a test can see that a search has started while
    // its answer is still out. After the wait just the parameters are used, which live in the
    // coroutine's own frame. The patient's id is the query itself, which tells whose answer is on
    // show.
    s.pickPatients = [this](QString query, qsizetype limit) -> QCoro::Task<PatientPick> {
      ++searches;
      // "abc" answers slower than "abcd".
      QTimer timer;
      timer.start(query == "abc" ? 120 : 10);
      co_await timer;
      co_return PatientPick::of({palettePatient(query, query, "Roe")}, query, limit);
    };
    return s;
  }
};

TEST(CommandPaletteModelTest, OnlyTheLatestSearchShows) {
  PaletteWorld world;
  CommandPaletteModel model(world.services(), false);
  model.setQuery("abc");
  ASSERT_TRUE(waitUntil([&] { return world.searches == 1; }));
  model.setQuery("abcd");
  ASSERT_TRUE(waitUntil([&] { return !model.state().searching; }));
  // 200 ms outlasts the 120 ms that "abc" takes, so a late answer to the older text would have
  // landed before the checks below.
  runTask([]() -> QCoro::Task<> {
    QTimer t;
    t.start(200);
    co_await t;
  }());
  EXPECT_EQ(ids(model.state().patients), QStringList{"abcd"});
  EXPECT_EQ(model.state().lastQuery, "abcd");
}

TEST(CommandPaletteModelTest, EnterBeforeTheWaitSearchesFirstThenFocusesThePatient) {
  PaletteWorld world;
  CommandPaletteModel model(world.services(), false);
  model.setQuery("sara");
  // The model counts as searching from the moment the text is set, before the searcher has been
  // called.
  EXPECT_TRUE(model.state().searching);
  runTask(model.enter());
  // One search for the text, not a second one for Enter; its answer had to be in before there was
  // a patient to focus.
  EXPECT_EQ(world.searches, 1);
  ASSERT_TRUE(model.state().focused);
  EXPECT_EQ(model.state().focused->id, "sara");
}

// Once the model is destroyed its reference here dangles, so after the wait nothing but the flag
// may be touched. The flag belongs to the test and outlives the model.
QCoro::Task<> paletteEnterThenMark(CommandPaletteModel& model, bool& ended) {
  co_await model.enter();
  ended = true;
}

// Enter while the search is out waits for it to settle; a palette closed
// meanwhile never settles it, and the wait ends with the model instead.
TEST(CommandPaletteModelTest, EnterWaitingOnASearchEndsWhenThePaletteGoes) {
  PaletteWorld world;
  // A gate instead of a timer fixes the order of events: the search starts, the palette goes, and
  // then the answer comes.
  TestGate answer;
  CommandPaletteServices services = world.services();
  services.debounceMs = 0;
  services.pickPatients = [&world, &answer](QString query, qsizetype limit) -> QCoro::Task<PatientPick> {
    ++world.searches;
    co_await qCoro(&answer, &TestGate::opened);
    co_return PatientPick::of({palettePatient(query, query, "Roe")}, query, limit);
  };
  auto model = std::make_unique<CommandPaletteModel>(services, false);
  model->setQuery("sara");
  ASSERT_TRUE(waitUntil([&] { return world.searches == 1; }));
  bool ended = false;
  auto flow = paletteEnterThenMark(*model, ended);
  // Shows that Enter really is suspended; had it returned at once, the check at the end would
  // prove nothing.
  EXPECT_FALSE(ended);
  model.reset();
  // The searcher now resumes and hands its answer to a model that no longer exists, which must do
  // no harm.
  answer.open();
  EXPECT_TRUE(waitUntil([&] { return ended; })) << "enter still waits on the search of a palette that went";
}

TEST(CommandPaletteModelTest, SpacesListEveryCommandRecentFirstAndChoosingRecordsIt) {
  PaletteWorld world;
  CommandPaletteModel model(world.services(), false);
  QString went;
  bool replaced = false;
  QObject::connect(&model, &CommandPaletteModel::navigate, [&](const QString& route, bool replace) {
    went = route;
    replaced = replace;
  });
  // Blank text is no patient search, so nothing is pending and the full command list stands, the
  // one place to see that spaces filter nothing out.
  model.setQuery("   ");
  EXPECT_FALSE(model.state().searching);
  EXPECT_TRUE(model.state().patients.isEmpty());
  const int all = int(model.state().commands.size());
  EXPECT_GT(all, 50);
  model.setQuery("audit");
  ASSERT_FALSE(model.state().commands.isEmpty());
  EXPECT_EQ(model.state().commands.first().id, "nav:/audit");
  // Row numbers run through the patients first and the commands after them, so the number of
  // patients is the index of the first command.
  model.choose(int(model.state().patients.size()));  // the first command row, no patient rows yet
  EXPECT_EQ(went, "/audit");
  EXPECT_FALSE(replaced);

  // A new model over the same preferences: what the first one recorded must be read back when this
  // one is built.
  CommandPaletteModel again(world.services(), false);
  QObject::connect(&again, &CommandPaletteModel::navigate, [&](const QString& route, bool replace) {
    went = route;
    replaced = replace;
  });
  EXPECT_EQ(again.state().recent.first(), "nav:/audit");
  again.setQuery("");
  EXPECT_EQ(again.state().commands.first().id, "nav:/audit");
  again.setQuery("home");
  // Row 0 is a command here because the patient search for "home" has not answered yet.
  again.choose(0);
  EXPECT_EQ(went, "/home");
  // Home takes the place of the current page, where "/audit" above was opened on top of it.
  EXPECT_TRUE(replaced);
  EXPECT_EQ(again.state().recent, (QStringList{"nav:/home", "nav:/audit"}));
}

// The device's language and look are found by the words a member types for
// them, in either language.
TEST(CommandPaletteModelTest, TheLanguageAndDisplaySettingsAreFoundByTheirWords) {
  PaletteWorld world;
  // The palette is in English, yet the Persian word in the list below must find the same command.
  CommandPaletteModel model(world.services(), false);
  for (const QString& typed :
       {QStringLiteral("language"), QStringLiteral("dark"), QStringLiteral("زبان"), QStringLiteral("display")}) {
    model.setQuery(typed);
    QStringList ids;
    for (const auto& c : model.state().commands) ids << c.id;
    EXPECT_TRUE(ids.contains(QStringLiteral("nav:/admin/clinic/display")))
        << typed.toStdString() << ": " << ids.join(u' ').toStdString();
  }
}

// In Persian "نسخه" is a prescription first: typed alone it finds the
// prescriptions before the app's version, which its own words still find.
TEST(CommandPaletteModelTest, APrescriptionIsFoundByItsPersianWordBeforeTheAppVersion) {
  // A dentist who is one of the clinic's providers signs prescriptions: the
  // clinic's unsigned ones are theirs to find.
  PaletteWorld world;
  // The role is changed on the session after the world was built, and before the model is, so the
  // access rules must read the session as it now stands.
  world.session.role = UserRole::dentist;
  world.session.isProvider = true;
  world.session.providerId = QStringLiteral("dr1");
  CommandPaletteModel model(world.services(), true);
  // Reads the commands right after setting the text, with no wait; one model serves all the words,
  // so each call also replaces the matches of the one before.
  const auto idsFor = [&](const QString& typed) {
    model.setQuery(typed);
    QStringList ids;
    for (const auto& c : model.state().commands) ids << c.id;
    return ids;
  };
  const QString rx = QStringLiteral("nav:/prescriptions/orphaned");
  const QString version = QStringLiteral("nav:/admin/clinic?section=preferences");
  for (const QString& typed : {QStringLiteral("نسخه"), QStringLiteral("نسخه‌ها"), QStringLiteral("دارو")}) {
    const QStringList ids = idsFor(typed);
    ASSERT_FALSE(ids.isEmpty()) << typed.toStdString();
    EXPECT_EQ(ids.front(), rx) << typed.toStdString() << ": " << ids.join(u' ').toStdString();
  }
  // The first of these begins with the word for a prescription, but the words for "app version" as
  // a whole must put the settings page ahead.
  for (const QString& typed : {QStringLiteral("نسخهٔ برنامه"), QStringLiteral("به‌روزرسانی")}) {
    const QStringList ids = idsFor(typed);
    ASSERT_FALSE(ids.isEmpty()) << typed.toStdString();
    EXPECT_EQ(ids.front(), version) << typed.toStdString() << ": " << ids.join(u' ').toStdString();
  }
  CommandPaletteModel english(world.services(), false);
  english.setQuery(QStringLiteral("prescription"));
  ASSERT_FALSE(english.state().commands.isEmpty());
  EXPECT_EQ(english.state().commands.front().id, rx);
}

TEST(CommandPaletteModelTest, AMemberWhoMayNotSeePatientsNeverSearchesThem) {
  PaletteWorld world;
  world.session.role = UserRole::lab;
  CommandPaletteModel model(world.services(), true);
  model.setQuery("sara");
  EXPECT_FALSE(model.state().searching);
  // Enter usually makes a pending text searched first; for this role it must end without calling
  // the searcher.
  runTask(model.enter());
  EXPECT_EQ(world.searches, 0);
}

// Help articles come after the commands, three at most, open on top of the
// page and are never remembered; without a library, or while it fails to
// load, there are none.
TEST(CommandPaletteModelTest, HelpArticlesFollowTheCommands) {
  PaletteWorld world;
  CommandPaletteServices services = world.services();
  bool persianAsked = false;
  // Loading gives back a search function. This one has five articles to offer and stops at the
  // limit it is handed, so the number of rows shows what the model allows.
  services.loadHelp = [&]() -> QCoro::Task<PaletteHelpSearch> {
    co_return [&](const QString& text, bool persian, int limit) {
      persianAsked = persian;
      QList<PaletteHelpArticle> found;
      for (int i = 0; i < 5 && found.size() < limit; ++i)
        found.append({QStringLiteral("a%1").arg(i), text + QString::number(i)});
      return found;
    };
  };
  CommandPaletteModel model(services, true);
  ASSERT_TRUE(waitUntil([&] { return !model.state().query.isNull() || true; }));
  model.setQuery("   ");
  EXPECT_TRUE(model.state().help.isEmpty()) << "no articles for a blank text";
  QString went;
  // Starts as true, so the false expected later can come from the signal alone.
  bool replaced = true;
  QObject::connect(&model, &CommandPaletteModel::navigate, [&](const QString& route, bool replace) {
    went = route;
    replaced = replace;
  });
  model.setQuery("audit");
  ASSERT_TRUE(waitUntil([&] { return !model.state().help.isEmpty(); }));
  EXPECT_TRUE(persianAsked);
  const auto& s = model.state();
  ASSERT_EQ(s.help.size(), CommandPaletteModel::kHelpRows);
  EXPECT_EQ(s.help.first().id, "help:a0");
  EXPECT_EQ(s.rowCount(), int(s.patients.size()) + int(s.commands.size()) + 3);
  // s refers to the live state, so the list is copied before choose could change it.
  const QStringList recentBefore = s.recent;
  // The last row is the third article, a2, since articles are numbered from 0 and stand below the
  // patients and commands.
  model.choose(s.rowCount() - 1);
  EXPECT_EQ(went, "/help/guides/a2");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(model.state().recent, recentBefore);

  // A library that does not load gives no rows; the commands stay.
  services.loadHelp = []() -> QCoro::Task<PaletteHelpSearch> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
    // error then comes out where the load is awaited, not where it is called.
    throw std::runtime_error("no help library");
    co_return {};
  };
  CommandPaletteModel failing(services, false);
  failing.setQuery("audit");
  // Rows that must not appear give no condition to wait for, so the event loop simply runs long
  // enough for the failed load to be dealt with.
  QTest::qWait(20);
  EXPECT_TRUE(failing.state().help.isEmpty());
  EXPECT_FALSE(failing.state().commands.isEmpty());
}

}  // namespace
}  // namespace qiv::test
