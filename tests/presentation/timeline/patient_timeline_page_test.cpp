// The patient timeline page offscreen: loading and the empty state, upcoming
// and history with the show-all button, the category filter that comes back
// with its rows, rows following the member's access, what the page says of
// missing and failed sources, and taps.

#include "presentation/features/timeline/patient_timeline_page.h"
#include "data/access/access.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "presentation/chart/chart_fakes.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/clinical_notes/clinical_note_view_page.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "timeline_feeds.h"
#include "uikit/empty/empty_state.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QStackedWidget>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using TimelineKind = TimelineListItem::Kind;

// Notes as the note view reads them.
class ListedNotes : public ClinicalNoteRepository {
 public:
  // Set this before the note view opens: each read or watch takes a copy of the list as it is
  // then, and later changes don't reach a watch already handed out.
  QList<ClinicalNote> notes;
  QCoro::Task<QList<ClinicalNote>> getNotesForPatient(QString) override {
    auto copy = notes;
    co_return copy;
  }
  // The list is published before the watch is returned, so the value is there from the start.
  std::unique_ptr<ValueWatch<QList<ClinicalNote>>> watchNotesForPatient(QString) override {
    auto w = std::make_unique<ValueWatch<QList<ClinicalNote>>>();
    w->publish(notes);
    return w;
  }
  // The writing calls do nothing, since the tests here only read notes; restoreNote reports that
  // nothing was restored.
  QCoro::Task<> saveNote(ClinicalNote) override { co_return; }
  QCoro::Task<> deleteNote(QString) override { co_return; }
  QCoro::Task<bool> restoreNote(QString) override { co_return false; }
};

