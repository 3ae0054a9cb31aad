#pragma once

#include "uikit/components/icon_button.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace qiv {

// An icon button that runs an asynchronous action and shows a spinner while
// it runs; taps meanwhile are ignored. A failure goes to the app log and no
// further; the button is usable again afterwards.
class AsyncIconButton : public IconButton {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<>()>;
  AsyncIconButton(AppIconKind icon, Action action, const QString& tooltip, QWidget* parent = nullptr);

 Q_SIGNALS:
  void finished();

 private:
  QCoro::Task<> run();
  Action action_;
};

}  // namespace qiv
