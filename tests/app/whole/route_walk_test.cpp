#include "app/routing/page_registry.h"
#include "app/routing/patient_mode_state.h"
#include "app/routing/route_table.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/new_uuid.h"
#include "data/access/access.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/tables/visit_records_table.h"
#include "data/session/clinic_config.h"
#include "domain/charting/plan_ports.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/interview/exit_code.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/interview/self_check_in_page.h"
#include "presentation/features/navigation/account_menu.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/navigation/surface_chrome.h"
#include "presentation/features/navigation/tab_bar.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/patients/patient_list_state.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/not_found_screen.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/router/router.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <iostream>

namespace qiv::test {
namespace {

// The route patterns whose pages later work brings. No control offers them
// (the walk fails on any that reaches the not-found page); the list says
// which they are, and a route whose page lands must be taken off it, so it
// shrinks as the features arrive.
const QSet<QString>& walkLaterRoutes() {
  static const QSet<QString> later{};
  return later;
}

// Where a control says it leads: a location it must reach, no page of its
// own (it opens a sheet, a dialog or a notice over the page), or a page only
// when what it does succeeds (a plan made from the chart opens the plans).
struct WalkLeads {
  enum class Kind { to, noPage, maybe } kind = Kind::maybe;
  QString location;
  static WalkLeads to(const QString& location) { return {Kind::to, location}; }
  static WalkLeads noPage() { return {Kind::noPage, {}}; }
  static WalkLeads maybe() { return {}; }
};

// One destination the shell offers and what it led to.
struct WalkStep {
  QString source;   // "rail", "tabs", "account", "palette", "profile", "chart"
  QString control;  // the control's label or name
  QString from;
  WalkLeads leads;
  bool moved = false;   // the location changed, or a page was laid over it
  bool showed = false;  // a dialog, a sheet or a notice came over the page
  QString location;
  QString pattern;
  QString pageName;  // the route table's name of the page
  QString pageClass;
  bool notFound = false;
  // The page lies over another (pushed, or a nested route over its parent)
  // and shows a Back of its own.
  bool laidOver = false;
  bool hasBack = false;
  // A kiosk page (patient mode): staff leave it by the exit code, never Back.
  bool kiosk = false;
  QString windowTitle;
  // The titles of the windows the step opened over a patient's page that do
  // not name the patient.
  QStringList unnamedOverPatient;
};

// Whether the page shows a Back: a button named or labelled so.
bool walkShowsBack(QWidget* page) {
  for (QAbstractButton* b : page ? page->findChildren<QAbstractButton*>() : QList<QAbstractButton*>()) {
    if (!b->isVisibleTo(page)) continue;
    const QString name = b->objectName().toLower();
    if (name.endsWith(u"back") || b->text() == u"Back" || b->text() == u"بازگشت") return true;
  }
  return false;
}

// The page classes that src/presentation declares.
const QSet<QString>& walkPresentationClasses() {
  static const QSet<QString> classes = [] {
    QSet<QString> found;
    static const QRegularExpression declared(QStringLiteral("^class\\s+(\\w+)\\s*(final\\s*)?:"),
                                             QRegularExpression::MultilineOption);
    QDirIterator it(qiv::test::testSourceDir() + QStringLiteral("/../src/presentation"), {QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(file.readAll());
      for (auto m = declared.globalMatch(text); m.hasNext();) found.insert(m.next().captured(1));
    }
    return found;
  }();
  return classes;
}

QString walkPageNameOf(const QString& pattern) {
  for (const AppRoute& r : appRouteTable())
    if (r.pattern == pattern) return r.page;
  return {};
}

QString walkFileName(const QString& text) {
  QString name = text;
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
  return name.mid(name.startsWith(u'_') ? 1 : 0, 80);
}

class RouteWalk {
 public:
  RouteWalk(AppHarness& app, QString role) : app_(app), role_(std::move(role)) {}

  // Starts from `from` (a clean stack), runs `act`, records where it led.
  void follow(const QString& source, const QString& control, const QString& from, const WalkLeads& leads,
              const std::function<void()>& act) {
    if (!app_.go(from) || !app_.waitIdle()) {
      ADD_FAILURE() << role_.toStdString() << ": cannot stand on " << from.toStdString();
      return;
    }
    // A member clicks in the app's window, which is then the active one (the
    // window a saved file's notice shows in).
    app_.appWindow()->activateWindow();
    QApplication::setActiveWindow(app_.appWindow());
    const QString before = app_.location();
    const quint64 top = app_.router().entries().isEmpty() ? 0 : app_.router().entries().last().id;
    act();
    // Whatever the control set off (a store read, a request to the backend, a
    // navigation) has ended once the app is idle: a control that has not
    // moved by then does not move.
    if (!app_.waitIdle()) ADD_FAILURE() << role_.toStdString() << ' ' << control.toStdString() << ": never idle";
    const bool moved =
        app_.location() != before || (!app_.router().entries().isEmpty() && app_.router().entries().last().id != top);
    record(source, control, from, leads, moved);
    // A window opened over one patient's page names that patient.
    const bool overPatient = QUrl(from).path().startsWith(QStringLiteral("/patients/") + patientId_);
    steps_.back().showed =
        !closeWhatStepsOpened(overPatient && !patientId_.isEmpty() ? &steps_.back().unnamedOverPatient : nullptr)
             .isEmpty();
    // The check-in tablet holds the window in patient mode until staff give
    // the exit code: let go here, as they would, so the walk goes on.
    if (auto* tablet = app_.pageAs<SelfCheckInPage>()) tablet->scope()->release();
  }

  // What a step opened over the page (a payment sheet, a dialog, a notice)
  // closes before the next one; named, so that a step is seen to have shown
  // something.
  QStringList closeWhatStepsOpened(QStringList* unnamedOverPatient = nullptr) {
    QStringList closed;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
        closed.append(QString::fromLatin1(dialog->metaObject()->className()));
        if (unnamedOverPatient && !patientName_.isEmpty() && !readsName(dialog->windowTitle()))
          unnamedOverPatient->append(closed.last() + QStringLiteral(" \"") + dialog->windowTitle() + u'"');
        dialog->reject();
      }
    for (int i = 0; i < 10; ++i) {
      NoticeCard* card = AppHarness::currentNotice(app_.appWindow());
      if (!card || card->closing()) break;
      closed.append(QStringLiteral("notice ") + card->request().message);
      card->close(false);
    }
    return closed;
  }

  void record(const QString& source, const QString& control, const QString& from = {},
              const WalkLeads& leads = WalkLeads::maybe(), bool moved = false) {
    WalkStep step;
    step.source = source;
    step.control = control;
    step.from = from;
    step.leads = leads;
    step.moved = moved;
    step.location = app_.location();
    step.pattern = app_.router().state().pattern;
    step.pageName = walkPageNameOf(step.pattern);
    QWidget* page = app_.page();
    step.pageClass = page ? QString::fromLatin1(page->metaObject()->className()) : QString();
    step.notFound = qobject_cast<NotFoundScreen*>(page) != nullptr;
    step.laidOver = app_.router().canPop();
    // Its own, or the frame's for a page that has none.
    ShellFrame* frame = app_.frame();
    QAbstractButton* shellBack = frame ? frame->findChild<QAbstractButton*>(QStringLiteral("shellBack")) : nullptr;
    step.hasBack = walkShowsBack(page) || (shellBack && !shellBack->isHidden());
    step.kiosk = app_.registry().get<PatientModeState>().active();
    step.windowTitle = app_.appWindow()->windowTitle();
    steps_.push_back(step);
    if (page && !step.notFound && !shot_.contains(step.pattern)) {
      shot_.insert(step.pattern);
      shoot(step);
      EXPECT_EQ(scrollBarsOffTheAppStyle(app_.root()->window()), QStringList())
          << role_.toStdString() << ' ' << step.location.toStdString();
    }
  }

  void check() const {
    const auto& pages = app_.registry().get<PageRegistry>();
    for (const WalkStep& s : steps_) {
      const std::string where =
          (role_ + u' ' + s.source + QStringLiteral(" \"") + s.control + QStringLiteral("\" -> ") + s.location)
              .toStdString();
      if (s.pageClass.isEmpty()) {
        ADD_FAILURE() << where << ": no page";
        continue;
      }
      if (s.leads.kind == WalkLeads::Kind::to) {
        const QString path = QUrl(s.leads.location).path();
        if (!s.moved && QUrl(s.from).path() != path)
          ADD_FAILURE() << where << ": leads nowhere, though it names " << s.leads.location.toStdString();
        else if (QUrl(s.location).path() != path)
          ADD_FAILURE() << where << ": names " << s.leads.location.toStdString() << " but led elsewhere";
      } else if (s.leads.kind == WalkLeads::Kind::noPage && s.moved && s.location != s.from) {
        ADD_FAILURE() << where << ": opens no page of its own, yet the location moved";
      } else if (!s.from.isEmpty() && !s.moved && !s.showed) {
        ADD_FAILURE() << where << ": does nothing a member can see (no page, dialog, sheet or notice)";
      }
      // The window says which page it shows ("Patients — Qiv", not "Qiv").
      if (!s.notFound && !s.kiosk && s.windowTitle == AppRoot::windowTitleFor(nullptr))
        ADD_FAILURE() << where << ": the window names no page (" << s.pageClass.toStdString() << ")";
      for (const QString& unnamed : s.unnamedOverPatient)
        ADD_FAILURE() << where
                      << ": opened over the patient's page without naming the patient: " << unnamed.toStdString();
      if (s.laidOver && !s.notFound && !s.hasBack && !s.kiosk)
        ADD_FAILURE() << where << ": lies over another page without a Back (" << s.pageClass.toStdString() << ")";
      if (!s.notFound) continue;
      // An offered control never ends on the not-found page: a page this
      // build lacks is not offered at all.
      if (!s.pageName.isEmpty() && pages.has(s.pageName))
        ADD_FAILURE() << where << ": the registered page " << s.pageName.toStdString() << " failed to build";
      else
        ADD_FAILURE() << where << ": offered, yet its page is not in this build (" << s.pattern.toStdString()
                      << ", page " << s.pageName.toStdString() << ")";
    }
  }

  QString summary() const {
    QStringList lines;
    for (const WalkStep& s : steps_)
      lines.append(QStringLiteral("%1 %2 \"%3\" -> %4 [%5] %6%7%8")
                       .arg(role_, s.source, s.control, s.location, s.pattern, s.pageClass,
                            s.notFound ? QStringLiteral(" NOT FOUND (") + s.pageName + u')' : QString(),
                            s.moved || s.from.isEmpty() ? QString()
                            : s.showed                  ? QStringLiteral(" (stayed, showed over it)")
                                                        : QStringLiteral(" (stayed)")));
    return lines.join(u'\n');
  }

  const std::vector<WalkStep>& steps() const { return steps_; }

  // The patient whose pages the walk stands on from now on: every window a
  // step opens over one of them names the patient.
  void standOnPatient(const QString& id, const QString& name) {
    patientId_ = id;
    patientName_ = name;
  }

 private:
  // Each page as it stands, in light English. A change of look lays out and
  // retranslates every page the window holds (about three quarters of the
  // walk's time when each page went round the four looks), and the pages'
  // own tests check their looks: QIV_SHOTS=all asks for every look, for a
  // person going through the screens.
  void shoot(const WalkStep& step) {
    const QString name = walkFileName(step.pattern.isEmpty() ? step.location : step.pattern);
    const QString folder = QStringLiteral("route_walk/") + role_;
    if (qgetenv("QIV_SHOTS") == "all") {
      app_.shootEveryLook(folder, name);
      return;
    }
    const QString dir = testBuildDir() + QStringLiteral("/shots/") + folder;
    QDir().mkpath(dir);
    savePicture(app_.root()->window()->grab(), dir + u'/' + name + QStringLiteral("_en.png"));
  }

  bool readsName(QString text) const {
    return text.remove(QChar(0x2068)).remove(QChar(0x2069)).replace(QChar(0x00A0), u' ').contains(patientName_);
  }

  AppHarness& app_;
  QString role_;
  std::vector<WalkStep> steps_;
  QSet<QString> shot_;
  QString patientId_;
  QString patientName_;
};

// The first patient the member's list shows.
QString walkFirstPatient(AppHarness& app) {
  if (!app.go(QStringLiteral("/patients"))) return {};
  auto* list = app.pageAs<PatientListPage>();
  if (!list) return {};
  AppHarness::waitUntil([&] {
    return list->bloc()->state().kind == PatientListState::Kind::loaded && !list->bloc()->state().patients.isEmpty();
  });
  const auto& patients = list->bloc()->state().patients;
  return patients.isEmpty() ? QString() : patients.first().id;
}

class RouteWalkTest : public ::testing::TestWithParam<const char*> {};

// Signed in as each role of the demo clinic, every destination the shell
// offers is followed from a clean stack and the page it reaches recorded
// (and photographed; in English and Persian, light and dark with
// QIV_SHOTS=all).
TEST_P(RouteWalkTest, EveryDestinationTheShellOffersReachesItsPageOrALaterOne) {
  const QString role = QString::fromLatin1(GetParam());
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(role)) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  // A clinic that uses the check-in tablet has set its staff exit code:
  // without one the tablet's entries say so and open nothing.
  ASSERT_TRUE(app.setExitCode(QStringLiteral("246810")));
  // In light English: the palette's commands are typed by their English
  // titles, and the pictures are of that look.
  app.setLook(false, false);
  RouteWalk walk(app, role);
  const QString home = app.location();
  walk.record(QStringLiteral("sign-in"), QStringLiteral("landing"));
  ShellFrame* frame = app.frame();
  ASSERT_TRUE(frame);