class TimelinePageTest : public ::testing::Test {
 protected:
  // The order matters: the session is filled in first, Permissions is built on it and Access on
  // Permissions. The dentist may see both notes and ledger rows, which most tests count on.
  void SetUp() override {
    // Each test may run alone in a process whose locale is neither language.
    setLanguage(false);
    signIn(UserRole::dentist);
    permissions_ = std::make_unique<Permissions>(session_);
    access_ = std::make_unique<Access>(*permissions_);
  }
  // The view goes before the router it was built on, and both before the access and session
  // objects. The default locale and the theme are shared by the whole process, so they are put
  // back to English for whatever runs next.
  void TearDown() override {
    view_.reset();
    router_.reset();
    setLanguage(false);
  }
  // Also used in the middle of a test to change the role under an open page. The revision is
  // raised last, when all the fields are already in place, so that anyone reading the session on
  // that signal sees the new member whole.
  void signIn(UserRole role) {
    session_.clinicId = QStringLiteral("clinic-1");
    session_.userId = QStringLiteral("user-1");
    session_.role = role;
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
    session_.bumpRevision();
  }
  // Sets the default locale, the theme and, when there is one, the open view with its direction.
  // It always chooses the light theme, so a test that wants the dark one must set it after this
  // call.
  void setLanguage(bool fa) {
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    if (view_) {
      view_->setLocale(locale);
      view_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }
  // Opens the timeline of patient p1. To open it again within a test, reset view_ and then router_
  // first, since the old view still refers to the old router. The limit is long by default so that
  // a source kept silent on purpose leaves the page loading; a test about late sources passes a
  // short one.
  void open(TimelineSources sources, std::chrono::milliseconds limit = 60s) {
    router_ = std::make_unique<Router>(QList<Route>{
        Route(QStringLiteral("/patients/:id/timeline"),
              [this, sources, limit](const RouteState& s) -> QWidget* {
                TimelineDeps deps;
                // The route's builder keeps its own copy of the sources and copies it again here,
                // so it can run more than once.
                deps.sources = sources;
                deps.access = access_.get();
                deps.notes.emplace(ClinicalNotesDeps{.notes = notes_, .rights = rights_});
                deps.limit = limit;
                return new PatientTimelinePage(s.param(QStringLiteral("id")), std::move(deps));
              }),
        Route(QStringLiteral("/patients/:id/ledger"),
              [](const RouteState&) -> QWidget* { return new QLabel(QStringLiteral("ledger")); }),
    });
    view_ = std::make_unique<RouterView>(*router_);
    view_->resize(980, 820);
    // isVisible() is true only for widgets whose window is shown, so the checks on chips and notes
    // need this.
    view_->show();
    router_->go(QStringLiteral("/patients/p1/timeline"));
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
  }
  // Searches anew on each call, so no pointer to a page from an earlier view is kept. Null without
  // a view.
  PatientTimelinePage* page() const { return view_ ? view_->findChild<PatientTimelinePage*>() : nullptr; }
  // Shortens the rows to what the tests compare: H: and a heading's text, B: and the button's
  // text, and for an event the part of its key before the colon, so note:n1 becomes note.
  QStringList kinds() const {
    QStringList out;
    for (const auto& item : page()->items())
      out << (item.kind == TimelineKind::heading   ? QStringLiteral("H:") + item.text
              : item.kind == TimelineKind::showAll ? QStringLiteral("B:") + item.text
                                                   : item.key.section(u':', 0, 0));
    return out;
  }
  // A half-hour visit at an offset from now; a negative offset puts it in the past, so the same
  // helper fills both Upcoming and History.
  static Appointment visit(const QString& id, std::chrono::hours fromNow) {
    Appointment a;
    a.id = id;
    a.patientId = QStringLiteral("p1");
    a.startTime = SyncClock::now().add(fromNow);
    a.endTime = a.startTime.add(30min);
    a.operatoryId = QStringLiteral("Chair 1");
    return a;
  }
  // Dated 48 hours back, between the note at 24 hours and the past visit at 72, which fixes the
  // order expected in History: note, ledger, appointment.
  static LedgerEntry charge(const QString& id) {
    return LedgerEntry{.id = id,
                       .patientId = QStringLiteral("p1"),
                       .type = QStringLiteral("Charge"),
                       .amount = 80_money,
                       .date = SyncClock::now().subtract(48h),
                       .description = QStringLiteral("Scaling")};
  }
  static ClinicalNote note(const QString& id) {
    return ClinicalNote{.id = id,
                        .patientId = QStringLiteral("p1"),
                        .date = SyncClock::now().subtract(24h),
                        .assessment = QStringLiteral("Gingivitis, localised")};
  }
  // Pending layout and paint events run first, so the picture shows the page as it has settled.
  void shoot(const QString& name, bool fa) {
    QCoreApplication::processEvents();
    saveScreenshot(view_.get(),
                   QStringLiteral("timeline_") + name + (fa ? QStringLiteral("_fa") : QStringLiteral("_en")));
  }

  // Members are destroyed from the last to the first, so the view and router go before the feeds,
  // and Access before the permissions and session it rests on. Keep this order when adding a
  // member.
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<Access> access_;
  ListedNotes notes_;
  FakeRights rights_;
  Feeds feeds_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouterView> view_;
};

TEST_F(TimelinePageTest, LoadingThenTheEmptyStateWithNoButton) {
  // One source without a first value is enough to hold the page on its loading view.
  feeds_.perio.initial.reset();
  open(feeds_.sources());
  EXPECT_EQ(page()->area()->currentWidget(), page()->loadingView());
  // An empty list is an answer, unlike no value at all, so loading ends here and the empty state
  // appears.
  feeds_.perio.publish({});
  EXPECT_EQ(page()->area()->currentWidget(), page()->empty());
  EXPECT_EQ(page()->empty()->title(), "No activity yet.");
  EXPECT_TRUE(page()->empty()->actionLabel().isEmpty());
}

TEST_F(TimelinePageTest, UpcomingShowsThreeUntilAllAreAskedFor) {
  for (bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    // Feeds of its own for each language, since the lists published further down would otherwise
    // carry over into the Persian turn.
    Feeds feeds;
    // Four visits ahead and one behind: one more than the three shown at first, so the button
    // appears, and its text counts all four.
    feeds.appointments.initial =
        QList<Appointment>{visit("a1", 2h), visit("a2", 30h), visit("a3", 50h), visit("a4", 70h), visit("past", -72h)};
    feeds.notes.initial = QList<ClinicalNote>{note("n1")};
    feeds.ledger.initial = QList<LedgerEntry>{charge("l1")};
    open(feeds.sources());
    // The language changes after the page is open, so the headings and the button must be
    // translated on a live page.
    setLanguage(fa);
    ASSERT_EQ(page()->area()->currentWidget(), page()->list()->parentWidget());
    const QString upcoming = fa ? QString::fromUtf16(u"پیشِ‌رو") : QStringLiteral("Upcoming");
    const QString history = fa ? QString::fromUtf16(u"تاریخچه") : QStringLiteral("History");
    const QString showAll = fa ? QString::fromUtf16(u"نمایش همهٔ ۴ مورد پیشِ‌رو")
                               : QStringLiteral("Show all 4 upcoming");
    EXPECT_EQ(kinds(), (QStringList{"H:" + upcoming, "appointment", "appointment", "appointment", "B:" + showAll,
                                    "H:" + history, "note", "ledger", "appointment"}));
    shoot(QStringLiteral("upcoming"), fa);
    // Counts how often event rows were built; showing all must only reveal rows that exist
    // already.
    const int builds = page()->eventBuilds();
    page()->activate(QStringLiteral("b:showAll"));
    // The four upcoming visits and the past one in History.
    EXPECT_EQ(kinds().count(QStringLiteral("appointment")), 5);
    // Index 5 because the heading is at 0 and the four visits are at 1 to 4; the button stays
    // below them and now offers the way back.
    EXPECT_EQ(page()->items()[5].text, fa ? QString::fromUtf16(u"نمایش کمتر") : QStringLiteral("Show fewer"));
    EXPECT_EQ(page()->eventBuilds(), builds);  // the rows were not built again

    // Exactly three ahead: no button.
    feeds.appointments.publish({visit("a1", 2h), visit("a2", 30h), visit("a3", 50h)});
    EXPECT_FALSE(kinds().join(u',').contains(QStringLiteral("B:")));
    // History alone: no headings.
    feeds.appointments.publish({});
    EXPECT_EQ(kinds(), (QStringList{"note", "ledger"}));
    // Clears the page while this turn's feeds still exist, and leaves open() free to build a new
    // router.
    view_.reset();
    router_.reset();
    setLanguage(false);
  }
}

// A cancelled or no-show visit draws its status's icon in the status
// colour: the clinic's own colour exactly as set, else the theme's.
TEST_F(TimelinePageTest, OffVisitsDrawTheirStatusColour) {
  // Shared by the whole process, hence the clearing further down. Only cancelled has a colour
  // here; no_show is left to the theme.
  ClinicConfig::instance().visitStatusColors = {{QStringLiteral("cancelled"), QStringLiteral("#ff00ff")}};
  Appointment cancelled = visit("gone", -30h);
  cancelled.visitStatus = QStringLiteral("cancelled");
  Appointment missed = visit("missed", -50h);
  missed.visitStatus = QStringLiteral("no_show");
  Appointment done = visit("done", -70h);
  done.visitStatus = QStringLiteral("completed");
  // Looks for at least one pixel close to the clinic's colour. The bounds leave room for blended
  // edges: red and blue above 200 and green below 80, where the exact colour has 255, 255 and 0.
  const auto clinicColourShown = [](const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        n += c.red() > 200 && c.green() < 80 && c.blue() > 200 ? 1 : 0;
      }
    return n > 0;
  };
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (fa ? "Persian" : "English"));
      Feeds feeds;
      feeds.appointments.initial = QList<Appointment>{cancelled, missed, done};
      open(feeds.sources());
      setLanguage(fa);
      // Must follow setLanguage, which has just put the light theme back. QLocale() is the default
      // locale set there, so the dark theme keeps the language.
      if (dark) AppTheme::instance().setTheme(OrvaneTheme::dark(QLocale()));
      QCoreApplication::processEvents();
      EXPECT_TRUE(clinicColourShown(view_->grab().toImage()));
      shoot(QStringLiteral("off_visits") + (dark ? QStringLiteral("_dark") : QString()), fa);
      view_.reset();
      router_.reset();
      setLanguage(false);
    }
  // The counterpart: the same cancelled visit without a clinic colour must show no such pixel,
  // which proves that the earlier matches came from the setting and not from something else on the
  // page.
  ClinicConfig::instance().visitStatusColors.clear();
  Feeds plain;
  plain.appointments.initial = QList<Appointment>{cancelled};
  open(plain.sources());
  QCoreApplication::processEvents();
  EXPECT_FALSE(clinicColourShown(view_->grab().toImage()));
}

