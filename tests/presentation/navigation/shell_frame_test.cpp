#include "presentation/features/navigation/shell_frame.h"
#include "access_world.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/patient_search.h"
#include "presentation/features/navigation/alert_bell.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/navigation/tab_bar.h"
#include "presentation/features/navigation/top_bar.h"
#include "presentation/features/shell/not_found_screen.h"
#include "support/backend/run_task.h"
#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace qiv::test {
namespace {

QWidget* titled(const QString& title) {
  auto* page = new QLabel(title);
  page->setWindowTitle(title);
  page->setAlignment(Qt::AlignCenter);
  return page;
}

// A page with two actions for the frame's bars and a short title for the phone.
QWidget* withActions() {
  QWidget* page = titled(QStringLiteral("Appointments of the whole clinic this week"));
  ShellFrame::setCompactTitle(page, QStringLiteral("Schedule"));
  for (const char* name : {"print", "filter"}) {
    auto* action = new QAction(QString::fromLatin1(name), page);
    action->setObjectName(QString::fromLatin1(name));
    ShellFrame::addPageAction(page, action);
  }
  page->addAction(new QAction(QStringLiteral("a shortcut only"), page));
  return page;
}

QList<Route> routes() {
  QList<Route> out;
  // Until the home screen lands the app shows the not-found page there.
  out.append(Route(QStringLiteral("/home"), [](const RouteState& s) { return new NotFoundScreen(s.path(), [] {}); }));
  out.append(Route(QStringLiteral("/waitlist"), [](const RouteState&) { return withActions(); }));
  for (const char* path : {"/patients", "/schedule", "/schedule/new", "/today", "/ai", "/lab-cases", "/inventory",
                           "/reports", "/audit", "/login"})
    out.append(
        Route(QString::fromLatin1(path), [path](const RouteState&) { return titled(QString::fromLatin1(path)); }));
  out.append(Route(
      QStringLiteral("/patients/:id"),
      [](const RouteState& s) { return titled(QStringLiteral("Patient ") + s.param(QStringLiteral("id"))); },
      PageKey::path));
  return out;
}

Patient framePatient(QString id, QString first, QString last, QString phone, QString file) {
  Patient p;
  p.id = std::move(id);
  p.firstName = std::move(first);
  p.lastName = std::move(last);
  p.phoneNumber = std::move(phone);
  p.fileNumber = std::move(file);
  return p;
}

// Types as a keyboard would, Persian letters included.
void typeText(QWidget* field, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void shoot(QWidget* w, const QString& name) {
  const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots");
  QDir().mkpath(dir);
  settleEvents();  // children laid out and shown
  savePicture(w->grab(), dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The frame around a routed view, as the app builds it, over a clinic of a
// few patients; the member is the clinic's owner.
// A count that a test sets, as the alert centre or the support inbox would.
template <typename Feed>
struct SetCount : Feed {
  int n = 0;
  int count() const override { return n; }
  void set(int value) {
    n = value;
    Q_EMIT this->countChanged(value);
  }
};

struct Shell : AccessWorld {
  TempPreferences prefs;
  PatientRoster roster{{framePatient("p-sara", "Sara", "Miller", "09121234567", "12"),
                        framePatient("p-karim", QStringLiteral("کریم"), QStringLiteral("احمدی"), "09351112233", "13"),
                        framePatient("p-karimi", QStringLiteral("مریم"), QStringLiteral("کریمی"), "", "14")}};
  Router router{routes()};
  RouterView* view = nullptr;
  std::unique_ptr<ShellFrame> frame;
  int logOuts = 0;
  // The auth state's display name; a restored session may have none.
  QString signedInName;

  SetCount<AlertFeed> alertFeed;
  std::function<QCoro::Task<>(QWidget*, QString)> addFollowUp;
  SetCount<SupportUnreadFeed> supportFeed;

  explicit Shell(bool fa, UserRole role = UserRole::owner, bool feeds = false) : AccessWorld(role) {
    // As the app does before its first page: pages take their texts from a supported locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    session.clinicName = fa ? QStringLiteral("کلینیک لبخند") : QStringLiteral("Smile Dental");
    view = new RouterView(router);
    ShellFrameOptions o;
    o.router = &router;
    o.view = view;
    o.access = &access;
    o.session = &session;
    signedInName = fa ? QStringLiteral("دکتر مریم احمدی") : QStringLiteral("Dr. Jane Roe, DDS");
    o.userName = [this] { return signedInName; };
    o.roleLabel = [fa] { return fa ? QStringLiteral("مالک") : QStringLiteral("Owner"); };
    o.palette = [this] {
      CommandPaletteOptions p;
      p.model.access = &access;
      p.model.isAdmin = [] { return true; };
      p.model.prefs = &prefs.prefs();
      p.model.pickPatients = [this](QString q, qsizetype limit) -> QCoro::Task<PatientPick> {
        co_return roster.pick(q, limit);
      };
      p.addFollowUp = addFollowUp;
      return p;
    };
    o.account.onLogOut = [this] { ++logOuts; };
    if (feeds) {
      o.alerts = &alertFeed;
      o.account.supportUnread = [this] { return supportFeed.count(); };
    }
    frame = std::make_unique<ShellFrame>(view, std::move(o));
    if (feeds) QObject::connect(&supportFeed, &CountFeed::countChanged, frame.get(), &ShellFrame::refreshSupport);
    if (fa) {
      frame->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      frame->setLayoutDirection(Qt::RightToLeft);
    }
    frame->resize(1280, 760);
    frame->show();
    QApplication::setActiveWindow(frame.get());
    go(QStringLiteral("/home"));
  }

  void go(const QString& location) {
    router.go(location);
    EXPECT_TRUE(waitUntil([&] { return router.location() == location && !router.isNavigating(); }));
  }
  CommandPalette* pressCtrlK() {
    // The offscreen platform has no window manager to give the window back its focus.
    QApplication::setActiveWindow(frame.get());
    QTest::keyClick(frame.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return bool(frame->palette()); }));
    return frame->palette();
  }
  void typeAndSearch(CommandPalette* palette, const QString& text) {
    typeText(palette->queryField(), text);
    EXPECT_TRUE(waitUntil([&] { return !palette->model().state().patients.isEmpty(); }));
  }
};

TEST(ShellFrameTest, RailFollowsTheLocationAndClicksReplaceIt) {
  Shell shell(false);
  NavRail* rail = shell.frame->rail();
  ASSERT_TRUE(rail->isVisible());
  EXPECT_FALSE(shell.frame->tabBar()->isVisible());
  EXPECT_EQ(rail->destinations().size(), 9);
  EXPECT_EQ(rail->selectedIndex(), 0);
  shoot(shell.frame.get(), "shell_wide_en");

  auto* patients = rail->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
  ASSERT_TRUE(patients);
  QTest::mouseClick(patients, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/patients"; }));
  EXPECT_EQ(shell.router.entries().size(), 1);  // replaced, not pushed
  ASSERT_TRUE(waitUntil([&] { return rail->selectedIndex() == 4; }));

  // A public page has no chrome.
  shell.go("/login");
  EXPECT_FALSE(rail->isVisible());
}

TEST(ShellFrameTest, APaletteQueryThatMatchesNothingSaysSo) {
  for (const bool fa : {false, true}) {
    Shell shell(fa);
    CommandPalette* palette = shell.pressCtrlK();
    ASSERT_TRUE(palette);
    typeText(palette->queryField(), QStringLiteral("zzqx"));
    // The search has run and found nobody; no command or article matches either.
    ASSERT_TRUE(waitUntil([&] { return !palette->model().state().searching && palette->rows()->count() > 0; }));
    ASSERT_EQ(palette->rows()->count(), 1);
    EXPECT_EQ(palette->rows()->item(0)->text(), CommandPalette::emptyText(fa));
    EXPECT_EQ(palette->rows()->item(0)->flags(), Qt::NoItemFlags);
    shoot(palette->window(), fa ? "palette_no_match_fa" : "palette_no_match_en");
    // Around the card the window shows through, dimmed: never a see-through
    // hole that a desktop without compositing paints black.
    const QImage drawn = palette->grab().toImage();
    const QColor backdrop = drawn.pixelColor(drawn.width() / 2, 20);
    EXPECT_EQ(backdrop.alpha(), 255);
    EXPECT_GT(backdrop.lightness(), 60);
    // Enter on nothing does nothing.
    const QString before = shell.router.location();
    QTest::keyClick(palette->queryField(), Qt::Key_Return);
    settleEvents();  // what Enter set off has run
    EXPECT_EQ(shell.router.location(), before);
    QTest::keyClick(palette->queryField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shell.frame->palette(); }));
  }
}

TEST(ShellFrameTest, CtrlKFindsALatinNameAndEnterOpensThePatient) {
  Shell shell(false);
  CommandPalette* palette = shell.pressCtrlK();
  ASSERT_TRUE(palette);
  // Ctrl+K while the palette is open does nothing more.
  QTest::keyClick(palette, Qt::Key_K, Qt::ControlModifier);
  shell.typeAndSearch(palette, "sara");
  EXPECT_EQ(palette->model().state().patients.first().id, "p-sara");
  shoot(palette, "palette_search_en");
  QTest::keyClick(palette->queryField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return palette->model().state().focused.has_value(); }));
  shoot(palette, "palette_actions_en");
  QTest::keyClick(palette->actions(), Qt::Key_Return);  // Profile, highlighted first
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/patients/p-sara"; }));
  EXPECT_TRUE(waitUntil([&] { return !shell.frame->palette(); }));
  EXPECT_GT(shell.router.entries().size(), 1);  // pushed over the page it was opened from

  // A tap on the dimmed window around the card closes it.
  CommandPalette* again = shell.pressCtrlK();
  ASSERT_TRUE(again);
  QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(10, again->height() - 10));
  EXPECT_TRUE(waitUntil([&] { return !shell.frame->palette(); }));
}