  // The rail.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !frame->rail()->destinations().isEmpty(); }));
  // A copy: the rail sets its destinations anew on every route.
  const QList<NavDestination> destinations = frame->rail()->destinations();
  for (const NavDestination& d : destinations) {
    walk.follow(QStringLiteral("rail"), d.label, home, WalkLeads::to(d.route), [&] {
      // Found anew: the rail's buttons are made again on every route.
      auto* button = frame->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:") + d.route);
      if (!button) {
        ADD_FAILURE() << "no rail button for " << d.route.toStdString();
        return;
      }
      QTest::mouseClick(button, Qt::LeftButton);
    });
  }

  // The account menu (the recovery codes and the lock open their own
  // dialogs, and log out ends the walk: none leads to a page).
  auto* account = frame->findChild<AccountMenuButton*>();
  ASSERT_TRUE(account);
  for (AccountAction action : account->entries()) {
    if (action != AccountAction::settings && action != AccountAction::help) continue;
    walk.follow(
        QStringLiteral("account"), AccountMenuButton::label(action, false), home,
        WalkLeads::to(action == AccountAction::settings ? QStringLiteral("/admin/clinic") : QStringLiteral("/help")),
        [&] {
          if (auto* button = frame->findChild<AccountMenuButton*>()) button->run(action);
          else ADD_FAILURE() << "no account menu";
        });
  }

