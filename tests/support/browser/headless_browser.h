#pragma once

// A real browser for tests: Debian's headless Chromium (the "chromium"
// package, which scripts/setup.sh installs), started with a fresh profile
// and driven over the Chrome DevTools protocol on its websocket, as a person
// would: pages opened, clicks and typed text sent as input events, and what
// the page shows read back from its document.

#include "core/utils/json.h"

#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>
#include <memory>

namespace qiv::test {

class HeadlessBrowser {
 public:
  // The browser's program; empty when the package is not installed.
  static QString program();

  // A phone's screen unless told otherwise.
  explicit HeadlessBrowser(QSize viewport = QSize(390, 844));
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Starts the browser and opens one page; false, with `why`, when it did not.
  bool start(QString* why);

  // One command of the page's session and its result; throws on an error.
  Json call(const QString& method, Json params = Json::object());
  // The value of a script run in the page (a promise is awaited).
  Json evaluate(const QString& expression);

  // Opens the address and waits until its page has loaded.
  void open(const QString& url);
  // The page's "view" (its body's data-view) and how many times it has shown
  // one; waits until it shows another view after `shown` and answers it.
  QString view();
  int shown();
  QString nextView(int after);
  // A left click on the middle of the element (scrolled into view).
  void click(const QString& selector);
  // Text typed into the element, as a keyboard would insert it.
  void type(const QString& selector, const QString& text);
  // The element's visible text.
  QString text(const QString& selector);
  // The page as a PNG.
  QByteArray screenshot();

 private:
  Json send(const QString& method, Json params, bool onPage);
  bool waitForEvent(const QString& method);

  QSize viewport_;
  QTemporaryDir profile_;
  QProcess process_;
  QWebSocket socket_;
  QString session_;
  qint64 nextId_ = 0;
  std::vector<Json> arrived_;
};

}  // namespace qiv::test