// A focused patient's quick actions lead to their prescriptions too.
TEST(ShellFrameTest, APatientsPrescriptionsAreAQuickActionOfThePalette) {
  Shell shell(false);
  CommandPalette* palette = shell.pressCtrlK();
  ASSERT_TRUE(palette);
  shell.typeAndSearch(palette, "sara");
  QTest::keyClick(palette->queryField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return palette->model().state().focused.has_value(); }));
  int row = -1;
  for (int i = 0; i < palette->actions()->count(); ++i)
    if (palette->actions()->item(i)->text() == u"Prescriptions") row = i;
  ASSERT_GE(row, 1) << "after the heading";
  for (int i = 1; i < row; ++i) QTest::keyClick(palette->actions(), Qt::Key_Down);
  QTest::keyClick(palette->actions(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return shell.router.location() == "/patients/p-sara/prescriptions"; }))
      << shell.router.location().toStdString();
}

// "Add a follow-up" on a focused patient: the follow-up engine's flow over
// the page, or, while there is none, the action says it is not available.
TEST(ShellFrameTest, AddAFollowUpFromThePalette) {
  Shell shell(false);
  const auto followUpRow = [](CommandPalette* palette) {
    for (int i = 0; i < palette->actions()->count(); ++i)
      if (palette->actions()->item(i)->text().startsWith(u"Add a follow-up")) return i;
    return -1;
  };
  CommandPalette* palette = shell.pressCtrlK();
  ASSERT_TRUE(palette);
  shell.typeAndSearch(palette, "sara");
  QTest::keyClick(palette->queryField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return palette->model().state().focused.has_value(); }));
  int row = followUpRow(palette);
  ASSERT_GE(row, 0);
  EXPECT_TRUE(palette->actions()->item(row)->text().endsWith(CommandPalette::followUpsNotAvailable(false)));
  QTest::keyClick(palette->actions(), Qt::Key_Escape);
  QTest::keyClick(palette, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shell.frame->palette(); }));

  QString addedFor;
  shell.addFollowUp = [&](QWidget* host, QString id) -> QCoro::Task<> {
    EXPECT_TRUE(host);
    addedFor = id;
    co_return;
  };
  palette = shell.pressCtrlK();
  ASSERT_TRUE(palette);
  shell.typeAndSearch(palette, "sara");
  QTest::keyClick(palette->queryField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return palette->model().state().focused.has_value(); }));
  row = followUpRow(palette);
  ASSERT_GE(row, 0);
  EXPECT_EQ(palette->actions()->item(row)->text(), QStringLiteral("Add a follow-up"));
  for (int i = 1; i < row; ++i) QTest::keyClick(palette->actions(), Qt::Key_Down);
  QTest::keyClick(palette->actions(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return addedFor == "p-sara"; }));
  EXPECT_TRUE(waitUntil([&] { return !shell.frame->palette(); }));
}