  // The home screen's own ways out: its figure tiles, the rows that need the
  // member first, the setup checklist's rows and its import button; and the
  // patient list's import. Each is found anew by its name and place among
  // the shown controls of that name, for the page is made again each time.
  const auto shownControls = [&app] {
    QStringList keys;
    QHash<QString, int> seen;
    QWidget* page = app.page();
    for (QWidget* w : page ? page->findChildren<QWidget*>() : QList<QWidget*>()) {
      const QString name = w->objectName();
      const bool tappable = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
      const bool control = ((name == u"kpi:tile" || name.startsWith(u"setupChecklist.row.")) && tappable) ||
                           name == u"needs:action" || name == u"setupChecklist.import" || name == u"patients.import";
      if (control && w->isVisibleTo(page) && w->isEnabled()) keys.append(name + u'#' + QString::number(seen[name]++));
    }
    return keys;
  };
  const auto clickControl = [&app](const QString& key) {
    const QString name = key.section(u'#', 0, 0);
    const int n = key.section(u'#', 1).toInt();
    int i = 0;
    QWidget* page = app.page();
    for (QWidget* w : page ? page->findChildren<QWidget*>(name) : QList<QWidget*>())
      if (w->isVisibleTo(page) && w->isEnabled() && i++ == n) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        return;
      }
    ADD_FAILURE() << "no control " << key.toStdString();
  };
  for (const QString& from : {home, QStringLiteral("/patients")}) {
    ASSERT_TRUE(app.go(from));
    ASSERT_TRUE(app.waitIdle());
    for (const QString& key : shownControls())
      walk.follow(QStringLiteral("page"), key, from, WalkLeads::maybe(), [&] {
        app.waitIdle();
        clickControl(key);
      });
  }

