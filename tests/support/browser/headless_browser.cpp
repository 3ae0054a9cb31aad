/*
 * Drives a headless Chromium over its DevTools websocket, so that a test can open pages, run
 * scripts, click, type and take pictures through blocking calls. start() launches the process,
 * reads the socket's address off its error output and attaches to a new tab, whose session id the
 * page commands then carry. JSON objects that arrive are queued in arrived_: send() takes its
 * answer from there by id, waitForEvent() an event by name. Both wait in a nested event loop.
 * start() must have returned true before a page command is sent.
 */
#include "support/browser/headless_browser.h"

#include "support/test_time.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <stdexcept>

namespace qiv::test {

namespace {

// Runs the event loop until `done` holds or the safety net runs out;
// `signalled` wakes it whenever something arrived. `done` may take what it
// waited for, so it is asked nothing more once it held.
template <typename Source, typename Signal, typename Done>
bool loopUntil(Source* source, Signal signal, Done done, int limitMs) {
  // What is awaited may already have come, such as an event queued while a command's answer was
  // awaited; no further signal would announce it.
  if (done()) return true;
  bool held = false;
  QEventLoop loop;
  QTimer net;
  net.setSingleShot(true);
  QObject::connect(&net, &QTimer::timeout, &loop, &QEventLoop::quit);
  const auto connection = QObject::connect(source, signal, &loop, [&] {
    if (!held && done()) {
      held = true;
      loop.quit();
    }
  });
  net.start(safetyNetMs(limitMs));
  loop.exec();
  QObject::disconnect(connection);
  return held;
}

// A JSON string is also a valid JavaScript literal, so a selector with quotes goes into a script
// unbroken: a[href="x"] becomes "a[href=\"x\"]".
QString quoted(const QString& text) { return QString::fromStdString(Json(text.toStdString()).dump()); }

}  // namespace

QString HeadlessBrowser::program() {
  const QString path = QStringLiteral("/usr/bin/chromium");
  return QFileInfo(path).isExecutable() ? path : QString();
}

HeadlessBrowser::HeadlessBrowser(QSize viewport) : viewport_(viewport) {}

HeadlessBrowser::~HeadlessBrowser() {
  socket_.abort();
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    // A browser that ignores the polite request is killed; the second wait then collects it, and
    // returns at once if the process has already ended.
    if (!process_.waitForFinished(safetyNetMs(10000))) process_.kill();
    process_.waitForFinished(safetyNetMs(10000));
  }
}

