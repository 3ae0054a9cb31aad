#pragma once

#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <functional>

namespace qiv {

class Spinner;

// An icon button that runs an asynchronous action and shows a spinner while
// it runs; taps meanwhile are ignored. A failure goes to the app log and no
// further; the button is usable again afterwards.
class AsyncIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<>()>;
  AsyncIconButton(AppIconKind icon, Action action, const QString& tooltip, QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  QSize sizeHint() const override { return {40, 40}; }

 Q_SIGNALS:
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> run();
  AppIconKind icon_;
  Action action_;
  bool busy_ = false;
  Spinner* spinner_;
};

}  // namespace qiv
