// The kiosk window on a real X server under a real window manager (Xvfb and
// openbox): what the window manager can still do to it (minimize it, take it
// out of full screen, switch the workspace, show the desktop) is undone, and
// the window manager's own keys never reach it while the window holds the
// keyboard, and it stays above the windows other programs open, each time
// it is back. The X server and the window manager run for this test alone; the
// window itself is shown by a second run of this program on the xcb platform
// (this one runs offscreen), which the first starts and reads the verdict of.

#include "app/routing/patient_mode.h"

#include "support/backend/run_task.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

namespace qiv::test {
namespace {

const char* const kDisplayVar = "QIV_KIOSK_X_DISPLAY";
const char* const kTools[] = {"Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xmessage"};

// The display the tools speak to: the test's own X server.
QString& toolsDisplay() {
  static QString display = qEnvironmentVariable(kDisplayVar);
  return display;
}

// What a tool printed, after it ended within its limit; none when it failed.
std::optional<QString> ask(const QString& tool, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), toolsDisplay());
  p.setProcessEnvironment(env);
  p.start(QStandardPaths::findExecutable(tool), args);
  if (!p.waitForFinished(safetyNetMs(10000)) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return std::nullopt;
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The X server and its window manager, stopped with the test.
class XSession {
 public:
  ~XSession() {
    for (QProcess* p : {&wm_, &server_}) {
      p->terminate();
      if (!p->waitForFinished(safetyNetMs(5000))) p->kill();
      p->waitForFinished(safetyNetMs(5000));
    }
  }

  // Empty when the server or the window manager did not come up.
  QString start() {
    // The server names its display on standard output once it takes clients.
    server_.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray said;
    while (!said.contains('\n') && server_.waitForReadyRead(safetyNetMs(40000)))
      said += server_.readAllStandardOutput();
    const QString number = QString::fromLatin1(said).trimmed();
    if (number.isEmpty()) return {};
    display_ = u':' + number;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    wm_.setProcessEnvironment(env);
    wm_.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {});
    toolsDisplay() = display_;
    // The window manager answers for itself once it manages the screen. Two
    // programs starting beside a loaded suite on two cores took past ten seconds.
    const bool managing = waitUntil([] { return ask(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).has_value(); },
                                    std::chrono::seconds(40));
    return managing ? display_ : QString();
  }

 private:
  QProcess server_;
  QProcess wm_;
  QString display_;
};

TEST(KioskWindowOnX, TheWindowManagerCannotTakeTheKioskWindowAwayNorReachItWithItsKeys) {
  if (qEnvironmentVariableIsSet(kDisplayVar)) GTEST_SKIP() << "the window's own run";
  for (const char* tool : kTools)
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      GTEST_SKIP() << tool
                   << " is not installed: scripts/setup.sh installs Xvfb, openbox, xdotool, wmctrl, xprop and xmessage";
  XSession x;
  const QString display = x.start();
  ASSERT_FALSE(display.isEmpty()) << "no X server with a window manager came up";
  QProcess window;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QString::fromLatin1(kDisplayVar), display);
  // The window's run is one test, whatever share of them this run was given.
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
    env.remove(QString::fromLatin1(name));
  window.setProcessEnvironment(env);
  window.setProcessChannelMode(QProcess::MergedChannels);
  window.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KioskWindowOnXRun.*")});
  ASSERT_TRUE(window.waitForFinished(safetyNetMs(120000)));
  const QString said = QString::fromLocal8Bit(window.readAll());
  EXPECT_EQ(window.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
}

// The window's side, on the X server named in the environment.
class KioskWindowOnXRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet(kDisplayVar)) GTEST_SKIP() << "run by KioskWindowOnX on an X server of its own";
  }

  // The native window of now: new window flags make a new one.
  QString id() const { return QString::number(window_.windowHandle() ? window_.windowHandle()->winId() : 0); }

  int currentDesktop() const {
    const QStringList lines =
        ask(QStringLiteral("wmctrl"), {QStringLiteral("-d")}).value_or(QString()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
      if (line.simplified().section(u' ', 1, 1) == u"*") return line.simplified().section(u' ', 0, 0).toInt();
    return -1;
  }

  // Full screen, on the workspace in view, the active window with the X
  // server's input focus, holding the keyboard.
  bool heldByTheKiosk() const {
    if (window_.windowState() != Qt::WindowFullScreen || !window_.isVisible() || !mode_.keyboardHeld()) return false;
    if (ask(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) != id() ||
        ask(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) != id())
      return false;
    const QString geometry =
        ask(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id()}).value_or(QString());
    const std::optional<QString> on = ask(QStringLiteral("xdotool"), {QStringLiteral("get_desktop_for_window"), id()});
    return on && on->toInt() == currentDesktop() && geometry.contains(QStringLiteral("1280x800"));
  }

  // The window manager draws its frame and title bar round the window.
  bool framed() const {
    const QString extents =
        ask(QStringLiteral("xprop"), {QStringLiteral("-id"), id(), QStringLiteral("_NET_FRAME_EXTENTS")})
            .value_or(QString())
            .section(u'=', 1);
    const QStringList sides = extents.split(u',', Qt::SkipEmptyParts);
    return sides.size() == 4 && sides[2].trimmed().toInt() > 0;
  }

  // The window manager keeps it in the layer above ordinary windows.
  bool above() const {
    return ask(QStringLiteral("xprop"), {QStringLiteral("-id"), id(), QStringLiteral("_NET_WM_STATE")})
        .value_or(QString())
        .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
  }

  // The windows the window manager manages, bottom first.
  static QList<quint64> stacking() {
    const QString said =
        ask(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
            .value_or(QString());
    QList<quint64> ids;
    for (const QString& part : said.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
      ids.append(part.trimmed().toULongLong(nullptr, 16));
    return ids;
  }

  // Another program's window, opened while the kiosk is up, comes up below
  // it. (Whether the window manager gives it the input focus is its own
  // rule about new windows; the keys stay with the kiosk's grab.)
  void anotherProgramStaysBelow() {
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), toolsDisplay());
    other.setProcessEnvironment(env);
    other.start(QStandardPaths::findExecutable(QStringLiteral("xmessage")),
                {QStringLiteral("-name"), QStringLiteral("intruder"), QStringLiteral("hi")});
    const std::optional<QString> found =
        ask(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--classname"), QStringLiteral("intruder")});
    ASSERT_TRUE(found.has_value()) << "the other program's window did not come up";
    const quint64 intruder = found->section(u'\n', -1).toULongLong();
    // Listed once the window manager manages it, stacked where it put it.
    ASSERT_TRUE(waitUntil([&] { return stacking().contains(intruder); }));
    const QList<quint64> order = stacking();
    EXPECT_GT(order.indexOf(id().toULongLong()), order.indexOf(intruder)) << seen();
    other.kill();
    other.waitForFinished(safetyNetMs(5000));
  }

  std::string seen() const {
    return QStringLiteral("state %1, active %2, keyboard %3, X's active %4 (the window %5), desktop %6, %7, %8")
        .arg(int(window_.windowState()))
        .arg(window_.isActiveWindow())
        .arg(mode_.keyboardHeld())
        .arg(ask(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).value_or(QString()), id())
        .arg(currentDesktop())
        .append(QStringLiteral(" handle %1 name of X's active '%2' focus %3")
                    .arg(window_.windowHandle() ? window_.windowHandle()->winId() : 0)
                    .arg(ask(QStringLiteral("xdotool"),
                             {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                             .value_or(QString()))
                    .arg(ask(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).value_or(QString())))
        .arg(ask(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id()})
                 .value_or(QString())
                 .simplified())
        .arg(ask(QStringLiteral("xprop"), {QStringLiteral("-id"), id(), QStringLiteral("_NET_WM_STATE")})
                 .value_or(QString()))
        .toStdString();
  }

  PatientMode mode_;
  QWidget window_;
};

TEST_F(KioskWindowOnXRun, EachWayOffTheKioskIsUndoneAndTheKeyboardStaysWithIt) {
  auto* field = new QLineEdit(&window_);
  auto* scope = new QWidget(&window_);
  window_.setWindowTitle(QStringLiteral("kiosk"));
  window_.resize(600, 400);
  // As the staff keep the app's window: maximized, framed by the window manager.
  window_.showMaximized();
  ASSERT_TRUE(waitUntil([&] { return window_.isActiveWindow(); }));
  ASSERT_TRUE(waitUntil([&] { return framed(); })) << seen();
  field->setFocus();
  mode_.enter(scope, QStringLiteral("/interview-check-in"));
  ASSERT_TRUE(waitUntil([&] { return heldByTheKiosk(); })) << seen();
  EXPECT_TRUE(waitUntil([&] { return above(); })) << seen();
  anotherProgramStaysBelow();

  const struct {
    const char* way;
    const char* tool;
    QStringList args;
  } ways[] = {
      {"minimize", "xdotool", {QStringLiteral("windowminimize"), id()}},
      {"leave full screen",
       "wmctrl",
       {QStringLiteral("-i"), QStringLiteral("-r"), id(), QStringLiteral("-b"), QStringLiteral("remove,fullscreen")}},
      {"switch workspace", "wmctrl", {QStringLiteral("-s"), QStringLiteral("1")}},
      {"show desktop", "wmctrl", {QStringLiteral("-k"), QStringLiteral("on")}},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    ASSERT_TRUE(ask(QString::fromLatin1(w.tool), w.args).has_value());
    EXPECT_TRUE(waitUntil([&] { return heldByTheKiosk(); })) << seen();
    // Back on the screen, it is still above every other program's window
    // (the window manager takes the ask in its own time).
    EXPECT_TRUE(waitUntil([&] { return above(); })) << seen();
    anotherProgramStaysBelow();
    // The window manager's keys for the next workspace, the desktop and the
    // next window go to the kiosk and type nothing there, and what the
    // patient types still reaches the focused field.
    const QString before = field->text();
    ASSERT_TRUE(
        ask(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+Right"),
                                        QStringLiteral("super+d"), QStringLiteral("alt+Tab"), QStringLiteral("a")})
            .has_value());
    EXPECT_TRUE(waitUntil([&] { return field->text().size() > before.size(); }));
    EXPECT_EQ(field->text(), before + u'a');
    EXPECT_TRUE(heldByTheKiosk()) << seen();
  }

  // Let go, the window manager's ways work again.
  mode_.exit(scope);
  // The staff's window is an ordinary one again, with its title bar.
  EXPECT_TRUE(waitUntil([&] { return !above(); })) << seen();
  EXPECT_TRUE(waitUntil([&] { return framed(); })) << seen();
  EXPECT_FALSE(window_.windowFlags() & Qt::FramelessWindowHint);
  ASSERT_TRUE(ask(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id()}).has_value());
  EXPECT_TRUE(waitUntil([&] { return window_.windowState() & Qt::WindowMinimized; }));
}

}  // namespace
}  // namespace qiv::test