TEST_F(TimelinePageTest, TheChosenCategoryReadsAsAllWhileItHasNoRows) {
  feeds_.notes.initial = QList<ClinicalNote>{note("n1")};
  feeds_.ledger.initial = QList<LedgerEntry>{charge("l1")};
  open(feeds_.sources());
  EXPECT_TRUE(page()->filterBar()->isVisible());
  // A category without rows offers no chip, even while the bar itself is shown.
  EXPECT_FALSE(page()->chip(TimelineCategory::paperwork)->isVisible());
  page()->chip(TimelineCategory::billing)->click();
  EXPECT_EQ(kinds(), QStringList{"ledger"});
  EXPECT_TRUE(page()->chip(TimelineCategory::billing)->isChecked());

  // The chosen category loses its last row. The page shows everything again but remembers the
  // choice.
  feeds_.ledger.publish({});
  EXPECT_EQ(kinds(), QStringList{"note"});
  EXPECT_FALSE(page()->filterBar()->isVisible());  // one category left
  // The chip without a category stands for all of them.
  EXPECT_TRUE(page()->chip(std::nullopt)->isChecked());

  // New rows in the remembered category bring the filter back without another click.
  feeds_.ledger.publish({charge("l2")});
  EXPECT_EQ(kinds(), QStringList{"ledger"});
  EXPECT_TRUE(page()->chip(TimelineCategory::billing)->isChecked());
}