TEST(ShellFrameTest, PersianNameEscapeAndACommand) {
  Shell shell(true);
  shoot(shell.frame.get(), "shell_wide_fa");
  CommandPalette* palette = shell.pressCtrlK();
  ASSERT_TRUE(palette);
  shell.typeAndSearch(palette, QStringLiteral("كريم"));  // Arabic kaf and yeh find the Persian spelling
  const auto& found = palette->model().state().patients;
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found.first().id, "p-karim");  // a name prefix before a match inside a name
  shoot(palette, "palette_search_fa");
  QTest::keyClick(palette->queryField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return palette->model().state().focused.has_value(); }));
  shoot(palette, "palette_actions_fa");
  QTest::keyClick(palette->actions(), Qt::Key_Escape);
  EXPECT_FALSE(palette->model().state().focused);
  EXPECT_TRUE(palette->isVisible());

  shoot(shell.frame.get(), "shell_palette_fa");

  palette->queryField()->clear();
  typeText(palette->queryField(), QStringLiteral("گزارش فعالیت"));
  QTest::keyClick(palette->queryField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/audit"; }));
}

// A phone shown in Persian keeps its groups left to right, in Persian digits:
// the row and the focused patient's line carry it grouped inside a
// left-to-right isolate.
TEST(ShellFrameTest, PalettePhonesAreGroupedAndIsolatedInBothLanguages) {
  for (const bool fa : {false, true}) {
    const QString shown =
        QChar(0x2066) + (fa ? QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷") : QStringLiteral("0912 123 4567")) + QChar(0x2069);
    Shell shell(fa);
    CommandPalette* palette = shell.pressCtrlK();
    ASSERT_TRUE(palette);
    shell.typeAndSearch(palette, "sara");
    bool inRow = false;
    for (int i = 0; i < palette->rows()->count(); ++i)
      inRow = inRow || palette->rows()->item(i)->text().contains(shown);
    EXPECT_TRUE(inRow) << fa;
    QTest::keyClick(palette->queryField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return palette->model().state().focused.has_value(); }));
    auto* phone = palette->findChild<QLabel*>(QStringLiteral("palettePatientPhone"));
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->text(), shown) << fa;
  }
}