  // The command palette's commands, each chosen from a new palette.
  ASSERT_TRUE(app.go(home));
  ASSERT_TRUE(frame->openPalette());
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return frame->palette() && !frame->palette()->model().state().commands.isEmpty(); }));
  const QList<PaletteCommandData> commands = frame->palette()->model().state().commands;
  static_cast<QDialog*>(frame->palette().data())->reject();
  for (const PaletteCommandData& command : commands) {
    walk.follow(QStringLiteral("palette"), command.title, home, WalkLeads::to(command.route), [&] {
      // The palette of the step before may still be on its way out.
      if (!AppHarness::waitUntil([&] { return frame->openPalette(); }, 5000)) {
        ADD_FAILURE() << "the palette does not open for " << command.title.toStdString();
        return;
      }
      QPointer<CommandPalette> palette = frame->palette();
      auto* query = palette->findChild<QLineEdit*>(QStringLiteral("paletteQuery"));
      if (!query) return;
      app.type(query, command.title);
      QListWidgetItem* row = nullptr;
      AppHarness::waitUntil([&] {
        if (!palette) return true;
        for (int i = 0; i < palette->rows()->count() && !row; ++i)
          if (palette->rows()->item(i)->text().split(u'\n').first() == command.title) row = palette->rows()->item(i);
        return row != nullptr;
      });
      if (!palette) return;
      if (!row) {
        ADD_FAILURE() << "the palette shows no row " << command.title.toStdString();
        static_cast<QDialog*>(palette.data())->reject();
        return;
      }
      palette->rows()->scrollToItem(row);
      QTest::mouseClick(palette->rows()->viewport(), Qt::LeftButton, Qt::NoModifier,
                        palette->rows()->visualItemRect(row).center());
    });
  }

  // The patient profile's tiles.
  const QString patientId = walkFirstPatient(app);
  ASSERT_FALSE(patientId.isEmpty()) << role.toStdString() << " sees no patient";
  const QString profile = QStringLiteral("/patients/") + patientId;
  const std::optional<Patient> walked = runTask(app.registry().get<PatientRepository>().getPatientById(patientId));
  ASSERT_TRUE(walked);
  walk.standOnPatient(patientId, walked->fullName().trimmed());
  ASSERT_TRUE(app.go(profile));
  walk.record(QStringLiteral("patients"), QStringLiteral("first patient"));
  auto* profilePage = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profilePage) << app.page()->metaObject()->className();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profilePage->actionTiles().isEmpty(); }));
  // What each tile does: its route, or an action of its own over the page.
  QHash<QString, ProfileTile> tileOf;
  for (ProfileSection section :
       {ProfileSection::primary, ProfileSection::clinical, ProfileSection::ai, ProfileSection::administrative})
    for (const ProfileTile& t :
         SurfaceChrome::profileTilesFor(app.registry().get<Access>(), section, false, [](Capability) { return true; }))
      if (!tileOf.contains(t.surfaceId)) tileOf.insert(t.surfaceId, t);
  QStringList tiles;
  for (QWidget* tile : profilePage->actionTiles()) tiles.append(tile->property("profileTile").toString());
  for (const QString& tile : tiles) {
    const auto known = tileOf.constFind(tile);
    const WalkLeads leads = known == tileOf.cend() ? WalkLeads::maybe()
                            : known->action        ? WalkLeads::noPage()
                                                   : WalkLeads::to(known->routeFor(patientId));
    walk.follow(QStringLiteral("profile"), tile, profile, leads, [&] {
      auto* page = app.pageAs<PatientProfilePage>();
      if (page) AppHarness::waitUntil([&] { return !page->actionTiles().isEmpty(); });
      for (QWidget* w : page ? page->actionTiles() : QList<QWidget*>())
        if (w->property("profileTile").toString() == tile) {
          // Pressed where a pointer would press it: on what the tile shows
          // there (its card), not on the tile's frame, which takes no click.
          const QPoint centre = w->rect().center();
          QWidget* under = w->childAt(centre);
          if (!under) under = w;
          QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(w, centre));
          return;
        }
    });
  }

  // The chart's bar: the plan button and the entries of its More menu.
  const QString chart = profile + QStringLiteral("/chart");
  ASSERT_TRUE(app.go(chart));
  walk.record(QStringLiteral("profile"), QStringLiteral("chart"));
  if (app.page() && app.page()->objectName() == u"OdontogramPage") {
    if (auto* plan = app.page()->findChild<QAbstractButton*>(QStringLiteral("chartPlan"))) {
      walk.follow(QStringLiteral("chart"), QStringLiteral("plan"), chart, WalkLeads::maybe(), [&] {
        // A plan made by an earlier click may open its page at any moment: the page may be gone.
        if (!app.page()) return;
        if (auto* b = app.page()->findChild<QAbstractButton*>(QStringLiteral("chartPlan"))) b->click();
      });
    }
    ASSERT_TRUE(app.go(chart));
    if (auto* more = app.page() ? app.page()->findChild<QMenu*>(QStringLiteral("chartMoreMenu")) : nullptr) {
      QStringList entries;
      for (QAction* a : more->actions())
        if (!a->isSeparator() && a->isEnabled()) entries.append(a->text());
      for (const QString& entry : entries) {
        walk.follow(QStringLiteral("chart"), entry, chart, WalkLeads::maybe(), [&] {
          auto* menu = app.page() ? app.page()->findChild<QMenu*>(QStringLiteral("chartMoreMenu")) : nullptr;
          if (!menu) return;
          for (QAction* a : menu->actions())
            if (a->text() == entry) a->trigger();
        });
      }
    }
  }

  // The tab bar of a narrow window.
  ASSERT_TRUE(app.go(home));
  app.root()->window()->resize(700, 900);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return frame->tabBar() && frame->tabBar()->isVisible(); }));
  QStringList tabNames;
  for (auto* b : frame->tabBar()->findChildren<QAbstractButton*>())
    if (!tabNames.contains(b->objectName())) tabNames.append(b->objectName());
  for (const QString& tab : tabNames) {
    const QString slot = tab.mid(tab.indexOf(u':') + 1);
    const WalkLeads leads = slot == u"book" ? WalkLeads::to(QStringLiteral("/schedule/new"))
                                            : WalkLeads::to(ShellNavigation::tabRoute(slot.toInt()));
    walk.follow(QStringLiteral("tabs"), tab, home, leads, [&] {
      for (auto* b : frame->tabBar()->findChildren<QAbstractButton*>(tab))
        if (b->isVisible()) {
          QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
          return;
        }
    });
  }
  app.root()->window()->resize(1280, 800);

  std::cout << walk.summary().toStdString() << std::endl;
  walk.check();
}

