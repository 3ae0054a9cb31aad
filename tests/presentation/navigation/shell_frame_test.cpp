#include "presentation/features/navigation/shell_frame.h"
#include "access_world.h"
#include "domain/patients/patient_search.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/tab_bar.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace qiv::test {
namespace {

QWidget* titled(const QString& title) {
  auto* page = new QLabel(title);
  page->setWindowTitle(title);
  page->setAlignment(Qt::AlignCenter);
  return page;
}

QList<Route> routes() {
  QList<Route> out;
  for (const char* path : {"/home", "/patients", "/schedule", "/schedule/new", "/today", "/ai", "/lab-cases",
                           "/inventory", "/reports", "/audit", "/login"})
    out.append(
        Route(QString::fromLatin1(path), [path](const RouteState&) { return titled(QString::fromLatin1(path)); }));
  out.append(Route(
      QStringLiteral("/patients/:id"),
      [](const RouteState& s) { return titled(QStringLiteral("Patient ") + s.param(QStringLiteral("id"))); },
      PageKey::path));
  return out;
}

Patient patient(QString id, QString first, QString last, QString phone, QString file) {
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
  const QString dir = QStringLiteral(QIV_TEST_BUILD_DIR "/../shots");
  QDir().mkpath(dir);
  QTest::qWait(80);  // children laid out and shown
  w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The frame around a routed view, as the app builds it, over a clinic of a
// few patients; the member is the clinic's owner.
struct Shell : AccessWorld {
  TempPreferences prefs;
  PatientRoster roster{{patient("p-sara", "Sara", "Miller", "09121234567", "12"),
                        patient("p-karim", QStringLiteral("کریم"), QStringLiteral("احمدی"), "09351112233", "13"),
                        patient("p-karimi", QStringLiteral("مریم"), QStringLiteral("کریمی"), "", "14")}};
  Router router{routes()};
  RouterView* view = nullptr;
  std::unique_ptr<ShellFrame> frame;
  int logOuts = 0;

  explicit Shell(bool fa) {
    session.clinicName = fa ? QStringLiteral("کلینیک لبخند") : QStringLiteral("Smile Dental");
    view = new RouterView(router);
    ShellFrameOptions o;
    o.router = &router;
    o.view = view;
    o.access = &access;
    o.session = &session;
    o.userName = [fa] { return fa ? QStringLiteral("دکتر مریم احمدی") : QStringLiteral("Dr. Jane Roe, DDS"); };
    o.roleLabel = [fa] { return fa ? QStringLiteral("مالک") : QStringLiteral("Owner"); };
    o.palette = [this] {
      CommandPaletteOptions p;
      p.model.access = &access;
      p.model.isAdmin = [] { return true; };
      p.model.prefs = &prefs.prefs();
      p.model.searchPatients = [this](QString q) -> QCoro::Task<QList<Patient>> { co_return roster.search(q); };
      return p;
    };
    o.account.onLogOut = [this] { ++logOuts; };
    frame = std::make_unique<ShellFrame>(view, std::move(o));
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
  EXPECT_EQ(rail->destinations().size(), 8);
  EXPECT_EQ(rail->selectedIndex(), 0);
  shoot(shell.frame.get(), "shell_wide_en");

  auto* patients = rail->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
  ASSERT_TRUE(patients);
  QTest::mouseClick(patients, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/patients"; }));
  EXPECT_EQ(shell.router.entries().size(), 1);  // replaced, not pushed
  ASSERT_TRUE(waitUntil([&] { return rail->selectedIndex() == 3; }));

  // A public page has no chrome.
  shell.go("/login");
  EXPECT_FALSE(rail->isVisible());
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

TEST(ShellFrameTest, NarrowWindowsGetTheTabBarAndTheAccountMenuSignsOut) {
  Shell shell(false);
  shell.frame->resize(999, 760);
  ASSERT_TRUE(waitUntil([&] { return shell.frame->tabBar()->isVisible(); }));
  EXPECT_FALSE(shell.frame->rail()->isVisible());
  EXPECT_TRUE(shell.frame->appBar()->isVisible());
  shoot(shell.frame.get(), "shell_narrow_en");
  auto* schedule = shell.frame->tabBar()->findChild<QAbstractButton*>(QStringLiteral("tab:1"));
  ASSERT_TRUE(schedule);
  EXPECT_TRUE(shell.frame->tabBar()->findChild<QAbstractButton*>(QStringLiteral("tab:book")));
  EXPECT_FALSE(shell.frame->tabBar()->findChild<QAbstractButton*>(QStringLiteral("tab:5")));
  QTest::mouseClick(schedule, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shell.router.location() == "/schedule"; }));

  auto* account = shell.frame->appBar()->findChild<AccountMenuButton*>();
  ASSERT_TRUE(account);
  QMetaObject::invokeMethod(account->menu(), "aboutToShow");
  QAction* logOut = account->menu()->findChild<QAction*>(QStringLiteral("account.%1").arg(int(AccountAction::logOut)));
  ASSERT_TRUE(logOut);
  logOut->trigger();
  EXPECT_EQ(shell.logOuts, 1);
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
