#pragma once

#include "uikit/router/router.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class ThemedLabel;
class PrimaryButton;

// The page of a location that no route can show, and of a record that no
// longer exists. The requested path (trimmed; left out when blank) is shown
// left to right in both languages. "Go to home" calls `goHome`.
//
// The app's not-found page is this one (the router's own plain page is its
// fallback): the routing code installs it with
//   router.setNotFoundPage(notFoundScreenFor(router));
// whose home button goes to "/home" replacing the whole stack, so the back
// action never returns to the not-found page.
class NotFoundScreen : public QWidget {
  Q_OBJECT
 public:
  NotFoundScreen(std::optional<QString> path, std::function<void()> goHome, QWidget* parent = nullptr);

  // The path line as shown; empty when none is shown.
  QString shownPath() const;
  PrimaryButton* homeButton() const { return home_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  QString path_;
  ThemedLabel* title_;
  ThemedLabel* message_;
  ThemedLabel* pathLabel_ = nullptr;
  PrimaryButton* home_;
};

// The router's not-found builder: the page for the requested path, its home
// button going to `home` with Router::go.
Router::NotFoundBuilder notFoundScreenFor(Router& router, const QString& home = QStringLiteral("/home"));

}  // namespace qiv
