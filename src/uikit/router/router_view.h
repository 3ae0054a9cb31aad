#pragma once

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

namespace qiv {

class Router;

// Shows the router's pages: one widget per entry of its stack, the top one
// visible. Pages under the top one stay alive, so going back finds them as
// they were; a page leaves when its entry does. The view paints the theme's
// canvas under its page itself: a page paints only its own parts, and what
// lies under the view (the window) is not relied on to repaint the rest when
// the page on top changes.
class RouterView : public QStackedWidget {
  Q_OBJECT

 public:
  explicit RouterView(Router& router, QWidget* parent = nullptr);

  // The visible page; nullptr before the first navigation has landed.
  QWidget* page() const { return currentWidget(); }
  Router& router() const { return router_; }
  // The router whose view holds the widget (the nearest one); nullptr when
  // the widget is not on a routed page.
  static Router* of(const QWidget* widget);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void stateChanged(quint64 id);

  Router& router_;
  QHash<quint64, QPointer<QWidget>> pages_;
};

}  // namespace qiv