// The patient's pages that do not name the patient yet, by their routes
// under "/patients/:id/": the AI consults' coming-soon pages, which show
// nothing of the patient. The walk fails on any of them that names the
// patient (take it off), so the list shrinks as they come to.
const QSet<QString>& walkPagesNamingNoPatientYet() {
  static const QSet<QString> later{QStringLiteral("pathology"), QStringLiteral("etiology")};
  return later;
}

// Every page of a patient's record the member may open names the patient,
// in English and in Persian: a title on the page reads the patient's name,
// and so does the app's window title.
TEST_P(RouteWalkTest, EveryPatientPageNamesThePatientInBothLanguages) {
  const QString role = QString::fromLatin1(GetParam());
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(role)) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  const QString patientId = walkFirstPatient(app);
  ASSERT_FALSE(patientId.isEmpty()) << role.toStdString() << " sees no patient";
  const std::optional<Patient> patient = runTask(app.registry().get<PatientRepository>().getPatientById(patientId));
  ASSERT_TRUE(patient);
  const QString name = patient->fullName().trimmed();
  const Access& access = app.registry().get<Access>();
  const auto reads = [&name](QString text) {
    return text.remove(QChar(0x2068)).remove(QChar(0x2069)).replace(QChar(0x00A0), u' ').contains(name);
  };
  const QString prefix = QStringLiteral("/patients/:id/");
  // A page of one of the patient's records stands on that record too: the
  // patient's first plan, mount and visit record.
  ServiceRegistry& registry = app.registry();
  // What the member may make of them is made when the patient has none yet.
  try {
    if (runTask(registry.get<TreatmentPlanRepository>().getPlansForPatient(patientId)).empty()) {
      TreatmentPlan plan;
      plan.id = newUuid();
      plan.patientId = patientId;
      plan.planDate = plan.createdAt = DateTime::now();
      runTask(registry.get<TreatmentPlanRepository>().savePlan(plan));
    }
  } catch (const std::exception& e) {
    std::cout << role.toStdString() << " makes no plan: " << e.what() << std::endl;
  }
  try {
    if (runTask(registry.get<RadiographMountRepository>().getMountsForPatient(patientId)).isEmpty()) {
      RadiographMount mount;
      mount.id = newUuid();
      mount.patientId = patientId;
      mount.templateId = QStringLiteral("fmx18");
      mount.createdAt = mount.updatedAt = DateTime::now();
      runTask(registry.get<RadiographMountRepository>().saveMount(mount));
    }
  } catch (const std::exception& e) {
    std::cout << role.toStdString() << " makes no mount: " << e.what() << std::endl;
  }
  // A visit record, as the wrap-up makes one for a visit of the patient's;
  // for a member who may make none, one her dentist made, as it comes down
  // from the clinic's server.
  if (runTask(registry.get<VisitWrapupRepository>().recordsForPatient(patientId)).isEmpty()) {
    const QList<Appointment> visits =
        runTask(registry.get<AppointmentRepository>().getAppointmentsForPatient(patientId));
    ASSERT_FALSE(visits.isEmpty()) << "the walked patient has no visit";
    try {
      runTask(registry.get<WrapupLauncher>().ensureVisitRecord(visits.first()));
    } catch (const std::exception& e) {
      std::cout << role.toStdString() << " makes no visit record: " << e.what() << std::endl;
      const Appointment& visit = visits.first();
      const QString clinic = app.demoClinicId();
      onStore(registry.get<AppDatabase>(), [&](Connection& c) {
        const DateTime now = DateTime::now().truncatedToSeconds();
        VisitRecordsCompanion row =
            VisitRecordsCompanion::insert(newUuid(), patientId, visit.startTime, now, clinic, now);
        row.appointmentId = visit.id;
        row.providerId = visit.providerId;
        c.insert(row);
      });
    }
  }
  QHash<QString, QString> second;
  if (const auto plans = runTask(registry.get<TreatmentPlanRepository>().getPlansForPatient(patientId)); !plans.empty())
    second.insert(QStringLiteral(":planId"), plans.front().id);
  if (const auto mounts = runTask(registry.get<RadiographMountRepository>().getMountsForPatient(patientId));
      !mounts.isEmpty())
    second.insert(QStringLiteral(":mountId"), mounts.first().id);
  if (const auto records = runTask(registry.get<VisitWrapupRepository>().recordsForPatient(patientId));
      !records.isEmpty())
    second.insert(QStringLiteral(":recordId"), records.first().id);
  QStringList unreached;
  int walked = 0;
  for (const AppRoute& route : appRouteTable()) {
    if (route.pattern != u"/patients/:id" && !route.pattern.startsWith(prefix)) continue;
    QString sub = route.pattern.mid(prefix.size());
    if (const qsizetype at = sub.indexOf(u':'); at >= 0) {
      const QString parameter = sub.mid(at).section(u'/', 0, 0);
      if (!second.contains(parameter)) {
        unreached.append(route.pattern);
        continue;
      }
      sub.replace(parameter, second.value(parameter));
    }
    const QString location = QStringLiteral("/patients/") + patientId + (sub.isEmpty() ? QString() : u'/' + sub);
    if (!access.allowsLocation(location)) continue;
    const bool later = walkPagesNamingNoPatientYet().contains(sub);
    for (bool fa : {false, true}) {
      SCOPED_TRACE((role + u' ' + location + (fa ? QStringLiteral(" fa") : QStringLiteral(" en"))).toStdString());
      app.setLook(fa, false);
      ASSERT_TRUE(app.go(location));
      ASSERT_TRUE(app.waitIdle());
      QWidget* window = app.appWindow();
      const auto namesThePatient = [&] {
        const QStringList shown = shownTexts(window);
        return reads(window->windowTitle()) &&
               std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return reads(t); });
      };
      if (later) {
        EXPECT_FALSE(namesThePatient()) << "it names the patient now: take it off the list of pages naming none yet";
        continue;
      }
      const bool named = AppHarness::waitUntil(namesThePatient, 3000);
      EXPECT_TRUE(named) << "window title: " << window->windowTitle().toStdString()
                         << "\nshown: " << shownTexts(window).join(u'|').toStdString();
      ++walked;
    }
  }
  app.setLook(false, false);
  EXPECT_GT(walked, 10) << "the walk reached few of the patient's pages";
  // The pages that stand on a visit record are walked like the rest.
  for (const QString& record :
       {QStringLiteral("/patients/:id/wrapup/:recordId"), QStringLiteral("/patients/:id/assist/:recordId")})
    EXPECT_FALSE(unreached.contains(record)) << record.toStdString();
  std::cout << role.toStdString()
            << ": pages of records the patient has none of: " << unreached.join(QStringLiteral(", ")).toStdString()
            << std::endl;
}

// The list of later routes holds only routes whose pages this build lacks,
// and none whose page is written but not registered.
TEST(RouteWalkLaterRoutes, NameOnlyPagesThisBuildLacks) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  const auto& pages = app.registry().get<PageRegistry>();
  for (const QString& route : walkLaterRoutes()) {
    EXPECT_FALSE(locationBuilt(pages, route))
        << route.toStdString() << " shows its page now; take it off the list of later routes";
    const QString page = walkPageNameOf(route);
    EXPECT_FALSE(walkPresentationClasses().contains(page))
        << route.toStdString() << ": " << page.toStdString() << " exists in src/presentation but is not registered";
  }
}

INSTANTIATE_TEST_SUITE_P(DemoRoles, RouteWalkTest, ::testing::Values("owner", "dentist", "assistant", "receptionist"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qiv::test