bool HeadlessBrowser::start(QString* why) {
  const QString browser = program();
  if (browser.isEmpty()) {
    *why = QStringLiteral("chromium is not installed (scripts/setup.sh installs it for the tests)");
    return false;
  }
  // Port 0 lets the system pick a free port, so browsers running side by side don't collide; that
  // is why the address has to be read from the output.
  QStringList arguments = {QStringLiteral("--headless"),
                           QStringLiteral("--disable-gpu"),
                           QStringLiteral("--no-first-run"),
                           QStringLiteral("--disable-background-networking"),
                           QStringLiteral("--disable-component-update"),
                           QStringLiteral("--disable-sync"),
                           QStringLiteral("--user-data-dir=") + profile_.path(),
                           QStringLiteral("--remote-debugging-address=127.0.0.1"),
                           QStringLiteral("--remote-debugging-port=0"),
                           QStringLiteral("--window-size=%1,%2").arg(viewport_.width()).arg(viewport_.height()),
                           QStringLiteral("about:blank")};
  // Its sandbox refuses to run as root; only there does it go without.
  if (geteuid() == 0) arguments.prepend(QStringLiteral("--no-sandbox"));
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  // A test program that aborts takes its browser with it.
  process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  process_.start(browser, arguments);
  if (!process_.waitForStarted(safetyNetMs(30000))) {
    *why = QStringLiteral("chromium did not start: ") + process_.errorString();
    return false;
  }
  // It names its websocket on its error output once it listens.
  QString said;
  QString address;
  const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
  loopUntil(
      &process_, &QProcess::readyReadStandardError,
      [&] {
        // Text from earlier reads is kept, since the marker may be cut between two of them and the
        // failure message quotes what was said.
        said += QString::fromUtf8(process_.readAllStandardError());
        const auto match = listening.match(said);
        if (match.hasMatch()) address = match.captured(1);
        // A browser that has exited ends the wait too; the address is then still empty and start()
        // fails below.
        return !address.isEmpty() || process_.state() == QProcess::NotRunning;
      },
      30000);
  if (address.isEmpty()) {
    *why = QStringLiteral("chromium named no DevTools address: ") + said.left(2000);
    return false;
  }
  // Connected before any wait on this signal: slots run in the order they were connected, so a
  // message is in the queue by the time a waiting condition looks for it.
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& message) {
    Json json = Json::parse(message.toStdString(), nullptr, false);
    if (json.is_object()) arrived_.push_back(std::move(json));
  });
  socket_.open(QUrl(address));
  if (!loopUntil(
          &socket_, &QWebSocket::stateChanged, [this] { return socket_.state() == QAbstractSocket::ConnectedState; },
          30000)) {
    *why = QStringLiteral("the DevTools socket did not open: ") + socket_.errorString();
    return false;
  }
  // These two commands address the browser itself, as there is no page session yet; "flatten" lets
  // the page's messages share this socket, told apart by their session id.
  const Json target = send(QStringLiteral("Target.createTarget"), Json{{"url", "about:blank"}}, false);
  const Json attached = send(QStringLiteral("Target.attachToTarget"),
                             Json{{"targetId", target.value("targetId", std::string())}, {"flatten", true}}, false);
  session_ = QString::fromStdString(attached.value("sessionId", std::string()));
  // Without this the browser sends no page events, and open() would wait in vain for the load
  // event.
  call(QStringLiteral("Page.enable"));
  call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
       Json{{"width", viewport_.width()}, {"height", viewport_.height()}, {"deviceScaleFactor", 1}, {"mobile", true}});
  return true;
}

Json HeadlessBrowser::send(const QString& method, Json params, bool onPage) {
  // An id is not used twice, so a late answer to an abandoned command cannot pass for the answer
  // to a newer one.
  const qint64 id = ++nextId_;
  Json message = {{"id", id}, {"method", method.toStdString()}, {"params", std::move(params)}};
  if (onPage) message["sessionId"] = session_.toStdString();
  socket_.sendTextMessage(QString::fromStdString(message.dump()));
  Json answer;
  const bool answered = loopUntil(
      &socket_, &QWebSocket::textMessageReceived,
      [&] {
        for (auto it = arrived_.begin(); it != arrived_.end(); ++it) {
          // An event has no id and compares as null, so it stays queued for waitForEvent().
          if (it->value("id", Json()) != Json(id)) continue;
          answer = std::move(*it);
          arrived_.erase(it);
          return true;
        }
        return false;
      },
      60000);
  if (!answered) {
    std::string seen;
    for (const Json& m : arrived_) seen += m.dump().substr(0, 300) + "\n";
    throw std::runtime_error("the browser did not answer " + method.toStdString() + "; socket " +
                             socket_.errorString().toStdString() + "; arrived: " + seen);
  }
  if (answer.contains("error")) throw std::runtime_error(method.toStdString() + ": " + answer["error"].dump());
  return answer.value("result", Json::object());
}

Json HeadlessBrowser::call(const QString& method, Json params) { return send(method, std::move(params), true); }

// The browser awaits a promise before it answers, which nextView() relies on, and sends the value
// itself rather than a handle to it. An undefined result comes back as null.
Json HeadlessBrowser::evaluate(const QString& expression) {
  const Json result =
      call(QStringLiteral("Runtime.evaluate"),
           Json{{"expression", expression.toStdString()}, {"awaitPromise", true}, {"returnByValue", true}});
  if (result.contains("exceptionDetails"))
    throw std::runtime_error("the page's script failed: " + result["exceptionDetails"].dump());
  return result.value("result", Json::object()).value("value", Json());
}

