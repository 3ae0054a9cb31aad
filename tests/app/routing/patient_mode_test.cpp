// Patient mode on its own: the count of kiosk scopes, the kept kiosk
// location that survives a restart, and the window it holds and lets go.

#include "app/routing/patient_mode.h"

#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace qiv::test {
namespace {

// Two scopes give depth 2, and the held location is that of the latest one. The first exit of
// `interview` brings the depth to 1; the second finds that scope already gone and leaves it at 1,
// so `checkIn` is not let go by mistake.
TEST(PatientModeTest, NestedScopesKeepItOnUntilTheLastLetsGoAndAnExtraExitChangesNothing) {
  TempPreferences store;
  PatientMode mode(&store.prefs());
  QSignalSpy changes(&mode, &PatientModeState::activeChanged);
  QWidget checkIn, interview;
  mode.enter(&checkIn, QStringLiteral("/interview-check-in"));
  mode.enter(&interview, QStringLiteral("/interviews/iv-1/patient?from=check-in"));
  EXPECT_EQ(mode.depth(), 2);
  EXPECT_EQ(mode.heldLocation(), QStringLiteral("/interviews/iv-1/patient?from=check-in"));
  mode.exit(&interview);
  EXPECT_TRUE(mode.active());
  mode.exit(&interview);
  EXPECT_EQ(mode.depth(), 1) << "an extra exit never goes below the scopes on screen";
  mode.exit(&checkIn);
  EXPECT_FALSE(mode.active());
  EXPECT_EQ(changes.count(), 2) << "on once, off once";
  EXPECT_FALSE(PatientMode(&store.prefs()).active()) << "let go by staff: a new start is the staff's";
}

TEST(PatientModeTest, AScopeGoneWithoutStaffKeepsTheDeviceOnTheKioskLockedAcrossARestart) {
  TempPreferences store;
  {
    PatientMode mode(&store.prefs());
    QWidget page;
    mode.enter(&page, QStringLiteral("/interviews/iv-2/patient"));
    // Unlike exit(), this keeps patient mode on and its location stored, so the end of a page is
    // not mistaken for staff letting go.
    mode.forget(&page);  // the app stops with the patient's page up
    EXPECT_TRUE(mode.active());
    EXPECT_TRUE(mode.takeRestartLock()) << "the next scope in this run starts locked too";
  }
  // A second object on the same preferences stands for the restart. The lock taken above does not
  // use up this one: a new start that finds a kept location is locked again.
  PatientMode again(&store.prefs());
  EXPECT_TRUE(again.active());
  EXPECT_EQ(again.heldLocation(), QStringLiteral("/interviews/iv-2/patient"));
  EXPECT_TRUE(again.takeRestartLock());
  EXPECT_FALSE(again.takeRestartLock()) << "once";
  QWidget page;
  again.enter(&page, QStringLiteral("/interviews/iv-2/patient"));
  // Only a proper exit clears what is stored, so the next start is an ordinary one.
  again.exit(&page);
  EXPECT_FALSE(PatientMode(&store.prefs()).active());
}

// The query is ignored and the rest must match as a whole: one segment more, one less, or an empty
// id makes it an ordinary page.
TEST(PatientModeTest, OnlyTheKioskPagesAreKioskLocations) {
  const std::pair<const char*, bool> cases[] = {
      {"/interviews/iv-1/patient", true},
      {"/interviews/iv-1/patient?from=check-in", true},
      {"/interview-check-in", true},
      {"/interviews/iv-1", false},
      {"/interviews/iv-1/patient/more", false},
      {"/patients/p-1", false},
      {"/interviews//patient", false},
  };
  for (const auto& [path, kiosk] : cases) EXPECT_EQ(PatientMode::isKioskPath(QString::fromLatin1(path)), kiosk) << path;
}

// Returns false so that counted presses still go on to the widget.
struct PressCount : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++count;
    return false;
  }
};

TEST(PatientModeTest, TheWindowIsHeldFullScreenWithItsCloseAndOutsideShortcutsRefusedThenLetGo) {
  PatientMode mode;
  QWidget window;
  auto* outside = new QWidget(&window);
  auto* scope = new QWidget(&window);
  window.resize(640, 480);
  window.show();
  int outsideFired = 0;
  auto* palette = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), outside);
  // A window shortcut fires from anywhere in its active window, even with the focus inside the
  // kiosk scope, so patient mode has to switch it off.
  palette->setContext(Qt::WindowShortcut);
  QObject::connect(palette, &QShortcut::activated, [&] { ++outsideFired; });
  mode.enter(scope, QStringLiteral("/interviews/iv-3/patient"));
  EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  // A shortcut needs an active window. Without this line the count of 0 below could come from an
  // inactive window and prove nothing.
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(outsideFired, 0) << "the shell's shortcuts are off";
  // The mouse's Back button never reaches the page; other buttons do.
  PressCount presses;
  scope->installEventFilter(&presses);
  for (const Qt::MouseButton button : {Qt::BackButton, Qt::ForwardButton, Qt::LeftButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    QApplication::sendEvent(scope, &press);
  }
  // One of three: Forward is held back together with Back, and only the left press arrives.
  EXPECT_EQ(presses.count, 1);
  mode.exit(scope);
  QApplication::setActiveWindow(&window);
  EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
  EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
  // The same key as before now counts, which shows that the earlier silence was patient mode's
  // doing.
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(outsideFired, 1) << "back on once patient mode let go";
  EXPECT_TRUE(window.close());
}