// A patient's row holds her initials, then her name, each isolated in its own
// direction: a Persian name on an English screen is neither reordered before
// its initials nor cut into them.
TEST(ShellFrameTest, APersianPatientsPaletteRowKeepsItsNameWholeOnAnEnglishScreen) {
  for (const bool fa : {false, true}) {
    // The app's own faces, as the screen's theme sets them.
    applyLook(nullptr, fa, false);
    Shell shell(fa);
    CommandPalette* palette = shell.pressCtrlK();
    ASSERT_TRUE(palette);
    shell.typeAndSearch(palette, "کریمی");
    QString text;
    for (int i = 0; i < palette->rows()->count(); ++i)
      if (palette->rows()->item(i)->text().contains(QStringLiteral("کریمی"))) text = palette->rows()->item(i)->text();
    const QString name = QStringLiteral("مریم کریمی");
    EXPECT_TRUE(text.startsWith(isolatedText(ShellNavigation::avatarInitials(name)) + QStringLiteral("   ") +
                                isolatedText(name)))
        << fa << text.toStdString();
    // Both of a row's lines are drawn whole: the name's taller Persian face
    // on an English screen does not push the phone out of the row.
    palette->queryField()->clear();
    shell.typeAndSearch(palette, "احمدی");
    ASSERT_TRUE(waitUntil(
        [&] { return palette->rows()->findItems(QStringLiteral("کریم احمدی"), Qt::MatchContains).size() == 1; }));
    const QStringList painted = paintedTexts(palette->rows()->viewport());
    const auto bare = [](QString t) {
      t.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
      return t;
    };
    const QString phone = bare(ClinicConfig::instance().isolatedPhone(QStringLiteral("09351112233"), fa));
    EXPECT_TRUE(bare(painted.join(QString())).contains(phone))
        << fa << painted.join(u'|').toStdString() << " row: "
        << palette->rows()->findItems(QStringLiteral("کریم احمدی"), Qt::MatchContains).value(0)->text().toStdString();
    EXPECT_TRUE(std::none_of(painted.begin(), painted.end(), [](const QString& t) { return t.contains(u'…'); }))
        << fa << painted.join(u'|').toStdString();
  }
  applyLook(nullptr, false, false);
}

