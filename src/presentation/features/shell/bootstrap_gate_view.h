#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>

class QStackedLayout;

namespace qiv {

// The first view of the process. How the start-up road uses it:
//
//   auto* gate = new BootstrapGateView;      // shows the start-up splash
//   window->setCentralWidget(gate); window->show();
//   ... after the first frame, run the road ...
//   gate->showApp(new AppRoot(router, ...)); // on success, or
//   gate->showFailure(std::current_exception(), stackText);  // on failure
//
// The start-up splash is the brand mark without a name, in English. Once
// the app is shown the gate never goes back: a later showFailure is ignored
// (a failure after the app is up is logged, not shown here).
class BootstrapGateView : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { splash, app, failure };

  explicit BootstrapGateView(QWidget* parent = nullptr);

  // Takes the app root over and shows it in place of the splash.
  void showApp(QWidget* appRoot);
  // Shows the start-up error screen for the rest of the process; the log
  // path is read from the app log at this moment.
  void showFailure(std::exception_ptr error, const QString& stackTrace = {});

  Shown shown() const { return shown_; }
  QWidget* current() const;

 private:
  void swapTo(QWidget* view, Shown shown);
  QStackedLayout* stack_;
  Shown shown_ = Shown::splash;
};

}  // namespace qiv