// The keyboard grab hands the kiosk the window manager's keys; they are no
// typing of the patient's. Plain and shifted keys, and Ctrl+Alt (AltGr on
// Windows), still type.
TEST(PatientModeTest, TheWindowManagersKeysTypeNothingIntoAPatientsAnswer) {
  PatientMode mode;
  QWidget window;
  auto* scope = new QWidget(&window);
  auto* line = new QLineEdit(scope);
  auto* box = new QPlainTextEdit(scope);
  window.resize(640, 480);
  window.show();
  mode.enter(scope, QStringLiteral("/interviews/iv-3/patient"));
  // The rule behind the rows: Meta blocks typing, and so does Alt without Ctrl, with or without
  // Shift. Ctrl and Alt together must pass, or characters such as "€" could not be typed.
  const struct {
    const char* what;
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers held;
    bool types;
  } keys[] = {
      {"super+d", Qt::Key_D, QStringLiteral("d"), Qt::MetaModifier, false},
      {"alt+tab", Qt::Key_Tab, QStringLiteral("\t"), Qt::AltModifier, false},
      {"alt+space", Qt::Key_Space, QStringLiteral(" "), Qt::AltModifier, false},
      {"alt+shift+d", Qt::Key_D, QStringLiteral("D"), Qt::AltModifier | Qt::ShiftModifier, false},
      {"a", Qt::Key_A, QStringLiteral("a"), Qt::NoModifier, true},
      {"shift+a", Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier, true},
      {"altgr+e", Qt::Key_E, QStringLiteral("€"), Qt::ControlModifier | Qt::AltModifier, true},
  };
  for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(box)}) {
    for (const auto& k : keys) {
      SCOPED_TRACE(k.what);
      line->clear();
      box->clear();
      // The text is passed along explicitly and the event goes straight to the field, so a key
      // that is not stopped leaves its text there.
      QTest::sendKeyEvent(QTest::Click, field, k.key, k.text, k.held);
      const QString typed = field == line ? line->text() : box->toPlainText();
      EXPECT_EQ(typed, k.types ? k.text : QString()) << field->metaObject()->className();
    }
  }
  mode.exit(scope);
  box->clear();
  // The counterpart to "super+d" above: outside patient mode the same event types its text.
  QTest::sendKeyEvent(QTest::Click, box, Qt::Key_D, QStringLiteral("d"), Qt::MetaModifier);
  EXPECT_EQ(box->toPlainText(), QStringLiteral("d")) << "staff's keys are theirs again";
}

// What the window manager may still do to the kiosk window, each undone by
// the time the events it caused are handled; once patient mode let go, the
// same changes stay.
TEST(PatientModeTest, WhatTheWindowSystemDoesToTheKioskWindowIsUndoneUntilPatientModeLetsGo) {
  PatientMode mode;
  QWidget window;
  auto* scope = new QWidget(&window);
  window.resize(640, 480);
  window.show();
  mode.enter(scope, QStringLiteral("/interview-check-in"));
  // Lets the switch to full screen finish first, so that the changes below start from a settled
  // window.
  settleEvents();
  // Stands for another program's window: no widget of the app.
  QWindow other;
  other.resize(100, 100);
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"minimized", [&] { window.setWindowState(Qt::WindowMinimized); }},
      {"out of full screen", [&] { window.setWindowState(Qt::WindowNoState); }},
      {"maximized", [&] { window.setWindowState(Qt::WindowMaximized); }},
      {"hidden", [&] { window.hide(); }},
      {"another program active",
       [&] {
         other.show();
         other.requestActivate();
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // The previous change may have taken the focus away; each one starts with the kiosk window
    // active.
    QApplication::setActiveWindow(&window);
    c.change();
    settleEvents();
    // Compared for equality, not by a single flag: a window that is full screen but still
    // minimized or maximized fails.
    EXPECT_EQ(window.windowState(), Qt::WindowFullScreen);
    EXPECT_TRUE(window.isVisible());
  }
  EXPECT_EQ(QApplication::activeWindow(), &window) << "the focus came back from the other program";
  // A window of the app's own over the kiosk keeps the focus.
  QWidget dialog;
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  settleEvents();
  EXPECT_EQ(QApplication::activeWindow(), &dialog);
  dialog.hide();

  mode.exit(scope);
  // Lets the return from full screen finish, so that its events cannot undo or mask the minimizing
  // that follows.
  settleEvents();
  window.setWindowState(Qt::WindowMinimized);
  settleEvents();
  EXPECT_TRUE(window.windowState() & Qt::WindowMinimized) << "staff's window is theirs again";
}

}  // namespace
}  // namespace qiv::test