TEST(ShellFrameTest, NarrowWindowsGetTheTabBarAndTheAccountMenuSignsOut) {
  Shell shell(false);
  shell.frame->resize(999, 760);
  ASSERT_TRUE(waitUntil([&] { return shell.frame->tabBar()->isVisible(); }));
  EXPECT_FALSE(shell.frame->rail()->isVisible());
  // The home has the top bar in the app bar's place.
  EXPECT_EQ(shell.router.location(), QStringLiteral("/home"));
  EXPECT_TRUE(shell.frame->homeBar()->isVisible());
  EXPECT_FALSE(shell.frame->appBar()->isVisible());
  shoot(shell.frame.get(), "shell_narrow_en");
  auto* schedule = shell.frame->tabBar()->findChild<QAbstractButton*>(QStringLiteral("tab:1"));
  ASSERT_TRUE(schedule);
  EXPECT_TRUE(shell.frame->tabBar()->findChild<QAbstractButton*>(QStringLiteral("tab:book")));
  EXPECT_FALSE(shell.frame->tabBar()->findChild<QAbstractButton*>(QStringLiteral("tab:5")));
  QTest::mouseClick(schedule, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/schedule"; }));
  ASSERT_TRUE(waitUntil([&] { return shell.frame->appBar()->isVisible(); }));
  EXPECT_FALSE(shell.frame->homeBar()->isVisible());

  auto* account = shell.frame->appBar()->findChild<AccountMenuButton*>();
  ASSERT_TRUE(account);
  QMetaObject::invokeMethod(account->menu(), "aboutToShow");
  QAction* logOut = account->menu()->findChild<QAction*>(QStringLiteral("account.%1").arg(int(AccountAction::logOut)));
  ASSERT_TRUE(logOut);
  logOut->trigger();
  EXPECT_EQ(shell.logOuts, 1);
}

TEST(ShellFrameTest, TheTabsFollowALanguageChangedInPlace) {
  Shell shell(false);
  shell.frame->resize(999, 760);
  ASSERT_TRUE(waitUntil([&] { return shell.frame->tabBar()->isVisible(); }));
  const auto tabText = [&](const char* name) {
    auto* tab = shell.frame->tabBar()->findChild<QAbstractButton*>(QString::fromLatin1(name));
    return tab ? tab->text() : QString();
  };
  struct Step {
    QLocale locale;
    Qt::LayoutDirection direction;
    bool persian;
  };
  for (const Step& step : {Step{QLocale(QLocale::Persian, QLocale::Iran), Qt::RightToLeft, true},
                           Step{QLocale(QLocale::English, QLocale::UnitedStates), Qt::LeftToRight, false}}) {
    // As the app root switches: the locale first, then the direction.
    shell.frame->setLocale(step.locale);
    shell.frame->setLayoutDirection(step.direction);
    EXPECT_TRUE(waitUntil([&] { return tabText("tab:1") == TabBar::label(1, step.persian); }))
        << tabText("tab:1").toStdString();
    EXPECT_EQ(tabText("tab:3"), TabBar::label(3, step.persian));
    EXPECT_EQ(tabText("tab:book"), step.persian ? QStringLiteral("ثبت نوبت") : QStringLiteral("Book"));
  }
}

TEST(ShellFrameTest, TheHeaderNamesThePageAndShowsItsActions) {
  Shell shell(false);
  // The not-found page is named in the header, once: its own heading is hidden under the frame.
  EXPECT_EQ(shell.frame->title(), QStringLiteral("Page not found"));
  auto* notFound = qobject_cast<NotFoundScreen*>(shell.view->page());
  ASSERT_TRUE(notFound) << (shell.view->page() ? shell.view->page()->metaObject()->className() : "no page");
  EXPECT_EQ(notFound->shownPath(), QStringLiteral("/home"));
  QWidget* heading = notFound->findChild<QWidget*>(QStringLiteral("pageHeading"));
  ASSERT_TRUE(heading);
  EXPECT_TRUE(heading->isHidden());

  shell.go(QStringLiteral("/waitlist"));
  EXPECT_EQ(shell.frame->title(), QStringLiteral("Appointments of the whole clinic this week"));
  const auto actionsIn = [](QWidget* bar) {
    QStringList names;
    for (auto* b : bar->findChildren<QToolButton*>())
      if (b->objectName().startsWith(u"pageAction:") && b->isVisible()) names << b->objectName();
    return names;
  };
  const QStringList both{"pageAction:print", "pageAction:filter"};
  EXPECT_TRUE(waitUntil([&] { return actionsIn(shell.frame->header()) == both; }))
      << actionsIn(shell.frame->header()).join(u',').toStdString();
  QAction* print = shell.view->page()->findChild<QAction*>(QStringLiteral("print"));
  QSignalSpy pressed(print, &QAction::triggered);
  QTest::mouseClick(shell.frame->header()->findChild<QToolButton*>(QStringLiteral("pageAction:print")), Qt::LeftButton);
  EXPECT_EQ(pressed.size(), 1);

  // The phone app bar: the short title and the same actions.
  shell.frame->resize(600, 760);
  ASSERT_TRUE(waitUntil([&] { return shell.frame->appBar()->isVisible(); }));
  EXPECT_EQ(shell.frame->compactTitle(), QStringLiteral("Schedule"));
  EXPECT_TRUE(waitUntil([&] { return actionsIn(shell.frame->appBar()) == both; }));

  // Back on the not-found page the page's actions leave the bars and its heading stays hidden.
  shell.go(QStringLiteral("/home"));
  EXPECT_TRUE(waitUntil([&] { return actionsIn(shell.frame->appBar()).isEmpty(); }));
  EXPECT_EQ(shell.frame->compactTitle(), QStringLiteral("Page not found"));
}

TEST(ShellFrameTest, TheBellsFollowTheAlertCentreAndOpenTheAlerts) {
  Shell shell(false, UserRole::owner, true);
  AlertBell* rail = shell.frame->railBell();
  ASSERT_TRUE(rail->isVisible());
  const struct {
    int count;
    const char* badge;
    const char* sentence;
  } cases[] = {
      {0, "", "No new alerts"}, {1, "1", "1 new alert"}, {99, "99", "99 new alerts"}, {100, "99+", "100 new alerts"}};
  const int width = shell.frame->appBarBell()->sizeHint().width();
  for (const auto& c : cases) {
    shell.alertFeed.set(c.count);
    EXPECT_EQ(rail->unread(), c.count);
    EXPECT_EQ(rail->toolTip(), QString::fromLatin1(c.sentence));
    // Assistive technology hears a count only from one alert.
    EXPECT_EQ(rail->accessibleDescription(), c.count ? QString::fromLatin1(c.sentence) : QString());
    if (c.count) EXPECT_EQ(ShellNavigation::bellBadgeText(c.count, false), QString::fromLatin1(c.badge));
    // The round bell keeps its width as the count grows.
    EXPECT_EQ(shell.frame->appBarBell()->sizeHint().width(), width);
  }
  shoot(shell.frame.get(), "shell_bell_en");
  QTest::mouseClick(rail, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/alerts"; }));
  EXPECT_EQ(shell.router.entries().size(), 2);  // on top of the page

  // The bell's Persian sentences.
  EXPECT_EQ(AlertBell::countSentence(1, true), QStringLiteral("۱ هشدار جدید"));
  EXPECT_EQ(AlertBell::countSentence(0, true), QStringLiteral("هشدار جدیدی نیست"));
}

TEST(ShellFrameTest, WithoutAnAlertCentreTheBellSaysSoAndStays) {
  Shell shell(false);
  AlertBell* rail = shell.frame->railBell();
  ASSERT_TRUE(rail->isVisible());
  EXPECT_FALSE(rail->unread().has_value());
  EXPECT_EQ(rail->toolTip(), AlertBell::notAvailableText(false));
  QTest::mouseClick(rail, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !shell.router.isNavigating(); }));
  settleEvents();
  EXPECT_EQ(shell.router.location(), "/home");  // nothing to open
}

