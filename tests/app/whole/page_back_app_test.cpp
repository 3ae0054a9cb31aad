// Every page laid over another leads back by its Back button, Esc and
// Alt+Left, and the rail's item of the page below returns to its root. The
// claims page shows its "New claim" as soon as it opens.

#include "core/utils/detached_task.h"
#include "presentation/features/claim/claim_page.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/patients/patient_list_state.h"
#include "support/app/app_harness.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>

namespace qiv::test {
namespace {

QString backFirstPatient(AppHarness& app) {
  if (!app.go(QStringLiteral("/patients"))) return {};
  auto* list = app.pageAs<PatientListPage>();
  if (!list) return {};
  AppHarness::waitUntil([&] {
    return list->bloc()->state().kind == PatientListState::Kind::loaded && !list->bloc()->state().patients.isEmpty();
  });
  const auto& patients = list->bloc()->state().patients;
  return patients.isEmpty() ? QString() : patients.first().id;
}

// Presses a key in the app's window, as a member at the keyboard does.
void backPress(AppHarness& app, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  app.appWindow()->activateWindow();
  QApplication::setActiveWindow(app.appWindow());
  QTest::keyClick(app.appWindow(), key, modifiers);
}

QAbstractButton* backButtonOf(QWidget* page) {
  for (auto* b :
       page ? page->findChildren<QAbstractButton*>(QStringLiteral("detailHeader:back")) : QList<QAbstractButton*>())
    if (b->isVisibleTo(page) && !b->text().isEmpty()) return b;
  return nullptr;
}

// Whether a member sees and can press the button: inside its page and the
// widget under its centre.
bool backPressable(QWidget* page, QWidget* button) {
  if (!page || !button || !button->isVisibleTo(page)) return false;
  const QRect box(button->mapTo(page, QPoint(0, 0)), button->size());
  if (!page->rect().contains(box)) return false;
  QWidget* under = page->childAt(box.center());
  return under == button || button->isAncestorOf(under);
}

TEST(PageBackAppTest, PushedPagesLeadBackAndTheRailReturnsToItsRoot) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.appWindow()->resize(1280, 800);
  const QString patient = backFirstPatient(app);
  ASSERT_FALSE(patient.isEmpty());
  const QString profile = QStringLiteral("/patients/") + patient;

  // The claims page's "New claim" stands over its list from the start, with
  // no resize of the window.
  ASSERT_TRUE(app.go(profile + QStringLiteral("/claims")));
  ASSERT_TRUE(app.waitIdle());
  auto* claims = app.pageAs<ClaimPage>();
  ASSERT_TRUE(claims);
  EXPECT_TRUE(backPressable(claims, claims->newClaimButton())) << "New claim is hidden or covered";

  struct Case {
    const char* page;
    const char* how;  // "Esc", "Alt+Left" or "button"
  };
  const Case cases[] = {
      {"/claims", "Esc"},        {"/claims", "Alt+Left"},        {"/claims", "button"},
      {"/prescriptions", "Esc"}, {"/prescriptions", "Alt+Left"}, {"/prescriptions", "button"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(app.go(profile + QString::fromLatin1(c.page)));
    ASSERT_TRUE(app.waitIdle());
    QWidget* page = app.page();
    QAbstractButton* back = backButtonOf(page);
    ASSERT_TRUE(back) << c.page << ": no Back";
    EXPECT_TRUE(backPressable(page, back)) << c.page;
    const QString how = QString::fromLatin1(c.how);
    if (how == u"button") QTest::mouseClick(back, Qt::LeftButton);
    else if (how == u"Esc") backPress(app, Qt::Key_Escape, Qt::NoModifier);
    else backPress(app, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(app.waitIdle());
    EXPECT_EQ(app.location(), profile) << c.page << " by " << c.how;
  }

  // A page the palette lays over the home, with no Back of its own, gets the
  // frame's: its button, Esc and Alt+Left return to the home.
  for (const char* how : {"button", "Esc", "Alt+Left"}) {
    ASSERT_TRUE(app.go(QStringLiteral("/home")));
    ASSERT_TRUE(app.waitIdle());
    startDetached(app.router().push(QStringLiteral("/recalls")), QStringLiteral("test"), QStringLiteral("push"));
    ASSERT_TRUE(app.waitIdle());
    ASSERT_EQ(app.location(), QStringLiteral("/recalls"));
    QAbstractButton* back = nullptr;
    for (auto* b : app.frame()->findChildren<QAbstractButton*>(QStringLiteral("shellBack")))
      if (b->isVisible()) back = b;
    ASSERT_TRUE(back) << "the recalls have no Back";
    const QString way = QString::fromLatin1(how);
    if (way == u"button") QTest::mouseClick(back, Qt::LeftButton);
    else if (way == u"Esc") backPress(app, Qt::Key_Escape, Qt::NoModifier);
    else backPress(app, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(app.waitIdle());
    EXPECT_EQ(app.location(), QStringLiteral("/home")) << how;
  }

  // The week lies over the schedule: Back keys return to it, and so does the
  // rail's Schedule, which is highlighted there.
  for (const char* how : {"Esc", "rail"}) {
    ASSERT_TRUE(app.go(QStringLiteral("/schedule")));
    ASSERT_TRUE(app.waitIdle());
    QAction* week = app.page()->findChild<QAction*>(QStringLiteral("schedule-week"));
    ASSERT_TRUE(week);
    week->trigger();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.page() && app.page()->objectName() == u"week-agenda-page"; }));
    ASSERT_TRUE(app.waitIdle());
    ASSERT_TRUE(backButtonOf(app.page())) << "the week has no Back";
    if (QString::fromLatin1(how) == u"Esc") {
      backPress(app, Qt::Key_Escape, Qt::NoModifier);
    } else {
      auto* item = app.frame()->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/schedule"));
      ASSERT_TRUE(item);
      QTest::mouseClick(item, Qt::LeftButton);
    }
    ASSERT_TRUE(app.waitIdle());
    EXPECT_EQ(app.location(), QStringLiteral("/schedule")) << how;
    EXPECT_NE(app.page()->objectName(), u"week-agenda-page") << how << " left the week shown";
    EXPECT_EQ(app.router().entries().size(), 1) << how;
  }
}

}  // namespace
}  // namespace qiv::test