bool HeadlessBrowser::waitForEvent(const QString& method) {
  return loopUntil(
      &socket_, &QWebSocket::textMessageReceived,
      [&] {
        for (auto it = arrived_.begin(); it != arrived_.end(); ++it) {
          if (it->value("method", std::string()) != method.toStdString()) continue;
          arrived_.erase(it);
          return true;
        }
        return false;
      },
      60000);
}

void HeadlessBrowser::open(const QString& url) {
  // A load event left from an earlier page would end the wait below at once. The clearing must
  // come before the navigation, whose own load event may arrive while its answer is still awaited.
  std::erase_if(arrived_, [](const Json& m) { return m.contains("method"); });
  const Json navigated = call(QStringLiteral("Page.navigate"), Json{{"url", url.toStdString()}});
  if (navigated.contains("errorText"))
    throw std::runtime_error("the page did not open: " + navigated["errorText"].dump());
  if (!waitForEvent(QStringLiteral("Page.loadEventFired"))) throw std::runtime_error("the page did not load");
}

QString HeadlessBrowser::view() {
  return QString::fromStdString(evaluate(QStringLiteral("document.body.dataset.view || ''")).get<std::string>());
}

int HeadlessBrowser::shown() { return evaluate(QStringLiteral("Number(document.body.dataset.shown || 0)")).get<int>(); }

// `after` is a count taken from shown(): with 3 views shown, nextView(2) returns at once and
// nextView(3) waits for the fourth. Check and listener run in one go of the script, so no view
// slips between them. The wait falls under the limit in send(), which throws when it runs out.
QString HeadlessBrowser::nextView(int after) {
  // The page tells each view it shows (its "viewchange" event).
  const Json value = evaluate(QStringLiteral(R"js(new Promise(resolve => {
      const done = () => Number(document.body.dataset.shown || 0) > %1;
      if (done()) return resolve(document.body.dataset.view);
      const seen = () => { if (done()) { document.removeEventListener('viewchange', seen);
                                         resolve(document.body.dataset.view); } };
      document.addEventListener('viewchange', seen);
    }))js")
                                  .arg(after));
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Mouse events take viewport coordinates, so the element is scrolled into view before it is
// measured, and its centre is hit: left 10 and width 100 give x 60.
void HeadlessBrowser::click(const QString& selector) {
  const Json at = evaluate(QStringLiteral(R"js((() => {
      const e = document.querySelector(%1);
      if (!e) return null;
      e.scrollIntoView({block: 'center'});
      const r = e.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    })())js")
                               .arg(quoted(selector)));
  if (!at.is_object()) throw std::runtime_error("nothing to click at " + selector.toStdString());
  for (const char* type : {"mousePressed", "mouseReleased"})
    call(QStringLiteral("Input.dispatchMouseEvent"),
         Json{{"type", type}, {"x", at["x"]}, {"y", at["y"]}, {"button", "left"}, {"clickCount", 1}});
}

// The click gives the field the focus, which is where the inserted text goes.
void HeadlessBrowser::type(const QString& selector, const QString& text) {
  click(selector);
  call(QStringLiteral("Input.insertText"), Json{{"text", text.toStdString()}});
}

// The result is empty for a missing element as well as for one without text.
QString HeadlessBrowser::text(const QString& selector) {
  const Json value =
      evaluate(QStringLiteral("(() => { const e = document.querySelector(%1); return e ? e.innerText : null; })()")
                   .arg(quoted(selector)));
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QByteArray HeadlessBrowser::screenshot() {
  const Json shot =
      call(QStringLiteral("Page.captureScreenshot"), Json{{"format", "png"}, {"captureBeyondViewport", true}});
  return QByteArray::fromBase64(QByteArray::fromStdString(shot.value("data", std::string())));
}

}  // namespace qiv::test