TEST(ShellFrameTest, AMemberWhoMayNotSeeAlertsGetsNoBell) {
  Shell shell(false, UserRole::lab, true);
  EXPECT_TRUE(shell.frame->railBell()->isHidden());
  EXPECT_TRUE(shell.frame->appBarBell()->isHidden());
}

TEST(ShellFrameTest, UnreadSupportRepliesShowOnTheAccountButtonAndTheHelpEntry) {
  Shell shell(false, UserRole::owner, true);
  AccountMenuButton* account = shell.frame->rail()->accountButton();
  const auto helpEntry = [&] {
    QMetaObject::invokeMethod(account->menu(), "aboutToShow");
    return account->menu()->findChild<QAction*>(QStringLiteral("account.%1").arg(int(AccountAction::help)))->text();
  };
  EXPECT_EQ(account->supportUnread(), 0);
  // "&&" draws one ampersand; a single one would underline the "s" and hide itself.
  EXPECT_EQ(helpEntry(), QStringLiteral("Help && support"));
  shell.supportFeed.set(3);
  EXPECT_EQ(account->supportUnread(), 3);
  EXPECT_EQ(helpEntry(), QStringLiteral("Help && support\t3"));
}

// The account button is drawn in the theme's colours, light and dark: a
// wash of its role's colour while pressed, never the platform's plain square.
TEST(AccountMenuTest, ThePressedButtonShowsItsThemesWashInLightAndDark) {
  const auto over = [](const QColor& wash, const QColor& ground) {
    const double a = wash.alphaF();
    return QColor::fromRgbF(wash.redF() * a + ground.redF() * (1 - a), wash.greenF() * a + ground.greenF() * (1 - a),
                            wash.blueF() * a + ground.blueF() * (1 - a));
  };
  struct WashCase {
    bool dark;
    bool rail;
  };
  for (const WashCase w :
       {WashCase{false, false}, WashCase{true, false}, WashCase{false, true}, WashCase{true, true}}) {
    SCOPED_TRACE(::testing::Message() << (w.dark ? "dark" : "light") << (w.rail ? " rail" : " bar"));
    test::applyLook(nullptr, false, w.dark);
    AccountMenuButton button(AccountMenuOptions{});
    if (w.rail) button.setColorRoles(&OrvaneColors::onRailMuted, &OrvaneColors::railHover);
    button.resize(32, 32);
    const OrvaneColors c = OrvaneThemeX::mc(&button);
    const QColor ground = button.palette().color(QPalette::Window);
    const QColor expected = over(w.rail ? c.railHover : c.line, ground);
    button.setDown(true);
    const QColor shown = button.grab().toImage().pixelColor(4, 16);
    EXPECT_NEAR(shown.red(), expected.red(), 3) << shown.name().toStdString() << " " << expected.name().toStdString();
    EXPECT_NEAR(shown.green(), expected.green(), 3);
    EXPECT_NEAR(shown.blue(), expected.blue(), 3);
    button.setDown(false);
    EXPECT_EQ(button.grab().toImage().pixelColor(4, 16), ground);
  }
  test::applyLook(nullptr, false, false);
}