TEST_F(TimelinePageTest, RowsFollowTheMembersAccess) {
  feeds_.notes.initial = QList<ClinicalNote>{note("n1")};
  feeds_.ledger.initial = QList<LedgerEntry>{charge("l1")};
  open(feeds_.sources());
  EXPECT_EQ(kinds(), (QStringList{"note", "ledger"}));
  // Unlike the show-all button, a change of access must build the rows again, so this count has to
  // rise.
  const int builds = page()->eventBuilds();
  signIn(UserRole::receptionist);
  // Checks the premise: if the receptionist could open the notes, the next line would prove
  // nothing.
  ASSERT_FALSE(access_->allowsLocation(QStringLiteral("/patients/p1/notes")));
  EXPECT_EQ(kinds(), QStringList{"ledger"});
  EXPECT_GT(page()->eventBuilds(), builds);
}

TEST_F(TimelinePageTest, MissingAndFailedSourcesAreSaidSo) {
  TimelineSources sources = feeds_.sources();
  // A source left empty isn't on this device, which the page reports by name and apart from a
  // source that fails.
  sources.prescriptions = {};
  sources.radiographs = {};
  feeds_.ledger.initial = QList<LedgerEntry>{charge("l1")};
  // Plans stay silent, so only the limit of 80 ms can end the loading.
  feeds_.plans.initial.reset();
  open(sources, 80ms);
  // Fails after the page has opened, so the error arrives through a watch already in use.
  feeds_.documents.fail(QStringLiteral("disk I/O error"));
  ASSERT_TRUE(waitUntil([&] { return !page()->cubit().state().loading; }));
  EXPECT_TRUE(page()->sourcesNote()->isVisible());
  // The two causes get a line each: a general one that names no source, then the names of those
  // not on this device.
  EXPECT_EQ(page()->sourcesNote()->text(),
            "Some records could not be loaded.\nNot on this device yet: prescriptions, radiographs.");
  shoot(QStringLiteral("sources"), false);
}

TEST_F(TimelinePageTest, TapsOpenTheNoteViewAndTheSourcesScreen) {
  // The same note goes to both places: the feed gives the timeline its row, and the repository
  // gives the note view the note to open.
  notes_.notes = {note("n1")};
  feeds_.notes.initial = notes_.notes;
  feeds_.ledger.initial = QList<LedgerEntry>{charge("l1")};
  open(feeds_.sources());
  page()->activate(QStringLiteral("note:n1"));
  ClinicalNoteViewPage* view = nullptr;
  // The page changes some time after the tap, so this polls; the cast gives null while the
  // timeline is still the current page.
  ASSERT_TRUE(waitUntil([&] { return (view = qobject_cast<ClinicalNoteViewPage*>(view_->page())) != nullptr; }));
  EXPECT_EQ(view->shown().id, "n1");
  router_->pop();
  // view_->page() is the page now shown and page() finds the timeline, so they are equal once the
  // way back is complete.
  ASSERT_TRUE(waitUntil([&] { return view_->page() == page(); }));
  // A ledger row leads to another route, so here the router's location is checked and not the kind
  // of page.
  page()->activate(QStringLiteral("ledger:l1"));
  ASSERT_TRUE(waitUntil([&] { return router_->location() == QStringLiteral("/patients/p1/ledger"); }));
}

}  // namespace
}  // namespace qiv::test