// The open menu stands on its theme's surface with its entries in the theme's
// ink, light and dark, English and Persian, as the rail's button opens it.
TEST(AccountMenuTest, TheOpenMenuIsDrawnInItsThemesColoursInEveryLook) {
  const QString dir = testBuildDir() + QStringLiteral("/shots/navigation");
  QDir().mkpath(dir);
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
      // The app's direction is its language's, as the app root sets it.
      const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
      QGuiApplication::setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
      const auto putBack = qScopeGuard([before] { QGuiApplication::setLayoutDirection(before); });
      QWidget host;
      applyLook(&host, fa, dark);
      auto* button = new AccountMenuButton(AccountMenuOptions{.onLogOut = [] {}}, &host);
      button->setColorRoles(&OrvaneColors::onRailMuted, &OrvaneColors::railHover);
      host.resize(240, 80);
      host.show();
      button->menu()->popup(host.mapToGlobal(QPoint(8, 8)));
      settleEvents();
      const QImage shot = button->menu()->grab().toImage();
      savePicture(QPixmap::fromImage(shot), dir + QStringLiteral("/account_menu_%1%2.png")
                                                      .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                           dark ? QStringLiteral("_dark") : QString()));
      const OrvaneColors c = OrvaneThemeX::mc(button->menu());
      EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2), c.surface);
      EXPECT_GT(strongestContrast(shot, shot.rect().adjusted(4, 4, -4, -4), c.surface), 100) << "its entries are read";
      // Each entry stands at the menu's leading edge: the right in Persian.
      const int half = shot.width() / 2;
      QAction* settings = button->menu()->actions().first();
      const QRect first = button->menu()->actionGeometry(settings);
      const int firstLeft =
          strongestContrast(shot, QRect(first.left() + 4, first.top(), half - 8, first.height()), c.surface);
      const int firstRight =
          strongestContrast(shot, QRect(first.left() + half + 4, first.top(), half - 12, first.height()), c.surface);
      if (fa) EXPECT_GT(firstRight, 100) << "Settings at the right";
      if (fa) EXPECT_LT(firstLeft, 40) << "nothing at the left of a short entry";
      if (!fa) EXPECT_GT(firstLeft, 100) << "Settings at the left";
      button->menu()->hide();
    }
  applyLook(nullptr, false, false);
}

TEST(AccountMenuTest, NewRecoveryCodesOnlyForAccountsThatCanMakeThem) {
  bool offered = false;
  int opened = 0;
  AccountMenuOptions options;
  options.recoveryCodesOffered = [&] { return offered; };
  options.onRecoveryCodes = [&] { ++opened; };
  AccountMenuButton button(options);
  const auto codesEntry = [&] {
    QMetaObject::invokeMethod(button.menu(), "aboutToShow");
    return button.menu()->findChild<QAction*>(QStringLiteral("account.%1").arg(int(AccountAction::recoveryCodes)));
  };
  EXPECT_EQ(codesEntry(), nullptr) << "an e-mail account has no recovery codes";
  offered = true;
  QAction* entry = codesEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text(), QStringLiteral("New recovery codes"));
  entry->trigger();
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace qiv::test

#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/staff_names.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "support/clinic_data_schema.h"

#include <QTemporaryDir>

namespace qiv::test {
namespace {

ClinicMemberRow railMemberRow(const QString& userId, const QString& name) {
  ClinicMemberRow r;
  r.id = "m-" + userId;
  r.clinicId = "c1";
  r.userId = userId;
  r.role = QStringLiteral("receptionist");
  r.status = "active";
  r.capabilities = "{}";
  r.displayName = name;
  return r;
}

// After a restart the session has no display name: the rail names the member
// from this device's member table, never by the clinic's name; a clinic name
// that arrives with the session's load shows at once.
TEST(ShellFrameTest, TheRailNamesTheSignedInMemberAndFollowsTheSessionsLoad) {
  QTemporaryDir dir;
  AppDatabase db(test::fixedKeyStore(dir.filePath("rail.db")));
  runTask(db.run([](Connection& c) { c.insert(railMemberRow("u-recv", QStringLiteral("Nina Sadeghi"))); }));
  StaffNames names(db);
  QSignalSpy published(&names, &StaffNames::rosterChanged);

  Shell shell(false, UserRole::receptionist);
  NavRail* rail = shell.frame->rail();
  StaffNamesScope::install(shell.frame.get(), &names);
  shell.signedInName.clear();
  shell.session.clinicName.clear();
  shell.session.userId = QStringLiteral("u-recv");
  shell.session.bumpRevision();
  EXPECT_NE(rail->shownUser(), QStringLiteral("Smile Dental"));
  EXPECT_TRUE(rail->shownClinic().isEmpty());
  ASSERT_TRUE(published.count() > 0 || published.wait(safetyNetMs(5000)));
  ASSERT_TRUE(waitUntil([&] { return rail->shownUser() == QStringLiteral("Nina Sadeghi"); }));
  EXPECT_EQ(rail->shownInitials(), QStringLiteral("NS"));

  // The session's load brings the clinic's name: the rail shows it without a move.
  shell.session.clinicName = QStringLiteral("Smile Dental");
  shell.session.bumpRevision();
  EXPECT_EQ(rail->shownClinic(), QStringLiteral("Smile Dental"));
  EXPECT_EQ(rail->shownUser(), QStringLiteral("Nina Sadeghi"));
  shoot(shell.frame.get(), "shell_rail_member_en");
  names.dispose();
}

}  // namespace
}  // namespace qiv::test
